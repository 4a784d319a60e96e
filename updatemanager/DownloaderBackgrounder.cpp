/*
 * Runs file downloads one at a time on a worker thread and publishes how each one ended. Download
 * checks the address on the caller's thread, then queues a task that shares the request and its
 * cancel token; on the worker, HttpDownload resumes or restarts the partial file, reads the answer
 * in chunks and hands a whole body to Verify. Callers follow state and progress while it runs, and
 * the report is stored before the final state, so read it once IsFinished is true. Stop cancels
 * tokens and can wait on the mutex a running download holds. Destruction raises the shutdown flag,
 * stops, then joins the worker.
 */
#include "updatemanager/DownloaderBackgrounder.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "platform/Utf8.h"
#include "updatemanager/FileFunctions.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <stdexcept>

namespace Velmora::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
constexpr const char* kDownloaderBackgrounderCategory = "download";

CLog& DownloaderBackgrounderLogger()
{
    return *CSingleton<CLog>::GetInstance();
}
} // namespace

namespace
{
// What a failure on the disk is said as. A name the file system refuses as too long is named, cut
// as outside text is, with its length: the system's own words ("File name too long") name nothing.
std::string LocalErrorText(const std::exception& error, const fs::path& path)
{
    // Other exceptions, such as the runtime_error thrown when the file cannot be opened, carry no
    // error code and keep their own text.
    const auto* onDisk = dynamic_cast<const fs::filesystem_error*>(&error);
    if (onDisk == nullptr || onDisk->code() != boost::system::errc::filename_too_long)
        return error.what();
    // The length is counted in bytes of the raw name, not in visible characters: 200 letters of
    // two bytes each are reported as 400 bytes.
    const std::string name = path.filename().string();
    return "the file name \"" + nrv::text::Shown(nrv::text::TextFromBytes(name)).toStdString() +
           "\" is too long for its folder's file system (" + std::to_string(name.size()) + " bytes)";
}
} // namespace

// The comparison is exact, so an empty or unknown type, or "Firmware" with a capital, gets the
// installer bound.
std::int64_t MaxDownloadSize(const std::string& type)
{
    return type == "firmware" ? kMaxFirmwareFileBytes : kMaxInstallerFileBytes;
}

namespace
{
std::string InBrackets(const std::string& detail)
{
    // The leading space belongs to the result, so callers append it directly and an empty detail
    // leaves no stray blank or empty brackets.
    return detail.empty() ? std::string() : " (" + detail + ")";
}

// "after 4500 of 9000 bytes", or without the whole when it is not known.
std::string AfterBytes(const DownloadReport& report)
{
    // HttpDownload leaves expected at 0 when neither the request nor the answer gave a size; 4500
    // received then reads "after 4500 bytes".
    return "after " + std::to_string(report.received) +
           (report.expected > 0 ? " of " + std::to_string(report.expected) : std::string()) + " bytes";
}

// What made a download end without its file, for the log.
std::string FailureText(const DownloadReport& report)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // one added later. None leaves the switch and gets the general sentence at the end.
    switch (report.failure)
    {
    case DownloadFailure::None:
        break;
    case DownloadFailure::StopRequested:
        return "it was stopped";
    case DownloadFailure::NotReached:
        return "the server could not be reached" + InBrackets(report.detail);
    case DownloadFailure::CertificateRefused:
        // Needs no brackets: TransferFailure picks this case when the refusal text is not empty,
        // and HttpDownload copies that text into detail.
        return "the server's certificate was refused: " + report.detail;
    case DownloadFailure::NoAnswer:
        return "the server did not answer" + InBrackets(report.detail);
    case DownloadFailure::Refused:
        return "the server refused it" + InBrackets(report.detail);
    case DownloadFailure::CutShort:
        return "the server closed the connection " + AfterBytes(report);
    case DownloadFailure::Stalled:
        return "the server stopped sending " + AfterBytes(report) + InBrackets(report.detail);
    case DownloadFailure::WrongSize:
        return "it has " + std::to_string(report.received) + " bytes where " + std::to_string(report.expected) +
               " were expected";
    case DownloadFailure::WrongChecksum:
        return "its checksum is not the published one";
    case DownloadFailure::NotVerifiable:
        return "nothing usable was published to check it against";
    case DownloadFailure::LocalError:
        return "the file could not be written" + InBrackets(report.detail);
    case DownloadFailure::Unreadable:
        return "the server's answer could not be read" + InBrackets(report.detail);
    case DownloadFailure::PastPublishedSize:
        return "the server's file is larger than the published " + std::to_string(report.expected) + " bytes" +
               InBrackets(report.detail);
    case DownloadFailure::PastSizeBound:
        // HttpDownload fills bound for this failure alone, just before it logs the end.
        return "the server's file is larger than the " + std::to_string(report.bound) +
               " bytes a file of its kind may have" + InBrackets(report.detail);
    case DownloadFailure::AddressRefused:
        return "its address is one the program does not use" + InBrackets(report.detail);
    case DownloadFailure::RedirectRefused:
        return "the server sent it on to an address the program does not use" + InBrackets(report.detail);
    case DownloadFailure::TooManyRedirects:
        return "the server sent it on too many times" + InBrackets(report.detail);
    }
    return "it did not complete";
}

// How a download ended, as what it was: only a file that came whole and passed its check is
// complete.
void LogEnd(const std::string& path, DownloadState state, const DownloadReport& report)
{
    CLog& log = DownloaderBackgrounderLogger();
    // The severity follows the outcome: a requested stop is a notice, an interruption a warning, a
    // failure an error. received is the size of the file on disk, so "its part kept" also appears
    // when the bytes come from an earlier attempt and this one brought none.
    if (state == Complete)
        log.LogInfo(kDownloaderBackgrounderCategory, "Download complete (", path, ")");
    else if (state == Stopped && report.failure == DownloadFailure::StopRequested)
        log.LogNotice(kDownloaderBackgrounderCategory, "Download stopped (", path, ")",
                      report.received > 0 ? ", its part kept" : "");
    else if (state == Stopped)
        log.LogWarning(kDownloaderBackgrounderCategory, "Download interrupted (", path, ")",
                       report.received > 0 ? ", its part kept" : "", ": ", FailureText(report));
    else
        log.LogError(kDownloaderBackgrounderCategory, "Download failed (", path, "): ", FailureText(report));
}
} // namespace

// The task is added under the same mutex that Pop holds while testing for emptiness, so a wake-up
// cannot slip between its test and its wait.
void TaskQueue::Push(Task task)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTasks.push_back(std::move(task));
    mReady.notify_one();
}

// Blocks until a task is there. The predicate covers spurious wake-ups and tasks pushed before the
// wait began. The lock ends with this call, so the task runs without it and other threads can keep
// pushing.
TaskQueue::Task TaskQueue::Pop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mReady.wait(lock, [this] { return !mTasks.empty(); });
    Task task = std::move(mTasks.front());
    mTasks.pop_front();
    return task;
}

// The thread starts after the object is fully built, and its raw pointer stays valid because the
// destructor joins before the members go. If creating the thread throws, the destructor finds
// nothing joinable and returns.
std::unique_ptr<ActiveDownloader> ActiveDownloader::Start(const std::string& name)
{
    std::unique_ptr<ActiveDownloader> downloader(new ActiveDownloader(name));
    downloader->mThread = std::thread([raw = downloader.get()] { raw->Run(); });
    return downloader;
}

ActiveDownloader::ActiveDownloader(const std::string& name)
    : mName(name)
{
}

ActiveDownloader::~ActiveDownloader()
{
    // Quit is queued, not called, so it runs on the worker after the tasks already waiting; this
    // destructor therefore lasts as long as they do. It must not run on the worker itself, which
    // cannot join its own thread.
    Send([this] { Quit(); });
    if (mThread.joinable())
        mThread.join();
}

void ActiveDownloader::Send(TaskQueue::Task task)
{
    mQueue.Push(std::move(task));
}

// Nothing is caught here, and an exception leaving a thread's function ends the process. Tasks
// have to handle their own, as HttpDownload does around its file and network work.
void ActiveDownloader::Run()
{
    DownloaderBackgrounderLogger().LogDebug(kDownloaderBackgrounderCategory, "ActiveDownloader Start Thread", mName);
    while (!mDone)
    {
        TaskQueue::Task task = mQueue.Pop();
        if (task)
            task();
    }
    DownloaderBackgrounderLogger().LogDebug(kDownloaderBackgrounderCategory, "ActiveDownloader Exit Thread", mName);
}

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name)
    : mWorker(ActiveDownloader::Start(name))
{
}

DownloaderBackgrounder::~DownloaderBackgrounder()
{
    // Set before the stop, so tasks still queued return at their first check instead of starting a
    // transfer. Stop(true) then waits for the running one, and resetting the worker drains the
    // rest quickly.
    mShuttingDown.store(true);
    Stop(true);
    // The worker ends before any member a task uses is released.
    mWorker.reset();
}

void DownloaderBackgrounder::SetTimeout(std::chrono::milliseconds timeout)
{
    // Read when a download begins on the worker: a queued download gets the latest value, a
    // running one keeps what it started with.
    mTimeoutMs.store(timeout.count());
}

DownloadReport DownloaderBackgrounder::GetReport() const
{
    // The worker replaces the report under the same mutex. Returning a copy keeps the caller clear
    // of a report being overwritten.
    std::lock_guard<std::mutex> lock(mReportMutex);
    return mReport;
}

// Classifies the last transfer of mHttp, so it has meaning after Get has run. The order matters:
// redirect failures and unreadable answers are singled out before the general status tests, which
// would otherwise give them a vaguer name.
DownloadFailure DownloaderBackgrounder::TransferFailure() const
{
    switch (mHttp.GetRedirectFailure())
    {
    case HttpDownloader::RedirectFailure::RedirectRefused:
        return DownloadFailure::RedirectRefused;
    case HttpDownloader::RedirectFailure::TooManyRedirects:
        return DownloadFailure::TooManyRedirects;
    case HttpDownloader::RedirectFailure::NoRedirectFailure:
        break;
    }
    if (mHttp.GetStatus() == HttpDownloader::Unreadable)
        return DownloadFailure::Unreadable;
    if (!mHttp.IsOk())
    {
        // Any status but ConnectionFailed means the server did answer, and the answer was not
        // acceptable. The tests after this one deal with having no answer at all.
        if (mHttp.GetStatus() != HttpDownloader::ConnectionFailed)
            return DownloadFailure::Refused;
        if (!mHttp.GetCertificateRefusal().empty())
            return DownloadFailure::CertificateRefused;
        return mHttp.TimedOut() ? DownloadFailure::NoAnswer : DownloadFailure::NotReached;
    }
    // Here the answer was accepted and its body ended early: a time-out means the server went
    // silent, otherwise the connection closed.
    return mHttp.TimedOut() ? DownloadFailure::Stalled : DownloadFailure::CutShort;
}

// A download still waiting in the queue is Idle and so not finished.
bool DownloaderBackgrounder::IsFinished() const
{
    const DownloadState state = GetState();
    return state != Idle && state != Downloading;
}

void DownloaderBackgrounder::Download(Data data)
{
    auto shared = std::make_shared<Data>(std::move(data));
    mChecksumVerified.store(false);
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        mReport = DownloadReport();
    }
    // Reset before anything is queued, so a caller who polls after this call does not take the
    // previous download's outcome for this one's.
    mState.store(Idle);

    std::string url;
    std::string error;
    if (!ApplyTransportRule(shared->url, url, error))
    {
        // Nothing would ever be fetched: fail now rather than leave the product waiting.
        DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Download of ", RedactUrl(shared->url),
                                                " refused: ", error);
        {
            std::lock_guard<std::mutex> lock(mReportMutex);
            mReport.failure = DownloadFailure::AddressRefused;
            mReport.detail = error;
        }
        // Stored after the report, so whoever sees Failed finds the reason. This happens before
        // Download returns, and no task is queued.
        mState.store(Failed);
        return;
    }
    // From here on the address the rule handed back is used, for the request as well as the log.
    shared->url = url;
    auto stop = std::make_shared<RequestCancel>();
    {
        // The list holds weak references, so it does not keep tokens of ended downloads alive;
        // dropping the expired ones on each call stops it from growing. The token is registered
        // before the task is sent, so a Stop that follows this call reaches the download even
        // while it is queued.
        std::lock_guard<std::mutex> lock(mStopMutex);
        mStops.erase(std::remove_if(mStops.begin(), mStops.end(), [](const auto& old) { return old.expired(); }),
                     mStops.end());
        mStops.push_back(stop);
    }
    mWorker->Send([this, shared, stop] { HttpDownload(shared, stop); });
}

// Cancels every download whose token is still alive, queued ones included. With `wait` it also
// blocks until the running download has finished, but not until queued ones have had their turn.
void DownloaderBackgrounder::Stop(bool wait)
{
    {
        std::lock_guard<std::mutex> lock(mStopMutex);
        for (const std::weak_ptr<RequestCancel>& download : mStops)
            if (const std::shared_ptr<RequestCancel> stop = download.lock())
                stop->Cancel();
    }
    if (wait)
    {
        // HttpDownload holds this mutex for its whole run, so getting it means no download is in
        // progress. A task that called Stop(true) would wait for itself. mStopMutex is already
        // released, so Download is not blocked meanwhile.
        std::lock_guard<std::mutex> lock(mTaskLock);
    }
}

void DownloaderBackgrounder::RemoveFailedFile(const std::string& path)
{
    // The error_code forms are used because this runs outside HttpDownload's try block, where a
    // throw would leave the worker thread.
    boost::system::error_code error;
    // symlink_status looks at the entry itself, so a link, a folder or a missing file is left
    // alone.
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return;
    fs::remove(path, error);
    if (error)
        DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Could not remove ", path, ": ",
                                                error.message());
    else
        DownloaderBackgrounderLogger().LogInfo(kDownloaderBackgrounderCategory, "Removed the failed download ", path);
}

void DownloaderBackgrounder::HttpDownload(const std::shared_ptr<Data>& data, const std::shared_ptr<RequestCancel>& stop)
{
    if (mShuttingDown.load())
        return;
    std::lock_guard<std::mutex> lock(mTaskLock);
    // Shutdown may have begun between the first check and getting the lock.
    if (mShuttingDown.load())
        return;
    DownloaderBackgrounderLogger().LogInfo(kDownloaderBackgrounderCategory, "HttpDownload Start ", RedactUrl(data->url),
                                           " -> ", data->path, " (expected size: ", data->size,
                                           ", checksum: ", data->checksum);
    // The outcome is published only once what a failure left is gone: whoever sees the state
    // finds the files as it says.
    DownloadState state = Downloading;
    DownloadReport report;
    // A transfer cut short by the stop ends as stopped, whatever the cut looked like.
    const auto failure = [this, &stop]
    { return stop->IsCancelled() ? DownloadFailure::StopRequested : TransferFailure(); };
    report.expected = data->size > 0 ? data->size : 0;
    // The file never holds more than this: the published size, else the bound for its kind.
    const std::int64_t limit = data->size > 0 ? data->size : std::max<std::int64_t>(data->bound, 0);
    // With a published size of 9000 the limit is 9000 and going over it is PastPublishedSize. With
    // no size and a bound of 5000 the limit is 5000 and the failure is PastSizeBound.
    const DownloadFailure pastLimit =
        data->size > 0 ? DownloadFailure::PastPublishedSize : DownloadFailure::PastSizeBound;
    const std::string limitText = "the " + std::to_string(limit) +
                                  (data->size > 0 ? " bytes published for it" : " bytes a file of its kind may have");
    mState.store(Downloading);
    try
    {
        const fs::path path(data->path);
        std::int64_t downloadedSize = data->downloadedSize;
        const std::int64_t existing = fs::exists(path) ? static_cast<std::int64_t>(fs::file_size(path)) : 0;
        // Resuming needs the file to be exactly as long as the caller recorded. With 4500 recorded
        // and 4000 on disk, the offset would not match the file's end, so the part is deleted and
        // the download starts from 0.
        if (existing != downloadedSize)
        {
            downloadedSize = 0;
            fs::remove(path);
        }
        // Shows the kept part before the server is asked: 4500 of 9000 bytes gives 0.5 at once.
        mProgress.store(data->size > 0 && downloadedSize >= 0
                            ? std::min(static_cast<double>(downloadedSize) / static_cast<double>(data->size), 1.0)
                            : 0.0);

        // Append mode puts resumed bytes after the kept ones, and creates the file when there is
        // none.
        fs::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
        if (!file.is_open())
            throw std::runtime_error("cannot open " + data->path + " for writing");

        // One mHttp serves all downloads, so each sets its own timeout, token, offset and limit
        // before Get.
        mHttp.SetTimeout(std::chrono::milliseconds(mTimeoutMs.load()));
        mHttp.SetCancel(stop);
        mHttp.SetResumeOffset(downloadedSize);
        mHttp.SetSizeLimit(limit);
        mHttp.Get(data->url);
        mTotalBytes.store(mHttp.GetTotalSize());
        // The bar follows the bytes: of the length the server announces, else of the published
        // size (an answer without a length still fills it).
        const std::int64_t whole = mHttp.GetContentLength() >= 0 ? mHttp.GetTotalSize() : data->size;
        // A published size takes precedence; the announced one only fills the gap, for the report.
        if (report.expected == 0 && mHttp.GetContentLength() >= 0)
            report.expected = mHttp.GetTotalSize();
        const auto fraction = [whole](std::int64_t present)
        {
            // An unknown or zero whole gives 0.0 instead of a division by zero, and the clamp
            // keeps the value at 1.0 when more arrives than was announced.
            return whole > 0 && present >= 0
                       ? std::min(static_cast<double>(present) / static_cast<double>(whole), 1.0)
                       : 0.0;
        };
        // An answer announcing more than the file may have cannot give that file: it is not read.
        if (mHttp.IsOk() && mHttp.GetTotalSize() > limit)
        {
            DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Download of ",
                                                    RedactUrl(data->url), " not read: its answer announces ",
                                                    mHttp.GetTotalSize(), " bytes, more than ", limitText);
            state = Failed;
            // The reason is set before the token is cancelled below; after that, failure() would
            // answer StopRequested.
            report.failure = pastLimit;
            report.detail = "it announced " + std::to_string(mHttp.GetTotalSize()) + " bytes";
            // The stop shuts the answer's connection down: nothing more of it is taken.
            stop->Cancel();
        }
        else if (mHttp.IsOk())
        {
            if (mHttp.RestartedFromStart())
            {
                // The server sent the whole resource: the partial copy is replaced, not extended.
                file.close();
                // Opened with trunc instead of app: appending a full body of 9000 bytes to a kept
                // part of 4500 would leave 13500.
                file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
                if (!file.is_open())
                    throw std::runtime_error("cannot truncate " + data->path);
            }
            mProgress.store(fraction(mHttp.GetResumeOffset()));
            while (mHttp.HasMore())
            {
                const std::int64_t count = mHttp.ReadChunk(file);
                if (count == 0)
                {
                    // The body may simply have ended where its length was unknown.
                    if (!mHttp.HasMore() && mHttp.GetStatus() == HttpDownloader::Complete)
                        break;
                    // Provisional: the transfer's status, examined after the loop, can still turn
                    // this into Failed.
                    state = Stopped;
                    report.failure = failure();
                    break;
                }
                mDownloadedBytes.store(mHttp.GetDownloadedBytes());
                mProgress.store(fraction(mHttp.GetDownloadedBytes()));
                // Tested after the chunk is written, so the bytes just received stay in the file
                // for a later resume.
                if (stop->IsCancelled() || mShuttingDown.load())
                {
                    state = Stopped;
                    report.failure = DownloadFailure::StopRequested;
                    break;
                }
            }
            // An answer that could not be read is not resumed: what came of it goes.
            const HttpDownloader::TransferStatus status = mHttp.GetStatus();
            const bool unfinished = status == HttpDownloader::Interrupted || status == HttpDownloader::Failed ||
                                    status == HttpDownloader::Unreadable;
            // The status decides what happens to the file: Interrupted becomes Stopped, which
            // keeps the part, while Failed and Unreadable become Failed, which deletes it further
            // down. A StopRequested noted in the loop is not overwritten.
            if (unfinished)
                state = status == HttpDownloader::Interrupted ? Stopped : Failed;
            if (unfinished && report.failure != DownloadFailure::StopRequested)
                report.failure = failure();
            // The byte past the limit ends the download: what came is not the file.
            if (status == HttpDownloader::TooLarge)
            {
                DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Download of ",
                                                        RedactUrl(data->url), " ended: its answer went on past ",
                                                        limitText);
                state = Failed;
                report.failure = pastLimit;
                report.detail = "it sent more than that";
            }
        }
        else
        {
            // Without a connection nothing is known against the kept part, so the download counts
            // as stopped and can resume. An answer that was not accepted makes it Failed, and any
            // earlier part is deleted too.
            state = mHttp.GetStatus() == HttpDownloader::ConnectionFailed ? Stopped : Failed;
            report.failure = failure();
            // A stop is its owner's doing, not a failure.
            if (report.failure == DownloadFailure::StopRequested)
                DownloaderBackgrounderLogger().LogNotice(kDownloaderBackgrounderCategory, "Download of ",
                                                         RedactUrl(data->url), " stopped before its answer came");
            else if (!mHttp.GetError().empty())
                DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Download of ",
                                                        RedactUrl(data->url), " failed: ", mHttp.GetError());
        }
        // A refused certificate has its own text. Other failures take the transfer's error, unless
        // a detail such as "it sent more than that" was already set.
        if (report.failure == DownloadFailure::CertificateRefused)
            report.detail = mHttp.GetCertificateRefusal();
        else if (report.failure != DownloadFailure::None && report.detail.empty())
            report.detail = mHttp.GetError();

        // Closing flushes what is still buffered, so a full disk may show only here. The stream is
        // tested when nothing else has ended the download; otherwise the earlier reason stands.
        file.close();
        if (file.fail() && state == Downloading)
            throw std::runtime_error("write error on " + data->path);
        // Measured after the close, so buffered bytes count. It covers the whole file: 4500 kept
        // plus 4500 new gives 9000.
        report.received = static_cast<std::int64_t>(GetFileSize(data->path));
        // Still Downloading means the body was read to its end with no failure; a stopped or
        // failed transfer is not verified.
        if (state == Downloading)
            state = Verify(data->path, *data, report);
        if (state != Complete && state != Downloading && state != Stopped && report.failure == DownloadFailure::None)
            report.failure = failure();
    }
    catch (const std::exception& error)
    {
        // Leaving the try block has already destroyed the stream and closed the file, so the size
        // read below and the removal work on a closed file.
        const std::string why = LocalErrorText(error, fs::path(data->path));
        DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Error while downloading ",
                                                RedactUrl(data->url), " to ", data->path, " : ", why);
        state = Failed;
        report.failure = DownloadFailure::LocalError;
        report.detail = why;
        report.received = static_cast<std::int64_t>(GetFileSize(data->path));
    }
    // A failed download is never resumed: what it left (an empty file after a refused request, a
    // file of the wrong size or digest) goes. A stopped one keeps its part for the resume.
    if (state == Failed)
        RemoveFailedFile(data->path);
    if (report.failure == DownloadFailure::PastSizeBound)
        report.bound = limit;
    if (state == Complete)
        report = DownloadReport{DownloadFailure::None, report.received, report.expected, 0, {}};
    LogEnd(data->path, state, report);
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        mReport = report;
    }
    // mTaskLock is still held, so a Stop(true) that waited for this download returns after its
    // final state is visible.
    mState.store(state);
}

// Checks size, then MD5, and returns Complete or Failed. The checksum is examined even after a
// size mismatch, so the log shows both, but the report keeps the first failure. A matching size is
// enough when no checksum is published, and a matching checksum is enough when no size is known.
DownloadState DownloaderBackgrounder::Verify(const std::string& path, const Data& data, DownloadReport& report)
{
    DownloadState result = Complete;
    bool sizeVerified = false;
    bool checksumVerified = false;
    // The published size decides; without one, what the server announced.
    const std::int64_t total = data.size > 0 ? data.size : mTotalBytes.load();
    // An unknown size is logged but does not fail the file by itself; the checksum below may still
    // vouch for it.
    if (total <= 0)
        DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Invalid expected size for ", path,
                                                " (", total, ")");
    else
    {
        const auto actual = static_cast<std::int64_t>(GetFileSize(path));
        mDownloadedBytes.store(actual);
        if (actual != total)
        {
            DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "The size of ", path, " is ",
                                                    actual, " while ", total, " is expected");
            result = Failed;
            // The total may come from the answer instead of the request. With 9000 expected and no
            // announced length, 4500 bytes on disk is CutShort and 9500 is WrongSize; with an
            // announced length both are WrongSize.
            report.expected = total;
            // An answer without a length ends where the server closes: short, it closed too early.
            report.failure = mHttp.GetContentLength() < 0 && actual < total ? DownloadFailure::CutShort
                                                                            : DownloadFailure::WrongSize;
        }
        else
            sizeVerified = true;
    }

    // Cleared first, so a file with no usable published checksum does not keep the digest of the
    // one before.
    mChecksum.clear();
    if (!data.checksum.empty())
    {
        // A malformed checksum fails the file instead of counting as absent, even when the size
        // matched.
        if (!IsValidMd5(data.checksum))
        {
            DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Invalid published checksum '",
                                                    data.checksum, "' for ", path);
            result = Failed;
            if (report.failure == DownloadFailure::None)
                report.failure = DownloadFailure::NotVerifiable;
        }
        else
        {
            // The digest is computed from the file on disk, so after a resume it covers the part
            // kept from earlier as well as the new bytes.
            mChecksum = ComputeFileMd5(path);
            DownloaderBackgrounderLogger().LogDebug(kDownloaderBackgrounderCategory, "Checksum : '", mChecksum,
                                                    "'. Expected: '", data.checksum, "'");
            if (!ChecksumMatches(data.checksum, mChecksum))
            {
                DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Bad checksum for ", path);
                result = Failed;
                if (report.failure == DownloadFailure::None)
                    report.failure = DownloadFailure::WrongChecksum;
            }
            else
                checksumVerified = true;
        }
    }
    else
    {
        DownloaderBackgrounderLogger().LogWarning(kDownloaderBackgrounderCategory, "No expected checksum for ", path,
                                                  ". Can't verify download.");
        // With no checksum, a matching size is accepted after the warning above.
        if (!sizeVerified)
        {
            // Neither a length nor a digest: nothing shows the file is whole.
            DownloaderBackgrounderLogger().LogError(kDownloaderBackgrounderCategory, "Nothing to verify ", path,
                                                    " against");
            result = Failed;
            if (report.failure == DownloadFailure::None)
                report.failure = DownloadFailure::NotVerifiable;
        }
    }
    // Download cleared this flag, so a failed file leaves it false. A file accepted on its size
    // alone is Complete with the flag false, which lets the two kinds of success be told apart.
    if (result == Complete)
        mChecksumVerified.store(checksumVerified);
    return result;
}
} // namespace Velmora::UpdateManager
