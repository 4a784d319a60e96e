#include "updatemanager/Transport.h"

// Apart from the rest of the transport rule: the network module writes the same log lines.
namespace Velmora::UpdateManager
{
std::string RedactUrl(const std::string& url)
{
    const auto schemeEnd = url.find("://");
    const std::size_t start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const auto authorityEnd = url.find_first_of("/?#", start);
    const auto at = url.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    if (at == std::string::npos || at < start)
        return url;
    const auto colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}
} // namespace Velmora::UpdateManager
