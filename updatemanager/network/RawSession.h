#pragma once

#include "updatemanager/network/HttpClient.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/Socket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <functional>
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
    void connect(const Poco::Net::SocketAddress& address) override
    {
        Session::connect(address);
        if (mConnectionWatch)
            mConnectionWatch(static_cast<int>(this->socket().impl()->sockfd()));
    }

private:
    std::function<void(int)> mConnectionWatch;
};
} // namespace Velmora::UpdateManager::Network
