#include "Utils/AppLog.h"

namespace AppLog {

// QtInfoMsg as the threshold keeps debug output off by default.
const QLoggingCategory& clipboard()
{
    static const QLoggingCategory category("Vellisent.clipboard", QtInfoMsg);
    return category;
}

const QLoggingCategory& hotkey()
{
    static const QLoggingCategory category("Vellisent.hotkey", QtInfoMsg);
    return category;
}

const QLoggingCategory& database()
{
    static const QLoggingCategory category("Vellisent.database", QtInfoMsg);
    return category;
}

} // namespace AppLog
