#pragma once

#include "updatemanager/network/HttpClient.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/Socket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Velmora::UpdateManager::Network
{
// A POCO session that also gives its bytes below the chunked decoding, and tells of each
// connection it makes.
template <class Session> class RawSession : public Session, public RawBodyReader
{
public:
    using Session::Session;
    void SetConnectionWatch(std::function<void(int)> watch) override { mConnectionWatch = std::move(watch); }
    int RawGet() override { return this->get(); }
    int RawRead(char* buffer, std::streamsize length) override { return this->read(buffer, length); }
    bool RawPending() override
    {
        if (this->buffered() > 0)
            return true;
        try
        {
            return this->socket().poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ);
        }
        catch (const Poco::Exception&)
        {
            return true;
        }
    }

protected:
    // Every connection the session opens, the first or one after it closed its last, goes here.
    // Its socket is made, and handed to the watch, before anything waits on it: a cancel or a
    // deadline then reaches the connect and, over TLS, the handshake, which the library makes
    // within its connect. A socket a test gave the session is left as it is (and watched once
    // connected).
    void connect(const Poco::Net::SocketAddress& address) override
    {
        const int made = MakeSocket(address);
        if (made >= 0 && mConnectionWatch)
            mConnectionWatch(made);
        Session::connect(address);
        if (made < 0 && mConnectionWatch)
            mConnectionWatch(static_cast<int>(this->socket().impl()->sockfd()));
    }

private:
    // A fresh socket of the session's kind in place of its closed one, its descriptor open and
    // not yet connected; -1 when the session's socket is not the library's own.
    int MakeSocket(const Poco::Net::SocketAddress& address)
    {
        constexpr bool kSecure = std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>;
        using Own = std::conditional_t<kSecure, Poco::Net::SecureStreamSocketImpl, Poco::Net::StreamSocketImpl>;
        if (typeid(*this->socket().impl()) != typeid(Own))
            return -1;
        Poco::Net::StreamSocket plain(address.family());
        if constexpr (kSecure)
        {
            const Poco::Net::SecureStreamSocket previous(this->socket());
            Poco::Net::SecureStreamSocket secure(Poco::Net::StreamSocket(new Poco::Net::SecureStreamSocketImpl(
                static_cast<Poco::Net::StreamSocketImpl*>(plain.impl()), previous.context())));
            secure.setPeerHostName(this->getHost());
            this->socket() = secure;
        }
        else
            this->socket() = plain;
        return static_cast<int>(plain.impl()->sockfd());
    }

    std::function<void(int)> mConnectionWatch;
};

// The session the client makes over the network for a scheme, host and port; TLS verifies with
// `secure` (unused for plain HTTP).
ClientSession NetworkSession(const std::string& scheme, const std::string& host, std::uint16_t port,
                             const Poco::Net::Context::Ptr& secure);
} // namespace Velmora::UpdateManager::Network
