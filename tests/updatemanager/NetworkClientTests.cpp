// The network module's HTTP client itself, over sessions the test makes: what its cancel touches
// when the library has closed a connection on its own, and TLS services that stall.
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LocalTlsServer.h"
#include "updatemanager/network/HttpClient.h"
#include "updatemanager/network/RawSession.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Velmora::UpdateManager;
using namespace Velmora::UpdateManager::Network;
using nrv::test::FullListener;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LocalTlsServer;

namespace
{
// Holds the session's second connect until the test lets it go on, and keeps the descriptor of
// its first connection.
struct ConnectGate
{
    std::mutex mutex;
    std::condition_variable changed;
    int connects = 0;
    int firstDescriptor = -1;
    bool released = false;

    void Arrive()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++connects;
        changed.notify_all();
        if (connects == 2)
            changed.wait(lock, [this] { return released; });
    }
    void Connected(int descriptor)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (firstDescriptor < 0)
            firstDescriptor = descriptor;
    }
    bool WaitForConnects(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, nrv::test::kPatience, [&] { return connects >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

class GatedSession final : public RawSession<Poco::Net::HTTPClientSession>
{
public:
    GatedSession(const std::string& host, std::uint16_t port, ConnectGate& gate)
        : RawSession(host, port)
        , mGate(gate)
    {
    }

protected:
    void connect(const Poco::Net::SocketAddress& address) override
    {
        mGate.Arrive();
        RawSession::connect(address);
        mGate.Connected(static_cast<int>(socket().impl()->sockfd()));
    }

private:
    ConnectGate& mGate;
};

// One end of a pair of connected sockets whose number is `wanted`, the others closed again; -1
// when that number does not come free.
int SocketNumbered(int wanted, int& peer)
{
    std::vector<int> spare;
    int found = -1;
    for (int attempt = 0; attempt < 256 && found < 0; ++attempt)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            break;
        for (const int end : pair)
            if (end == wanted)
                found = end;
        if (found >= 0)
            peer = pair[0] == found ? pair[1] : pair[0];
        else
            spare.insert(spare.end(), {pair[0], pair[1]});
    }
    for (const int end : spare)
        ::close(end);
    return found;
}

// Counts the SIGPIPEs the process gets while it lives, which would otherwise end it.
class PipeSignals
{
public:
    PipeSignals()
    {
        sCount.store(0);
        struct sigaction action
        {
        };
        action.sa_handler = [](int) { sCount.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGPIPE, &action, &mPrevious);
    }
    ~PipeSignals() { ::sigaction(SIGPIPE, &mPrevious, nullptr); }
    PipeSignals(const PipeSignals&) = delete;
    PipeSignals& operator=(const PipeSignals&) = delete;

    int Count() const { return sCount.load(); }

private:
    static inline std::atomic<int> sCount{0};
    struct sigaction mPrevious
    {
    };
};

// Sessions as the client makes them over the network, except that TLS trusts the certificate in
// `certificateFile` and nothing else: the test's server, which the program itself never trusts.
SessionMaker TrustingOnly(const std::string& certificateFile)
{
    Poco::Net::initializeSSL();
    const Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", certificateFile,
                               Poco::Net::Context::VERIFY_STRICT, 9, false, "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
    return [context](const std::string& scheme, const std::string& host, std::uint16_t port)
    { return NetworkSession(scheme, host, port, context); };
}

// TLS services that stall where a test wants: silent before the handshake, within it, after the
// request (/silent) or within the body (/half, after kSentOfBody of its bytes).
struct StallingServices
{
    static constexpr std::int64_t kSentOfBody = 50000;

    StallingServices()
    {
        HttpRoute silent = nrv::test::RawAnswer("HTTP/1.1 200 OK\r\n\r\n");
        silent.pauseAfter = 0;
        silent.pauseMs = 120000;
        backend.SetRoute("/silent", silent);
        HttpRoute half{200, std::string(2 * kSentOfBody, 'x')};
        half.stallAfter = kSentOfBody;
        backend.SetRoute("/half", half);
    }

    // How often the HTTP server behind was asked for `target`.
    int Asked(const std::string& target)
    {
        int count = 0;
        for (const auto& request : backend.Requests())
            count += request.target == target ? 1 : 0;
        return count;
    }

    LocalHttpServer backend;
    const LocalTlsServer before{0, LocalTlsServer::Stall::BeforeHandshake};
    const LocalTlsServer during{0, LocalTlsServer::Stall::InHandshake};
    const LocalTlsServer relay{backend.Port()};
};

// Both ways through a pair of sockets, as a connection nobody shut down carries them.
bool Carries(int one, int other)
{
    char byte = 0;
    return ::send(one, "a", 1, MSG_NOSIGNAL) == 1 && ::recv(other, &byte, 1, MSG_DONTWAIT) == 1 && byte == 'a' &&
           ::send(other, "b", 1, MSG_NOSIGNAL) == 1 && ::recv(one, &byte, 1, MSG_DONTWAIT) == 1 && byte == 'b';
}
} // namespace

// The library closes a connection on its own thread (here before the next request, the server
// having asked it to) and opens another. A cancel that arrives between the two ends the request,
// and the file that took the closed connection's number meanwhile is left as it was.
TEST(HttpClient, ACancelAfterTheLibraryClosedItsConnectionTouchesNothingElse)
{
    LocalHttpServer server;
    server.SetRoute("/first", {200, "hello", {{"Connection", "close"}}});
    HttpRoute slow{200, "late"};
    slow.trickleHead = true;
    slow.trickleMs = 1000;
    server.SetRoute("/slow", slow);
    ConnectGate gate;
    HttpClient client(
        [&gate](const std::string&, const std::string& host, std::uint16_t port)
        {
            auto session = std::make_unique<GatedSession>(host, port, gate);
            ClientSession made;
            made.raw = session.get();
            made.session = std::move(session);
            return made;
        });
    const auto cancel = std::make_shared<RequestCancel>();
    client.SetCancel(cancel);

    client.Get(server.Url("/first"));
    ASSERT_TRUE(client.IsOk()) << client.GetError();
    std::ostringstream body;
    while (client.HasMore())
        client.ReadChunk(body);
    EXPECT_EQ(body.str(), "hello");
    EXPECT_EQ(client.GetStatus(), IHttpClient::Complete);

    std::thread second([&] { client.Get(server.Url("/slow")); });
    ASSERT_TRUE(gate.WaitForConnects(2));
    // The first connection's number is free again: another file takes it.
    int peer = -1;
    const int other = SocketNumbered(gate.firstDescriptor, peer);
    ASSERT_GE(other, 0) << "number " << gate.firstDescriptor << " did not come free";
    cancel->Cancel();
    // The client's watch looks every 20 ms: some rounds go by while the connect waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Carries(other, peer));
    gate.Release();
    second.join();

    EXPECT_FALSE(client.IsOk());
    EXPECT_EQ(client.GetStatus(), IHttpClient::ConnectionFailed);
    EXPECT_EQ(client.GetError(), "request cancelled");
    EXPECT_EQ(server.CompletedAnswers("/slow"), 0);
    EXPECT_TRUE(Carries(other, peer));
    ::close(other);
    ::close(peer);
}

// Over TLS the answer comes as over plain HTTP, and the kept connection serves the next request.
// The certificate must be one the client trusts and name the host: the program's own client,
// which trusts the computer's authorities only, refuses the test's, and a trusted one made for
// another name is refused too; neither reaches the HTTP server behind.
TEST(HttpClientOverTls, AnswersComeOverTlsFromATrustedCertificateForTheHostOnly)
{
    LocalHttpServer backend;
    const std::string reply = R"({"total": 0})";
    backend.SetRoute("/reply", {200, reply});
    LocalTlsServer tls(backend.Port());
    std::string text;
    {
        HttpClient client(TrustingOnly(tls.CertificateFile()));
        for (int round = 0; round < 2; ++round)
        {
            text.clear();
            ASSERT_TRUE(client.GetJsonText(tls.Url("/reply"), text)) << client.GetError();
            EXPECT_EQ(text, reply);
        }
        EXPECT_EQ(tls.Connections(), 1);
        client.Get(tls.Url("/reply"));
        ASSERT_TRUE(client.IsOk()) << client.GetError();
        std::ostringstream body;
        while (client.HasMore())
            client.ReadChunk(body);
        EXPECT_EQ(body.str(), reply);
        EXPECT_EQ(client.GetStatus(), IHttpClient::Complete);
    }
    EXPECT_EQ(backend.Requests().size(), 3u);

    HttpClient own;
    EXPECT_FALSE(own.GetJsonText(tls.Url("/reply"), text));
    EXPECT_EQ(own.GetStatus(), IHttpClient::ConnectionFailed);
    LocalTlsServer misnamed(backend.Port(), LocalTlsServer::Stall::None, "localhost");
    HttpClient trusting(TrustingOnly(misnamed.CertificateFile()));
    EXPECT_FALSE(trusting.GetJsonText(misnamed.Url("/reply"), text));
    EXPECT_EQ(trusting.GetStatus(), IHttpClient::ConnectionFailed);
    EXPECT_EQ(backend.Requests().size(), 3u);
}

// Wherever a service stalls a request, a cancel ends it at once, a download's as a service
// exchange's, long before the time-outs of a minute would; an exchange's deadline ends it too: a
// connect that the other end never takes, a TLS service silent before its handshake, within it,
// after the request and within the body. The
// client lets go of the connection, and no signal reaches the process (a TLS layer writes on a
// connection that a cancel has shut down). The times asserted are far from both what a loaded
// machine takes and what the time-outs would.
TEST(HttpClientOverTls, EveryStallEndsAtACancelOrTheDeadlineWithoutASignal)
{
    const PipeSignals signals;
    StallingServices services;
    constexpr std::int64_t kSentOfBody = StallingServices::kSentOfBody;
    const FullListener full;
    ASSERT_TRUE(full.Holds());
    const std::string fullAt = "127.0.0.1:" + std::to_string(full.Port()) + "/file";

    struct Row
    {
        const char* name;
        std::string url;
        const LocalTlsServer* server;
        // How far the server has come: the cancel comes once it has gone up (none: 300 ms on).
        std::function<int()> progress;
        bool inBody;
    };
    const Row rows[] = {
        {"connect, plain", "http://" + fullAt, nullptr, nullptr, false},
        {"connect", "https://" + fullAt, nullptr, nullptr, false},
        {"before the handshake", services.before.Url("/file"), &services.before,
         [&] { return services.before.Connections(); }, false},
        {"during the handshake", services.during.Url("/file"), &services.during,
         [&] { return services.during.Hellos(); }, false},
        {"after the request", services.relay.Url("/silent"), &services.relay, [&] { return services.Asked("/silent"); },
         false},
        {"within the body", services.relay.Url("/half"), &services.relay, nullptr, true},
    };
    enum Mode
    {
        kDownloadCancelled,
        kExchangeCancelled,
        kExchangePastItsDeadline,
    };
    for (const Row& row : rows)
        for (const Mode mode : {kDownloadCancelled, kExchangeCancelled, kExchangePastItsDeadline})
        {
            // A connect that times out may end before the deadline's watch has said so.
            if (mode == kExchangePastItsDeadline && row.server == nullptr)
                continue;
            SCOPED_TRACE(std::string(row.name) + ", mode " + std::to_string(mode));
            // Past the deadline: one that comes long before the time-out.
            const std::chrono::milliseconds timeout(nrv::test::kPatienceMs);
            const std::chrono::milliseconds deadline(mode != kExchangePastItsDeadline ? timeout.count() : 1000);
            HttpClient client(TrustingOnly(services.relay.CertificateFile()));
            client.SetTimeout(timeout);
            client.SetExchangeDeadline(deadline);
            const auto cancel = std::make_shared<RequestCancel>();
            client.SetCancel(cancel);
            const int baseline = row.progress ? row.progress() : 0;
            std::atomic<std::chrono::steady_clock::time_point> cancelledAt{std::chrono::steady_clock::now()};
            std::thread canceller;
            if (mode != kExchangePastItsDeadline)
                canceller = std::thread(
                    [&]
                    {
                        if (row.inBody)
                            nrv::test::WaitUntil([&] { return client.GetDownloadedBytes() >= kSentOfBody; });
                        else if (row.progress)
                            nrv::test::WaitUntil([&] { return row.progress() > baseline; });
                        else
                            std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        cancelledAt.store(std::chrono::steady_clock::now());
                        cancel->Cancel();
                    });
            const auto start = std::chrono::steady_clock::now();
            std::string text;
            if (mode == kDownloadCancelled)
            {
                client.Get(row.url);
                EXPECT_EQ(client.IsOk(), row.inBody) << client.GetError();
                std::ostringstream body;
                while (client.IsOk() && client.HasMore())
                    client.ReadChunk(body);
            }
            else
                EXPECT_FALSE(client.GetJsonText(row.url, text));
            const auto ended = std::chrono::steady_clock::now();
            if (canceller.joinable())
                canceller.join();

            const auto ms = [](std::chrono::steady_clock::duration duration)
            { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); };
            if (mode == kExchangePastItsDeadline)
            {
                EXPECT_EQ(client.GetError(), "no complete answer within " + std::to_string(deadline.count()) + " ms");
                EXPECT_LT(ms(ended - start), deadline.count() + 8000);
            }
            else
            {
                EXPECT_EQ(client.GetError(), "request cancelled");
                EXPECT_LT(ms(ended - cancelledAt.load()), 20000);
            }
            EXPECT_EQ(client.GetStatus(), mode == kDownloadCancelled && row.inBody ? IHttpClient::Interrupted
                                                                                   : IHttpClient::ConnectionFailed);
            if (row.server != nullptr)
            {
                EXPECT_TRUE(nrv::test::WaitUntil([&] { return row.server->Left() == row.server->Connections(); }))
                    << row.server->Left() << " of " << row.server->Connections() << " connections ended";
            }
        }
    EXPECT_EQ(services.backend.CompletedAnswers("/silent") + services.backend.CompletedAnswers("/half"), 0);
    EXPECT_EQ(signals.Count(), 0);
}

// A certificate the client refuses is said as refused, with the reason OpenSSL's check gives: one
// that has expired, one that signs itself and is trusted by nobody here, and one made for another
// name than the host's. The request ends there, for a download as for a service exchange, and
// nothing reaches the HTTP server behind.
TEST(HttpClientOverTls, ARefusedCertificateIsSaidWithItsReason)
{
    LocalHttpServer backend;
    backend.SetRoute("/reply", {200, "{}"});
    const LocalTlsServer current(backend.Port());
    const LocalTlsServer expired(backend.Port(), LocalTlsServer::Stall::None, "127.0.0.1", true);
    const LocalTlsServer misnamed(backend.Port(), LocalTlsServer::Stall::None, "localhost");
    const struct
    {
        const char* name;
        const LocalTlsServer& server;
        // The client trusts the server's certificate (else the computer's authorities only).
        bool trusted;
        std::string reason;
    } rows[] = {
        {"expired", expired, true, "it has expired"},
        {"self-signed", current, false, "it is self-signed"},
        {"for another name", misnamed, true, "it was issued for another name than 127.0.0.1"},
    };
    for (const auto& row : rows)
        for (const bool exchange : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + (exchange ? ", exchange" : ", download"));
            const auto client = row.trusted ? std::make_unique<HttpClient>(TrustingOnly(row.server.CertificateFile()))
                                            : std::make_unique<HttpClient>();
            std::string text;
            if (exchange)
                EXPECT_FALSE(client->GetJsonText(row.server.Url("/reply"), text));
            else
                client->Get(row.server.Url("/reply"));
            EXPECT_FALSE(client->IsOk());
            EXPECT_EQ(client->GetStatus(), IHttpClient::ConnectionFailed);
            EXPECT_EQ(client->GetCertificateRefusal(), row.reason);
            EXPECT_EQ(client->GetError(), "certificate refused: " + row.reason);
            EXPECT_FALSE(client->TimedOut());
        }
    EXPECT_EQ(backend.Requests().size(), 0u);

    // Trusted and current, for its name: nothing is refused.
    HttpClient trusting(TrustingOnly(current.CertificateFile()));
    std::string text;
    EXPECT_TRUE(trusting.GetJsonText(current.Url("/reply"), text)) << trusting.GetError();
    EXPECT_EQ(trusting.GetCertificateRefusal(), "");
}

namespace
{
// The time the client reads, moved on by the test only.
class TestClock
{
public:
    std::chrono::steady_clock::time_point Now() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(mNow.load()));
    }
    void Advance(std::chrono::milliseconds by)
    {
        mNow.fetch_add(std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count());
    }

private:
    std::atomic<std::chrono::steady_clock::rep> mNow{std::chrono::steady_clock::now().time_since_epoch().count()};
};
} // namespace

// A request's time-out is one deadline from its start: the connection, a TLS handshake and the
// wait for the answer's head are given what is left of it, however the library splits its waits
// (over TLS it waits out its own time-outs two and three times). A body that stops gets the whole
// time-out from the wait's start. The client's clock is the test's: half the time-out goes by as
// the session is made, the rest once the service has got as far as the row says; the time-outs of
// the sockets themselves (ten minutes) never come into it.
TEST(HttpClientOverTls, ARequestsTimeOutIsOneDeadlineFromItsStart)
{
    StallingServices services;
    constexpr std::int64_t kSentOfBody = StallingServices::kSentOfBody;
    constexpr std::chrono::milliseconds kTimeOut{600000};
    struct Row
    {
        const char* name;
        std::string url;
        const LocalTlsServer& server;
        // How far the service has come: the rest of the time goes by once it has gone up.
        std::function<int()> progress;
        bool inBody;
    };
    const Row rows[] = {
        {"before the handshake", services.before.Url("/file"), services.before,
         [&] { return services.before.Connections(); }, false},
        {"in the handshake", services.during.Url("/file"), services.during, [&] { return services.during.Hellos(); },
         false},
        {"after the request", services.relay.Url("/silent"), services.relay, [&] { return services.Asked("/silent"); },
         false},
        {"within the body", services.relay.Url("/half"), services.relay, nullptr, true},
    };
    for (const Row& row : rows)
        for (const bool exchange : {false, true})
        {
            // A service exchange's body is no download's.
            if (exchange && row.inBody)
                continue;
            SCOPED_TRACE(std::string(row.name) + (exchange ? ", exchange" : ", download"));
            TestClock clock;
            const SessionMaker trusting = TrustingOnly(services.relay.CertificateFile());
            HttpClient client(
                [&](const std::string& scheme, const std::string& host, std::uint16_t port)
                {
                    clock.Advance(kTimeOut / 2);
                    return trusting(scheme, host, port);
                },
                [&clock] { return clock.Now(); });
            client.SetTimeout(kTimeOut);
            client.SetExchangeDeadline(4 * kTimeOut);
            // Ends the request should the time-out not: the test then fails at once.
            const auto cancel = std::make_shared<RequestCancel>();
            client.SetCancel(cancel);
            const int baseline = row.progress ? row.progress() : 0;
            std::atomic<bool> ended{false};
            std::thread request(
                [&]
                {
                    std::string text;
                    if (exchange)
                        client.GetJsonText(row.url, text);
                    else
                    {
                        client.Get(row.url);
                        std::ostringstream body;
                        while (client.IsOk() && client.HasMore())
                            client.ReadChunk(body);
                    }
                    ended.store(true);
                });
            if (row.inBody)
            {
                EXPECT_TRUE(nrv::test::WaitUntil([&] { return client.GetDownloadedBytes() >= kSentOfBody; }));
                clock.Advance(kTimeOut);
            }
            else
            {
                EXPECT_TRUE(nrv::test::WaitUntil([&] { return row.progress() > baseline; }));
                clock.Advance(kTimeOut / 2);
            }
            const bool timedOut = nrv::test::WaitUntil([&] { return ended.load(); });
            cancel->Cancel();
            request.join();
            EXPECT_TRUE(timedOut) << "the request did not end at its deadline";
            EXPECT_TRUE(client.TimedOut());
            EXPECT_EQ(client.GetError(), "no data for 600000 ms");
            EXPECT_EQ(client.GetStatus(), row.inBody ? IHttpClient::Interrupted : IHttpClient::ConnectionFailed);
            EXPECT_TRUE(nrv::test::WaitUntil([&] { return row.server.Left() == row.server.Connections(); }))
                << row.server.Left() << " of " << row.server.Connections() << " connections ended";
        }
    EXPECT_EQ(services.backend.CompletedAnswers("/silent") + services.backend.CompletedAnswers("/half"), 0);
}
