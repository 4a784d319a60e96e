/*
 * Gives tests a TLS endpoint that relays to a plain HTTP server or goes silent at a chosen stage,
 * and a port where connecting hangs. The TLS server makes a self-signed certificate, writes it to
 * a temporary file for the client, then handles connections in Serve, which picks Relay or Hold by
 * the stall mode. These loops wait in steps of 20 ms so that they notice a stop, and share atomic
 * counters that the test reads. The full listener works alone: it fills its own connection queue
 * in the constructor and keeps it filled until destroyed.
 */
#include "tests/updatemanager/support/LocalTlsServer.h"

#include "tests/updatemanager/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace nrv::test
{
namespace
{
// The server's own writes to a client that has left must not end the test with SIGPIPE: its
// threads keep the signal blocked (and it dies with them).
void BlockPipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Takes the port in host byte order and converts it, as the socket calls expect network order.
sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}
} // namespace

// A self-signed certificate for one host and the server's context with it.
struct LocalTlsServer::Tls
{
    Tls(const std::string& host, bool expired)
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (key == nullptr || certificate == nullptr)
            throw std::runtime_error("certificate");
        // The stored value is one less than the version, so 2 means X.509 v3, the version that
        // allows the extensions added below.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(::getpid()));
        // Offsets are in seconds from now. Normally the certificate is valid from an hour ago
        // until 24 hours ahead; an expired one was valid from 48 hours ago until one hour ago.
        X509_gmtime_adj(X509_getm_notBefore(certificate), expired ? -48 * 3600 : -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), expired ? -3600 : 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1,
                                   -1, 0);
        // Issuer and subject are the same, which makes the certificate self-signed. The name is
        // copied, so the CN has to be in it before this call.
        X509_set_issuer_name(certificate, name);
        in_addr numeric{};
        const std::string alternative = (::inet_pton(AF_INET, host.c_str(), &numeric) == 1 ? "IP:" : "DNS:") + host;
        X509V3_CTX extensions;
        X509V3_set_ctx_nodb(&extensions);
        X509V3_set_ctx(&extensions, certificate, certificate, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, alternative},
                                         {NID_basic_constraints, "critical,CA:TRUE"}})
        {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &extensions, nid, value.c_str());
            if (extension == nullptr)
                throw std::runtime_error("certificate extension");
            // The certificate takes a copy of the extension, so this one is still ours to free.
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // The signature covers all the fields and extensions, so this must come after the last of
        // them is set. The result is the signature's size, with 0 for failure.
        if (X509_sign(certificate, key, EVP_sha256()) == 0)
            throw std::runtime_error("certificate signature");

        context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || SSL_CTX_use_certificate(context, certificate) != 1 ||
            SSL_CTX_use_PrivateKey(context, key) != 1)
            throw std::runtime_error("server context");

        BIO* text = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(text, certificate);
        char* data = nullptr;
        // The pointer leads into the BIO's own memory, so the text has to be copied before the BIO
        // is freed. Just the certificate is exported; the private key stays in the context, which
        // holds its own references to both.
        const long size = BIO_get_mem_data(text, &data);
        pem.assign(data, static_cast<std::size_t>(size));
        BIO_free(text);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    ~Tls() { SSL_CTX_free(context); }

    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;

    SSL_CTX* context = nullptr;
    std::string pem;
};

// The TLS context is built before the listener, so it is ready for the first connection. The
// certificate file can be written after the listener starts because the connection threads do not
// use it.
LocalTlsServer::LocalTlsServer(std::uint16_t backendPort, Stall stall, const std::string& certifiedHost, bool expired)
    : mBackendPort(backendPort)
    , mStall(stall)
    , mTls(std::make_unique<Tls>(certifiedHost, expired))
    , mListener([this](int socket, int) { Serve(socket); })
{
    // mkstemp replaces the X characters in place to make a unique name, so this must be a writable
    // array and not a string literal.
    char name[] = "/tmp/nrv-tls-certificate-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0)
        throw std::runtime_error("certificate file");
    mCertificateFile = name;
    const bool written = ::write(file, mTls->pem.data(), mTls->pem.size()) == static_cast<ssize_t>(mTls->pem.size());
    ::close(file);
    if (!written)
        throw std::runtime_error("certificate file");
}

LocalTlsServer::~LocalTlsServer()
{
    Stop();
    ::unlink(mCertificateFile.c_str());
}

std::string LocalTlsServer::Url(const std::string& path) const
{
    // The address is fixed whatever host the certificate names, so a different `certifiedHost`
    // lets a test provoke a name mismatch.
    return "https://127.0.0.1:" + std::to_string(Port()) + path;
}

void LocalTlsServer::Stop()
{
    mListener.Stop();
}

void LocalTlsServer::Serve(int socket)
{
    // The signal mask belongs to a thread, so it is set at the start of every connection, before
    // anything is written.
    BlockPipeSignal();
    switch (mStall)
    {
    case Stall::BeforeHandshake:
        Hold(socket);
        break;
    case Stall::InHandshake:
    {
        char hello[4096];
        pollfd descriptor{socket, POLLIN, 0};
        while (!mListener.Stopping() && ::poll(&descriptor, 1, 20) == 0)
        {
        }
        // A client that closes without sending anything gives 0 here and is not counted as a
        // hello; Hold then notices that it has left.
        if (::recv(socket, hello, sizeof(hello), 0) > 0)
            ++mHellos;
        Hold(socket);
        break;
    }
    case Stall::None:
        Relay(socket);
        break;
    }
}

void LocalTlsServer::Hold(int socket)
{
    while (!mListener.Stopping())
    {
        // POLLRDHUP reports that the client has closed or shut down its end without anything being
        // read. Waiting for POLLIN would wake on bytes the client has merely sent, which must stay
        // unread here.
        pollfd descriptor{socket, POLLRDHUP, 0};
        if (::poll(&descriptor, 1, 20) > 0 && (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        {
            ++mLeft;
            return;
        }
    }
}

void LocalTlsServer::Relay(int socket)
{
    SSL* tls = SSL_new(mTls->context);
    SSL_set_fd(tls, socket);
    // The socket is still blocking, so this runs the whole handshake. A failure, such as a client
    // refusing the certificate, counts as a client that left, and the backend is not contacted.
    if (SSL_accept(tls) != 1)
    {
        ++mLeft;
        SSL_free(tls);
        return;
    }
    const int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(mBackendPort);
    if (backend < 0 || ::connect(backend, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        std::fprintf(stderr, "LocalTlsServer: no HTTP server at port %u\n", static_cast<unsigned>(mBackendPort));
        if (backend >= 0)
            ::close(backend);
        SSL_free(tls);
        return;
    }
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);

    // Sends all of `size` bytes to the client; false when it has left.
    const auto toClient = [&](const char* data, int size)
    {
        for (;;)
        {
            // In OpenSSL's default mode a positive result means that all `size` bytes were taken.
            // After a "want" error the call must be repeated with the same data, which is why the
            // loop changes neither argument.
            const int written = SSL_write(tls, data, size);
            if (written > 0)
                return true;
            const int error = SSL_get_error(tls, written);
            if ((error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) || mListener.Stopping())
                return false;
            // TLS may need to read before it can go on writing, so the wait follows the direction
            // that OpenSSL asked for.
            pollfd descriptor{socket, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
            ::poll(&descriptor, 1, 20);
        }
    };

    char buffer[16384];
    bool clientLeft = false;
    bool backendEnded = false;
    while (!clientLeft && !backendEnded && !mListener.Stopping())
    {
        pollfd descriptors[2] = {{socket, POLLIN, 0}, {backend, POLLIN, 0}};
        // Bytes already decrypted inside the TLS object do not show up in poll, so waiting while
        // some are pending could delay them. When poll is skipped, both revents stay 0 and the
        // backend gets its turn in a later round.
        if (SSL_pending(tls) == 0 && ::poll(descriptors, 2, 20) <= 0)
            continue;
        if (SSL_pending(tls) > 0 || descriptors[0].revents != 0)
        {
            const int count = SSL_read(tls, buffer, sizeof(buffer));
            if (count > 0)
                backendEnded = !SendAll(backend, buffer, static_cast<std::size_t>(count));
            else
            {
                // With a non-blocking socket, an incomplete TLS record gives a "want" error, which
                // just means trying again later; other errors mean that the client is gone.
                const int error = SSL_get_error(tls, count);
                clientLeft = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
            }
        }
        if (!clientLeft && descriptors[1].revents != 0)
        {
            const ssize_t count = ::recv(backend, buffer, sizeof(buffer), 0);
            // The backend closing ends the relay too, so an answer whose end is marked by closing
            // also ends for the TLS client.
            if (count <= 0)
                backendEnded = true;
            else
                clientLeft = !toClient(buffer, static_cast<int>(count));
        }
    }
    // A connection that the backend ended first is not counted as left by the client.
    if (clientLeft)
        ++mLeft;
    ::close(backend);
    SSL_free(tls);
}

FullListener::FullListener()
{
    // A queue of one, filled; the computer then drops further requests to connect.
    mListenSocket = ListenOnLoopback(0, mPort);
    const sockaddr_in address = Loopback(mPort);
    // Connects until one no longer completes. If two go through and the third is still pending
    // after 300 ms, the two stay open as fillers, the third is closed and `mHolds` becomes true.
    // After eight completed attempts it stays false.
    for (int attempt = 0; attempt < 8 && !mHolds; ++attempt)
    {
        // Non-blocking, so connect returns at once and the poll below can bound the wait; a
        // finished connect makes the socket writable.
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0)
            break;
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        pollfd descriptor{socket, POLLOUT, 0};
        if (::poll(&descriptor, 1, 300) == 0)
        {
            mHolds = true;
            ::close(socket);
        }
        else
            mFillers.push_back(socket);
    }
}

FullListener::~FullListener()
{
    // The fillers are kept open until here because they occupy the queue; nothing accepts them.
    for (const int socket : mFillers)
        ::close(socket);
    ::close(mListenSocket);
}
} // namespace nrv::test
