#include "app/core/Resources.h"
#include "platform/AtomicFile.h"
#include "platform/SystemVersion.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/ProductDescription.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"

#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

using namespace Velmora::UpdateManager;
using nrv::test::DataRoot;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;

namespace
{
boost::property_tree::ptree Json(const std::string& text)
{
    boost::property_tree::ptree tree;
    std::istringstream stream(text);
    boost::property_tree::read_json(stream, tree);
    return tree;
}

const char* kResource = R"({"product_sku": "NRV-1", "name": "Norvane One", "permalink": "https://x/fw/nrv1.syx",
    "version": "1.4.2", "links": {"product_page": {"href": "https://x/one"}}, "size": "1234",
    "checksum": "0123456789abcdef0123456789abcdef", "platform_min_version": "6.1"})";

struct SystemVersionScope
{
    explicit SystemVersionScope(nrv::platform::SystemVersion version)
    {
        nrv::platform::SetRunningSystemVersion(version);
    }
    ~SystemVersionScope() { nrv::platform::SetRunningSystemVersion(std::nullopt); }
};
} // namespace

TEST(ResourcesReply, TotalAgainstResources)
{
    const struct
    {
        const char* json;
        bool valid;
        const char* logged;
    } cases[] = {
        {R"({"total": 2, "resources": [{"name": "first"}, {"name": "second"}]})", true, nullptr},
        {R"({"total": "2", "resources": [{"name": "first"}, {"name": "second"}]})", true, nullptr},
        {R"({"total": 3, "resources": [{"name": "first"}, {"name": "second"}]})", false,
         "Invalid resources: got 2 while total indicates 3"},
        {R"({"total": 0, "resources": []})", false, "Resource is empty"},
        {R"({"resources": [{"name": "first"}]})", false, "Error in resource parsing: "},
        {R"({"total": 1})", false, "Error in resource parsing: "},
        {R"({"total": "one", "resources": [{"name": "first"}]})", false, "Error in resource parsing: "},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const ResourcesReply reply(Json(c.json));
        EXPECT_EQ(reply.IsValid(), c.valid) << c.json;
        // Only a list that was read and holds nothing says the service has nothing.
        EXPECT_EQ(reply.IsEmpty(), c.logged != nullptr && std::string(c.logged) == "Resource is empty") << c.json;
        if (c.valid)
        {
            EXPECT_EQ(reply.GetResource().get<std::string>("name"), "first");
        }
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.json << "\n" << log.All();
        }
    }
}

TEST(ProductDescriptionFactory, FieldsAndRequiredKeys)
{
    ProductDescriptionFactory factory;
    ProductDescription description;
    ASSERT_TRUE(factory.Create("NRV-1", "firmware", "1.3", Json(kResource), description));
    EXPECT_EQ(description.mSku, "NRV-1");
    EXPECT_EQ(description.mType, "firmware");
    EXPECT_EQ(description.mLocalVersion, "1.3");
    EXPECT_EQ(description.mName, "Norvane One");
    EXPECT_EQ(description.mLatestVersion, "1.4.2");
    EXPECT_EQ(description.mPermalink, "https://x/fw/nrv1.syx");
    EXPECT_EQ(description.mProductPage, "https://x/one");
    EXPECT_EQ(description.mSize, 1234u);
    EXPECT_EQ(description.mChecksum, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(description.mPlatformMinVersion, "6.1");
    EXPECT_TRUE(description.mReleaseNotesUrl.empty());

    const struct
    {
        const char* json;
        bool accepted;
        const char* check; // expected product page or size text
    } cases[] = {
        // product_id may carry the SKU, product_sku is still required
        {R"({"product_sku": "OTHER", "product_id": "NRV-1", "name": "n", "permalink": "p", "version": "1.0",
             "resources_site_link": "site"})", true, "site"},
        {R"({"product_id": "NRV-1", "name": "n", "permalink": "p", "version": "1.0", "resources_site_link": "s"})",
         false, nullptr},
        {R"({"product_sku": "OTHER", "name": "n", "permalink": "p", "version": "1.0", "resources_site_link": "s"})",
         false, nullptr},
        {R"({"product_sku": "NRV-1", "name": "n", "permalink": "p", "version": "1.0"})", false, nullptr},
        {R"({"product_sku": "NRV-1", "permalink": "p", "version": "1.0", "resources_site_link": "s"})", false,
         nullptr},
        {R"({"product_sku": "NRV-1", "name": "n", "permalink": "p", "version": "1.0", "resources_site_link": "s",
             "size": "12ab"})", true, "s"},
        {R"({"product_sku": "NRV-1", "name": "n", "permalink": "p", "version": "1.0", "resources_site_link": "s",
             "size": "-5"})", true, "s"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        ProductDescription result;
        EXPECT_EQ(factory.Create("NRV-1", "firmware", "1.0", Json(c.json), result), c.accepted) << c.json;
        if (c.accepted)
        {
            EXPECT_EQ(result.mProductPage, c.check);
            EXPECT_EQ(result.mSize, 0u);
        }
    }

    LogCapture log;
    EXPECT_FALSE(factory.Create("../NRV-1", "firmware", "1.0", Json(kResource), description));
}

TEST(ProductDescriptionFactory, ReleaseNotesInAPrivateFolderNamedFromTheSku)
{
    const std::string resources = DataRoot().getChildFile("res").getFullPathName().toStdString() + "/";
    ASSERT_TRUE(juce::File(resources).createDirectory());
    CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(resources);

    auto tree = Json(kResource);
    tree.put("release_notes_html", "<html>notes</html>");
    ProductDescriptionFactory factory;
    ProductDescription description;
    ASSERT_TRUE(factory.Create("NRV-1", "firmware", "1.0", tree, description));
    const std::string file = resources + "temp/NRV-1.html";
    EXPECT_EQ(description.mReleaseNotesUrl, "file://" + file);
    EXPECT_EQ(nrv::test::ReadFile(juce::File(file)), "<html>notes</html>");
    struct stat status{};
    ASSERT_EQ(::stat((resources + "temp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Notes that cannot be written give no page, and the log says why.
    LogCapture log;
    tree.put("release_notes_html", "<html>other notes</html>");
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::Write);
    const bool created = factory.Create("NRV-1", "firmware", "1.0", tree, description);
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
    ASSERT_TRUE(created);
    EXPECT_EQ(description.mReleaseNotesUrl, "");
    EXPECT_EQ(nrv::test::ReadFile(juce::File(file)), "<html>notes</html>");
    EXPECT_TRUE(log.Contains("release notes not written: Cannot write " + resources + "temp/"))
        << log.All();
}

TEST(VersionToNumber, Table)
{
    const struct
    {
        const char* text;
        std::uint64_t number;
    } cases[] = {
        {"1.3", (1ull << 48) + (3ull << 32)},
        {"1.3.1.667", (1ull << 48) + (3ull << 32) + (1ull << 16) + 667},
        {"65535.0.0.65535", (65535ull << 48) + 65535},
        // only what is compared: a fifth part would be dropped unseen
        {"1.3.1.667.9", 0},
        {"2.0.0.0.1", 0},
        // digits only
        {"+2.-1", 0},
        {"-1.0.0.0", 0},
        {"1.3.2.-5", 0},
        {" 1.2", 0},
        {"65536.0.0.0", 0},
        {"9", 0},
        {"1", 0},
        {"", 0},
        {"1.x", 0},
        {"1.2.3.4a", 0},
        {"70000.1", 0},
        {"1..2", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionToNumber(c.text), c.number) << c.text;
}

TEST(ProductDescription, PlatformRangeAgainstTheInjectedSystemVersion)
{
    const struct
    {
        nrv::platform::SystemVersion system;
        const char* min;
        const char* max;
        bool supported;
    } cases[] = {
        {{6, 1, 0}, "6.1", "", true},
        {{6, 0, 2}, "6.1", "", false},
        {{10, 0, 0}, "6.1", "", true},
        {{6, 1, 0}, "6.1.1", "", false},
        {{6, 3, 2}, "", "6.3", true},
        {{6, 3, 1}, "", "6.3.0", false},
        {{6, 3, 0}, "", "6.3.0", true},
        {{6, 2, 5}, "", "6.3.0", true},
        {{10, 9, 9}, "", "10", true},
        {{11, 0, 0}, "", "10", false},
        {{6, 1, 0}, "6.0", "6.3", true},
        {{5, 1, 0}, "6.0", "6.3", false},
        {{6, 1, 0}, "6.99999999999", "", false},
        // an unreadable part: logged and unsupported, never an exception
        {{6, 1, 0}, "6..1", "", false},
        {{6, 1, 0}, "", "x", false},
    };
    for (const auto& c : cases)
    {
        SystemVersionScope scope(c.system);
        ProductDescription description;
        description.mPlatformMinVersion = c.min;
        description.mPlatformMaxVersion = c.max;
        LogCapture log;
        bool supported = true;
        EXPECT_NO_THROW(supported = description.IsPlatformSupported()) << c.min << " / " << c.max;
        EXPECT_EQ(supported, c.supported) << c.system.major << "." << c.system.minor << "." << c.system.servicePack
                                          << " in [" << c.min << ", " << c.max << "]";
    }
}

TEST(ResourcesRequest, PathsAreValidatedAndEncoded)
{
    EXPECT_EQ(BuildResourcesPath("NRV-1", "firmware", "nrv", "latest"), "/api/resources/firmware/NRV-1/nrv/latest");
    for (const char* sku : {"", ".", "..", "a/b", "a b", "a%2f", "a?b", "n\xc3\xa9"})
    {
        EXPECT_FALSE(IsValidSku(sku)) << sku;
        EXPECT_EQ(BuildResourcesPath(sku, "firmware", "nrv", "latest"), "") << sku;
    }
    EXPECT_EQ(BuildResourcesPath("NRV-1", "../soft", "nrv", "latest"), "");
    EXPECT_TRUE(IsValidSku("A.b_c-9"));
}

TEST(ResourcesRequest, AgainstTheLocalServer)
{
    LocalHttpServer server;
    server.SetRoute("/api/resources/firmware/NRV-1/nrv/latest",
                    {200, std::string(R"({"total": 1, "resources": [)") + kResource + "]}"});
    server.SetRoute("/api/resources/firmware/NRV-2/nrv/latest", {200, R"({"total": 2, "resources": [{}]})"});
    server.SetRoute("/api/resources/firmware/NRV-3/nrv/latest",
                    {200, R"({"total": 1, "resources": [{"product_sku": "NRV-3"}]})"});
    server.SetRoute("/api/resources/firmware/NRV-4/nrv/latest", {200, "garbage"});
    server.SetRoute("/api/resources/firmware/NRV-5/nrv/latest", {200, R"({"total": 0, "resources": []})"});

    HttpDownloader http;
    ProductDescription description;
    description.mName = "previous";
    LogCapture log;
    const std::string host = server.HostAndPort();
    EXPECT_EQ(RequestProductDescription(http, host, "NRV-2", "firmware", "nrv", "1.0", description),
              ResourcesOutcome::InvalidResource);
    EXPECT_EQ(RequestProductDescription(http, host, "NRV-3", "firmware", "nrv", "1.0", description),
              ResourcesOutcome::InvalidDescription);
    EXPECT_EQ(RequestProductDescription(http, host, "NRV-4", "firmware", "nrv", "1.0", description),
              ResourcesOutcome::InvalidResponse);
    EXPECT_EQ(RequestProductDescription(http, host, "NRV-5", "firmware", "nrv", "1.0", description),
              ResourcesOutcome::NoResource);
    EXPECT_EQ(description.mName, "previous");
    EXPECT_TRUE(log.Contains(" Could not get product information for NRV-2: invalid resource data"));
    EXPECT_TRUE(log.Contains(" Could not get product information for NRV-3: invalid description data"));
    EXPECT_TRUE(log.Contains(" Could not get product information for NRV-4: the update service's answer is not JSON"));

    EXPECT_EQ(RequestProductDescription(http, "http://" + host + "/", "NRV-1", "firmware", "nrv", "1.3", description),
              ResourcesOutcome::Updated);
    EXPECT_EQ(description.mName, "Norvane One");
    EXPECT_EQ(description.mLocalVersion, "1.3");
    EXPECT_EQ(server.Connections(), 1);

    const std::size_t requests = server.Requests().size();
    EXPECT_EQ(RequestProductDescription(http, host, "../NRV-1", "firmware", "nrv", "1.3", description),
              ResourcesOutcome::InvalidRequest);
    EXPECT_EQ(server.Requests().size(), requests);

    server.Stop();
    EXPECT_EQ(RequestProductDescription(http, host, "NRV-1", "firmware", "nrv", "1.3", description),
              ResourcesOutcome::ConnectionFailed);
    EXPECT_TRUE(log.Contains(" Could not get product information for NRV-1: no answer from the update service ("));
}

// Every way a request for a description can end without one is logged as what happened, with
// the client's own reason, and the client keeps that reason for its caller.
TEST(ResourcesRequest, EachFailureIsLoggedAsWhatHappened)
{
    LocalHttpServer server;
    nrv::test::HttpRoute silent = nrv::test::RawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    silent.pauseAfter = 0;
    silent.pauseMs = 20000;
    nrv::test::HttpRoute trickled{200, std::string(100, ' ') + "{}"};
    trickled.trickleMs = 50;
    trickled.trickleHead = true;
    nrv::test::HttpRoute stalled{200, R"({"total": 1, "resources": [ )"};
    stalled.stallAfter = 10;
    nrv::test::HttpRoute loop{302, "moved"};
    loop.location = server.Url("/api/resources/firmware/LOOP/nrv/latest");
    using std::chrono::milliseconds;
    const struct
    {
        const char* sku;
        HttpRoute route;
        milliseconds timeout, deadline;
        std::string logged; // after "Could not get product information for <sku>: "
        bool withReason;
    } cases[] = {
        {"SILENT", silent, milliseconds(300), milliseconds(20000), "no answer from the update service (", true},
        {"SLOW", trickled, milliseconds(20000), milliseconds(300),
         "no answer from the update service (no complete answer within 300 ms)", true},
        {"STALLED", stalled, milliseconds(300), milliseconds(20000),
         "no usable answer from the update service (no data for 300 ms)", true},
        {"SPAM", nrv::test::RawAnswer("SPAM\r\n\r\n"), milliseconds(5000), milliseconds(20000),
         "the update service's answer could not be read (", true},
        {"GARBAGE", {200, "garbage"}, milliseconds(5000), milliseconds(20000),
         "the update service's answer is not JSON", false},
        {"MISSING", {404, "not here"}, milliseconds(5000), milliseconds(20000),
         "no usable answer from the update service (HTTP status 404)", true},
        {"HUGE", {200, std::string(HttpDownloader::kMaxJsonBytes + 100, ' ')}, milliseconds(5000),
         milliseconds(20000), "no usable answer from the update service (reply larger than 16777216 bytes)", true},
        {"LOOP", loop, milliseconds(5000), milliseconds(20000),
         "the update service sent the request on too many times (too many redirects)", true},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        server.SetRoute(std::string("/api/resources/firmware/") + c.sku + "/nrv/latest", c.route);
        HttpDownloader http;
        http.SetTimeout(c.timeout);
        http.SetExchangeDeadline(c.deadline);
        ProductDescription description;
        RequestProductDescription(http, server.HostAndPort(), c.sku, "firmware", "nrv", "1.0", description);
        EXPECT_EQ(http.GetError().empty(), !c.withReason) << c.sku << ": " << http.GetError();
        const std::string expected = std::string(" Could not get product information for ") + c.sku + ": " + c.logged;
        EXPECT_TRUE(log.Contains(expected)) << c.sku << "\n" << log.All();
    }

    const std::string service = server.HostAndPort();
    server.Stop();
    HttpDownloader http;
    ProductDescription description;
    EXPECT_EQ(RequestProductDescription(http, service, "GONE", "firmware", "nrv", "1.0", description),
              ResourcesOutcome::ConnectionFailed);
    EXPECT_TRUE(log.Contains(" Could not get product information for GONE: no answer from the update service ("))
        << log.All();

    // No line claims what did not happen, and every bracket opened is closed.
    for (const std::string& line : log.Lines())
    {
        if (line.find("Could not get product information") == std::string::npos)
            continue;
        EXPECT_EQ(line.find("Could not connect to resources server"), std::string::npos) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '('), std::count(line.begin(), line.end(), ')')) << line;
    }
}

TEST(ResourcesRequest, NoServiceConfiguredMeansNoRequest)
{
    ::unsetenv("NORVANE_UPDATE_SERVER");
    EXPECT_EQ(GetUpdateServerText(), "");
    HttpDownloader http;
    ProductDescription description;
    LogCapture log("web debug\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RequestProductDescription(http, GetUpdateServerText(), "NRV-1", "firmware", "nrv", "1.0", description),
              ResourcesOutcome::ServiceUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // The client never left its initial state: nothing was sent.
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Started);
    EXPECT_FALSE(log.Contains("Request URI"));
    EXPECT_FALSE(log.Contains("Error connecting"));
    // Running without a service is no fault: nothing is said about it at the default levels.
    EXPECT_FALSE(log.Contains("Could not get product information"));

    // A service that is not on this computer and names plain HTTP is refused before any request.
    EXPECT_EQ(RequestProductDescription(http, "http://updates.example.com", "NRV-1", "firmware", "nrv", "1.0",
                                        description),
              ResourcesOutcome::ServiceUnavailable);
    EXPECT_TRUE(log.Contains("| update_manager  | warning |  Could not get product information for NRV-1: update "
                             "service unavailable ("));
}
