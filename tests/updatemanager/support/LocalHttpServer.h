#pragma once

#include "tests/updatemanager/support/LoopbackListener.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nrv::test
{
// How the server answers one path.
struct HttpRoute
{
    // 200 serves `body` as a resource (with Range handling below); any other status is sent as
    // it is, with `body` and `headers`.
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    bool honourRange = true;   // a "Range" gets 206 (or 416 past the end); false: always 200
    bool chunked = false;      // chunked transfer coding instead of Content-Length
    bool sendLength = true;    // false: neither length nor chunks; the connection closes at the end
    std::int64_t cutAfter = -1;   // close the connection after this many body bytes ...
    int cutTimes = -1;            // ... for the first `cutTimes` requests of the route (-1: always)
    std::int64_t stallAfter = -1; // stop sending after this many body bytes until the client leaves
    std::int64_t pauseAfter = -1; // wait `pauseMs` after this many body bytes, then go on
    int pauseMs = 0;              // or until `LocalHttpServer::EndPauses`
    // After the body, its bytes again and again (in chunks of its size when chunked) until the
    // client leaves or the server stops: an answer without end.
    bool endless = false;
    std::string location{};       // with a 3xx status: the "Location" header
    // > 0: the body goes one byte every `trickleMs` (raw, whatever the coding above), and with
    // `trickleHead` the head too; a raw answer from its byte `trickleFrom` on.
    int trickleMs = 0;
    bool trickleHead = false;
    std::size_t trickleFrom = 0;
    // Not empty: these bytes are the whole answer, head and body, sent as they are (with the pause
    // above after `pauseAfter` of them, or trickled); the connection then closes.
    std::string raw{};
};

// A route whose answer is exactly `bytes`.
inline HttpRoute RawAnswer(std::string bytes)
{
    HttpRoute route;
    route.raw = std::move(bytes);
    return route;
}

struct RecordedRequest
{
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    int connection = 0;                         // 1 for the first accepted connection, and so on
};

// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) with scripted behaviours. Each
// connection runs on a thread of its own and keeps alive between requests.
class LocalHttpServer
{
public:
    LocalHttpServer();
    ~LocalHttpServer();

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t Port() const { return mListener.Port(); }
    // "127.0.0.1:<port>"
    std::string HostAndPort() const;
    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string& path) const;

    void SetRoute(const std::string& path, HttpRoute route);
    std::vector<RecordedRequest> Requests() const;
    int Connections() const { return mListener.Connections(); }
    // Answers to `target` sent to their last byte; one the client left early does not count.
    int CompletedAnswers(const std::string& target) const;
    void Stop();
    // Ends every pause now running or still to come, so a test decides when a paused body goes on.
    void EndPauses() { mPauseEnded.store(true); }

private:
    void Serve(int socket, int connection);
    bool Answer(int socket, const RecordedRequest& request);
    bool SendBody(int socket, std::string_view body, const HttpRoute& route, bool cut);
    // Waits `ms`, or less once the pauses are ended or the server stops.
    void Pause(int ms);
    // One byte at a time; false as soon as the client leaves or the server stops.
    bool Trickle(int socket, std::string_view bytes, int pauseMs);

    std::atomic<bool> mPauseEnded{false};

    mutable std::mutex mMutex;
    std::map<std::string, std::shared_ptr<const HttpRoute>> mRoutes;
    std::map<std::string, int> mServedCount;
    std::map<std::string, int> mCompleted;
    std::vector<RecordedRequest> mRequests;
    // Last: its threads use everything above, and end first.
    LoopbackListener mListener;
};
} // namespace nrv::test
