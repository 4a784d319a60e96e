// Arbitrary bytes as a server's answer, read by the HTTP client the way the downloader and the
// service query read it. The bytes come through a scripted socket, below POCO's session and so
// through the same reads a network socket gets, in pieces of the size the first byte gives.
// Whatever arrives, the client must end with a status: a crash, a sanitizer report, a read asked
// for a length that is not positive, a "Complete" body of another length than announced (by
// its length or by its range), or a body written past the size limit, is a fault.
//
// The first byte: bits 0-5 the piece size (0: all that is asked for), bits 6-7 the way of
// reading (0: a download, 1: a download of at most kLimit bytes, 2: a service exchange, 3: a
// download resumed at byte 5). The rest is what the server sends on its connections, one after
// another; after the last byte it closes.
#include "updatemanager/network/HttpClient.h"
#include "updatemanager/network/RawSession.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
using namespace Velmora::UpdateManager::Network;

constexpr std::int64_t kLimit = 100;

// What the server sends, shared by every connection the client opens.
struct ScriptedServer
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::size_t piece = 0;
};

// A socket whose connection is the script: nothing is sent anywhere, and reads get the script's
// next piece as recv would (up to the length asked for, 0 at the end).
class ScriptedSocket final : public Poco::Net::StreamSocketImpl
{
public:
    explicit ScriptedSocket(ScriptedServer& server)
        : mServer(server)
    {
    }

    using Poco::Net::StreamSocketImpl::connect;
    using Poco::Net::StreamSocketImpl::receiveBytes;
    using Poco::Net::StreamSocketImpl::sendBytes;

    // A descriptor of its own (never connected) lets the session set its options on it.
    void connect(const Poco::Net::SocketAddress& address) override { Open(address); }
    void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan&) override { Open(address); }
    int sendBytes(const void*, int length, int) override { return length; }
    int receiveBytes(void* buffer, int length, int) override
    {
        if (length <= 0)
            std::abort(); // a read of no bytes or of a negative count
        std::size_t count = std::min(mServer.size - mServer.at, static_cast<std::size_t>(length));
        if (mServer.piece > 0)
            count = std::min(count, mServer.piece);
        std::memcpy(buffer, mServer.data + mServer.at, count);
        mServer.at += count;
        return static_cast<int>(count);
    }

private:
    void Open(const Poco::Net::SocketAddress& address)
    {
        if (sockfd() == POCO_INVALID_SOCKET)
            init(address.af());
    }

    ScriptedServer& mServer;
};

class ScriptedSession final : public RawSession<Poco::Net::HTTPClientSession>
{
public:
    ScriptedSession(const std::string& host, std::uint16_t port, ScriptedServer& server)
        : RawSession(host, port)
    {
        attachSocket(Poco::Net::StreamSocket(new ScriptedSocket(server)));
    }
};

// Only this computer's numeric addresses are "reached" (the transport rule allows no other plain
// address); nothing else is looked up or connected.
ClientSession Connect(ScriptedServer& server, const std::string& scheme, const std::string& host, std::uint16_t port)
{
    Poco::Net::IPAddress address;
    if (scheme != "http" || !Poco::Net::IPAddress::tryParse(host, address) || !address.isLoopback())
        throw Poco::Net::ConnectionRefusedException(host);
    auto session = std::make_unique<ScriptedSession>(host, port, server);
    ClientSession made;
    made.raw = session.get();
    made.session = std::move(session);
    return made;
}

bool Ended(IHttpClient::TransferStatus status)
{
    return status == IHttpClient::Complete || status == IHttpClient::Failed || status == IHttpClient::Interrupted ||
           status == IHttpClient::Unreadable || status == IHttpClient::TooLarge;
}

// As the downloader reads a body: piece after piece until the client says it has ended.
void ReadBody(HttpClient& client, std::int64_t limit)
{
    std::ostringstream body;
    while (client.HasMore())
    {
        const std::int64_t count = client.ReadChunk(body);
        if (count < 0 || count > static_cast<std::int64_t>(HttpClient::kPieceSize))
            std::abort();
        if (count == 0 && client.HasMore())
            std::abort(); // no progress, yet more to come
    }
    if (!Ended(client.GetStatus()))
        std::abort();
    const std::int64_t length = client.GetContentLength();
    const auto read = static_cast<std::int64_t>(body.str().size());
    if (limit >= 0 && client.GetResumeOffset() + read > limit)
        std::abort(); // written past the limit
    if (client.GetStatus() == IHttpClient::TooLarge && (limit < 0 || client.GetResumeOffset() + read != limit))
        std::abort(); // "too large" without the limit reached
    if (client.GetStatus() == IHttpClient::Complete && length >= 0 && read != length)
        std::abort(); // "Complete" with another number of bytes than announced
    // A whole the answer names (its length, or its range's end) is what the output then holds.
    const std::int64_t total = client.GetTotalSize();
    if (client.GetStatus() == IHttpClient::Complete && total >= 0 && read != total - client.GetResumeOffset())
        std::abort(); // "Complete" short of, or past, the whole it names
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    ScriptedServer server;
    server.data = data + 1;
    server.size = size - 1;
    server.piece = data[0] & 0x3f;
    const int mode = data[0] >> 6;

    HttpClient client([&server](const std::string& scheme, const std::string& host, std::uint16_t port)
                      { return Connect(server, scheme, host, port); });
    const std::string url = "http://127.0.0.1:8080/file";
    if (mode == 2)
    {
        std::string text;
        if (client.GetJsonText(url, text) && client.GetStatus() != IHttpClient::Complete)
            std::abort();
        return 0;
    }
    if (mode == 3)
        client.SetResumeOffset(5);
    const std::int64_t limit = mode == 1 ? kLimit : -1;
    client.SetSizeLimit(limit);
    client.Get(url);
    if (client.IsOk())
        ReadBody(client, limit);
    else if (client.HasMore())
        std::abort(); // a body offered from a refused answer
    return 0;
}
