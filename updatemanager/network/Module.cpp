// The network module's entry point: the program loads this library the first time it makes a
// request and reaches everything in it through the one interface returned here.
#include "updatemanager/network/Fetch.h"
#include "updatemanager/network/HttpClient.h"
#include "updatemanager/network/ModuleLog.h"
#include "updatemanager/network/UrlRules.h"

namespace Velmora::UpdateManager::Network
{
namespace
{
class Module final : public IModule
{
public:
    std::unique_ptr<IHttpClient> CreateHttpClient() override { return std::make_unique<HttpClient>(); }
    bool ApplyTransportRule(const std::string& text, std::string& url, std::string& error) override
    {
        return Network::ApplyTransportRule(text, url, error);
    }
    bool IsLoopbackHost(const std::string& host) override { return Network::IsLoopbackHost(host); }
    FetchAnswer Fetch(const std::string& url, const FetchLimits& limits) override
    {
        return Network::Fetch(url, limits);
    }
};
} // namespace
} // namespace Velmora::UpdateManager::Network

extern "C" __attribute__((visibility("default"))) Velmora::UpdateManager::Network::IModule*
NrvNetworkModule(Velmora::UpdateManager::Network::IHost* host, int interfaceVersion)
{
    using namespace Velmora::UpdateManager::Network;
    if (interfaceVersion != kInterfaceVersion || host == nullptr)
        return nullptr;
    ModuleLog::SetHost(host);
    static Module module;
    return &module;
}
