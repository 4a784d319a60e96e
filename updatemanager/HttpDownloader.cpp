/*
 * Forwards requests and queries to the network module's HTTP client, which the first Get or
 * GetJson creates. Settings made earlier are kept in members and handed over at creation; later
 * ones go to both the member and the client. The queries load the client pointer atomically and
 * answer from fallback values while it is null, so they work before the first request and after
 * the module failed to load. Get comes first, then HasMore and ReadChunk pull the body.
 */
#include "updatemanager/HttpDownloader.h"

#include "app/core/Log.h"
#include "updatemanager/JsonTree.h"
#include "updatemanager/Transport.h"

#include <boost/property_tree/ptree.hpp>

namespace Velmora::UpdateManager
{
namespace
{
constexpr const char* kHttpDownloaderCategory = "web";

CLog& HttpDownloaderLogger()
{
    return *CSingleton<CLog>::GetInstance();
}
} // namespace

// ReadJsonText reports bad text by throwing a property-tree error, which is turned here into a log
// entry and false, so callers need no handler for it.
bool ParseJsonReply(const std::string& text, boost::property_tree::ptree& tree)
{
    try
    {
        ReadJsonText(text, "the service reply", tree);
        return true;
    }
    catch (const boost::property_tree::ptree_error& error)
    {
        HttpDownloaderLogger().LogError(kHttpDownloaderCategory, "Invalid json format Response: ", error.what());
    }
    return false;
}

HttpDownloader::HttpDownloader() = default;

HttpDownloader::~HttpDownloader() = default;

Network::IHttpClient* HttpDownloader::Client()
{
    // One client serves all requests of this object, which keeps its session. After a failed
    // module load the pointer is still null, so the next request tries to load the module again.
    if (Network::IHttpClient* client = mClient.load())
        return client;
    std::string error;
    Network::IModule* module = Network::GetModule(&error);
    if (module == nullptr)
    {
        // With no client to ask, GetStatus and GetError answer from these two members.
        mStatus = ConnectionFailed;
        mError = error;
        return nullptr;
    }
    mOwned = module->CreateHttpClient();
    mOwned->SetResumeOffset(mResumeOffset.load());
    mOwned->SetTimeout(mTimeout);
    mOwned->SetExchangeDeadline(mExchangeDeadline);
    mOwned->SetCancel(mCancel);
    mOwned->SetSizeLimit(mSizeLimit);
    // Published last: another thread that loads a non-null pointer finds a client with its
    // settings already applied.
    mClient.store(mOwned.get());
    return mOwned.get();
}

void HttpDownloader::SetResumeOffset(std::int64_t bytes)
{
    mResumeOffset.store(bytes);
    if (Network::IHttpClient* client = mClient.load())
        client->SetResumeOffset(bytes);
}

void HttpDownloader::SetTimeout(std::chrono::milliseconds timeout)
{
    mTimeout = timeout;
    if (Network::IHttpClient* client = mClient.load())
        client->SetTimeout(timeout);
}

void HttpDownloader::SetExchangeDeadline(std::chrono::milliseconds deadline)
{
    mExchangeDeadline = deadline;
    if (Network::IHttpClient* client = mClient.load())
        client->SetExchangeDeadline(deadline);
}

void HttpDownloader::SetCancel(std::shared_ptr<const RequestCancel> cancel)
{
    // Copied before the parameter is moved into the client below; IsCancelled reads this member,
    // whether or not a client exists.
    mCancel = cancel;
    if (Network::IHttpClient* client = mClient.load())
        client->SetCancel(std::move(cancel));
}

void HttpDownloader::SetSizeLimit(std::int64_t bytes)
{
    mSizeLimit = bytes;
    if (Network::IHttpClient* client = mClient.load())
        client->SetSizeLimit(bytes);
}

void HttpDownloader::Get(const std::string& url)
{
    // Nothing is returned to the caller: whether the request worked is learned from IsOk,
    // GetStatus and GetError.
    if (Network::IHttpClient* client = Client())
        return client->Get(url);
    HttpDownloaderLogger().LogError(kHttpDownloaderCategory, "Error connecting to ", RedactUrl(url), ": ", mError);
}

bool HttpDownloader::HasMore()
{
    Network::IHttpClient* client = mClient.load();
    // False without a client, so a loop that reads while HasMore holds ends at once after a failed
    // module load.
    return client != nullptr && client->HasMore();
}

std::int64_t HttpDownloader::ReadChunk(std::ostream& output)
{
    Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->ReadChunk(output) : 0;
}

bool HttpDownloader::GetJson(const std::string& url, boost::property_tree::ptree& tree,
                             const std::function<void(double)>&)
{
    Network::IHttpClient* client = Client();
    if (client == nullptr)
    {
        HttpDownloaderLogger().LogError(kHttpDownloaderCategory, "Error connecting to ", RedactUrl(url), ": ", mError);
        return false;
    }
    std::string text;
    // The text is parsed only after a successful exchange, so a connection failure is not also
    // logged as invalid JSON.
    return client->GetJsonText(url, text) && ParseJsonReply(text, tree);
}

bool HttpDownloader::IsOk() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr && client->IsOk();
}

HttpDownloader::TransferStatus HttpDownloader::GetStatus() const
{
    const Network::IHttpClient* client = mClient.load();
    // Started until a request has been tried, ConnectionFailed once the module could not be
    // loaded.
    return client != nullptr ? client->GetStatus() : mStatus;
}

double HttpDownloader::GetProgress() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetProgress() : 0.0;
}

std::int64_t HttpDownloader::GetDownloadedBytes() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetDownloadedBytes() : 0;
}

std::int64_t HttpDownloader::GetTotalSize() const
{
    const Network::IHttpClient* client = mClient.load();
    // Before a client exists the resume offset is the only part of the size known: with an offset
    // of 4096 the total reads 4096, while the content length reads 0.
    return client != nullptr ? client->GetTotalSize() : mResumeOffset.load();
}

std::int64_t HttpDownloader::GetContentLength() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetContentLength() : 0;
}

std::int64_t HttpDownloader::GetResumeOffset() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetResumeOffset() : mResumeOffset.load();
}

bool HttpDownloader::RestartedFromStart() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr && client->RestartedFromStart();
}

const std::string& HttpDownloader::GetError() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetError() : mError;
}

bool HttpDownloader::TimedOut() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr && client->TimedOut();
}

const std::string& HttpDownloader::GetCertificateRefusal() const
{
    // Static because a reference is returned: a local string would be gone by the time the caller
    // read it.
    static const std::string kNone;
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetCertificateRefusal() : kNone;
}

HttpDownloader::RedirectFailure HttpDownloader::GetRedirectFailure() const
{
    const Network::IHttpClient* client = mClient.load();
    return client != nullptr ? client->GetRedirectFailure() : Network::IHttpClient::NoRedirectFailure;
}
} // namespace Velmora::UpdateManager
