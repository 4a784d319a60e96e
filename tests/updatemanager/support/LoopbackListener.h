#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nrv::test
{
// A listening socket on 127.0.0.1 at an ephemeral port, with `backlog`; throws when there is none.
int ListenOnLoopback(int backlog, std::uint16_t& port);

// Sends all of `size` bytes (never raising SIGPIPE); false when the other end has gone.
bool SendAll(int socket, const char* data, std::size_t size);

// The test servers' listener on 127.0.0.1: each connection it takes is served on a thread of its
// own (`serve`, with the connection's number, 1 for the first) and closed once served. Stop ends
// the taking, shuts every open connection down and waits for their threads.
class LoopbackListener
{
public:
    using Serve = std::function<void(int socket, int connection)>;

    explicit LoopbackListener(Serve serve, int backlog = 16);
    ~LoopbackListener();

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return mPort; }
    int Connections() const { return mConnections.load(); }
    bool Stopping() const { return mStopping.load(); }
    void Stop();

private:
    void AcceptLoop();

    const Serve mServe;
    int mListenSocket = -1;
    std::uint16_t mPort = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<int> mConnections{0};
    std::thread mAcceptThread;
    std::mutex mMutex;
    std::vector<std::thread> mThreads;
    std::vector<int> mSockets;
};
} // namespace nrv::test
