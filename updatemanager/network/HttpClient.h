#pragma once

#include "updatemanager/NetworkModule.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace Poco
{
class Exception;
namespace Net
{
class HTTPClientSession;
}
} // namespace Poco

namespace Velmora::UpdateManager::Network
{
// Access to the bytes of a session below its chunked decoding.
class RawBodyReader
{
public:
    virtual int RawGet() = 0;
    virtual int RawRead(char* buffer, std::streamsize length) = 0;
    // Bytes have come that nothing has read yet (or the connection has ended).
    virtual bool RawPending() = 0;
    // Called on the session's own thread with the descriptor of each connection it makes, before
    // it connects (a socket a test gave the session: once connected); the session may close that
    // descriptor whenever it likes afterwards.
    virtual void SetConnectionWatch(std::function<void(int descriptor)> watch) = 0;

protected:
    ~RawBodyReader() = default;
};

// A session, and the same object as the access to its bytes below the chunked decoding.
struct ClientSession
{
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    RawBodyReader* raw = nullptr;
};

// Makes the session for a scheme, host and port. Left empty, the client makes POCO's own over the
// network; a test hands in sessions whose socket it scripts (RawSession.h).
using SessionMaker =
    std::function<ClientSession(const std::string& scheme, const std::string& host, std::uint16_t port)>;

// The time the client's deadlines are read against; left empty, the steady clock's.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The HTTP client over POCO: one GET at a time over a kept session, resumable with "Range", the
// body pulled in pieces of at most 8192 bytes, each as much as has arrived (a slow server's bytes
// are handed on as they come, not held until a piece is full). URLs follow the transport rule (HTTPS with
// verification, plain HTTP only to this computer).
//
// The time-out is one deadline for a request, from its start to its answer's head: the connection,
// a TLS handshake and the wait for the head are given what is left of it. Each wait for more of a
// body is given the whole time-out.
class HttpClient final : public IHttpClient
{
public:
    static constexpr std::size_t kPieceSize = 8192;
    static constexpr int kMaxRedirects = 5;
    // A JSON reply larger than this is refused rather than held in memory.
    static constexpr std::int64_t kMaxJsonBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kExchangeDeadline{15000};

    // `clock`: the time the deadlines are read against (a test's own).
    explicit HttpClient(SessionMaker maker = {}, Clock clock = {});
    ~HttpClient() override;

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetResumeOffset(std::int64_t bytes) override { mResumeOffset.store(bytes); }
    void SetTimeout(std::chrono::milliseconds timeout) override;
    void SetExchangeDeadline(std::chrono::milliseconds deadline) override { mExchangeDeadline = deadline; }
    // Cancelled, it ends the service exchange or the download in flight, whatever read it waits in.
    void SetCancel(std::shared_ptr<const RequestCancel> cancel) override { mCancel = std::move(cancel); }
    // The most bytes a download's resource may hold (its resume offset and its body together); a
    // body going on past it ends there as TooLarge, its bytes up to it written and none after.
    // Negative: no limit.
    void SetSizeLimit(std::int64_t bytes) override { mSizeLimit = bytes; }

    void Get(const std::string& url) override;
    bool HasMore() override;
    std::int64_t ReadChunk(std::ostream& output) override;
    bool GetJsonText(const std::string& url, std::string& text) override;
    // A service exchange whose reply may have at most `maxBytes`: a reply announcing more is not
    // read, one going on past them ends as TooLarge.
    bool GetText(const std::string& url, std::int64_t maxBytes, std::string& text);

    bool IsOk() const override { return mOk; }
    TransferStatus GetStatus() const override { return mStatus; }
    double GetProgress() const override { return mProgress.load(); }
    std::int64_t GetDownloadedBytes() const override { return mDownloaded.load(); }
    std::int64_t GetTotalSize() const override { return mTotal.load(); }
    std::int64_t GetContentLength() const override { return mContentLength.load(); }
    std::int64_t GetResumeOffset() const override { return mResumeOffset.load(); }
    bool RestartedFromStart() const override { return mRestartedFromStart; }
    const std::string& GetError() const override { return mError; }
    bool TimedOut() const override { return mTimedOut; }
    const std::string& GetCertificateRefusal() const override { return mCertificateRefusal; }
    RedirectFailure GetRedirectFailure() const override { return mRedirectFailure; }

private:
    class ExchangeWatch;
    class ServerWait;
    enum Interruption
    {
        kNotInterrupted = 0,
        kDeadlinePassed = 1,
        kCancelled = 2,
        // The server sent nothing within the time-out.
        kNoData = 3,
    };
    static constexpr std::chrono::steady_clock::rep kNoWait =
        std::numeric_limits<std::chrono::steady_clock::rep>::max();

    // The request and its answer's head, for a download or a service exchange.
    void Request(const std::string& url);
    // HasMore's answer; the watch of a download ends with the body.
    bool BodyGoesOn();
    void ResetSession();
    // The session's own thread: the session is about to connect on `descriptor`.
    void WatchConnection(int descriptor);
    // With mSessionMutex held: the connection's copy goes.
    void CloseWatchedConnection();
    // Any thread: wakes a read or write blocked on the session's connection.
    void Interrupt();
    bool IsInterrupted() const { return mInterrupted.load() != kNotInterrupted; }
    std::string InterruptionText() const;
    std::string NoDataText() const { return "no data for " + std::to_string(mTimeout.count()) + " ms"; }
    // Logs why a request to `url` ended: a cancel as such, no error; otherwise as a failure to
    // connect, or, once the request went out on a connection, as the server not answering.
    void LogEnd(const std::string& url, bool sent, const std::string& reason) const;
    std::chrono::steady_clock::time_point Now() const { return mClock ? mClock() : std::chrono::steady_clock::now(); }
    // The time-out for the next connection: what is left of the request's deadline (and of the
    // running exchange's).
    std::chrono::milliseconds ConnectTimeout() const;
    // A request that failed because the server's certificate was refused: said and kept as such.
    bool RefuseCertificate(const Poco::Exception& exception, const std::string& url, const std::string& host,
                           bool sent);
    void OpenSession(const std::string& scheme, const std::string& host, std::uint16_t port);
    void Fail(TransferStatus status, const std::string& error);
    void UpdateProgress();
    std::int64_t ReadChunkedBody(char* buffer, std::size_t wanted);
    std::int64_t ReadPlainBody(char* buffer, std::size_t wanted);
    // One line of the chunked framing; false when there is none, the body then broken.
    bool ReadChunkLine(std::string& line);
    // The chunked framing cannot be read: the body ends as unreadable, for the reason given.
    void ChunksUnreadable(const std::string& why);
    // A part in chunks ends exactly at its range's last byte: of the `count` bytes just read,
    // any past it are dropped and the body refused; chunks that end before it are refused too.
    void CheckChunksAgainstRange(std::int64_t& count);
    // The bytes the body may still bring before the resource holds the request's limit; -1
    // without a limit.
    std::int64_t RoomLeft() const;

    SessionMaker mMaker;
    const Clock mClock;
    std::unique_ptr<Poco::Net::HTTPClientSession> mSession;
    RawBodyReader* mRaw = nullptr;
    // A chunked body is decoded here: the library's decoder takes a cut connection for the end.
    bool mChunked = false;
    std::int64_t mChunkRemaining = 0;
    bool mChunkNeedsLineEnd = false;
    bool mChunkedEnded = false;
    bool mChunkedBroken = false;
    bool mChunkedUnreadable = false;
    // The length a partial answer in chunks has by its range; -1 when the chunks alone decide.
    std::int64_t mChunkedRangeLength = -1;
    // SetSizeLimit's, and the one the running request reads by (a service exchange has its own).
    std::int64_t mSizeLimit = -1;
    std::int64_t mLimit = -1;
    // The body went on past mLimit: it ends as TooLarge.
    bool mPastLimit = false;
    std::istream* mStream = nullptr;
    std::array<char, kPieceSize> mBuffer{};
    std::int64_t mReadThisRequest = 0;
    std::atomic<double> mProgress{0.0};
    std::atomic<std::int64_t> mDownloaded{0};
    TransferStatus mStatus = Started;
    bool mOk = false;
    std::atomic<std::int64_t> mContentLength{0};
    std::atomic<std::int64_t> mResumeOffset{0};
    // The resource's whole size as the answer gives it (the range's end for a part), -1 when it
    // gives none; never a sum past what it holds.
    std::atomic<std::int64_t> mTotal{0};

    std::string mScheme;
    bool mRestartedFromStart = false;
    std::string mError;
    // The server sent nothing within the time-out (before its answer's head or within its body).
    bool mTimedOut = false;
    RedirectFailure mRedirectFailure = NoRedirectFailure;
    std::string mCertificateRefusal;
    std::chrono::milliseconds mTimeout{10000};
    std::chrono::milliseconds mExchangeDeadline{kExchangeDeadline};
    std::shared_ptr<const RequestCancel> mCancel;
    // Set while an exchange runs; read by this client's own thread only.
    std::chrono::steady_clock::time_point mExchangeEnd{};
    // The running request's deadline, from its start to its answer's head.
    std::chrono::steady_clock::time_point mRequestEnd{};
    // While the server is waited for: the clock's count at which the wait has lasted too long
    // (kNoWait otherwise). Read by the watch.
    std::atomic<std::chrono::steady_clock::rep> mWaitEnd{kNoWait};
    std::atomic<int> mInterrupted{kNotInterrupted};
    // Guards replacing and closing the session, and the connection's copy below, against
    // Interrupt from the exchange's watch.
    std::mutex mSessionMutex;
    // A copy of the descriptor of the session's connection, this client's own: the session
    // closes its descriptor on its own thread whenever it likes (and the number may then be
    // another file's), while this copy stays the old connection's until it is closed here.
    int mWatchedConnection = -1;
    // The running download's watch: last, so that it ends first.
    std::unique_ptr<ExchangeWatch> mTransferWatch;
};
} // namespace Velmora::UpdateManager::Network
