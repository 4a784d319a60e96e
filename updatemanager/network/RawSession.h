#pragma once

#include "updatemanager/network/HttpClient.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>

namespace Velmora::UpdateManager::Network
{
// The answer's status as a number, -1 when there is none. POCO keeps it in an enumeration that
// cannot hold every three-digit status (reading one past its last value is undefined), so it is
// read from the status line POCO writes ("HTTP/1.1 200 OK").
int ResponseStatus(const Poco::Net::HTTPResponse& response);

// A POCO session that also gives its bytes below the chunked decoding.
template <class Session> class RawSession : public Session, public RawBodyReader
{
public:
    using Session::Session;
    int RawGet() override { return this->get(); }
    int RawRead(char* buffer, std::streamsize length) override { return this->read(buffer, length); }
};
} // namespace Velmora::UpdateManager::Network
