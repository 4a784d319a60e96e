#include "updatemanager/network/Fetch.h"

#include "updatemanager/network/HttpFraming.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/URI.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Velmora::UpdateManager::Network
{
namespace
{
Poco::Net::Context::Ptr SecureClientContext()
{
    static std::once_flag once;
    static Poco::Net::Context::Ptr context;
    std::call_once(once,
                   []
                   {
                       Poco::Net::initializeSSL();
                       // Certificate chain and host name are verified; a failure is not overridable, since no
                       // handler that could accept it is installed.
                       context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", "",
                                                        Poco::Net::Context::VERIFY_STRICT, 9, true,
                                                        "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
                       context->enableExtendedCertificateVerification(true);
                   });
    return context;
}

// Shuts the connection down when the overall time-out passes, which wakes a read that is
// waiting for a server that sends nothing, or too little too slowly.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds timeout)
        : mEnd(std::chrono::steady_clock::now() + timeout)
        , mThread([this] { Watch(); })
    {
    }

    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
            Forget();
        }
        mWake.notify_all();
        mThread.join();
    }

    // The connection to shut down; -1 to forget it. A copy of the descriptor is kept: the
    // session may close its own when a read fails, and the number may then be another file's.
    void Arm(int socket)
    {
        const int copy = socket < 0 ? -1 : ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        const std::lock_guard<std::mutex> lock(mMutex);
        Forget();
        mSocket = copy;
        if (mExpired && mSocket >= 0)
            ::shutdown(mSocket, SHUT_RDWR);
    }

    bool Expired()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mExpired;
    }

    std::chrono::milliseconds Remaining() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(mEnd - std::chrono::steady_clock::now());
        return left.count() > 0 ? left : std::chrono::milliseconds(1);
    }

private:
    // With mMutex held.
    void Forget()
    {
        if (mSocket >= 0)
            ::close(mSocket);
        mSocket = -1;
    }

    void Watch()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWake.wait_until(lock, mEnd, [this] { return mDone; }))
            return;
        mExpired = true;
        if (mSocket >= 0)
            ::shutdown(mSocket, SHUT_RDWR);
    }

    const std::chrono::steady_clock::time_point mEnd;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
    bool mExpired = false;
    int mSocket = -1;
    std::thread mThread;
};

Poco::Timespan ToTimespan(std::chrono::milliseconds duration)
{
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(duration.count()) * 1000);
}

} // namespace

FetchAnswer Fetch(const std::string& url, const FetchLimits& limits)
{
    FetchAnswer answer;
    Deadline deadline(limits.overallTimeout);
    try
    {
        const Poco::URI uri(url);
        std::unique_ptr<Poco::Net::HTTPClientSession> session;
        if (uri.getScheme() == "https")
            session =
                std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), SecureClientContext());
        else
            session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
        const auto connectTimeout = std::min(limits.connectTimeout, deadline.Remaining());
        session->setTimeout(ToTimespan(connectTimeout), ToTimespan(deadline.Remaining()),
                            ToTimespan(deadline.Remaining()));
        session->setKeepAlive(false);

        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathEtc(),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("Accept", "application/json");
        session->sendRequest(request);
        deadline.Arm(static_cast<int>(session->socket().impl()->sockfd()));

        struct Disarm
        {
            Deadline& deadline;
            ~Disarm() { deadline.Arm(-1); }
        } disarm{deadline};

        Poco::Net::HTTPResponse response;
        std::istream& stream = session->receiveResponse(response);
        const int status = ResponseStatus(response);
        if (status != Poco::Net::HTTPResponse::HTTP_OK)
        {
            answer.failure = "HTTP status " + std::to_string(status);
            return answer;
        }
        if (response.hasContentLength() && response.getContentLength64() > 0 &&
            static_cast<std::uint64_t>(response.getContentLength64()) > limits.maxAnswerBytes)
        {
            answer.tooLarge = true;
            return answer;
        }
        std::array<char, 8192> buffer{};
        while (stream)
        {
            stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(stream.gcount());
            if (answer.body.size() + got > limits.maxAnswerBytes)
            {
                answer.body.clear();
                answer.tooLarge = true;
                return answer;
            }
            answer.body.append(buffer.data(), got);
        }
        const bool cut = response.hasContentLength() &&
                         static_cast<std::int64_t>(answer.body.size()) < response.getContentLength64();
        if (stream.bad() || cut || deadline.Expired())
        {
            answer.body.clear();
            answer.failure = deadline.Expired() ? "time-out" : "connection lost";
        }
    }
    catch (const Poco::Exception& error)
    {
        answer.body.clear();
        answer.failure = deadline.Expired() ? "time-out" : error.displayText();
    }
    catch (const std::exception& error)
    {
        answer.body.clear();
        answer.failure = deadline.Expired() ? "time-out" : error.what();
    }
    return answer;
}

} // namespace Velmora::UpdateManager::Network
