/*
 * Reads the service address from the environment and turns it into a base URL. The URL rules
 * themselves lie in the network module; without it no host counts as loopback and every URL is
 * refused.
 */
#include "updatemanager/Transport.h"

#include "updatemanager/NetworkModule.h"

#include <cstdlib>

namespace Velmora::UpdateManager
{

std::string GetUpdateServerText()
{
    const char* value = std::getenv(kUpdateServerVariable);
    return value == nullptr ? std::string() : std::string(value);
}

bool IsLoopbackHost(const std::string& host)
{
    Network::IModule* module = Network::GetModule();
    return module != nullptr && module->IsLoopbackHost(host);
}

bool ApplyTransportRule(const std::string& text, std::string& url, std::string& error)
{
    // Tested before the module is fetched, so an empty text gets this reason whether or not a
    // module can be had.
    if (text.empty())
    {
        error = "empty URL";
        return false;
    }
    Network::IModule* module = Network::GetModule(&error);
    return module != nullptr && module->ApplyTransportRule(text, url, error);
}

bool ResolveUpdateServer(const std::string& serverText, std::string& base, std::string& error)
{
    if (serverText.empty())
    {
        error = "no update service configured";
        return false;
    }
    std::string url;
    if (!ApplyTransportRule(serverText, url, error))
        return false;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    base = url;
    return true;
}

} // namespace Velmora::UpdateManager
