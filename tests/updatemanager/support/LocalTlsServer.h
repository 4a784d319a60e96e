#pragma once

#include "tests/updatemanager/support/LoopbackListener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
// A TLS server on 127.0.0.1 (an ephemeral port) with a certificate made when it starts, which only
// a client given its file trusts. Each connection's handshake is made and its bytes are then carried
// to and from an HTTP server on 127.0.0.1 (a LocalHttpServer, whose routes so answer over TLS); or,
// as a stuck proxy or a captive portal does, the connection is taken and then left unanswered.
class LocalTlsServer
{
public:
    enum class Stall
    {
        None,            // handshake, then the HTTP server answers
        BeforeHandshake, // the connection is taken; nothing is read or sent
        InHandshake,     // the client's first handshake message is read; nothing is sent
    };

    // `backendPort`: the HTTP server's port (with Stall::None). `certifiedHost`: the name the
    // certificate is for (an IP address or a DNS name); `expired`: its validity ended an hour ago.
    explicit LocalTlsServer(std::uint16_t backendPort, Stall stall = Stall::None,
                            const std::string& certifiedHost = "127.0.0.1", bool expired = false);
    ~LocalTlsServer();

    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    std::uint16_t Port() const { return mListener.Port(); }
    // "https://127.0.0.1:<port>" + path
    std::string Url(const std::string& path) const;
    // The certificate, as a PEM file, for the client that is to trust it.
    const std::string& CertificateFile() const { return mCertificateFile; }

    // Connections taken; of them, those whose client has closed or shut down its end; and (with
    // Stall::InHandshake) those whose first handshake message came.
    int Connections() const { return mListener.Connections(); }
    int Left() const { return mLeft.load(); }
    int Hellos() const { return mHellos.load(); }

    void Stop();

private:
    struct Tls;
    void Serve(int socket);
    // Until the client leaves or the server stops; reads nothing.
    void Hold(int socket);
    void Relay(int socket);

    const std::uint16_t mBackendPort;
    const Stall mStall;
    std::unique_ptr<Tls> mTls;
    std::string mCertificateFile;
    std::atomic<int> mLeft{0};
    std::atomic<int> mHellos{0};
    // Last: its threads use everything above, and end first.
    LoopbackListener mListener;
};

// A listener on 127.0.0.1 whose queue of connections is full: a connect to it waits (the
// computer drops its requests) until the client gives up.
class FullListener
{
public:
    FullListener();
    ~FullListener();

    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t Port() const { return mPort; }
    // False when a connect to it was not held (it could not be filled).
    bool Holds() const { return mHolds; }

private:
    int mListenSocket = -1;
    std::uint16_t mPort = 0;
    bool mHolds = false;
    std::vector<int> mFillers;
};
} // namespace nrv::test
