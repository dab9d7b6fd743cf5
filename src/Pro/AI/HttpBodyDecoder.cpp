#include "Pro/AI/HttpBodyDecoder.h"

#include <QList>

#include <zlib.h>

namespace {

constexpr qsizetype kOutputPiece = 64 * 1024;

// The one encoding named, lower-cased; "identity" names none. Empty when there is none; null
// when several are stacked, which no endpoint needs.
std::optional<QByteArray> singleEncoding(const QByteArray& header)
{
    QByteArray found;
    for (const QByteArray& part : header.split(',')) {
        const QByteArray name = part.trimmed().toLower();
        if (name.isEmpty() || name == "identity") {
            continue;
        }
        if (!found.isEmpty()) {
            return std::nullopt;
        }
        found = name;
    }
    return found;
}

} // namespace

struct HttpBodyDecoder::Inflater
{
    z_stream stream {};
    bool started = false;
    bool ended = false;
    bool gzip = false;
    // "deflate" is meant to be a zlib stream, but some servers send the bare deflate data; the
    // first two bytes tell which. They wait here until both are in.
    QByteArray head;

    ~Inflater()
    {
        if (started) {
            inflateEnd(&stream);
        }
    }
};

HttpBodyDecoder::HttpBodyDecoder(const QByteArray& contentEncoding, qint64 limit)
    : m_limit(limit)
{
    const std::optional<QByteArray> encoding = singleEncoding(contentEncoding);
    if (!encoding) {
        m_encoding = contentEncoding.trimmed();
        fail(Failure::unsupported);
        return;
    }
    m_encoding = *encoding;
    if (m_encoding == "gzip" || m_encoding == "x-gzip") {
        m_inflater = std::make_unique<Inflater>();
        m_inflater->gzip = true;
    } else if (m_encoding == "deflate") {
        m_inflater = std::make_unique<Inflater>();
    } else if (!m_encoding.isEmpty()) {
        fail(Failure::unsupported);
    }
}

HttpBodyDecoder::~HttpBodyDecoder() = default;

bool HttpBodyDecoder::fail(Failure failure)
{
    if (!m_failure) {
        m_failure = failure;
    }
    // A refused body is let go at once, not when the decoder goes.
    m_body = QByteArray();
    m_inflater.reset();
    return false;
}

QString HttpBodyDecoder::failureText() const
{
    if (!m_failure) {
        return {};
    }
    switch (*m_failure) {
    case Failure::tooLarge:
        return QStringLiteral("The answer is larger than %1 MiB.").arg(m_limit >> 20);
    case Failure::damaged:
        return QStringLiteral("The answer's %1 encoding is damaged or cut off.")
            .arg(QString::fromLatin1(m_encoding));
    case Failure::unsupported:
        break;
    }
    return QStringLiteral("The answer came in an encoding this program cannot read (%1).")
        .arg(QString::fromLatin1(m_encoding.left(40)));
}

bool HttpBodyDecoder::feed(const QByteArray& bytes)
{
    if (m_failure) {
        return false;
    }
    if (bytes.isEmpty()) {
        return true;
    }
    if (!m_inflater) {
        if (m_body.size() + bytes.size() > m_limit) {
            return fail(Failure::tooLarge);
        }
        m_body += bytes;
        return true;
    }
    Inflater& inflater = *m_inflater;
    if (!inflater.started) {
        inflater.head += bytes;
        if (!inflater.gzip && inflater.head.size() < 2) {
            return true;
        }
        const auto first = static_cast<unsigned char>(inflater.head[0]);
        const bool zlibWrapped = inflater.gzip
            || ((first & 0x0f) == Z_DEFLATED
                && (first * 256 + static_cast<unsigned char>(inflater.head[1])) % 31 == 0);
        const int windowBits = inflater.gzip ? 16 + MAX_WBITS
            : zlibWrapped                    ? MAX_WBITS
                                             : -MAX_WBITS;
        if (inflateInit2(&inflater.stream, windowBits) != Z_OK) {
            return fail(Failure::damaged);
        }
        inflater.started = true;
        const QByteArray head = std::exchange(inflater.head, QByteArray());
        return inflateSome(head.constData(), head.size());
    }
    return inflateSome(bytes.constData(), bytes.size());
}

bool HttpBodyDecoder::inflateSome(const char* data, qsizetype size)
{
    Inflater& inflater = *m_inflater;
    z_stream& stream = inflater.stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    char piece[kOutputPiece];
    for (;;) {
        if (inflater.ended) {
            // What follows a finished deflate stream is not part of the body; a gzip body may
            // hold several members one after another.
            if (stream.avail_in == 0 || !inflater.gzip) {
                return true;
            }
            if (inflateReset(&stream) != Z_OK) {
                return fail(Failure::damaged);
            }
            inflater.ended = false;
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return fail(Failure::damaged);
        }
        const qsizetype produced = qsizetype(sizeof piece - stream.avail_out);
        if (m_body.size() + produced > m_limit) {
            return fail(Failure::tooLarge);
        }
        m_body.append(piece, produced);
        if (status == Z_STREAM_END) {
            inflater.ended = true;
        } else if (stream.avail_out != 0) {
            // All the input is taken and nothing more is pending; the rest comes with the
            // next piece.
            return true;
        }
    }
}

bool HttpBodyDecoder::finish()
{
    if (m_failure) {
        return false;
    }
    if (!m_inflater) {
        return true;
    }
    // An empty body (a 204, say) may carry the header without any data.
    if (!m_inflater->started && m_inflater->head.isEmpty()) {
        return true;
    }
    if (!m_inflater->started) {
        // One byte cannot be a compressed stream.
        return fail(Failure::damaged);
    }
    return m_inflater->ended ? true : fail(Failure::damaged);
}

QByteArray HttpBodyDecoder::takeBody()
{
    return std::exchange(m_body, QByteArray());
}
