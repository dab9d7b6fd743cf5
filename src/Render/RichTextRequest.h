#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

// The body of a request to flatten rich text: one byte for the kind, the width the preview
// lays the document out at (32-bit little-endian pixels, a hint), then the copied bytes.
namespace RichTextRequest {

enum class Kind : quint8 { html = 1, rtf = 2 };

struct Parsed
{
    Kind kind = Kind::html;
    int widthHint = 0;
    QByteArrayView bytes;
};

inline QByteArray encode(Kind kind, int widthHint, QByteArrayView bytes)
{
    QByteArray body;
    body.reserve(5 + bytes.size());
    body.append(char(kind));
    const quint32 width = qToLittleEndian(quint32(std::max(0, widthHint)));
    body.append(reinterpret_cast<const char*>(&width), 4);
    body.append(bytes.data(), bytes.size());
    return body;
}

inline std::optional<Parsed> decode(QByteArrayView body)
{
    if (body.size() < 5)
        return std::nullopt;
    const auto kind = quint8(body.at(0));
    if (kind != quint8(Kind::html) && kind != quint8(Kind::rtf))
        return std::nullopt;
    quint32 width = 0;
    std::memcpy(&width, body.data() + 1, 4);
    Parsed parsed;
    parsed.kind = Kind(kind);
    parsed.widthHint = int(std::min<quint32>(qFromLittleEndian(width), 1u << 16));
    parsed.bytes = body.sliced(5);
    return parsed;
}

} // namespace RichTextRequest
