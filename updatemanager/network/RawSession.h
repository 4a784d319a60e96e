#pragma once

#include "updatemanager/network/HttpClient.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/Socket.h>
#include <Poco/Timespan.h>

namespace Velmora::UpdateManager::Network
{
// A POCO session that also gives its bytes below the chunked decoding.
template <class Session> class RawSession : public Session, public RawBodyReader
{
public:
    using Session::Session;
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
};
} // namespace Velmora::UpdateManager::Network
