/*
 * Decides which URLs may be fetched: HTTPS, and plain HTTP to this computer alone.
 * ApplyTransportRule first works on the raw text, where SchemeLength and BareHost settle whether a
 * scheme is there and which one to add when it is not. POCO then parses the completed URL, and the
 * rule is checked again on the host that parser found, so the final answer does not rest on the
 * hand-written reading. Nothing is kept between calls.
 */
#include "updatemanager/network/UrlRules.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/URI.h>

#include <cctype>

namespace Velmora::UpdateManager::Network
{
namespace
{
std::string ToLower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Length of a leading "scheme:" (letters, digits, "+", "-", "." after a letter); 0 when none.
std::size_t SchemeLength(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    std::size_t i = 1;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i >= text.size() || text[i] != ':')
        return 0;
    // "host:8080" is a host and a port, not a scheme.
    if (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
        return 0;
    // "user:password@host" is user information, not a scheme.
    if (text.compare(i, 3, "://") != 0)
    {
        const auto at = text.find('@');
        // find gives npos, the largest value, when there is no "/", so the test also holds for a
        // text without a path.
        if (at != std::string::npos && at < text.find('/'))
            return 0;
    }
    return i;
}

// The host of a text without scheme: after any user information, before port and path.
std::string BareHost(const std::string& text)
{
    std::string authority = text.substr(0, text.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[')
    {
        const auto close = authority.find(']');
        // For "[::1]:8080" the bracket closes at 4, so three characters are taken: "::1". Cutting
        // at the first ":" would lose an IPv6 address.
        return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return authority.substr(0, authority.find(':'));
}
} // namespace

bool IsLoopbackHost(const std::string& host)
{
    std::string name = ToLower(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name == "localhost")
        return true;
    // Only numeric addresses parse here and no name is looked up, so a name other than "localhost"
    // is never loopback, whatever it resolves to.
    Poco::Net::IPAddress address;
    return Poco::Net::IPAddress::tryParse(name, address) && address.isLoopback();
}

bool ApplyTransportRule(const std::string& text, std::string& url, std::string& error)
{
    if (text.empty())
    {
        error = "empty URL";
        return false;
    }
    std::string candidate = text;
    const std::size_t schemeLength = SchemeLength(text);
    if (schemeLength == 0)
        candidate = (IsLoopbackHost(BareHost(text)) ? "http://" : "https://") + text;
    else
    {
        const std::string scheme = ToLower(text.substr(0, schemeLength));
        if (scheme != "http" && scheme != "https")
        {
            error = "unsupported URL scheme '" + scheme + "' (only https, and http to this computer)";
            return false;
        }
    }

    try
    {
        const Poco::URI uri(candidate);
        if (uri.getHost().empty())
        {
            error = "no host in URL";
            return false;
        }
        if (uri.getScheme() == "http" && !IsLoopbackHost(uri.getHost()))
        {
            error = "plain HTTP to " + uri.getHost() + " refused: only HTTPS is used beyond this computer";
            return false;
        }
    }
    catch (const Poco::Exception& exception)
    {
        error = "malformed URL: " + exception.displayText();
        return false;
    }
    // The caller's `url` changes only on success, and keeps the text as given rather than POCO's
    // normalized form.
    url = candidate;
    return true;
}

} // namespace Velmora::UpdateManager::Network
