#include "updatemanager/Transport.h"

// Apart from the rest of the transport rule: the network module writes the same log lines.
namespace Velmora::UpdateManager
{
namespace
{
// The user information of `url` lies from `start` up to and with the "@" at `at`; false when it
// has none.
bool FindUserInfo(const std::string& url, std::size_t& start, std::size_t& at)
{
    const auto schemeEnd = url.find("://");
    start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const auto authorityEnd = url.find_first_of("/?#", start);
    at = url.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    return at != std::string::npos && at >= start;
}
} // namespace

std::string RedactUrl(const std::string& url)
{
    std::size_t start = 0;
    std::size_t at = 0;
    if (!FindUserInfo(url, start, at))
        return url;
    const auto colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::string WithoutUserInfo(const std::string& url)
{
    std::size_t start = 0;
    std::size_t at = 0;
    if (!FindUserInfo(url, start, at))
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}
} // namespace Velmora::UpdateManager
