#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The body of an HTTP answer as it arrives, undone from its Content-Encoding (none, "identity",
// "gzip" or "deflate") piece by piece and bounded after decoding: a megabyte of gzip that
// inflates to a gigabyte is refused once its decoded bytes pass the limit, never held whole.
//
// feed() the bytes in arrival order, then finish() once the transfer has ended; each says why
// the body cannot be had, and after a failure the decoder takes nothing more. A compressed
// stream must be complete: one that stops in the middle is a body that ended early.
class HttpBodyDecoder
{
public:
    enum class Failure {
        tooLarge, // more than the limit after decoding
        damaged, // not the encoding it claims, or cut off
        unsupported, // an encoding this client does not read
    };

    // `contentEncoding` is the answer's header as sent (empty when it has none).
    HttpBodyDecoder(const QByteArray& contentEncoding, qint64 limit);
    ~HttpBodyDecoder();

    HttpBodyDecoder(const HttpBodyDecoder&) = delete;
    HttpBodyDecoder& operator=(const HttpBodyDecoder&) = delete;

    bool feed(const QByteArray& bytes);
    bool finish();

    std::optional<Failure> failure() const { return m_failure; }
    // What went wrong, in a sentence for the user; empty while nothing did.
    QString failureText() const;
    // The decoded body; the decoder holds nothing afterwards.
    QByteArray takeBody();

private:
    struct Inflater;

    bool fail(Failure failure);
    bool inflateSome(const char* data, qsizetype size);

    const qint64 m_limit;
    QByteArray m_encoding;
    QByteArray m_body;
    std::unique_ptr<Inflater> m_inflater;
    std::optional<Failure> m_failure;
};
