/*
 * Plays a scripted HTTP server for tests: it reads request heads from a socket, looks up the route
 * for the exact target and answers as that route says, misbehaving on demand. Serve runs per
 * connection and loops over requests; it hands a request to Answer, which sends a raw answer
 * itself or builds a head and passes the body to SendBody. A false result from Trickle, SendBody
 * or Answer travels back up to Serve and ends the connection. Routes, counts and recorded requests
 * are shared between connection threads and the test, so they are touched under mMutex, which is
 * released before sending starts.
 */
#include "tests/updatemanager/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace nrv::test
{
namespace
{
std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Header lines are split at the line feed, so a carriage return may remain at the end: "
    // bytes=5-\r" becomes "bytes=5-".
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

const char* Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    // Other codes still get a well-formed status line; clients act on the number, not on this
    // phrase.
    default:
        return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer()
    : mListener([this](int socket, int connection) { Serve(socket, connection); })
{
}

LocalHttpServer::~LocalHttpServer()
{
    Stop();
}

void LocalHttpServer::Stop()
{
    mListener.Stop();
}

std::string LocalHttpServer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(mListener.Port());
}

std::string LocalHttpServer::Url(const std::string& path) const
{
    return "http://" + HostAndPort() + path;
}

void LocalHttpServer::SetRoute(const std::string& path, HttpRoute route)
{
    // A new object replaces the old route instead of changing it, so an answer already under way
    // keeps the route it started with. The served count restarts at 0, which makes `cutTimes`
    // apply afresh; the completed count is kept.
    std::lock_guard<std::mutex> lock(mMutex);
    mRoutes[path] = std::make_shared<const HttpRoute>(std::move(route));
    mServedCount[path] = 0;
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const
{
    // Returns a copy, so the caller can read it while connections go on adding requests. A request
    // is recorded before its answer starts, so it can appear here while the answer is still
    // running.
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

int LocalHttpServer::CompletedAnswers(const std::string& target) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mCompleted.find(target);
    return found == mCompleted.end() ? 0 : found->second;
}

void LocalHttpServer::Serve(int socket, int connection)
{
    // Bytes received but not yet used. One recv may bring part of a head or several requests at
    // once, so whatever follows a head stays here for the next round. Request bodies are not read
    // as such: bytes after the blank line count as the next head.
    std::string pending;
    char buffer[4096];
    bool open = true;
    while (open && !mListener.Stopping())
    {
        const auto headerEnd = pending.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
        {
            const ssize_t count = ::recv(socket, buffer, sizeof(buffer), 0);
            if (count <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        std::istringstream head(pending.substr(0, headerEnd));
        pending.erase(0, headerEnd + 4);
        RecordedRequest request;
        request.connection = connection;
        std::string line;
        std::getline(head, line);
        std::istringstream requestLine(line);
        std::string method;
        requestLine >> method >> request.target;
        while (std::getline(head, line))
        {
            const auto colon = line.find(':');
            // Names are put in lower case so that lookups such as "range" work however the client
            // spelled them. A repeated header keeps its last value.
            if (colon != std::string::npos)
                request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRequests.push_back(request);
        }
        open = Answer(socket, request);
    }
}

bool LocalHttpServer::Trickle(int socket, std::string_view bytes, int pauseMs)
{
    for (std::size_t at = 0; at < bytes.size(); ++at)
    {
        if (mListener.Stopping() || !SendAll(socket, &bytes[at], 1))
            return false;
        // Sent whole with its last byte; between bytes, the pause ends early when the client goes away.
        if (at + 1 == bytes.size())
            break;
        // The poll is both the pause and the watch on the client. Peeking leaves a following
        // request's bytes in place for Serve; a result of 0 or less means the client has gone.
        // Five bytes at 100 ms take about 400 ms, since no pause follows the last.
        pollfd descriptor{socket, POLLIN, 0};
        if (::poll(&descriptor, 1, pauseMs) > 0)
        {
            char probe;
            if (::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return false;
        }
    }
    return true;
}

void LocalHttpServer::Pause(int ms)
{
    // Sleeps in short slices so that EndPauses or Stop takes effect within a few milliseconds,
    // however long the pause was to be.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until && !mPauseEnded.load() && !mListener.Stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool LocalHttpServer::SendBody(int socket, std::string_view body, const HttpRoute& route, bool cut)
{
    // Trickling takes over the whole body: the cut, stall, pause, chunk and endless settings below
    // have no effect with it.
    if (route.trickleMs > 0)
        return Trickle(socket, body, route.trickleMs);
    // Negative values mean "not set" and must be tested before the cast, which would turn them
    // into huge sizes. With a body of 1000, a cut at 300 and no stall, 300 bytes go out although
    // the head has announced 1000.
    const std::int64_t cutAfter = cut ? route.cutAfter : -1;
    std::size_t limit = body.size();
    if (cutAfter >= 0)
        limit = std::min(limit, static_cast<std::size_t>(cutAfter));
    if (route.stallAfter >= 0)
        limit = std::min(limit, static_cast<std::size_t>(route.stallAfter));
    constexpr std::size_t kPiece = 1 << 20;
    bool paused = false;
    for (std::size_t at = 0; at < limit;)
    {
        std::size_t size = std::min(kPiece, limit - at);
        // A piece is shortened to end exactly at the pause point: with 5000 bytes and a pause
        // after 2000, the pieces are 2000, then the pause, then 3000. A pause point at or past the
        // limit is not reached.
        if (route.pauseAfter >= 0 && !paused)
        {
            const auto pauseAt = static_cast<std::size_t>(route.pauseAfter);
            if (at >= pauseAt)
            {
                Pause(route.pauseMs);
                paused = true;
            }
            else
                size = std::min(size, pauseAt - at);
        }
        if (route.chunked)
        {
            // The chunk size is written in hexadecimal, so 4096 bytes are announced as "1000". The
            // size is at least 1 here, which matters because a chunk of size 0 would end the body.
            std::ostringstream header;
            header << std::hex << size << "\r\n";
            if (!SendAll(socket, header.str().data(), header.str().size()))
                return false;
        }
        if (!SendAll(socket, body.data() + at, size) || (route.chunked && !SendAll(socket, "\r\n", 2)))
            return false;
        at += size;
    }
    // An empty body is excluded because there would be nothing to repeat, and its chunk of size 0
    // would end the answer. The result is false even on a stop, so an endless answer is not
    // counted as completed.
    if (route.endless && !body.empty())
    {
        std::ostringstream header;
        header << std::hex << body.size() << "\r\n";
        while (!mListener.Stopping())
            if ((route.chunked && !SendAll(socket, header.str().data(), header.str().size())) ||
                !SendAll(socket, body.data(), body.size()) || (route.chunked && !SendAll(socket, "\r\n", 2)))
                return false;
        return false;
    }
    // A stall point at or past the end of the body changes nothing, and the answer finishes
    // normally.
    if (route.stallAfter >= 0 && static_cast<std::size_t>(route.stallAfter) < body.size())
    {
        // Silent until the client gives up or the server stops.
        while (!mListener.Stopping())
        {
            pollfd descriptor{socket, POLLIN, 0};
            if (::poll(&descriptor, 1, 20) > 0)
            {
                char probe;
                if (::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                    break;
            }
        }
        return false;
    }
    // The false result makes Serve leave its loop, so the client sees the connection end before
    // the promised length or final chunk.
    if (cutAfter >= 0 && static_cast<std::size_t>(cutAfter) < body.size())
        return false;
    if (route.chunked)
        return SendAll(socket, "0\r\n\r\n", 5);
    return true;
}

bool LocalHttpServer::Answer(int socket, const RecordedRequest& request)
{
    // The route is shared, never copied: a body of many megabytes copied for each answer kept a
    // loaded machine from sending the head within the client's time-out.
    std::shared_ptr<const HttpRoute> shared;
    int served = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mRoutes.find(request.target);
        if (found != mRoutes.end())
        {
            shared = found->second;
            // Holds the number of earlier requests for this route. With `cutTimes` 2, requests
            // that see 0 and 1 are cut and the one that sees 2 is sent whole.
            served = mServedCount[request.target]++;
        }
    }
    // An unknown target gets an ordinary 404 with a length, so the connection stays open, and the
    // answer counts as completed like others.
    if (shared == nullptr)
    {
        HttpRoute missing;
        missing.status = 404;
        missing.body = "not found";
        shared = std::make_shared<const HttpRoute>(std::move(missing));
    }
    const HttpRoute& route = *shared;
    if (!route.raw.empty())
    {
        // Splits the raw bytes into a part sent at once and a rest. With 100 bytes and a pause
        // after 40, 40 go out, then 60 after the pause; when trickling, `trickleFrom` sets the
        // split instead.
        std::size_t first = route.pauseAfter >= 0
                                ? std::min(route.raw.size(), static_cast<std::size_t>(route.pauseAfter))
                                : route.raw.size();
        if (route.trickleMs > 0)
            first = std::min(route.raw.size(), route.trickleFrom);
        const std::string_view rest = std::string_view(route.raw).substr(first);
        bool sent = SendAll(socket, route.raw.data(), first);
        if (sent && route.trickleMs > 0)
            sent = Trickle(socket, rest, route.trickleMs);
        else if (sent)
        {
            Pause(route.pauseAfter >= 0 ? route.pauseMs : 0);
            sent = SendAll(socket, rest.data(), rest.size());
        }
        if (sent)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mCompleted[request.target];
        }
        return false;
    }
    const bool cut = route.cutAfter >= 0 && (route.cutTimes < 0 || served < route.cutTimes);

    int status = route.status;
    // A view into the route, which `shared` keeps alive until the answer ends, so serving a range
    // copies no body bytes. The headers are copied because some are added below and the route is
    // const.
    std::string_view body = route.body;
    std::vector<std::pair<std::string, std::string>> headers = route.headers;
    if (status == 200 && route.honourRange)
    {
        const auto range = request.headers.find("range");
        if (range != request.headers.end() && range->second.rfind("bytes=", 0) == 0)
        {
            const std::int64_t start = std::stoll(range->second.substr(6));
            const auto size = static_cast<std::int64_t>(route.body.size());
            if (start >= size)
            {
                status = 416;
                body = {};
                headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            }
            else
            {
                status = 206;
                body = body.substr(static_cast<std::size_t>(start));
                headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                          std::to_string(size - 1) + "/" + std::to_string(size));
            }
        }
    }
    if (!route.location.empty())
        headers.emplace_back("Location", route.location);

    std::ostringstream head;
    head << "HTTP/1.1 " << status << " " << Reason(status) << "\r\n";
    for (const auto& [name, value] : headers)
        head << name << ": " << value << "\r\n";
    // Exactly one way of marking the end of the body is announced. The length is that of the body
    // after range handling, and a cut or stall does not reduce it.
    if (route.chunked)
        head << "Transfer-Encoding: chunked\r\n";
    else if (route.sendLength)
        head << "Content-Length: " << body.size() << "\r\n";
    else
        head << "Connection: close\r\n";
    head << "\r\n";
    const bool headSent = route.trickleHead ? Trickle(socket, head.str(), route.trickleMs)
                                            : SendAll(socket, head.str().data(), head.str().size());
    if (!headSent || !SendBody(socket, body, route, cut))
        return false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCompleted[request.target];
    }
    // The connection can serve another request only when the client can tell where this body
    // ended; without length or chunks, closing is what marks the end.
    return route.chunked || route.sendLength;
}
} // namespace nrv::test
