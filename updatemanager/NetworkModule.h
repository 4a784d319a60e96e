#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// The update client's network part (POCO's HTTP and TLS, OpenSSL) is a module of its own,
// "libnrv_network.so" beside the program, loaded the first time something is requested: a start
// that asks nothing of the network neither maps nor initialises those libraries. This header is
// all the program and the module share; both are built from the same sources together.
namespace Velmora::UpdateManager
{
// Cancels the service requests of every client that shares it, from any thread: the one in
// flight ends at once and every later one fails without reaching the network.
class RequestCancel
{
public:
    void Cancel() { mCancelled.store(true); }
    bool IsCancelled() const { return mCancelled.load(); }

private:
    std::atomic<bool> mCancelled{false};
};

namespace Network
{
inline constexpr const char* kModuleFileName = "libnrv_network.so";
inline constexpr const char* kEntryPoint = "NrvNetworkModule";
// Raised whenever the interfaces below change: a module of another build is refused.
inline constexpr int kInterfaceVersion = 7;

// What the module uses of the program: its log (levels and categories as CLog's).
class IHost
{
public:
    virtual bool IsLogging(const char* category, int level) = 0;
    virtual void Log(const char* category, int level, const std::string& text) = 0;

protected:
    ~IHost() = default;
};

// The HTTP client behind HttpDownloader (see there for what each call does).
class IHttpClient
{
public:
    enum TransferStatus
    {
        Started = 0,
        Complete = 1,
        Failed = 3,
        Interrupted = 4,
        ConnectionFailed = 5,
        // The server answered, but not in HTTP that can be read (its head, lengths or chunks).
        Unreadable = 6,
        // The body went on past the size limit: what came up to it was written, nothing after.
        TooLarge = 7,
    };
    // How the server's redirects made the last request fail, if they did.
    enum RedirectFailure
    {
        NoRedirectFailure = 0,
        RedirectRefused = 1,  // sent on to an address the transport rule refuses
        TooManyRedirects = 2, // sent on more often than the client follows
    };

    virtual ~IHttpClient() = default;

    virtual void SetResumeOffset(std::int64_t bytes) = 0;
    virtual void SetTimeout(std::chrono::milliseconds timeout) = 0;
    virtual void SetExchangeDeadline(std::chrono::milliseconds deadline) = 0;
    virtual void SetCancel(std::shared_ptr<const RequestCancel> cancel) = 0;
    virtual void SetSizeLimit(std::int64_t bytes) = 0;

    virtual void Get(const std::string& url) = 0;
    virtual bool HasMore() = 0;
    virtual std::int64_t ReadChunk(std::ostream& output) = 0;
    // A service exchange: the whole reply's text, not parsed.
    virtual bool GetJsonText(const std::string& url, std::string& text) = 0;

    virtual bool IsOk() const = 0;
    virtual TransferStatus GetStatus() const = 0;
    virtual double GetProgress() const = 0;
    virtual std::int64_t GetDownloadedBytes() const = 0;
    virtual std::int64_t GetTotalSize() const = 0;
    virtual std::int64_t GetContentLength() const = 0;
    virtual std::int64_t GetResumeOffset() const = 0;
    virtual bool RestartedFromStart() const = 0;
    virtual const std::string& GetError() const = 0;
    virtual bool TimedOut() const = 0;
    // Why the server's certificate was refused ("it has expired", ...); empty when none was.
    virtual const std::string& GetCertificateRefusal() const = 0;
    virtual RedirectFailure GetRedirectFailure() const = 0;
};

// One GET of a small reply on a connection of its own (the firmware revision query).
struct FetchLimits
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds overallTimeout{15000};
    std::size_t maxAnswerBytes = 1024 * 1024;
};

struct FetchAnswer
{
    std::string body;
    std::string failure; // why there is no body; empty when one was read
    bool tooLarge = false;
};

class IModule
{
public:
    virtual std::unique_ptr<IHttpClient> CreateHttpClient() = 0;
    // The transport rule (Transport.h).
    virtual bool ApplyTransportRule(const std::string& text, std::string& url, std::string& error) = 0;
    virtual bool IsLoopbackHost(const std::string& host) = 0;
    virtual FetchAnswer Fetch(const std::string& url, const FetchLimits& limits) = 0;

protected:
    ~IModule() = default;
};

// The module's one export: its interface for this version, or null for another version. The
// host must outlive every use of the module.
using EntryPoint = IModule* (*)(IHost* host, int interfaceVersion);

// Program side. The module, loaded on the first call (beside the program, else by the loader's
// search path); null when it cannot be loaded, with `error` (when given) saying why. The outcome
// of the first attempt holds for the rest of the process.
IModule* GetModule(std::string* error = nullptr);

// Where the module is looked for instead of the usual places, before the first GetModule.
void SetModulePathForTesting(const std::string& path);
} // namespace Network
} // namespace Velmora::UpdateManager
