// An AI endpoint's answer: the first byte picks the status class, the rest is the body.
#include "Pro/AI/OpenAICompatibleTextAIService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static constexpr int statuses[] = { 200, 201, 299, 301, 400, 401, 404, 429, 500, 503 };
    HttpClient::Response response;
    response.status = statuses[data[0] % std::size(statuses)];
    response.body = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    (void)OpenAICompatibleTextAIService::completionAnswer(response);
    (void)OpenAICompatibleTextAIService::validationAnswer(response);
    return 0;
}
