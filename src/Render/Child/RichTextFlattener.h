#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QByteArrayView>

// The renderer's rich-text request: HTML or RTF bytes in (RichTextRequest), the encoded
// BoundedRichDocument out, or why there is none ("not RTF", a malformed request). Parsing and
// flattening happen here, in the renderer, and nowhere in the program.
namespace RichTextFlattener {

Result<QByteArray, QString> answer(QByteArrayView requestBody);

} // namespace RichTextFlattener

// The renderer's richText request: a richDocument frame, or a failure frame saying why.
QByteArray handleRichText(QByteArrayView body);
