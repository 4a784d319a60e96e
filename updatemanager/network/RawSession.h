#pragma once

#include "updatemanager/network/HttpClient.h"

#include <Poco/Net/HTTPClientSession.h>

namespace Velmora::UpdateManager::Network
{
// A POCO session that also gives its bytes below the chunked decoding.
template <class Session> class RawSession : public Session, public RawBodyReader
{
public:
    using Session::Session;
    int RawGet() override { return this->get(); }
    int RawRead(char* buffer, std::streamsize length) override { return this->read(buffer, length); }
};
} // namespace Velmora::UpdateManager::Network
