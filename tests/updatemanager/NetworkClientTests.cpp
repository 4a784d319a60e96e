// The network module's HTTP client itself, over sessions the test makes: what its cancel touches
// when the library has closed a connection on its own.
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "updatemanager/network/HttpClient.h"
#include "updatemanager/network/RawSession.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Velmora::UpdateManager;
using namespace Velmora::UpdateManager::Network;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;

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
