#pragma once

#include <QByteArray>
#include <QString>

// Hand-written JSON text, for files and requests whose exact bytes matter (Qt's writer sorts
// keys, indents by four and never escapes "/").
namespace JsonText {

// The string as a JSON string literal: quotes, backslashes and every "/" escaped, control
// characters as short escapes or \u00xx, everything else as raw UTF-8.
QByteArray string(const QString& text);

} // namespace JsonText
