/*
 * Opens a loopback socket, takes connections on one thread and serves each on a thread of its own.
 * The accept loop and the serving threads share mSockets and mThreads under mMutex, while
 * mStopping tells the loop to end. Stop first ends the accepting, so that no new thread can
 * appear, and then shuts the open sockets down to wake the threads it waits for.
 */
#include "tests/updatemanager/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace nrv::test
{
int ListenOnLoopback(int backlog, std::uint16_t& port)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0)
        throw std::runtime_error("socket");
    const int yes = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listening, backlog) != 0)
    {
        ::close(listening);
        throw std::runtime_error("bind/listen");
    }
    // The address was bound with port 0, which lets the system choose a free port; getsockname
    // reads back which one it was.
    socklen_t length = sizeof(address);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listening;
}

bool SendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // A send may take only part of the data, so the loop moves on by what was accepted.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

LoopbackListener::LoopbackListener(Serve serve, int backlog)
    : mServe(std::move(serve))
{
    mListenSocket = ListenOnLoopback(backlog, mPort);
    mAcceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackListener::~LoopbackListener()
{
    Stop();
}

void LoopbackListener::Stop()
{
    // Only the first call does the work, so the destructor may follow an explicit Stop.
    if (mStopping.exchange(true))
        return;
    ::shutdown(mListenSocket, SHUT_RDWR);
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    ::close(mListenSocket);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const int socket : mSockets)
            ::shutdown(socket, SHUT_RDWR);
        // The threads are joined outside the lock, because each takes mMutex to remove its socket
        // before it ends; joining under the lock would deadlock.
        threads.swap(mThreads);
    }
    for (auto& thread : threads)
        thread.join();
}

void LoopbackListener::AcceptLoop()
{
    while (!mStopping.load())
    {
        pollfd descriptor{mListenSocket, POLLIN, 0};
        // The 50 ms limit brings the loop back to its mStopping test even when nobody connects.
        if (::poll(&descriptor, 1, 50) <= 0)
            continue;
        const int socket = ::accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        const int connection = ++mConnections;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping.load())
        {
            ::close(socket);
            break;
        }
        mSockets.push_back(socket);
        mThreads.emplace_back(
            [this, socket, connection]
            {
                mServe(socket, connection);
                ::shutdown(socket, SHUT_RDWR);
                std::lock_guard<std::mutex> held(mMutex);
                // The number leaves mSockets before it is closed, both under the lock, so Stop
                // cannot shut down a descriptor that the system has already given to something
                // else.
                mSockets.erase(std::remove(mSockets.begin(), mSockets.end(), socket), mSockets.end());
                ::close(socket);
            });
    }
}
} // namespace nrv::test
