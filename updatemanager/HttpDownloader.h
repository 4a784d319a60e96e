#pragma once

#include "updatemanager/NetworkModule.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace Velmora::UpdateManager
{
// A service reply's text as a property tree; false (logged) when it is not JSON.
bool ParseJsonReply(const std::string& text, boost::property_tree::ptree& tree);

// The update manager's HTTP client: one GET at a time over a kept session, resumable with
// "Range", the body pulled in pieces of at most 8192 bytes. URLs follow the transport rule
// (HTTPS with verification, plain HTTP only to this computer).
//
// The client itself is in the network module (NetworkModule.h), loaded by the first request;
// until then nothing of it exists. Without the module every request fails as a connection
// failure whose error names the module.
class HttpDownloader
{
public:
    using TransferStatus = Network::IHttpClient::TransferStatus;
    static constexpr TransferStatus Started = Network::IHttpClient::Started;
    static constexpr TransferStatus Complete = Network::IHttpClient::Complete;
    static constexpr TransferStatus Failed = Network::IHttpClient::Failed;
    static constexpr TransferStatus Interrupted = Network::IHttpClient::Interrupted;
    static constexpr TransferStatus ConnectionFailed = Network::IHttpClient::ConnectionFailed;
    static constexpr TransferStatus Unreadable = Network::IHttpClient::Unreadable;
    static constexpr TransferStatus TooLarge = Network::IHttpClient::TooLarge;
    using RedirectFailure = Network::IHttpClient::RedirectFailure;

    static constexpr std::size_t kPieceSize = 8192;
    static constexpr int kMaxRedirects = 5;
    // A JSON reply larger than this is refused rather than held in memory.
    static constexpr std::int64_t kMaxJsonBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kExchangeDeadline{15000};

    HttpDownloader();
    ~HttpDownloader();

    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    void SetResumeOffset(std::int64_t bytes);
    // One time-out for connecting, sending and receiving; 10 seconds unless changed.
    void SetTimeout(std::chrono::milliseconds timeout);
    // A service exchange (GetJson) as a whole, from connecting to the reply's last byte, ends
    // within this limit however slowly the server answers: 15 seconds unless changed.
    void SetExchangeDeadline(std::chrono::milliseconds deadline);
    // Service exchanges and downloads end early, or are not started, once `cancel` is cancelled:
    // whatever read one waits in ends at once.
    void SetCancel(std::shared_ptr<const RequestCancel> cancel);
    // The most bytes the downloaded resource may hold, the resume offset's included: a body going
    // on past them ends there, with transfer status TooLarge, none of its bytes past them written.
    // Negative (as unless set): no limit.
    void SetSizeLimit(std::int64_t bytes);

    void Get(const std::string& url);
    bool HasMore();
    std::int64_t ReadChunk(std::ostream& output);
    bool GetJson(const std::string& url, boost::property_tree::ptree& tree,
                 const std::function<void(double)>& callback = {});

    // These may be read from any thread while a request runs.
    bool IsOk() const;
    TransferStatus GetStatus() const;
    double GetProgress() const;
    std::int64_t GetDownloadedBytes() const;
    std::int64_t GetTotalSize() const;
    std::int64_t GetContentLength() const;
    std::int64_t GetResumeOffset() const;
    // The server ignored the range and sent the whole resource: the caller must empty its output
    // before writing the body. The resume offset is then 0.
    bool RestartedFromStart() const;
    // Why the last request failed, for the caller's messages; empty after a success.
    const std::string& GetError() const;
    // The last request failed because the server sent nothing within the time-out: it did not
    // answer, or stopped sending its body.
    bool TimedOut() const;
    // Why the last request's server certificate was refused ("it has expired", ...); empty when
    // none was.
    const std::string& GetCertificateRefusal() const;
    // Whether the last request failed because the server redirected it to an address the transport
    // rule refuses, or more often than the client follows.
    RedirectFailure GetRedirectFailure() const;
    // The cancel given to SetCancel has been cancelled: requests end, or are not made.
    bool IsCancelled() const { return mCancel != nullptr && mCancel->IsCancelled(); }

private:
    // The module's client, made on the first request; null (with mError set) without the module.
    Network::IHttpClient* Client();

    std::unique_ptr<Network::IHttpClient> mOwned;
    std::atomic<Network::IHttpClient*> mClient{nullptr};
    // What was set before the client existed, handed to it when it is made.
    std::atomic<std::int64_t> mResumeOffset{0};
    std::int64_t mSizeLimit = -1;
    std::chrono::milliseconds mTimeout{10000};
    std::chrono::milliseconds mExchangeDeadline{kExchangeDeadline};
    std::shared_ptr<const RequestCancel> mCancel;
    // The state of a request that could not be made.
    TransferStatus mStatus = Started;
    std::string mError;
};
} // namespace Velmora::UpdateManager
