#include "updatemanager/network/Fetch.h"

#include "updatemanager/network/HttpClient.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace Velmora::UpdateManager::Network
{
FetchAnswer Fetch(const std::string& url, const FetchLimits& limits)
{
    // The HTTP client reads the answer, by the same framing rules as every other answer; the
    // exchange's deadline ends it however slowly the server answers.
    FetchAnswer answer;
    try
    {
        HttpClient client;
        client.SetTimeout(std::max(limits.connectTimeout, std::chrono::milliseconds(1)));
        client.SetExchangeDeadline(std::max(limits.overallTimeout, std::chrono::milliseconds(1)));
        const auto maxBytes = static_cast<std::int64_t>(
            std::min<std::uint64_t>(limits.maxAnswerBytes, std::numeric_limits<std::int64_t>::max()));
        if (client.GetText(url, maxBytes, answer.body))
            return answer;
        answer.body.clear();
        answer.tooLarge = client.GetStatus() == IHttpClient::TooLarge;
        answer.failure = client.GetError().empty() ? "no usable answer" : client.GetError();
    }
    catch (const std::exception& error)
    {
        answer.body.clear();
        answer.failure = error.what();
    }
    return answer;
}
} // namespace Velmora::UpdateManager::Network
