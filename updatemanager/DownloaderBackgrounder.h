#pragma once

#include "updatemanager/HttpDownloader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::UpdateManager
{
// First-in-first-out tasks for one worker thread.
class TaskQueue
{
public:
    using Task = std::function<void()>;

    void Push(Task task);
    Task Pop();

private:
    std::deque<Task> mTasks;
    std::mutex mMutex;
    std::condition_variable mReady;
};

// A worker thread that runs the tasks sent to it, one after another.
class ActiveDownloader
{
public:
    static std::unique_ptr<ActiveDownloader> Start(const std::string& name);
    virtual ~ActiveDownloader();

    ActiveDownloader(const ActiveDownloader&) = delete;
    ActiveDownloader& operator=(const ActiveDownloader&) = delete;

    void Send(TaskQueue::Task task);

private:
    explicit ActiveDownloader(const std::string& name);
    void Run();
    void Quit() { mDone = true; }

    std::string mName;
    TaskQueue mQueue;
    std::thread mThread;
    bool mDone = false;
};

enum DownloadState
{
    Idle = 0,
    Downloading = 1,
    Stopped = 2,
    Complete = 4,
    Failed = 5,
};

// Why a download ended without its file, for the user's message.
enum class DownloadFailure
{
    None,
    StopRequested, // stopped by its owner
    NotReached,    // no connection to the server
    // The server's certificate was refused (the detail says why: "it has expired", ...).
    CertificateRefused,
    NoAnswer,      // the server answered nothing within the time-out
    Refused,       // the server answered with an error (its status in the detail)
    CutShort,      // the server closed the connection before the end of the file
    Stalled,       // the server stopped sending: nothing came within the time-out
    WrongSize,     // the file has another size than the published or announced one
    WrongChecksum, // the file's MD5 is not the published one
    NotVerifiable, // nothing usable (size or checksum) to check the file against
    LocalError,    // the file could not be written
    Unreadable,    // the server's answer could not be read (not HTTP, or its head or chunks broken)
    // The server announced, or sent, more bytes than the published size (the detail says which).
    PastPublishedSize,
    // No size was published, and the server announced, or sent, more bytes than a file of the
    // download's kind may have (DownloadReport::bound; the detail says which).
    PastSizeBound,
    // The published address is one the program does not use (the transport rule's words).
    AddressRefused,
    // The server sent the request on to an address the program does not use.
    RedirectRefused,
    // The server sent the request on more often than the program follows.
    TooManyRedirects,
};

struct DownloadReport
{
    DownloadFailure failure = DownloadFailure::None;
    // The bytes of the file present when the download ended (before a failed file was removed).
    std::int64_t received = 0;
    // The size the file was to have: the published one, else the server's; 0 when unknown.
    std::int64_t expected = 0;
    // The most bytes the file could have when no size was published; 0 when one was.
    std::int64_t bound = 0;
    // The transport's or the file system's own words, when there are any.
    std::string detail;
};

// The most bytes a download may bring when no size is published for it: the largest file its
// kind can be. A firmware file is a device's memory image; an installer is the program's own.
inline constexpr std::int64_t kMaxFirmwareFileBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t kMaxInstallerFileBytes = std::int64_t{4} << 30;
// The bound for a product of resource type `type` ("firmware", or an installer's).
std::int64_t MaxDownloadSize(const std::string& type);

// Downloads one product's installer on a worker thread of its own, resuming a partial file,
// and verifies its size (the published one when given) and MD5 at the end. No more bytes than
// the published size (without one, the bound the request carries) are ever written: the byte
// past it ends the download as failed. A failed download
// (state Failed) leaves no file behind; a stopped or interrupted one (state Stopped) keeps what
// arrived, so that a later download resumes from it.
class DownloaderBackgrounder
{
public:
    struct Data
    {
        std::string url;
        std::string path;
        std::string checksum;
        std::int64_t size = 0;
        std::int64_t downloadedSize = 0;
        // The most bytes the file may have when no size is published.
        std::int64_t bound = kMaxInstallerFileBytes;
    };

    explicit DownloaderBackgrounder(const std::string& name);
    ~DownloaderBackgrounder();

    DownloaderBackgrounder(const DownloaderBackgrounder&) = delete;
    DownloaderBackgrounder& operator=(const DownloaderBackgrounder&) = delete;

    void Download(Data data);
    // Stops the download that runs or waits to run: whatever read it waits in ends at once, and
    // it ends Stopped, keeping what arrived. With `wait`, returns once its task has ended.
    void Stop(bool wait);

    DownloadState GetState() const { return static_cast<DownloadState>(mState.load()); }
    bool IsFinished() const;
    // The fraction of the file present, 0 to 1, as the bytes arrive: of the length the server
    // announced, else of the published size; 0 while neither is known.
    double GetProgress() const { return mProgress.load(); }
    // How the last download ended; meaningful once it has finished.
    DownloadReport GetReport() const;
    // Read only after the state has become Complete.
    std::string GetChecksum() const { return mChecksum; }
    // True when the Complete download matched a published checksum; a file that only matched
    // its size is never to be run or burned.
    bool IsChecksumVerified() const { return mChecksumVerified.load(); }

    // Sets the transfer's time-out.
    void SetTimeout(std::chrono::milliseconds timeout);

private:
    void HttpDownload(const std::shared_ptr<Data>& data, const std::shared_ptr<RequestCancel>& stop);
    DownloadState Verify(const std::string& path, const Data& data, DownloadReport& report);
    // The outcome of a transfer that did not reach its end.
    DownloadFailure TransferFailure() const;
    static void RemoveFailedFile(const std::string& path);

    std::unique_ptr<ActiveDownloader> mWorker;
    // The stops of the downloads running or waiting to run, each download's its own.
    std::vector<std::weak_ptr<RequestCancel>> mStops;
    std::mutex mStopMutex;
    std::atomic<double> mProgress{0.0};
    std::atomic<int> mState{Idle};
    HttpDownloader mHttp;
    std::atomic<std::int64_t> mDownloadedBytes{0};
    std::atomic<std::int64_t> mTotalBytes{0};
    std::string mChecksum;
    std::mutex mTaskLock;

    std::atomic<bool> mChecksumVerified{false};
    mutable std::mutex mReportMutex;
    DownloadReport mReport;
    // Set by the destructor: queued tasks return at once and a running one stops.
    std::atomic<bool> mShuttingDown{false};
    std::atomic<std::int64_t> mTimeoutMs{10000};
};
} // namespace Velmora::UpdateManager
