#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "tests/updatemanager/support/ServiceFixture.h"
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/Transport.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

using namespace Velmora::UpdateManager;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;
using nrv::test::PatternBody;
using nrv::test::RawAnswer;

namespace
{
// Reads the whole body of the current reply.
std::string ReadAll(HttpDownloader& http)
{
    std::ostringstream output;
    while (http.HasMore())
        http.ReadChunk(output);
    return output.str();
}

constexpr const char* kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
} // namespace

TEST(TransportRule, SchemesHostsAndLoopback)
{
    const struct
    {
        const char* text;
        const char* url; // nullptr: refused
    } cases[] = {
        {"127.0.0.1:8080/api", "http://127.0.0.1:8080/api"},
        {"localhost/x", "http://localhost/x"},
        {"[::1]:81/x", "http://[::1]:81/x"},
        {"updates.example.com", "https://updates.example.com"},
        {"user:pw@updates.example.com:444/p", "https://user:pw@updates.example.com:444/p"},
        {"HTTP://127.0.0.1/x", "HTTP://127.0.0.1/x"},
        {"https://updates.example.com/x", "https://updates.example.com/x"},
        {"HTTPS://updates.example.com/x", "HTTPS://updates.example.com/x"},
        {"http://updates.example.com/x", nullptr},
        {"http://127.0.0.1.example.com/x", nullptr},
        {"ftp://127.0.0.1/file", nullptr},
        {"FTP://updates.example.com/file", nullptr},
        {"file:///etc/passwd", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        std::string url;
        std::string error;
        const bool accepted = ApplyTransportRule(c.text, url, error);
        EXPECT_EQ(accepted, c.url != nullptr) << c.text << " : " << error;
        if (c.url != nullptr)
            EXPECT_EQ(url, c.url) << c.text;
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
    EXPECT_EQ(RedactUrl("https://user:secret@host/x"), "https://user:***@host/x");
    EXPECT_EQ(RedactUrl("https://host/a@b"), "https://host/a@b");
}

TEST(HttpDownloader, RangeHeaderOnlyWithAnOffsetAndConnectionReuse)
{
    LocalHttpServer server;
    const std::string body = PatternBody(3000);
    server.SetRoute("/file", {200, body});
    HttpDownloader http;

    http.Get(server.Url("/file"));
    ASSERT_TRUE(http.IsOk());
    EXPECT_EQ(ReadAll(http), body);
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);

    http.SetResumeOffset(1000);
    http.Get(server.HostAndPort() + "/file"); // a bare loopback host is requested over http
    ASSERT_TRUE(http.IsOk());
    EXPECT_EQ(http.GetTotalSize(), 3000);
    EXPECT_EQ(ReadAll(http), body.substr(1000));
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.count("range"), 0u);
    EXPECT_EQ(requests[1].headers.at("range"), "bytes=1000-");
    EXPECT_EQ(server.Connections(), 1);

    // Another port closes the connection first.
    LocalHttpServer other;
    other.SetRoute("/file", {200, "x"});
    http.SetResumeOffset(0);
    http.Get(other.Url("/file"));
    EXPECT_EQ(ReadAll(http), "x");
    http.Get(server.Url("/file"));
    EXPECT_EQ(ReadAll(http), body);
    EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpDownloader, RangeNotSatisfiable)
{
    LocalHttpServer server;
    server.SetRoute("/file", {200, PatternBody(1000)});
    HttpDownloader http;

    // At full size the local copy is complete.
    http.SetResumeOffset(1000);
    http.Get(server.Url("/file"));
    EXPECT_TRUE(http.IsOk());
    EXPECT_EQ(ReadAll(http), "");
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
    EXPECT_EQ(http.GetTotalSize(), 1000);

    // A local copy longer than the resource is not.
    http.SetResumeOffset(1500);
    http.Get(server.Url("/file"));
    EXPECT_FALSE(http.IsOk());

    // A total that is no count of bytes, or past what a signed 64-bit count holds.
    for (const std::string total : {"abc", "-5", "9223372036854775808", "99999999999999999999"})
    {
        SCOPED_TRACE(total);
        HttpRoute bad{416, ""};
        bad.headers = {{"Content-Range", "bytes */" + total}};
        server.SetRoute("/bad", bad);
        LogCapture log;
        http.SetResumeOffset(10);
        http.Get(server.Url("/bad"));
        EXPECT_FALSE(http.IsOk());
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Failed);
        EXPECT_TRUE(log.Contains("Bad response header: Content-Range: bytes */" + total));
    }
}

TEST(HttpDownloader, RangeIgnoredOrMisplaced)
{
    LocalHttpServer server;
    const std::string body = PatternBody(5000);
    HttpRoute ignoring{200, body};
    ignoring.honourRange = false;
    server.SetRoute("/ignoring", ignoring);
    HttpDownloader http;

    http.SetResumeOffset(2000);
    http.Get(server.Url("/ignoring"));
    ASSERT_TRUE(http.IsOk());
    EXPECT_TRUE(http.RestartedFromStart());
    EXPECT_EQ(http.GetResumeOffset(), 0);
    EXPECT_EQ(http.GetTotalSize(), 5000);
    EXPECT_EQ(ReadAll(http), body);

    HttpRoute misplaced{206, body.substr(100)};
    misplaced.headers = {{"Content-Range", "bytes 100-4999/5000"}};
    server.SetRoute("/misplaced", misplaced);
    http.SetResumeOffset(2000);
    http.Get(server.Url("/misplaced"));
    EXPECT_FALSE(http.IsOk());
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Failed);

    // Ranges whose numbers are not plain digits, or whose length is no count (its end the
    // largest number: the length was a signed overflow).
    for (const char* range : {"bytes 0-9223372036854775807/*", "bytes 0-99999999999999999999/*", "bytes +0-9/10",
                              "bytes 0- 9/10", "bytes 9-0/10"})
    {
        SCOPED_TRACE(range);
        HttpRoute unreadable{206, "abc"};
        unreadable.headers = {{"Content-Range", range}};
        unreadable.sendLength = false;
        server.SetRoute("/unreadable", unreadable);
        http.SetResumeOffset(0);
        http.Get(server.Url("/unreadable"));
        EXPECT_FALSE(http.IsOk());
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Failed);
    }
}

TEST(HttpDownloader, BodiesWithoutLengthAreReadToTheirEnd)
{
    LocalHttpServer server;
    const std::string body = PatternBody(100000);
    HttpRoute chunked{200, body};
    chunked.chunked = true;
    server.SetRoute("/chunked", chunked);
    HttpRoute closing{200, body};
    closing.sendLength = false;
    server.SetRoute("/closing", closing);
    HttpRoute json{200, R"({"total": "1", "resources": [{"a": 1}]})"};
    json.chunked = true;
    server.SetRoute("/json", json);

    HttpDownloader http;
    for (const char* path : {"/chunked", "/closing"})
    {
        http.Get(server.Url(path));
        ASSERT_TRUE(http.IsOk()) << path;
        EXPECT_EQ(http.GetContentLength(), -1) << path;
        EXPECT_EQ(ReadAll(http), body) << path;
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete) << path;
    }
    boost::property_tree::ptree tree;
    ASSERT_TRUE(http.GetJson(server.Url("/json"), tree));
    EXPECT_EQ(tree.get<std::string>("total"), "1");
}

TEST(HttpDownloader, CutAndStalledBodiesAreInterrupted)
{
    LocalHttpServer server;
    const std::string body = PatternBody(200000);
    HttpRoute cut{200, body};
    cut.cutAfter = 100000;
    server.SetRoute("/cut", cut);
    HttpRoute chunkedCut = cut;
    chunkedCut.chunked = true;
    server.SetRoute("/chunked-cut", chunkedCut);
    HttpRoute stalled{200, body};
    stalled.stallAfter = 50000;
    server.SetRoute("/stalled", stalled);
    server.SetRoute("/after", {200, "after"});

    HttpDownloader http;
    http.SetTimeout(std::chrono::milliseconds(500));
    for (const char* path : {"/cut", "/chunked-cut", "/stalled"})
    {
        const auto start = std::chrono::steady_clock::now();
        http.Get(server.Url(path));
        ASSERT_TRUE(http.IsOk()) << path;
        const std::string read = ReadAll(http);
        EXPECT_LT(read.size(), body.size()) << path;
        EXPECT_EQ(read, body.substr(0, read.size())) << path;
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Interrupted) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << path;
    }
    // The session was reset: the next request works on a new connection.
    const int connections = server.Connections();
    http.Get(server.Url("/after"));
    EXPECT_EQ(ReadAll(http), "after");
    EXPECT_EQ(server.Connections(), connections + 1);
}

TEST(HttpDownloader, RedirectsAreFollowedUnderTheTransportRule)
{
    LocalHttpServer server;
    server.SetRoute("/target", {200, "target"});
    HttpRoute hop{302, "moved"};
    hop.location = "/target";
    server.SetRoute("/hop", hop);
    for (int i = 0; i < 6; ++i)
    {
        HttpRoute loop{302, ""};
        loop.location = "/loop" + std::to_string(i + 1);
        server.SetRoute("/loop" + std::to_string(i), loop);
    }
    server.SetRoute("/loop6", {200, "too far"});
    HttpRoute away{301, ""};
    away.location = "http://updates.example.com/file";
    server.SetRoute("/away", away);

    HttpDownloader http;
    http.Get(server.Url("/hop"));
    ASSERT_TRUE(http.IsOk());
    EXPECT_EQ(ReadAll(http), "target");

    LogCapture log;
    http.Get(server.Url("/loop0"));
    EXPECT_FALSE(http.IsOk());
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Failed);
    EXPECT_TRUE(log.Contains("Too many redirects"));
    EXPECT_EQ(http.GetRedirectFailure(), HttpDownloader::RedirectFailure::TooManyRedirects);

    http.Get(server.Url("/away"));
    EXPECT_FALSE(http.IsOk());
    EXPECT_TRUE(log.Contains("refused"));
    EXPECT_EQ(http.GetRedirectFailure(), HttpDownloader::RedirectFailure::RedirectRefused);

    // A failing status is no success, and its body is not offered.
    http.Get(server.Url("/missing"));
    EXPECT_FALSE(http.IsOk());
    EXPECT_FALSE(http.HasMore());
    EXPECT_EQ(http.GetRedirectFailure(), HttpDownloader::RedirectFailure::NoRedirectFailure);
}

TEST(HttpDownloader, ConnectionFailuresAndJsonErrors)
{
    LocalHttpServer server;
    server.SetRoute("/bad-json", {200, "{ not json"});
    HttpRoute deep;
    deep.body = std::string(100000, '[');
    server.SetRoute("/deep-json", deep);
    HttpRoute loose;
    loose.body = R"({"total": 1, "resources": [],})";
    server.SetRoute("/loose-json", loose);
    const std::string refusedUrl = []
    {
        LocalHttpServer gone;
        return gone.Url("/x");
    }();

    HttpDownloader http;
    boost::property_tree::ptree tree;
    LogCapture log;
    EXPECT_FALSE(http.GetJson(refusedUrl, tree));
    EXPECT_EQ(http.GetStatus(), HttpDownloader::ConnectionFailed);
    EXPECT_TRUE(log.Contains("Error connecting to "));

    EXPECT_FALSE(http.GetJson(server.Url("/bad-json"), tree));
    EXPECT_NE(http.GetStatus(), HttpDownloader::ConnectionFailed);
    EXPECT_TRUE(log.Contains("Invalid json format Response: "));

    // Replies are strict JSON with bounded nesting, like every text the program reads.
    EXPECT_FALSE(http.GetJson(server.Url("/deep-json"), tree));
    EXPECT_TRUE(log.Contains("line 1, column 257: nested deeper than 256 levels")) << log.All();
    EXPECT_FALSE(http.GetJson(server.Url("/loose-json"), tree));
    EXPECT_TRUE(log.Contains("line 1, column 30: ")) << log.All();
}

TEST(HttpDownloader, AServiceExchangeEndsAtItsDeadlineOrWhenCancelled)
{
    // Every byte comes well within the per-read time-out; the whole takes about ten seconds.
    LocalHttpServer server;
    const std::string reply = R"({"total": 0, "pad": ")" + std::string(400, 'x') + R"("})";
    HttpRoute body{200, reply};
    body.trickleMs = 25;
    HttpRoute head = body;
    head.trickleHead = true;
    server.SetRoute("/body", body);
    server.SetRoute("/head", head);
    boost::property_tree::ptree tree;
    LogCapture log;

    for (const char* path : {"/body", "/head"})
    {
        HttpDownloader http;
        http.SetExchangeDeadline(std::chrono::milliseconds(300));
        EXPECT_FALSE(http.GetJson(server.Url(path), tree)) << path;
        EXPECT_EQ(http.GetStatus(), HttpDownloader::ConnectionFailed) << path;
        EXPECT_EQ(http.GetError(), "no complete answer within 300 ms") << path;
    }

    // Cancelled from another thread while the reply trickles, then no further request at all.
    const auto cancel = std::make_shared<RequestCancel>();
    HttpDownloader http;
    http.SetCancel(cancel);
    std::thread canceller(
        [&]
        {
            while (server.Requests().size() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancel->Cancel();
        });
    EXPECT_FALSE(http.GetJson(server.Url("/body"), tree));
    canceller.join();
    EXPECT_EQ(http.GetError(), "request cancelled");
    EXPECT_FALSE(http.GetJson(server.Url("/body"), tree));
    EXPECT_EQ(http.GetStatus(), HttpDownloader::ConnectionFailed);
    EXPECT_EQ(server.Requests().size(), 3u);
    // Each exchange returned while its reply was still on its way.
    EXPECT_EQ(server.CompletedAnswers("/body") + server.CompletedAnswers("/head"), 0);
    EXPECT_TRUE(log.Contains("no complete answer within 300 ms"));
}

// How a request ended is said for what it was, for a download and a service exchange alike: no
// connection made, a connection the server took and then sent nothing on, or a cancel, which is
// no error.
TEST(HttpDownloader, TheLogSaysHowARequestEnded)
{
    LocalHttpServer server;
    HttpRoute silent = RawAnswer("HTTP/1.1 200 OK\r\n\r\n");
    silent.pauseAfter = 0;
    silent.pauseMs = 60000;
    server.SetRoute("/silent", silent);
    const std::string refusedUrl = []
    {
        LocalHttpServer gone;
        return gone.Url("/x");
    }();
    const std::string silentUrl = server.Url("/silent");
    const struct
    {
        const char* name;
        std::string url;
        bool cancel;
        std::string line;
        const char* level;
    } rows[] = {
        {"no connection", refusedUrl, false, "Error connecting to " + refusedUrl + ": Connection refused", "error"},
        {"taken, then silent", silentUrl, false, "No answer from " + silentUrl + ": no data for 500 ms", "error"},
        {"cancelled", silentUrl, true, "Request to " + silentUrl + " ended: request cancelled", "notice"},
    };
    for (const auto& row : rows)
        for (const bool exchange : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + (exchange ? ", exchange" : ", download"));
            LogCapture log("web debug\n");
            const auto cancel = std::make_shared<RequestCancel>();
            HttpDownloader http;
            http.SetTimeout(std::chrono::milliseconds(500));
            http.SetCancel(cancel);
            const std::size_t asked = server.Requests().size();
            std::thread canceller;
            if (row.cancel)
                canceller = std::thread(
                    [&]
                    {
                        while (server.Requests().size() == asked)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        cancel->Cancel();
                    });
            boost::property_tree::ptree tree;
            if (exchange)
                EXPECT_FALSE(http.GetJson(row.url, tree));
            else
                http.Get(row.url);
            if (canceller.joinable())
                canceller.join();
            EXPECT_FALSE(http.IsOk());
            EXPECT_EQ(http.GetStatus(), HttpDownloader::ConnectionFailed);
            const std::vector<std::string> lines = log.Lines();
            const auto said =
                std::find_if(lines.begin(), lines.end(),
                             [&row](const std::string& line) { return line.find(row.line) != std::string::npos; });
            ASSERT_NE(said, lines.end()) << log.All();
            EXPECT_NE(said->find(std::string("| ") + row.level), std::string::npos) << *said;
            // Said once, and in no other words.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.find("| error") != std::string::npos; }),
                      row.cancel ? 0 : 1)
                << log.All();
        }
}

TEST(HttpDownloader, CredentialsAreNeverSentInClearNorLogged)
{
    LocalHttpServer server;
    server.SetRoute("/file", {200, "x"});
    LogCapture log("web debug\n");
    HttpDownloader http;
    http.Get("http://user:s3cret@" + server.HostAndPort() + "/file");
    ASSERT_TRUE(http.IsOk());
    EXPECT_EQ(ReadAll(http), "x");
    EXPECT_EQ(server.Requests().at(0).headers.count("authorization"), 0u);
    EXPECT_TRUE(log.Contains("Request URI: http://user:***@"));
    EXPECT_FALSE(log.Contains("s3cret"));
}

TEST(HttpDownloader, EveryThreeDigitStatusIsReadAsANumber)
{
    // POCO's list of statuses ends at 511; HTTP allows up to 599.
    LocalHttpServer server;
    server.SetRoute("/odd", RawAnswer("HTTP/1.1 599 Odd\r\nContent-Length: 3\r\n\r\nodd"));
    HttpDownloader http;
    http.Get(server.Url("/odd"));
    EXPECT_FALSE(http.IsOk());
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Started);
    EXPECT_EQ(http.GetError(), "HTTP status 599");
}

TEST(HttpDownloader, AChunkSizeOtherThanHexDigitsMakesTheBodyUnreadable)
{
    // Paused: the size line comes alone and what follows 0.5 s later, so that a size taken for a
    // length would have the next read fill the buffer with whatever the server sends.
    const struct
    {
        const char* size;
        bool paused;
    } cases[] = {
        {"-5", false},
        {"-5", true},
        {"-1", false},
        {"10000000000000000", false},
        {"ffffffffffffffff", true},
        {"8000000000000000", false},
        {"+5", false},
        {" 5", false},
        {"0x5", false},
        {"5x", false},
        {"", false},
    };
    LocalHttpServer server;
    HttpDownloader http;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("size '") + c.size + (c.paused ? "', paused" : "'"));
        const std::string head = std::string(kChunkedHead) + c.size + "\r\n";
        HttpRoute route = RawAnswer(head + std::string(40000, 'x') + "\r\n0\r\n\r\n");
        if (c.paused)
        {
            route.pauseAfter = static_cast<std::int64_t>(head.size());
            route.pauseMs = 500;
        }
        server.SetRoute("/chunks", route);
        http.Get(server.Url("/chunks"));
        ASSERT_TRUE(http.IsOk());
        EXPECT_EQ(ReadAll(http), "");
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Unreadable);
        EXPECT_EQ(http.GetError(), "invalid chunk size");
    }

    // Hex digits of either case with leading zeros and an extension; a chunk without its line end.
    server.SetRoute("/good", RawAnswer(std::string(kChunkedHead) +
                                       "0000A;name=value\r\n0123456789\r\nF\r\nabcdefghijklmno\r\n0\r\n\r\n"));
    http.Get(server.Url("/good"));
    EXPECT_EQ(ReadAll(http), "0123456789abcdefghijklmno");
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
    server.SetRoute("/no-line-end", RawAnswer(std::string(kChunkedHead) + "5\r\n0123456789\r\n0\r\n\r\n"));
    http.Get(server.Url("/no-line-end"));
    EXPECT_EQ(ReadAll(http), "01234");
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Unreadable);
    EXPECT_EQ(http.GetError(), "no line end after a chunk");
}

// Trailer lines after the last chunk are bounded as the head's lines are.
TEST(HttpDownloader, TheTrailerIsBoundedAsTheHeadIs)
{
    const struct
    {
        int lines;
        HttpDownloader::TransferStatus status;
    } cases[] = {{0, HttpDownloader::Complete},
                 {100, HttpDownloader::Complete},
                 {101, HttpDownloader::Unreadable},
                 {100000, HttpDownloader::Unreadable}};
    LocalHttpServer server;
    HttpDownloader http;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lines) + " trailer lines");
        std::string trailer;
        for (int i = 0; i < c.lines; ++i)
            trailer += "X-Line: " + std::to_string(i) + "\r\n";
        server.SetRoute("/file", RawAnswer(std::string(kChunkedHead) + "5\r\nhello\r\n0\r\n" + trailer + "\r\n"));
        http.Get(server.Url("/file"));
        ASSERT_TRUE(http.IsOk());
        EXPECT_EQ(ReadAll(http), "hello");
        EXPECT_EQ(http.GetStatus(), c.status);
        EXPECT_EQ(http.GetError(), c.status == HttpDownloader::Unreadable ? "too many trailer lines" : "");
    }
}

TEST(HttpDownloader, LengthsFollowHttp11)
{
    const struct
    {
        const char* name;
        std::string headers;
        std::string body;
        std::int64_t length; // -2: the reply is refused
    } cases[] = {
        {"two different lengths", "Content-Length: 10\r\nContent-Length: 12\r\n", "0123456789ab", -2},
        {"a negative length", "Content-Length: -5\r\n", "01234", -2},
        {"minus one", "Content-Length: -1\r\n", "01234", -2},
        {"a length with a sign", "Content-Length: +5\r\n", "01234", -2},
        {"the same length twice", "Content-Length: 10\r\ncontent-length: 10\r\n", "0123456789", 10},
        {"chunked beside a length", "Transfer-Encoding: chunked\r\nContent-Length: 100\r\n",
         "a\r\n0123456789\r\n0\r\n\r\n", -1},
    };
    LocalHttpServer server;
    HttpDownloader http;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.SetRoute("/file", RawAnswer("HTTP/1.1 200 OK\r\n" + c.headers + "\r\n" + c.body));
        http.Get(server.Url("/file"));
        if (c.length == -2)
        {
            EXPECT_FALSE(http.IsOk());
            EXPECT_FALSE(http.HasMore());
            EXPECT_EQ(http.GetStatus(), HttpDownloader::Unreadable);
            continue;
        }
        ASSERT_TRUE(http.IsOk());
        EXPECT_EQ(http.GetContentLength(), c.length);
        EXPECT_EQ(ReadAll(http), "0123456789");
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
    }
}

TEST(HttpDownloader, AnAnswerThatIsNotHttpIsUnreadableNotUnreached)
{
    std::string manyLines = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100000; ++i)
        manyLines += "X-Line: " + std::to_string(i) + "\r\n";
    const struct
    {
        const char* name;
        std::string answer;
    } cases[] = {
        {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n"},
        {"a word", "hello"},
        {"another protocol's status line", "ICY 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"a status that is no number", "HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nok"},
        {"a status out of range", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"a status past 599", "HTTP/1.1 602 Moved\r\nLocation: /file\r\nContent-Length: 2\r\n\r\nok"},
        {"a header line of 1 MB", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(1 << 20, 'a') + "\r\n\r\n"},
        {"100,000 header lines", manyLines + "\r\n"},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\n0123456789"},
    };
    LocalHttpServer server;
    LogCapture log;
    HttpDownloader http;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.SetRoute("/file", RawAnswer(c.answer));
        http.Get(server.Url("/file"));
        EXPECT_FALSE(http.IsOk());
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Unreadable);
        EXPECT_FALSE(http.TimedOut());
        EXPECT_FALSE(http.GetError().empty());
        // The service query tells it from a server it could not reach.
        boost::property_tree::ptree tree;
        EXPECT_FALSE(http.GetJson(server.Url("/file"), tree));
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Unreadable);
    }
    EXPECT_TRUE(log.Contains("Unreadable answer from " + server.Url("/file") + ": ")) << log.All();
    EXPECT_FALSE(log.Contains("Error connecting to ")) << log.All();
}

// A 206 is taken only when its range starts at the offset asked for, reaches the total it names
// (digits, or "*" for an unknown one) and agrees with its length; a chunked one ends exactly at its
// range's last byte, its chunks neither longer nor shorter. Each refusal says why.
TEST(HttpDownloader, APartialAnswerIsWholeOrRefusedForItsReason)
{
    const std::string kMax = "9223372036854775807";
    const struct
    {
        const char* name;
        std::int64_t offset;
        std::string headers;
        std::string body;
        const char* error;   // nullptr: taken
        std::int64_t total;  // of a taken answer
        bool inBody = false; // refused once its body shows it, not by its head
    } cases[] = {
        {"to the total", 5, "Content-Range: bytes 5-9/10\r\nContent-Length: 5\r\n", "56789", nullptr, 10},
        {"an unknown total", 5, "Content-Range: bytes 5-9/*\r\nContent-Length: 5\r\n", "56789", nullptr, 10},
        {"no length", 5, "Content-Range: bytes 5-9/10\r\nConnection: close\r\n", "56789", nullptr, 10},
        {"chunks", 5, "Content-Range: bytes 5-23/24\r\nTransfer-Encoding: chunked\r\n",
         "13\r\n56789abcdefghijklmn\r\n0\r\n\r\n", nullptr, 24},
        {"short of the total", 5, "Content-Range: bytes 5-9/100\r\nContent-Length: 5\r\n", "56789",
         "range ends at byte 9, before the last of 100", 0},
        {"no total", 5, "Content-Range: bytes 5-9\r\nContent-Length: 5\r\n", "56789",
         "Content-Range without a total", 0},
        {"a total of letters", 5, "Content-Range: bytes 5-9/abc\r\nContent-Length: 5\r\n", "56789",
         "Content-Range total neither digits nor *", 0},
        {"another start", 5, "Content-Range: bytes 0-9/10\r\nContent-Length: 10\r\n", "0123456789",
         "range does not start at 5", 0},
        {"a length other than the range's", 5, "Content-Range: bytes 5-9/*\r\nContent-Length: " + kMax + "\r\n",
         "56789", "Content-Length 9223372036854775807 is not the range's 5 bytes", 0},
        {"a range too long to count", 0, "Content-Range: bytes 0-" + kMax + "/*\r\nConnection: close\r\n", "abc",
         "range too long", 0},
        {"chunks longer than the range", 5, "Content-Range: bytes 5-9/10\r\nTransfer-Encoding: chunked\r\n",
         "13\r\n56789abcdefghijklmn\r\n0\r\n\r\n", "chunked body longer than its range's 5 bytes", 0, true},
        {"chunks shorter than the range", 5, "Content-Range: bytes 5-23/24\r\nTransfer-Encoding: chunked\r\n",
         "a\r\n56789abcde\r\n0\r\n\r\n", "chunked body shorter than its range's 19 bytes", 0, true},
    };
    LocalHttpServer server;
    HttpDownloader http;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.SetRoute("/part", RawAnswer("HTTP/1.1 206 Partial Content\r\n" + c.headers + "\r\n" + c.body));
        http.SetResumeOffset(c.offset);
        http.Get(server.Url("/part"));
        if (c.inBody)
        {
            ASSERT_TRUE(http.IsOk()) << http.GetError();
            std::ostringstream output;
            while (http.HasMore())
                http.ReadChunk(output);
            EXPECT_EQ(http.GetStatus(), HttpDownloader::Unreadable);
            EXPECT_EQ(http.GetError(), c.error);
            continue;
        }
        if (c.error != nullptr)
        {
            EXPECT_FALSE(http.IsOk());
            EXPECT_FALSE(http.HasMore());
            EXPECT_EQ(http.GetStatus(), HttpDownloader::Failed);
            EXPECT_EQ(http.GetError(), c.error);
            continue;
        }
        ASSERT_TRUE(http.IsOk()) << http.GetError();
        EXPECT_EQ(http.GetTotalSize(), c.total);
        std::ostringstream output;
        output << "01234";
        while (http.HasMore())
            http.ReadChunk(output);
        EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
        EXPECT_EQ(static_cast<std::int64_t>(output.str().size()), c.total);
        EXPECT_EQ(http.GetDownloadedBytes(), c.total);
        EXPECT_DOUBLE_EQ(http.GetProgress(), 1.0);
    }
}

// Bytes past an answer's length are no part of the next answer: the connection they came on is
// not used again.
TEST(HttpDownloader, AConnectionWithBytesPastTheLengthIsNotReused)
{
    LocalHttpServer server;
    server.SetRoute("/extra", RawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"));
    server.SetRoute("/next", {200, "next"});
    HttpDownloader http;
    http.Get(server.Url("/extra"));
    ASSERT_TRUE(http.IsOk());
    EXPECT_EQ(ReadAll(http), "hello");
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
    http.Get(server.Url("/next"));
    ASSERT_TRUE(http.IsOk()) << http.GetError();
    EXPECT_EQ(ReadAll(http), "next");
    EXPECT_EQ(server.Connections(), 2);
}

// Bytes that come on a kept connection after an answer has ended (here 0.3 s later, a whole
// answer of their own) are no part of the next answer: that one goes on a fresh connection.
TEST(HttpDownloader, BytesThatComeLateAfterAnAnswerAreNoPartOfTheNext)
{
    LocalHttpServer server;
    const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    HttpRoute late = RawAnswer(first + "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nEVIL!");
    late.pauseAfter = static_cast<std::int64_t>(first.size());
    late.pauseMs = 300;
    server.SetRoute("/late", late);
    server.SetRoute("/next", {200, "next"});
    HttpDownloader http;
    http.Get(server.Url("/late"));
    ASSERT_TRUE(http.IsOk());
    EXPECT_EQ(ReadAll(http), "0123456789");
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
    ASSERT_TRUE(nrv::test::WaitUntil([&] { return server.CompletedAnswers("/late") == 1; }));

    http.Get(server.Url("/next"));
    ASSERT_TRUE(http.IsOk()) << http.GetError();
    EXPECT_EQ(ReadAll(http), "next");
    EXPECT_EQ(http.GetStatus(), HttpDownloader::Complete);
    EXPECT_EQ(server.Connections(), 2);
}
