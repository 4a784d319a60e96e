#include "app/model/FirmwareRevisionQuery.h"

#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "app/model/Device.h"
#include "app/model/JsonReading.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/URI.h>

#include <sys/socket.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace nrv
{
namespace
{
constexpr const char* kRetrievalError = "Error while retrieving the firmware revision";
constexpr const char* kFirmwarePath = "/resources/firmware/";
// Part of the service's interface, whatever the platform the program runs on.
constexpr const char* kPlatformSegment = "/Windows";
constexpr const char* kLatestSegment = "/latest";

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
            mSocket = -1;
        }
        mWake.notify_all();
        mThread.join();
    }

    // The connection to shut down; -1 to forget it before it is closed.
    void Arm(int socket)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mSocket = socket;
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

struct Answer
{
    std::string body;
    std::string failure; // why there is no body; empty when one was read
    bool tooLarge = false;
};

Poco::Timespan ToTimespan(std::chrono::milliseconds duration)
{
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(duration.count()) * 1000);
}

Answer HttpGet(const std::string& url, const FirmwareQueryLimits& limits)
{
    Answer answer;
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
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
        {
            answer.failure = "HTTP status " + std::to_string(static_cast<int>(response.getStatus()));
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

juce::String FromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

bool IsValidFirmwareProductKey(const juce::String& productKey)
{
    const std::string key = productKey.toStdString();
    return Velmora::UpdateManager::IsValidSku(key) && key.find_first_not_of('.') != std::string::npos;
}

juce::String EscapeControlCharacters(const juce::String& text)
{
    return juce::String::fromUTF8(::EscapeControlCharacters(text.toStdString()).c_str());
}

juce::Result QueryFirmwareRevision(const juce::String& productKey, const FirmwareQueryDevice& device,
                                   juce::String& currentFirmware, juce::String& latestVersion, juce::String& permalink,
                                   const FirmwareQueryLimits& limits)
{
    using namespace json;

    currentFirmware.clear();
    latestVersion.clear();
    permalink.clear();

    if (!device.connected)
        return juce::Result::fail(device.name + " is not connected");
    if (!device.hasProtocol)
        return juce::Result::fail(kRetrievalError);
    currentFirmware = device.firmwareVersion;
    if (currentFirmware.isEmpty())
        return juce::Result::fail(kRetrievalError);

    if (!IsValidFirmwareProductKey(productKey))
        return juce::Result::fail("Invalid product key \"" + EscapeControlCharacters(productKey) + "\"");

    std::string base;
    std::string error;
    if (!Velmora::UpdateManager::ResolveUpdateServer(Velmora::UpdateManager::GetUpdateServerText(), base, error))
        return juce::Result::fail(FromUtf8(error));

    const std::string url = base + kFirmwarePath + Velmora::UpdateManager::PercentEncode(productKey.toStdString()) +
                            kPlatformSegment + kLatestSegment;
    const juce::String shownUrl = FromUtf8(Velmora::UpdateManager::RedactUrl(url));

    const Answer answer = HttpGet(url, limits);
    auto* log = CSingleton<CLog>::GetInstance();
    log->LogDebug("description", "url: ", shownUrl);
    if (answer.tooLarge)
    {
        log->LogError("description", "Answer of the webservice larger than ", limits.maxAnswerBytes,
                      " bytes: ", shownUrl);
        return juce::Result::fail("Answer of the webservice too large " + shownUrl);
    }
    if (!answer.failure.empty())
        log->LogWarning("description", "webservice request failed (", EscapeControlCharacters(FromUtf8(answer.failure)),
                        "): ", shownUrl);

    const juce::String text = FromUtf8(answer.body);
    log->LogDebug("description", "response: ", EscapeControlCharacters(text));
    if (text.isEmpty())
        return juce::Result::fail("No response from the webservice " + shownUrl);

    juce::var root;
    const juce::Result parsed = ParseJson(text, root);
    if (parsed.failed())
        return parsed;

    const std::int32_t total = ReadLenientInteger(Get(root, "total"));
    const juce::var& releases = Get(root, "resources");
    for (int i = 0; i < total && i < ArraySize(releases); ++i)
    {
        const juce::var release = ElementAt(releases, i);
        const juce::var& conditions = Get(release, "params_value");
        const juce::var& minRev = Get(conditions, "min_rev");
        if (!IsAbsent(minRev) && Device::CompareVersions(ReadText(minRev), currentFirmware) > 0)
            continue;
        const juce::var& maxRev = Get(conditions, "max_rev");
        if (!IsAbsent(maxRev) && Device::CompareVersions(currentFirmware, ReadText(maxRev)) >= 0)
            continue;
        latestVersion = ReadText(Get(release, "version"));
        permalink = ReadText(Get(release, "permalink"));
        return juce::Result::ok();
    }
    return juce::Result::ok();
}
} // namespace nrv
