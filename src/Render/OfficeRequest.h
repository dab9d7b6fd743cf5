#pragma once

#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The renderer's office request: LibreOffice, started and supervised by the renderer, turns an
// office document into a PDF. LibreOffice runs in the renderer's process group under the
// renderer's limits, so whatever kills the renderer's group (the request's wall-clock limit, the
// selection moving on, the program's end) takes LibreOffice with it. Body: four strings, each a
// 32-bit length and UTF-8 bytes: the LibreOffice program, its profile folder (one of the
// program's own, prepared so that no macro runs), the document, and the folder the PDF goes in.
// The answer is a converted frame holding the PDF's file name inside that folder, or a failure.
namespace OfficeRequest {

struct Request
{
    QString program;
    QString profile;
    QString source;
    QString outputFolder;
};

inline QByteArray body(const Request& request)
{
    QByteArray out;
    for (const QString* text :
        { &request.program, &request.profile, &request.source, &request.outputFolder }) {
        const QByteArray bytes = text->toUtf8();
        RenderProtocol::appendNumber(out, quint32(bytes.size()));
        out.append(bytes);
    }
    return out;
}

// The request, or nothing when it breaks the rules (a missing or empty string, one too long,
// bytes left over).
inline std::optional<Request> parse(QByteArrayView body)
{
    QList<QString> texts;
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        if (body.size() - at < 4)
            return std::nullopt;
        const quint32 length = RenderProtocol::numberAt(body, at);
        at += 4;
        if (length < 1 || length > quint32(RenderProtocol::maxPathBytes)
            || qsizetype(length) > body.size() - at)
            return std::nullopt;
        texts.append(QString::fromUtf8(body.sliced(at, length)));
        at += length;
    }
    if (at != body.size())
        return std::nullopt;
    return Request { texts[0], texts[1], texts[2], texts[3] };
}

// The PDF's name a converted answer holds, or nothing when it is not a plain file name.
inline std::optional<QString> convertedName(QByteArrayView body)
{
    if (body.isEmpty() || body.size() > 1024)
        return std::nullopt;
    const QString name = QString::fromUtf8(body);
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".")
        || name == QLatin1String("..") || !name.endsWith(QLatin1String(".pdf")))
        return std::nullopt;
    return name;
}

} // namespace OfficeRequest
