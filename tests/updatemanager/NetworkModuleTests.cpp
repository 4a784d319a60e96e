// The network module is loaded by the first request, not at start. Alone in its binary: nothing
// else may have made a request before.
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/NetworkModule.h"
#include "updatemanager/Transport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace Velmora::UpdateManager;

namespace
{
std::string Mappings()
{
    std::ifstream maps("/proc/self/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

bool Mapped(const std::string& library)
{
    return Mappings().find(library) != std::string::npos;
}
} // namespace

TEST(NetworkModule, NothingOfTheNetworkIsMappedBeforeTheFirstRequest)
{
    for (const char* library : {Network::kModuleFileName, "libPocoNet", "libssl.so", "libcrypto.so"})
        EXPECT_FALSE(Mapped(library)) << library;

    // Clients made and set up, the service named, the checks that need no network: still nothing.
    HttpDownloader http;
    http.SetTimeout(std::chrono::milliseconds(2000));
    http.SetResumeOffset(10);
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Started);
    EXPECT_EQ(http.GetResumeOffset(), 10);
    EXPECT_FALSE(http.HasMore());
    std::string base, error;
    EXPECT_FALSE(ResolveUpdateServer("", base, error));
    EXPECT_EQ(error, "no update service configured");
    EXPECT_EQ(RedactUrl("https://user:secret@example.com/x"), "https://user:***@example.com/x");
    EXPECT_FALSE(Mapped(Network::kModuleFileName));

    // The first use of the transport rule loads it, with POCO and OpenSSL.
    EXPECT_TRUE(ResolveUpdateServer("127.0.0.1:8080/", base, error)) << error;
    EXPECT_EQ(base, "http://127.0.0.1:8080");
    EXPECT_TRUE(Mapped(Network::kModuleFileName));
    EXPECT_TRUE(Mapped("libPocoNet"));
    EXPECT_NE(Network::GetModule(), nullptr);
}
