// Without the network module the program goes on: every request fails at once with an error
// that names the module, and the checks that need no network still work. Alone in its binary:
// where the module is looked for is set before anything loads it.
#include "tests/support/CapturedLogLines.h"
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/NetworkModule.h"
#include "updatemanager/Transport.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace Velmora::UpdateManager;

TEST(NetworkModule, MissingModuleFailsEveryRequestWithAClearError)
{
    nrv::test::CapturedLogLines log("web info\n");
    Network::SetModulePathForTesting("/nonexistent/folder/libnrv_network.so");

    std::string base, error;
    EXPECT_FALSE(ResolveUpdateServer("", base, error));
    EXPECT_EQ(error, "no update service configured");

    const std::string expected = "the network module libnrv_network.so could not be loaded";
    EXPECT_FALSE(ResolveUpdateServer("127.0.0.1:8080", base, error));
    EXPECT_NE(error.find(expected), std::string::npos) << error;
    std::string url;
    EXPECT_FALSE(ApplyTransportRule("https://example.com/", url, error));
    EXPECT_NE(error.find(expected), std::string::npos) << error;
    EXPECT_FALSE(IsLoopbackHost("127.0.0.1"));

    HttpDownloader http;
    http.SetResumeOffset(5);
    http.Get("http://127.0.0.1:1/file");
    EXPECT_FALSE(http.IsOk());
    EXPECT_EQ(http.GetStatus(), HttpDownloader::ConnectionFailed);
    EXPECT_NE(http.GetError().find(expected), std::string::npos) << http.GetError();
    EXPECT_FALSE(http.HasMore());
    std::ostringstream body;
    EXPECT_EQ(http.ReadChunk(body), 0);
    EXPECT_EQ(http.GetTotalSize(), 5);

    boost::property_tree::ptree tree;
    HttpDownloader service;
    EXPECT_FALSE(service.GetJson("http://127.0.0.1:1/api", tree));
    EXPECT_EQ(service.GetStatus(), HttpDownloader::ConnectionFailed);

    // Said once in the log, with the loader's reason; each failed request says where it went.
    EXPECT_EQ(log.Count("Network unavailable: " + expected), 1);
    EXPECT_EQ(log.Count("Error connecting to http://127.0.0.1:1/"), 2);
}
