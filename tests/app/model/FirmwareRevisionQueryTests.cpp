/*
 * Checks the query that asks an update service for the newest firmware a device can take. The
 * fixture runs a local HTTP server and names it in an environment variable; each test sets a
 * route, calls Query and looks at the result, the three output texts and the requests that
 * arrived. The tests cover the choice of a release by its revision window, the refusals made
 * before any request, and answers that are empty, malformed, too large, badly framed or stalled.
 * The log is checked too, where control characters must be escaped and invalid bytes replaced.
 */
#include "app/model/FirmwareRevisionQuery.h"
#include "platform/Json.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

using nrv::FirmwareQueryDevice;
using nrv::FirmwareQueryLimits;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;

namespace
{
// Mixes letters, digits, a dash, a dot and an underscore, so a valid query also shows that these
// characters are accepted in a key and reach the path unchanged.
constexpr const char* kKey = "PX-4.mk2_b";
// The request target the query has to produce for kKey. Routes are set on it, and the requests
// received are compared with it.
const std::string kPath = std::string("/resources/firmware/") + kKey + "/Windows/latest";

struct Outcome
{
    // juce::Result has no public default constructor, so it needs a starting value; Query
    // overwrites it.
    juce::Result result = juce::Result::ok();
    juce::String current;
    juce::String latest;
    juce::String permalink;
};

// The server member is constructed before SetUp runs, so its port is known when the address goes
// into the environment. GoogleTest makes a new fixture for each test, so changes to device or to
// the routes do not carry over.
class FirmwareQuery : public testing::Test
{
protected:
    void SetUp() override { UseServer(server.HostAndPort()); }
    // The environment belongs to the whole process, so without this later tests would inherit the
    // address of a server that is gone.
    void TearDown() override { ::unsetenv("NORVANE_UPDATE_SERVER"); }

    // The last argument makes setenv replace an existing value, which lets a test point the query
    // at another server halfway through.
    static void UseServer(const std::string& text) { ::setenv("NORVANE_UPDATE_SERVER", text.c_str(), 1); }

    Outcome Query(const juce::String& key = kKey, const FirmwareQueryLimits& limits = {})
    {
        Outcome outcome;
        // The outputs start with text that no answer contains. A path that returns without setting
        // or clearing an output then shows up as "stale" in the comparison with the expected text.
        outcome.current = "stale";
        outcome.latest = "stale";
        outcome.permalink = "stale";
        outcome.result =
            nrv::QueryFirmwareRevision(key, device, outcome.current, outcome.latest, outcome.permalink, limits);
        return outcome;
    }

    // Error messages of the query end with this full address, so the expected texts are built from
    // it.
    juce::String Url() const { return server.Url(kPath); }

    LocalHttpServer server;
    // Starts in a state that allows a query: connected, with a protocol and a firmware version.
    // Tests change single members to make it refuse.
    FirmwareQueryDevice device{"Kestrel 49", true, true, "1.10"};
};

HttpRoute Answer(int status, const std::string& body)
{
    HttpRoute route;
    route.status = status;
    route.body = body;
    return route;
}

// A release entry of the service's answer; nullptr leaves a key out.
std::string Release(const char* version, const char* minRev, const char* maxRev, bool conditions = true)
{
    // The permalink ends in the version, so a test can tell that the link and the version come
    // from the same release entry.
    std::string release =
        std::string(R"({"version":")") + version + R"(","permalink":"https://dl.example/)" + version + R"(")";
    // Without conditions the "params_value" object is left out altogether, which is a different
    // input from an empty object with neither bound.
    if (conditions)
    {
        release += R"(,"params_value":{)";
        std::string keys;
        if (minRev != nullptr)
            keys += std::string(R"("min_rev":")") + minRev + "\"";
        // The comma is needed just when min_rev was written first. With "1.0" and "1.5" the object
        // reads {"min_rev":"1.0","max_rev":"1.5"}.
        if (maxRev != nullptr)
            keys += (keys.empty() ? "" : ",") + std::string(R"("max_rev":")") + maxRev + "\"";
        release += keys + "}";
    }
    return release + "}";
}
} // namespace

// Releases are walked in the order of the answer, and the first whose window holds the device's
// firmware gives the version and the link. A window runs from min_rev up to but not including
// max_rev, and a missing bound leaves that side open.
TEST_F(FirmwareQuery, ReleaseWindows)
{
    const struct
    {
        const char* firmware;
        std::string answer;
        const char* latest;
    } cases[] = {
        // Numbers compare as numbers: 1.10 is above 1.9.
        {"1.10", R"({"total":1,"resources":[)" + Release("2.0", "1.9", nullptr) + "]}", "2.0"},
        // The upper bound is exclusive.
        {"1.5", R"({"total":1,"resources":[)" + Release("1.7", "1.0", "1.5") + "]}", ""},
        {"1.5", R"({"total":1,"resources":[)" + Release("1.7", "1.0", "1.6") + "]}", "1.7"},
        // The lower bound is inclusive; the first release that applies wins.
        {"1.5",
         R"({"total":3,"resources":[)" + Release("3.0", "2.0", nullptr) + "," + Release("1.8", "1.5", nullptr) + "," +
             Release("1.9", nullptr, nullptr) + "]}",
         "1.8"},
        // No conditions: the release applies to every firmware.
        {"0.1", R"({"total":1,"resources":[)" + Release("1.0", nullptr, nullptr, false) + "]}", "1.0"},
        // "total" 3 with two elements: only those two are looked at.
        {"1.5",
         R"({"total":3,"resources":[)" + Release("3.0", "2.0", nullptr) + "," + Release("4.0", "3.0", nullptr) + "]}",
         ""},
        // "total" below the number of elements limits the walk.
        {"1.5",
         R"({"total":1,"resources":[)" + Release("3.0", "2.0", nullptr) + "," + Release("1.9", nullptr, nullptr) + "]}",
         ""},
        {"1.5", R"({"total":0,"resources":[)" + Release("1.9", nullptr, nullptr) + "]}", ""},
        {"1.5", R"({"total":2,"resources":{"a":1}})", ""},
    };
    for (const auto& c : cases)
    {
        // Each case replaces the route's answer and the device's firmware, so one fixture serves
        // the whole table.
        server.SetRoute(kPath, Answer(200, c.answer));
        device.firmwareVersion = c.firmware;
        const Outcome outcome = Query();
        // Finding no release that applies is a success with empty texts, not an error. Even
        // "resources" that is an object and not an array ends this way.
        EXPECT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage() << " for " << c.answer;
        EXPECT_EQ(outcome.current, c.firmware);
        EXPECT_EQ(outcome.latest, c.latest) << c.answer;
        EXPECT_EQ(outcome.permalink.isEmpty(), juce::String(c.latest).isEmpty()) << c.answer;
        if (outcome.latest.isNotEmpty())
        {
            EXPECT_EQ(outcome.permalink, "https://dl.example/" + outcome.latest);
        }
    }
    // The firmware version is not part of the request: the target is the same for every case, so
    // the window is applied to the answer on this side.
    for (const auto& request : server.Requests())
        EXPECT_EQ(request.target, kPath);
}

TEST_F(FirmwareQuery, ProductKeysAreCheckedBeforeAnyRequest)
{
    // The route would give a good answer, so a failure in the loop has to come from the check of
    // the key.
    server.SetRoute(kPath, Answer(200, R"({"total":0})"));
    // Covers empty text, keys made of dots alone, and characters with a meaning in a path or
    // address, such as a slash, a percent sign and a question mark. A blank, a letter outside
    // ASCII and a line break are refused as well.
    for (const char* key : {"", ".", "..", "....", "../etc", "a/b", "a b", "a%2Fb", "a?x=1", "caf\xc3\xa9", "a\nb"})
    {
        const Outcome outcome = Query(juce::String::fromUTF8(key));
        EXPECT_TRUE(outcome.result.failed()) << key;
        EXPECT_TRUE(outcome.result.getErrorMessage().startsWith("Invalid product key")) << key;
        // The key with a line break must not bring that break into the message, which has to stay
        // on one line.
        EXPECT_FALSE(outcome.result.getErrorMessage().containsChar('\n'));
    }
    EXPECT_TRUE(server.Requests().empty());

    // Dots are refused when they make up the whole key, not when another character stands among
    // them.
    EXPECT_TRUE(nrv::IsValidFirmwareProductKey(".a."));
    EXPECT_TRUE(Query().result.wasOk());
    // Exactly one request after the valid key also shows that the server was reachable, which
    // gives the empty list above its meaning.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, kPath);
}

TEST_F(FirmwareQuery, EmptyAndMalformedAnswers)
{
    server.SetRoute(kPath, Answer(200, ""));
    Outcome outcome = Query();
    EXPECT_EQ(outcome.result.getErrorMessage(), "No response from the webservice " + Url());
    // The current version comes from the device and not from the service, so it is filled in even
    // when the answer is missing.
    EXPECT_EQ(outcome.current, "1.10");
    EXPECT_EQ(outcome.latest, "");
    EXPECT_EQ(outcome.permalink, "");

    // A status other than 200 counts as no answer, whatever its body.
    for (int status : {500, 602, 999})
    {
        SCOPED_TRACE(status);
        // The body holds a usable release without conditions. A query that looked at the body in
        // spite of the status would succeed with version 9.
        server.SetRoute(kPath, Answer(status, R"({"total":1,"resources":[{"version":"9"}]})"));
        EXPECT_EQ(Query().result.getErrorMessage(), "No response from the webservice " + Url());
    }

    // JSON that breaks off, with a line break and an escape character inside, so that one input
    // serves both the parser error and the log check.
    const std::string malformed = "{\"total\": 1,\n \x1b[2J";
    juce::var ignored;
    // The expected message is taken from the parser itself. The test then checks that the query
    // passes it on unchanged and does not depend on its wording.
    const juce::Result expected = nrv::json::ParseJson(malformed, ignored);
    ASSERT_TRUE(expected.failed());
    server.SetRoute(kPath, Answer(200, malformed));
    // The capture has to be in place before the query runs, since the response is logged during
    // the call.
    LogCapture log("description debug\n");
    outcome = Query();
    EXPECT_EQ(outcome.result.getErrorMessage(), expected.getErrorMessage());
    EXPECT_EQ(outcome.latest, "");

    // The answer is logged with its control characters escaped: one line, no terminal codes.
    EXPECT_TRUE(log.Contains("url: " + Url().toStdString())) << log.All();
    EXPECT_TRUE(log.Contains("response: {\"total\": 1,\\n \\x1B[2J\n")) << log.All();
    // Searches the whole log, so a raw escape character in any other line would fail the test too.
    EXPECT_EQ(log.All().find('\x1b'), std::string::npos);
}

TEST_F(FirmwareQuery, AnswersBeyondTheSizeCapAreRefused)
{
    FirmwareQueryLimits limits;
    limits.maxAnswerBytes = 1024;
    // The padding alone is 2000 bytes, nearly twice the cap of 1024, and the JSON is valid, so
    // size is the one reason to refuse it.
    const std::string big = R"({"total":0,"pad":")" + std::string(2000, 'x') + "\"}";
    // The cap has to hold in both cases: when a length is sent ahead of the body and when the size
    // shows just as the bytes come in.
    for (const bool sendLength : {true, false})
    {
        HttpRoute route = Answer(200, big);
        route.sendLength = sendLength;
        server.SetRoute(kPath, route);
        const Outcome outcome = Query(kKey, limits);
        EXPECT_EQ(outcome.result.getErrorMessage(), "Answer of the webservice too large " + Url()) << sendLength;
    }
    // A small answer under the same limits passes, so the cap itself does not make queries fail.
    server.SetRoute(kPath, Answer(200, R"({"total":0})"));
    EXPECT_TRUE(Query(kKey, limits).result.wasOk());
}

// The query's answer is read by the rules every answer is read by: a chunk cut short, chunks
// without their last, two lengths that differ, a length or a chunk size that is no count, or a
// reply past the size cap sent in chunks, is no answer, and the failure says why (before, the
// first two came back as whole answers, the next read one length of the two, the last two as an
// empty body with no failure).
TEST_F(FirmwareQuery, AnswersAreReadByTheFramingRules)
{
    // This text is 11 bytes long, which is b in the hexadecimal used for chunk sizes. The rows
    // below rely on that count.
    const std::string json = R"({"total":0})";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each row is a whole reply written out by hand, status line and headers included. In the
    // first row the size 40 is hexadecimal for 64, but 11 bytes of JSON and 11 blanks follow. In
    // the last, b and 400 announce 11 + 1024 = 1035 bytes, which is over the cap although each
    // chunk is correct.
    const struct
    {
        const char* name;
        std::string answer;
        const char* why;
    } rows[] = {
        {"a chunk cut after 22 of 64 bytes", chunked + "40\r\n" + json + std::string(11, ' '),
         "chunked body cut before its end"},
        {"no last chunk", chunked + "b\r\n" + json + "\r\n", "chunked body cut before its end"},
        {"Content-Lengths 11 and 5", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-Length: 5\r\n\r\n" + json,
         "two different Content-Length values"},
        {"a length of -1", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n" + json, "invalid Content-Length"},
        {"a chunk size of -5", chunked + "-5\r\n" + json + "\r\n0\r\n\r\n", "invalid chunk size"},
        {"chunks past the size cap",
         chunked + "b\r\n" + json + "\r\n400\r\n" + std::string(1024, ' ') + "\r\n0\r\n\r\n",
         "reply larger than 1024 bytes"},
    };
    FirmwareQueryLimits limits;
    limits.maxAnswerBytes = 1024;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        server.SetRoute(kPath, nrv::test::RawAnswer(row.answer));
        LogCapture log;
        const Outcome outcome = Query(kKey, limits);
        // A reply over the cap has its own message to the caller and its own log line. The other
        // rows share one message to the caller, and the reason appears in the log alone.
        const bool tooLarge = std::string(row.why) == "reply larger than 1024 bytes";
        EXPECT_EQ(outcome.result.getErrorMessage(),
                  (tooLarge ? "Answer of the webservice too large " : "No response from the webservice ") + Url());
        EXPECT_EQ(outcome.latest, "");
        EXPECT_TRUE(log.Contains(tooLarge ? "Answer of the webservice larger than 1024 bytes"
                                          : "webservice request failed (" + std::string(row.why) + "): "))
            << log.All();
    }
    // The same answer well framed is read.
    server.SetRoute(kPath, nrv::test::RawAnswer(chunked + "b\r\n" + json + "\r\n0\r\n\r\n"));
    EXPECT_TRUE(Query(kKey, limits).result.wasOk());
}

TEST_F(FirmwareQuery, SilentServersEndWithinTheTimeOut)
{
    FirmwareQueryLimits limits;
    // The connect limit does not help against either server here, since both accept the
    // connection. The overall limit has to end the call.
    limits.connectTimeout = std::chrono::milliseconds(300);
    limits.overallTimeout = std::chrono::milliseconds(600);

    // A listening socket that never accepts: the connection is made, nothing ever comes back.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    // Zeroed, so the port is 0 and bind picks a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections for a listening socket by itself and queues them, so the
    // client sees a connection although accept is not called.
    ASSERT_EQ(::listen(silent, 4), 0);
    // getsockname reads this as the size of the buffer and writes the actual size back. The call
    // is needed to learn the port that bind chose.
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silentServer = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // And one that sends its headers and part of the body, then stalls.
    HttpRoute stalling = Answer(200, R"({"total":0,"resources":[]})");
    // The answer would be accepted if it came whole, so the failure expected below is due to the
    // stall.
    stalling.stallAfter = 5;
    server.SetRoute(kPath, stalling);

    for (const std::string& target : {silentServer, server.HostAndPort()})
    {
        UseServer(target);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = Query(kKey, limits);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(outcome.result.getErrorMessage().startsWith("No response from the webservice ")) << target;
        // Generous: the point is that the call ends, not how fast.
        EXPECT_LT(elapsed, std::chrono::seconds(10)) << target;
    }
    ::close(silent);
}

TEST_F(FirmwareQuery, NoRequestWithoutConnectionFirmwareOrService)
{
    // A good answer is waiting at the server throughout. Each refusal below is therefore the
    // query's own, and the request list at the end must be empty.
    server.SetRoute(kPath, Answer(200, R"({"total":0})"));

    // One precondition is broken at a time and then restored, so each failure has a single cause.
    device.connected = false;
    Outcome outcome = Query();
    EXPECT_EQ(outcome.result.getErrorMessage(), "Kestrel 49 is not connected");
    // Without a connection the current version is cleared, not left as it was, even though the
    // device record still holds "1.10".
    EXPECT_EQ(outcome.current, "");
    EXPECT_EQ(outcome.latest, "");
    EXPECT_EQ(outcome.permalink, "");

    device.connected = true;
    device.hasProtocol = false;
    outcome = Query();
    EXPECT_EQ(outcome.result.getErrorMessage(), "Error while retrieving the firmware revision");
    EXPECT_EQ(outcome.current, "");

    device.hasProtocol = true;
    // A connected device with an empty version gives the same message as one without a protocol.
    device.firmwareVersion = "";
    EXPECT_EQ(Query().result.getErrorMessage(), "Error while retrieving the firmware revision");

    device.firmwareVersion = "1.10";
    for (const char* text : {"", "http://updates.example.com", "ftp://127.0.0.1/"})
    {
        // The empty row stands for the variable being absent, so it is removed and not set to
        // empty text.
        if (*text == '\0')
            ::unsetenv("NORVANE_UPDATE_SERVER");
        else
            UseServer(text);
        outcome = Query();
        EXPECT_TRUE(outcome.result.failed()) << text;
        EXPECT_FALSE(outcome.result.getErrorMessage().isEmpty()) << text;
        // The device is in order here and just the service address is refused, so the current
        // version is still reported.
        EXPECT_EQ(outcome.current, "1.10") << text;
    }
    EXPECT_EQ(Query().result.failed(), true);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(FirmwareQueryText, ControlCharactersAreEscaped)
{
    // Tab, carriage return and line feed get their short forms, and other control characters
    // become \x with two upper-case hexadecimal digits. The backslash is doubled, so a literal
    // backslash followed by n cannot be confused with an escaped line break.
    EXPECT_EQ(nrv::EscapeControlCharacters("a\tb\r\nc\\d\x01\x7f").toStdString(), "a\\tb\\r\\nc\\\\d\\x01\\x7F");
    // Letters outside ASCII are text and not control characters, so they pass unchanged.
    EXPECT_EQ(nrv::EscapeControlCharacters(juce::String::fromUTF8("caf\xc3\xa9")),
              juce::String::fromUTF8("caf\xc3\xa9"));
}

// A reply with a byte that is no part of well-formed UTF-8 is refused by the JSON reader and logged
// with U+FFFD in its place, whatever follows it.
TEST_F(FirmwareQuery, ABodyThatIsNoTextIsLoggedWithTheReplacementCharacter)
{
    // 0x80 is a UTF-8 continuation byte with no lead byte before it. The literal is split after it
    // because a hexadecimal escape takes every hexadecimal digit that follows, and the a and f of
    // "after" would be read as part of it.
    const std::string body = "{\"total\": 1, \"x\": \"\x80" "after the byte\"}";
    juce::var ignored;
    const juce::Result expected = nrv::json::ParseJson(body, ignored);
    ASSERT_TRUE(expected.failed());
    server.SetRoute(kPath, Answer(200, body));
    LogCapture log("description debug\n");
    const Outcome outcome = Query();
    EXPECT_EQ(outcome.result.getErrorMessage(), expected.getErrorMessage());
    // EF BF BD is U+FFFD in UTF-8. The literal is split for the same reason as the one above.
    EXPECT_TRUE(log.Contains("response: {\"total\": 1, \"x\": \"\xEF\xBF\xBD" "after the byte\"}\n")) << log.All();
}
