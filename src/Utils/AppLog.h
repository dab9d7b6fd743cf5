#pragma once

#include <QLoggingCategory>

// The program's three log categories. Errors go out with qCCritical; the one debug message
// (an ignored capture) is off unless QT_LOGGING_RULES enables "Vellisent.clipboard.debug".
// Clip content, API keys and Authorization headers are never logged.
//
//     qCCritical(AppLog::database(), "Fetch prepare failed: %s", message);
namespace AppLog {

const QLoggingCategory& clipboard();
const QLoggingCategory& hotkey();
const QLoggingCategory& database();

} // namespace AppLog
