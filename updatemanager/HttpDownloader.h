#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace Poco::Net
{
class HTTPClientSession;
}

namespace Velmora::UpdateManager
{
// Access to the bytes of a session below its chunked decoding.
class RawBodyReader
{
public:
    virtual int RawGet() = 0;
    virtual int RawRead(char* buffer, std::streamsize length) = 0;

protected:
    ~RawBodyReader() = default;
};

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

// A service reply's text as a property tree; false (logged) when it is not JSON.
bool ParseJsonReply(const std::string& text, boost::property_tree::ptree& tree);

// The update manager's HTTP client: one GET at a time over a kept session, resumable with
// "Range", the body pulled in pieces of at most 8192 bytes. URLs follow the transport rule
// (HTTPS with verification, plain HTTP only to this computer).
class HttpDownloader
{
public:
    enum TransferStatus
    {
        Started = 0,
        Complete = 1,
        Failed = 3,
        Interrupted = 4,
        ConnectionFailed = 5,
    };

    static constexpr std::size_t kPieceSize = 8192;
    static constexpr int kMaxRedirects = 5;
    // A JSON reply larger than this is refused rather than held in memory.
    static constexpr std::int64_t kMaxJsonBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kExchangeDeadline{15000};

    HttpDownloader();
    ~HttpDownloader();

    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    void SetResumeOffset(std::int64_t bytes) { mResumeOffset.store(bytes); }
    // One time-out for connecting, sending and receiving; 10 seconds unless changed.
    void SetTimeout(std::chrono::milliseconds timeout);
    // A service exchange (GetJson) as a whole, from connecting to the reply's last byte, ends
    // within this limit however slowly the server answers: 15 seconds unless changed.
    void SetExchangeDeadline(std::chrono::milliseconds deadline) { mExchangeDeadline = deadline; }
    // Service exchanges end early, or are not started, once `cancel` is cancelled.
    void SetCancel(std::shared_ptr<const RequestCancel> cancel) { mCancel = std::move(cancel); }

    void Get(const std::string& url);
    bool HasMore();
    std::int64_t ReadChunk(std::ostream& output);
    bool GetJson(const std::string& url, boost::property_tree::ptree& tree,
                 const std::function<void(double)>& callback = {});

    bool IsOk() const { return mOk; }
    TransferStatus GetStatus() const { return mStatus; }
    double GetProgress() const { return mProgress.load(); }
    std::int64_t GetDownloadedBytes() const { return mDownloaded.load(); }
    std::int64_t GetTotalSize() const { return mResumeOffset.load() + mContentLength.load(); }
    std::int64_t GetContentLength() const { return mContentLength.load(); }
    std::int64_t GetResumeOffset() const { return mResumeOffset.load(); }
    // The server ignored the range and sent the whole resource: the caller must empty its output
    // before writing the body. The resume offset is then 0.
    bool RestartedFromStart() const { return mRestartedFromStart; }
    // Why the last request failed, for the caller's messages; empty after a success.
    const std::string& GetError() const { return mError; }

private:
    class ExchangeWatch;
    enum Interruption
    {
        kNotInterrupted = 0,
        kDeadlinePassed = 1,
        kCancelled = 2,
    };

    void ResetSession();
    // Any thread: wakes a read or write blocked on the session's connection.
    void Interrupt();
    bool IsInterrupted() const { return mInterrupted.load() != kNotInterrupted; }
    std::string InterruptionText() const;
    // The time-out for the next connection: never beyond the running exchange's deadline.
    std::chrono::milliseconds ConnectTimeout() const;
    void OpenSession(const std::string& scheme, const std::string& host, std::uint16_t port);
    void Fail(TransferStatus status, const std::string& error);
    void UpdateProgress();
    std::int64_t ReadChunkedBody(char* buffer, std::size_t wanted);
    bool ReadRawLine(std::string& line);

    std::unique_ptr<Poco::Net::HTTPClientSession> mSession;
    RawBodyReader* mRaw = nullptr;
    // A chunked body is decoded here: the library's decoder takes a cut connection for the end.
    bool mChunked = false;
    std::int64_t mChunkRemaining = 0;
    bool mChunkNeedsLineEnd = false;
    bool mChunkedEnded = false;
    bool mChunkedBroken = false;
    std::istream* mStream = nullptr;
    std::array<char, kPieceSize> mBuffer{};
    std::int64_t mReadThisRequest = 0;
    std::atomic<double> mProgress{0.0};
    std::atomic<std::int64_t> mDownloaded{0};
    TransferStatus mStatus = Started;
    bool mOk = false;
    std::atomic<std::int64_t> mContentLength{0};
    std::atomic<std::int64_t> mResumeOffset{0};

    std::string mScheme;
    bool mRestartedFromStart = false;
    std::string mError;
    std::chrono::milliseconds mTimeout{10000};
    std::chrono::milliseconds mExchangeDeadline{kExchangeDeadline};
    std::shared_ptr<const RequestCancel> mCancel;
    // Set while an exchange runs; read by this client's own thread only.
    std::chrono::steady_clock::time_point mExchangeEnd{};
    std::atomic<int> mInterrupted{kNotInterrupted};
    // Guards replacing and closing the session against Interrupt from the exchange's watch.
    std::mutex mSessionMutex;
};
} // namespace Velmora::UpdateManager
