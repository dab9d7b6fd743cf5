// An AI endpoint's answer as the client takes it in: the first byte picks the status class
// (its value modulo ten) and the Content-Encoding (its tens: none, gzip, deflate), the rest is
// the body as sent, fed to the decoder in pieces of a size the second byte picks and read as
// the answer once decoded.
#include "Pro/AI/HttpBodyDecoder.h"
#include "Pro/AI/OpenAICompatibleTextAIService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static constexpr int statuses[] = { 200, 201, 299, 301, 400, 401, 404, 429, 500, 503 };
    static const QByteArray encodings[] = { QByteArray(), "gzip", "deflate" };
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    HttpBodyDecoder decoder(
        encodings[(data[0] / 10) % std::size(encodings)], HttpClient::maxBodyBytes);
    const qsizetype piece = size > 1 ? 1 + data[1] % 64 : 1;
    bool whole = true;
    for (qsizetype at = 0; whole && at < body.size(); at += piece)
        whole = decoder.feed(body.mid(at, piece));
    if (!whole || !decoder.finish())
        return 0;
    HttpClient::Response response;
    response.status = statuses[data[0] % std::size(statuses)];
    response.body = decoder.takeBody();
    (void)OpenAICompatibleTextAIService::completionAnswer(response);
    (void)OpenAICompatibleTextAIService::validationAnswer(response);
    return 0;
}
