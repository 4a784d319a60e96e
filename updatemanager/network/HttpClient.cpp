#include "updatemanager/network/HttpClient.h"

#include "updatemanager/network/HttpFraming.h"
#include "updatemanager/network/ModuleLog.h"
#include "updatemanager/network/RawSession.h"
#include "updatemanager/network/UrlRules.h"

#include "platform/PipeSignal.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/VerificationErrorArgs.h>
#include <Poco/URI.h>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Velmora::UpdateManager::Network
{
namespace
{
constexpr const char* kCategory = "web";

ModuleLog& Logger()
{
    static ModuleLog log;
    return log;
}

// Certificates are checked against the system's authorities and the host name; a certificate
// that fails is rejected, never accepted by a prompt.
Poco::Net::Context::Ptr SecureContext()
{
    static std::once_flag once;
    static Poco::Net::Context::Ptr context;
    std::call_once(once,
                   []
                   {
                       Poco::Net::initializeSSL();
                       context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", "",
                                                        Poco::Net::Context::VERIFY_STRICT, 9, true,
                                                        "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
                       Poco::SharedPtr<Poco::Net::InvalidCertificateHandler> reject =
                           new Poco::Net::RejectCertificateHandler(false);
                       Poco::Net::SSLManager::instance().initializeClient(nullptr, reject, context);
                   });
    return context;
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first error OpenSSL's check of a certificate met on this thread since it was last cleared
// (X509_V_OK: none). A handshake runs on the thread that makes the request.
thread_local int tVerificationError = X509_V_OK;

void NoteVerificationError(const void*, Poco::Net::VerificationErrorArgs& error)
{
    if (tVerificationError == X509_V_OK)
        tVerificationError = error.errorNumber();
}

// From the first request on, every client context's refusals are noted (the library tells each
// one to all its listeners).
void WatchVerificationErrors()
{
    static std::once_flag once;
    std::call_once(
        once,
        [] { Poco::Net::SSLManager::instance().ClientVerificationError += Poco::delegate(&NoteVerificationError); });
}

// Why OpenSSL refused a certificate, in the user's words where there are some.
std::string RefusalReason(int error, const std::string& host)
{
    switch (error)
    {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "it has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "it is not valid yet";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return "it is self-signed";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "it was issued by a self-signed authority this computer does not trust";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "it was not issued by an authority this computer trusts";
    case X509_V_ERR_CERT_REVOKED:
        return "it has been revoked";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "it was issued for another name than " + host;
    default:
        return X509_verify_cert_error_string(error);
    }
}
} // namespace

ClientSession NetworkSession(const std::string& scheme, const std::string& host, std::uint16_t port,
                             const Poco::Net::Context::Ptr& secure)
{
    ClientSession made;
    if (scheme == "https")
    {
        auto session = std::make_unique<RawSession<Poco::Net::HTTPSClientSession>>(host, port, secure);
        made.raw = session.get();
        made.session = std::move(session);
    }
    else
    {
        auto plain = std::make_unique<RawSession<Poco::Net::HTTPClientSession>>(host, port);
        made.raw = plain.get();
        made.session = std::move(plain);
    }
    return made;
}

// Watches one service exchange, or one download, from a thread of its own: once the exchange's
// deadline passes, the requests are cancelled or the server is waited for past the time-out, it
// shuts the connection down (again and again, so that a connection opened meanwhile goes too)
// until the exchange returns. A download has no deadline of its own.
class HttpClient::ExchangeWatch
{
public:
    ExchangeWatch(HttpClient& owner, bool withDeadline)
        : mOwner(owner)
        , mWithDeadline(withDeadline)
        , mCancel(owner.mCancel)
    {
        mOwner.mInterrupted.store(kNotInterrupted);
        if (mWithDeadline)
            mOwner.mExchangeEnd = mOwner.Now() + mOwner.mExchangeDeadline;
        mThread = std::thread([this] { Run(); });
    }

    ~ExchangeWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mFinished = true;
        }
        mWake.notify_all();
        mThread.join();
        if (mWithDeadline)
            mOwner.mExchangeEnd = {};
    }

    ExchangeWatch(const ExchangeWatch&) = delete;
    ExchangeWatch& operator=(const ExchangeWatch&) = delete;

private:
    static constexpr std::chrono::milliseconds kPollPeriod{20};

    void Run()
    {
        const auto end = mWithDeadline ? mOwner.mExchangeEnd : std::chrono::steady_clock::time_point::max();
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mFinished)
        {
            if (!mOwner.IsInterrupted())
            {
                const auto now = mOwner.Now();
                if (mCancel != nullptr && mCancel->IsCancelled())
                    mOwner.mInterrupted.store(kCancelled);
                else if (now >= end)
                    mOwner.mInterrupted.store(kDeadlinePassed);
                else if (now.time_since_epoch().count() >= mOwner.mWaitEnd.load())
                    mOwner.mInterrupted.store(kNoData);
            }
            if (mOwner.IsInterrupted())
                mOwner.Interrupt();
            mWake.wait_for(lock, kPollPeriod, [this] { return mFinished; });
        }
    }

    HttpClient& mOwner;
    const bool mWithDeadline;
    const std::shared_ptr<const RequestCancel> mCancel;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mFinished = false;
    std::thread mThread;
};

// The server is waited for until `end` while it lives: the watch then ends the wait.
class HttpClient::ServerWait
{
public:
    ServerWait(HttpClient& owner, std::chrono::steady_clock::time_point end)
        : mOwner(owner)
    {
        mOwner.mWaitEnd.store(end.time_since_epoch().count());
    }
    ~ServerWait() { mOwner.mWaitEnd.store(kNoWait); }

    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

private:
    HttpClient& mOwner;
};

HttpClient::HttpClient(SessionMaker maker, Clock clock)
    : mMaker(std::move(maker))
    , mClock(std::move(clock))
{
    auto session = std::make_unique<RawSession<Poco::Net::HTTPClientSession>>();
    mRaw = session.get();
    mRaw->SetConnectionWatch([this](int descriptor) { WatchConnection(descriptor); });
    mSession = std::move(session);
    mSession->setTimeout(Poco::Timespan(mTimeout.count() * 1000));
}

HttpClient::~HttpClient()
{
    // Closing a TLS connection writes its last word on it, which may have been shut down.
    const nrv::platform::QuietBrokenPipe quiet;
    mTransferWatch.reset();
    std::lock_guard<std::mutex> lock(mSessionMutex);
    mStream = nullptr;
    mRaw = nullptr;
    mSession.reset();
    CloseWatchedConnection();
}

void HttpClient::SetTimeout(std::chrono::milliseconds timeout)
{
    mTimeout = timeout;
    if (mSession)
        mSession->setTimeout(Poco::Timespan(mTimeout.count() * 1000));
}

void HttpClient::ResetSession()
{
    mStream = nullptr;
    std::lock_guard<std::mutex> lock(mSessionMutex);
    if (mSession)
        mSession->reset();
    CloseWatchedConnection();
}

void HttpClient::WatchConnection(int descriptor)
{
    // Copied on the session's own thread, before it can close its descriptor.
    const int copy = descriptor < 0 ? -1 : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> lock(mSessionMutex);
    CloseWatchedConnection();
    mWatchedConnection = copy;
}

void HttpClient::CloseWatchedConnection()
{
    if (mWatchedConnection >= 0)
        ::close(mWatchedConnection);
    mWatchedConnection = -1;
}

void HttpClient::OpenSession(const std::string& scheme, const std::string& host, std::uint16_t port)
{
    mStream = nullptr;
    const Poco::Net::Context::Ptr secure = scheme == "https" ? SecureContext() : Poco::Net::Context::Ptr();
    ClientSession made = mMaker ? mMaker(scheme, host, port) : NetworkSession(scheme, host, port, secure);
    std::unique_ptr<Poco::Net::HTTPClientSession> session = std::move(made.session);
    RawBodyReader* raw = made.raw;
    raw->SetConnectionWatch([this](int descriptor) { WatchConnection(descriptor); });
    session->setTimeout(Poco::Timespan(mTimeout.count() * 1000));
    session->setKeepAlive(true);
    {
        std::lock_guard<std::mutex> lock(mSessionMutex);
        if (mSession)
            mSession->reset();
        CloseWatchedConnection();
        mSession.swap(session);
        mRaw = raw;
    }
    mScheme = scheme;
}

void HttpClient::Interrupt()
{
    // The TCP connection below any TLS layer is shut down, never closed: TLS state is not this
    // thread's to touch. Only this client's copy of its descriptor is used: the session's own
    // number may by now be another file's. Not connected (yet): the next round tries again.
    std::lock_guard<std::mutex> lock(mSessionMutex);
    if (mWatchedConnection >= 0)
        ::shutdown(mWatchedConnection, SHUT_RDWR);
}

std::string HttpClient::InterruptionText() const
{
    if (mInterrupted.load() == kCancelled)
        return "request cancelled";
    if (mInterrupted.load() == kNoData)
        return NoDataText();
    return "no complete answer within " + std::to_string(mExchangeDeadline.count()) + " ms";
}

void HttpClient::LogEnd(const std::string& url, bool sent, const std::string& reason) const
{
    if (mInterrupted.load() == kCancelled || (mCancel != nullptr && mCancel->IsCancelled()))
        Logger().LogNotice(kCategory, "Request to ", RedactUrl(url), " ended: request cancelled");
    else
        Logger().LogError(kCategory, sent ? "No answer from " : "Error connecting to ", RedactUrl(url), ": ", reason);
}

std::chrono::milliseconds HttpClient::ConnectTimeout() const
{
    auto end = mRequestEnd;
    if (mExchangeEnd != std::chrono::steady_clock::time_point{} && mExchangeEnd < end)
        end = mExchangeEnd;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Now());
    return std::clamp(left, std::chrono::milliseconds(1), mTimeout);
}

bool HttpClient::RefuseCertificate(const Poco::Exception& exception, const std::string& url, const std::string& host,
                                   bool sent)
{
    if (tVerificationError != X509_V_OK)
        mCertificateRefusal = RefusalReason(tVerificationError, host);
    // The library checks the name itself, once OpenSSL has taken the certificate.
    else if (dynamic_cast<const Poco::Net::CertificateValidationException*>(&exception) != nullptr)
        mCertificateRefusal = RefusalReason(X509_V_ERR_HOSTNAME_MISMATCH, host);
    else
        return false;
    const std::string error = "certificate refused: " + mCertificateRefusal;
    LogEnd(url, sent, error);
    Fail(ConnectionFailed, error);
    return true;
}

void HttpClient::Fail(TransferStatus status, const std::string& error)
{
    mOk = false;
    mStatus = status;
    mError = error;
    ResetSession();
}

void HttpClient::UpdateProgress()
{
    // Without a whole in the answer the fraction is not known here (the caller may know the size).
    const std::int64_t total = mTotal.load();
    mProgress.store(total > 0 ? static_cast<double>(mDownloaded.load()) / static_cast<double>(total) : 0.0);
}

void HttpClient::Get(const std::string& url)
{
    const nrv::platform::QuietBrokenPipe quiet;
    // A download is watched from its request to the end of its body, so that a cancel or the
    // time-out ends whatever read it waits in, however the library waits there.
    mTransferWatch.reset();
    mInterrupted.store(kNotInterrupted);
    mTransferWatch = std::make_unique<ExchangeWatch>(*this, false);
    mLimit = mSizeLimit;
    Request(url);
    if (!mOk)
        mTransferWatch.reset();
}

void HttpClient::Request(const std::string& url)
{
    mStatus = Started;
    mProgress.store(0.0);
    mReadThisRequest = 0;
    mPastLimit = false;
    mOk = false;
    mRestartedFromStart = false;
    mError.clear();
    mTimedOut = false;
    mRedirectFailure = NoRedirectFailure;
    mCertificateRefusal.clear();
    mContentLength.store(0);
    mTotal.store(mResumeOffset.load());
    // A body left unread would be taken for the next reply.
    if (mStream != nullptr)
        ResetSession();
    if (mCancel != nullptr && mCancel->IsCancelled())
    {
        LogEnd(url, false, "request cancelled");
        Fail(ConnectionFailed, "request cancelled");
        return;
    }

    std::string current;
    std::string error;
    if (!ApplyTransportRule(url, current, error))
    {
        Logger().LogError(kCategory, "Error connecting to ", RedactUrl(url), ": ", error);
        Fail(Failed, error);
        return;
    }

    int redirects = 0;
    bool retried = false;
    // The request went out on a connection: a failure from then on is the server's not answering.
    bool sent = false;
    // One deadline for the request, however many connections and waits it takes.
    mRequestEnd = Now() + mTimeout;
    const ServerWait wait(*this, mRequestEnd);
    WatchVerificationErrors();
    std::string host;
    for (;;)
    {
        if (IsInterrupted())
        {
            LogEnd(current, sent, InterruptionText());
            Fail(ConnectionFailed, InterruptionText());
            mTimedOut = mInterrupted.load() == kNoData;
            return;
        }
        sent = false;
        bool reused = false;
        tVerificationError = X509_V_OK;
        try
        {
            const Poco::URI uri(current);
            host = uri.getHost();
            Logger().LogDebug(kCategory, "Request URI: ", RedactUrl(uri.toString()));
            if (mScheme != uri.getScheme() || mSession->getHost() != uri.getHost() ||
                mSession->getPort() != uri.getPort())
                OpenSession(uri.getScheme(), uri.getHost(), uri.getPort());

            std::string target = uri.getPathAndQuery();
            if (target.empty())
                target = "/";
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target, Poco::Net::HTTPMessage::HTTP_1_1);

            const std::string userInfo = uri.getUserInfo();
            if (!userInfo.empty())
            {
                const auto colon = userInfo.find(':');
                const std::string user = userInfo.substr(0, colon);
                const std::string password = colon == std::string::npos ? std::string() : userInfo.substr(colon + 1);
                if (uri.getScheme() == "https")
                {
                    Logger().LogDebug(kCategory, "Authenticate with ", user, ":***");
                    Poco::Net::HTTPBasicCredentials(user, password).authenticate(request);
                }
                else
                    Logger().LogWarning(kCategory, "Credentials are sent only over HTTPS: none sent to ",
                                        uri.getHost());
            }

            const std::int64_t offset = mResumeOffset.load();
            if (offset > 0)
                request.set("Range", "bytes=" + std::to_string(offset) + "-");

            reused = mSession->connected();
            // Bytes that came on the kept connection after the last answer had ended (or its
            // close) are no part of this answer: it goes on a fresh connection.
            if (reused && mRaw->RawPending())
            {
                ResetSession();
                reused = false;
            }
            if (!reused)
            {
                const Poco::Timespan perRead(mTimeout.count() * 1000);
                mSession->setTimeout(Poco::Timespan(ConnectTimeout().count() * 1000), perRead, perRead);
            }
            mSession->sendRequest(request);
            sent = true;
            Poco::Net::HTTPResponse response;
            response.setFieldLimit(kMaxHeadLines);
            std::istream* received = nullptr;
            std::string unreadable;
            try
            {
                received = &mSession->receiveResponse(response);
            }
            catch (const Poco::Net::MessageException& exception)
            {
                unreadable = exception.displayText();
            }
            catch (const Poco::SyntaxException& exception)
            {
                unreadable = exception.displayText();
            }
            int status = -1;
            std::int64_t length = -1;
            if (unreadable.empty())
                unreadable = CheckHead(response, status, length);
            if (!unreadable.empty())
            {
                // Cut short by the exchange's watch: the loop's first step reports it.
                if (IsInterrupted())
                    continue;
                Logger().LogError(kCategory, "Unreadable answer from ", RedactUrl(current), ": ", unreadable);
                Fail(Unreadable, unreadable);
                return;
            }
            std::istream& stream = *received;
            if (!stream.good())
            {
                Fail(ConnectionFailed, "no reply body");
                return;
            }

            if (Logger().IsEnabled(kCategory, ModuleLog::kDebug))
            {
                std::ostringstream header;
                response.write(header);
                Logger().LogDebug(kCategory, "Response Header: ", header.str());
            }

            if (IsRedirect(status) && response.has("Location"))
            {
                ResetSession();
                if (redirects >= kMaxRedirects)
                {
                    Logger().LogError(kCategory, "Too many redirects for ", RedactUrl(url));
                    Fail(Failed, "too many redirects");
                    mRedirectFailure = TooManyRedirects;
                    return;
                }
                const Poco::URI next(uri, response.get("Location"));
                if (!ApplyTransportRule(next.toString(), current, error))
                {
                    Logger().LogError(kCategory, "Redirect to ", RedactUrl(next.toString()), " refused: ", error);
                    Fail(Failed, "redirect refused: " + error);
                    mRedirectFailure = RedirectRefused;
                    return;
                }
                ++redirects;
                // The request sent on is a request of its own.
                mRequestEnd = Now() + mTimeout;
                mWaitEnd.store(mRequestEnd.time_since_epoch().count());
                continue;
            }

            mContentLength.store(length);
            mChunked = response.getChunkedTransferEncoding();
            mChunkRemaining = 0;
            mChunkNeedsLineEnd = false;
            mChunkedEnded = false;
            mChunkedBroken = false;
            mChunkedUnreadable = false;
            mChunkedRangeLength = -1;
            switch (status)
            {
            case 200:
            case 201:
            case 202:
                if (offset > 0)
                {
                    // The whole resource comes again: the partial copy is to be replaced.
                    Logger().LogWarning(kCategory, "Range ignored by the server; downloading ", RedactUrl(url),
                                        " from the start");
                    mResumeOffset.store(0);
                    mDownloaded.store(0);
                    mRestartedFromStart = true;
                }
                mTotal.store(length);
                mOk = true;
                break;
            case 206:
            {
                ContentRange range;
                const std::string value = response.get("Content-Range", "");
                std::string refused = ParseContentRange(value, range);
                if (refused.empty() && range.first != offset)
                    refused = "range does not start at " + std::to_string(offset);
                if (!refused.empty())
                {
                    Logger().LogError(kCategory, "Bad response header: Content-Range: ", value);
                    Fail(Failed, refused);
                    return;
                }
                // Chunks decide where the body ends; a length beside the range is the range's.
                const std::int64_t rangeLength = range.last - range.first + 1;
                if (!mChunked && length >= 0 && length != rangeLength)
                {
                    Logger().LogError(kCategory, "Bad response header: Content-Length: ", length, " for ", value);
                    Fail(Failed, "Content-Length " + std::to_string(length) + " is not the range's " +
                                     std::to_string(rangeLength) + " bytes");
                    return;
                }
                if (mChunked)
                    mChunkedRangeLength = rangeLength;
                else
                    mContentLength.store(rangeLength);
                mTotal.store(range.last + 1);
                mOk = true;
                break;
            }
            case 416:
            {
                const std::string range = response.get("Content-Range", "");
                const auto slash = range.rfind('/');
                if (slash == std::string::npos)
                {
                    Fail(Failed, "range not satisfiable");
                    mStatus = Started;
                    return;
                }
                const std::string number = range.substr(slash + 1);
                std::int64_t full = 0;
                if (!ParseDigits(number, 10, full))
                {
                    Logger().LogError(kCategory, "Bad response header: Content-Range: ", range);
                    Fail(Failed, "bad Content-Range");
                    return;
                }
                mContentLength.store(full - offset);
                mTotal.store(full);
                mOk = mContentLength.load() == 0;
                if (!mOk)
                {
                    ResetSession();
                    mError = "range not satisfiable";
                    return;
                }
                break;
            }
            default:
                mError = "HTTP status " + std::to_string(status);
                ResetSession();
                return;
            }
            mStream = &stream;
            UpdateProgress();
            return;
        }
        catch (const Poco::Exception& exception)
        {
            // Cut short by the exchange's watch: the loop's first step reports it.
            if (IsInterrupted())
                continue;
            if (RefuseCertificate(exception, current, host, sent))
                return;
            // A kept connection the server has closed meanwhile: once more on a fresh one.
            if (reused && !retried)
            {
                retried = true;
                ResetSession();
                continue;
            }
            const bool timedOut = dynamic_cast<const Poco::TimeoutException*>(&exception) != nullptr;
            const std::string reason = timedOut ? NoDataText() : exception.displayText();
            LogEnd(current, sent, reason);
            Fail(ConnectionFailed, reason);
            mTimedOut = timedOut;
            return;
        }
        catch (const std::exception& exception)
        {
            LogEnd(current, sent, exception.what());
            Fail(ConnectionFailed, exception.what());
            return;
        }
    }
}

bool HttpClient::HasMore()
{
    const nrv::platform::QuietBrokenPipe quiet;
    const bool more = BodyGoesOn();
    if (!more)
        mTransferWatch.reset();
    return more;
}

bool HttpClient::BodyGoesOn()
{
    if (mStream == nullptr)
        return false;
    // Cut short by a cancel, a deadline or the time-out: whatever came, the body did not end. The
    // time-out ends it as the connection's own time-out would have.
    if (IsInterrupted())
    {
        ResetSession();
        mTimedOut = mInterrupted.load() == kNoData;
        const bool allPresent = mTimedOut && mContentLength.load() >= 0 && mDownloaded.load() >= mTotal.load();
        mStatus = allPresent ? Failed : Interrupted;
        mError = InterruptionText();
        return false;
    }
    // What came past the limit is no part of the output, and the rest of the answer goes unread.
    if (mPastLimit)
    {
        ResetSession();
        mStatus = TooLarge;
        return false;
    }
    const std::int64_t length = mContentLength.load();
    if (mChunked)
    {
        if (mChunkedEnded || (length >= 0 && mReadThisRequest >= length))
        {
            mStatus = Complete;
            mStream = nullptr;
            // The terminating chunk may still be unread when the length was known; bytes past
            // the end would be taken for the next answer.
            if (!mChunkedEnded || mRaw->RawPending())
                ResetSession();
            return false;
        }
        if (!mChunkedBroken)
            return true;
        ResetSession();
        if (mChunkedUnreadable)
        {
            mStatus = Unreadable;
            return false;
        }
        const bool allPresent = length >= 0 && mDownloaded.load() >= mTotal.load();
        mStatus = allPresent ? Failed : Interrupted;
        if (!mTimedOut)
            mError = "chunked body cut before its end";
        return false;
    }
    if (length >= 0 && mReadThisRequest >= length)
    {
        mStatus = Complete;
        // Bytes beyond the announced length (a 416's own text, or more than the length said)
        // would spoil the next reply.
        const bool leftover =
            (mStream->good() && mStream->peek() != std::char_traits<char>::eof()) || mRaw->RawPending();
        mStream = nullptr;
        if (leftover)
            ResetSession();
        return false;
    }
    if (mStream->good())
        return true;
    if (mStream->eof() && !mStream->bad())
    {
        mStream = nullptr;
        if (length < 0)
        {
            // Without a length the body ends where the stream does.
            mStatus = Complete;
            return false;
        }
        ResetSession();
        mStatus = Interrupted;
        mError = "connection closed before the end of the body";
        return false;
    }
    ResetSession();
    const bool allPresent = length >= 0 && mDownloaded.load() >= mTotal.load();
    mStatus = allPresent ? Failed : Interrupted;
    if (mError.empty())
        mError = "the body could not be read to its end";
    return false;
}

std::int64_t HttpClient::ReadChunk(std::ostream& output)
{
    const nrv::platform::QuietBrokenPipe quiet;
    if (mStream == nullptr)
        return 0;
    std::size_t wanted = mBuffer.size();
    const std::int64_t length = mContentLength.load();
    if (length >= 0 && length - mReadThisRequest < static_cast<std::int64_t>(wanted))
        wanted = static_cast<std::size_t>(std::max<std::int64_t>(0, length - mReadThisRequest));
    // A part in chunks is read up to one byte past its range: whether its chunks end there shows.
    if (mChunked && mChunkedRangeLength >= 0 &&
        mChunkedRangeLength - mReadThisRequest < static_cast<std::int64_t>(wanted))
        wanted = static_cast<std::size_t>(mChunkedRangeLength - mReadThisRequest + 1);
    if (wanted == 0)
        return 0;
    // One byte past the room left shows whether the body goes on beyond the limit.
    const std::int64_t room = RoomLeft();
    if (room >= 0 && room < static_cast<std::int64_t>(wanted))
        wanted = static_cast<std::size_t>(room + 1);
    std::int64_t count = 0;
    {
        // Each wait for more of the body is given the whole time-out.
        const ServerWait wait(*this, Now() + mTimeout);
        if (mChunked)
        {
            try
            {
                count = ReadChunkedBody(mBuffer.data(), wanted);
            }
            catch (const Poco::TimeoutException&)
            {
                mChunkedBroken = true;
                mTimedOut = true;
                mError = NoDataText();
            }
            catch (...)
            {
                mChunkedBroken = true;
            }
            if (mChunkedRangeLength >= 0)
                CheckChunksAgainstRange(count);
        }
        else
        {
            count = ReadPlainBody(mBuffer.data(), wanted);
        }
    }
    if (room >= 0 && count > room)
    {
        count = room;
        mPastLimit = true;
        mError = "more than " + std::to_string(mLimit) + " bytes";
        Logger().LogError(kCategory, "Body past its limit: ", mError);
    }
    if (count > 0)
    {
        output.write(mBuffer.data(), count);
        const auto position = static_cast<std::int64_t>(output.tellp());
        mDownloaded.store(position >= 0 ? position : mDownloaded.load() + count);
        mReadThisRequest += count;
        UpdateProgress();
    }
    return count;
}

std::int64_t HttpClient::ReadPlainBody(char* buffer, std::size_t wanted)
{
    // The stream's buffer is asked directly: it waits for the first byte only and then gives what
    // has arrived, while the stream's own read would wait for the whole piece. Its errors reach
    // here (the stream would only note them), so a time-out is told from a broken connection.
    std::streambuf* body = mStream->rdbuf();
    try
    {
        if (body->sgetc() == std::char_traits<char>::eof())
        {
            mStream->setstate(std::ios::eofbit);
            return 0;
        }
        const std::streamsize present = std::max<std::streamsize>(1, body->in_avail());
        return body->sgetn(buffer, std::min(present, static_cast<std::streamsize>(wanted)));
    }
    catch (const Poco::TimeoutException&)
    {
        mTimedOut = true;
        mError = NoDataText();
    }
    catch (const Poco::Exception& exception)
    {
        mError = exception.displayText();
    }
    catch (const std::exception& exception)
    {
        mError = exception.what();
    }
    mStream->setstate(std::ios::badbit);
    return 0;
}

std::int64_t HttpClient::RoomLeft() const
{
    if (mLimit < 0)
        return -1;
    return std::max<std::int64_t>(0, mLimit - mResumeOffset.load() - mReadThisRequest);
}

void HttpClient::ChunksUnreadable(const std::string& why)
{
    Logger().LogError(kCategory, "Unreadable chunked body: ", why);
    mChunkedBroken = true;
    mChunkedUnreadable = true;
    mError = why;
}

void HttpClient::CheckChunksAgainstRange(std::int64_t& count)
{
    const std::int64_t left = mChunkedRangeLength - mReadThisRequest;
    const std::string range = "its range's " + std::to_string(mChunkedRangeLength) + " bytes";
    if (count > left)
    {
        count = left;
        ChunksUnreadable("chunked body longer than " + range);
    }
    else if (mChunkedEnded && count < left)
    {
        mChunkedEnded = false;
        ChunksUnreadable("chunked body shorter than " + range);
    }
}

bool HttpClient::ReadChunkLine(std::string& line)
{
    line.clear();
    for (;;)
    {
        const int c = mRaw->RawGet();
        if (c == std::char_traits<char>::eof())
        {
            mChunkedBroken = true;
            return false;
        }
        if (c == '\n')
            return true;
        if (c != '\r')
            line += static_cast<char>(c);
        if (line.size() > kMaxFramingLine)
        {
            ChunksUnreadable("chunk line too long");
            return false;
        }
    }
}

std::int64_t HttpClient::ReadChunkedBody(char* buffer, std::size_t wanted)
{
    std::size_t total = 0;
    std::string line;
    while (total < wanted && !mChunkedEnded && !mChunkedBroken)
    {
        if (mChunkRemaining == 0)
        {
            if (mChunkNeedsLineEnd)
            {
                if (!ReadChunkLine(line))
                    break;
                if (!line.empty())
                {
                    ChunksUnreadable("no line end after a chunk");
                    break;
                }
                mChunkNeedsLineEnd = false;
            }
            std::int64_t size = 0;
            if (!ReadChunkLine(line))
                break;
            if (!ParseChunkSize(line, size))
            {
                ChunksUnreadable("invalid chunk size");
                break;
            }
            if (size == 0)
            {
                // Trailer lines up to the empty one, no more of them than a head may hold.
                int lines = 0;
                while (ReadChunkLine(line) && !line.empty())
                    if (++lines > kMaxHeadLines)
                    {
                        ChunksUnreadable("too many trailer lines");
                        break;
                    }
                mChunkedEnded = !mChunkedBroken;
                break;
            }
            mChunkRemaining = size;
            mChunkNeedsLineEnd = true;
        }
        // Never more than the room left in the buffer, whatever size the chunk announced.
        const auto piece = static_cast<std::streamsize>(
            std::min<std::int64_t>(mChunkRemaining, static_cast<std::int64_t>(wanted - total)));
        const int count = mRaw->RawRead(buffer + total, piece);
        if (count <= 0)
        {
            mChunkedBroken = true;
            break;
        }
        total += static_cast<std::size_t>(count);
        mChunkRemaining -= count;
        // What has arrived goes on at once; the next piece waits for more.
        break;
    }
    return static_cast<std::int64_t>(total);
}

bool HttpClient::GetJsonText(const std::string& url, std::string& text)
{
    return GetText(url, kMaxJsonBytes, text);
}

bool HttpClient::GetText(const std::string& url, std::int64_t maxBytes, std::string& text)
{
    const nrv::platform::QuietBrokenPipe quiet;
    try
    {
        const ExchangeWatch watch(*this, true);
        mLimit = maxBytes;
        Request(url);
        const std::string tooLarge = "reply larger than " + std::to_string(maxBytes) + " bytes";
        // Announced larger, it is not read at all.
        if (mOk && mContentLength.load() > maxBytes)
            Fail(TooLarge, tooLarge);
        std::ostringstream body;
        while (HasMore())
            ReadChunk(body);
        if (mStatus == TooLarge)
        {
            Logger().LogError(kCategory, "Response too large from ", RedactUrl(url), ": ", tooLarge);
            mOk = false;
            mError = tooLarge;
            return false;
        }
        if (!mOk)
            return false;
        // A reply cut by the watch may look whole: it is not used. One the time-out cut ends as
        // the connection's own time-out would have ended it.
        if (IsInterrupted() && mInterrupted.load() != kNoData)
        {
            if (mInterrupted.load() == kCancelled)
                LogEnd(url, true, InterruptionText());
            else
                Logger().LogError(kCategory, "Error reading ", RedactUrl(url), ": ", InterruptionText());
            Fail(ConnectionFailed, InterruptionText());
            return false;
        }
        if (mStatus != Complete)
            return false;
        text = body.str();
        return true;
    }
    catch (...)
    {
        Logger().LogError(kCategory, "Fatal error reading json response.");
    }
    return false;
}
} // namespace Velmora::UpdateManager::Network
