/*
 * Writes the program's log lines to standard output or to a log file. A log call looks its
 * category up in a table read without a lock, builds the line in a per-thread buffer, writes it
 * under mStdoutMutex and then hands it to the attached receiver. A background task wakes every 200
 * ms to flush lines that were not flushed at once. Once a usable log file is named, the engine's
 * text goes straight into it, while other users of std::cout pass through a capturing buffer.
 * Methods ending in Locked expect the caller to hold mStdoutMutex, which is not recursive.
 */
#include "app/core/Log.h"

#include "app/core/Utilities.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// CLogBuffers

CLogBuffers::CLogBuffers()
    // Zeroed by calloc, whose large blocks come zeroed from the system: the rings, unused today,
    // take no memory until something is written into them.
    : mBuffer(static_cast<char*>(std::calloc(kRingCount * kRingSize + kRingSize, 1)), &std::free)
{
    // The block has room for the twenty rings and one more ring's length behind them, 210000 bytes
    // in all; Flush uses that last part as its staging area.
    if (mBuffer == nullptr)
        throw std::bad_alloc();
    mModulePath = GetModulePath();
}

CLogBuffers::~CLogBuffers()
{
    StopThread();
}

void CLogBuffers::WriteToStdout(std::string_view text, bool flush)
{
    std::lock_guard<std::mutex> lock(mStdoutMutex);
    WriteLocked(text);
    // Without a running task nobody else would put the line into the file.
    if (flush || mStopRequested.load())
        FlushLocked();
    else
        mUnflushed = true;
}

void CLogBuffers::WriteLocked(std::string_view text)
{
    if (mLogFile == nullptr)
    {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    EndOutsidePieceLocked();
    mLogFile->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void CLogBuffers::EndOutsidePieceLocked()
{
    // A lone first byte is no control character.
    if (mOutsideLeadHeld)
    {
        mLogFile->sputc('\xc2');
        mOutsideLeadHeld = false;
        // Counts as open text, so that the step below adds the line break.
        mOutsidePieceOpen = true;
    }
    if (mOutsidePieceOpen)
    {
        mLogFile->sputc('\n');
        mOutsidePieceOpen = false;
    }
}

bool CLogBuffers::FlushLocked()
{
    if (mLogFile != nullptr)
        return mLogFile->pubsync() == 0;
    return static_cast<bool>(std::cout.flush());
}

void CLogBuffers::WriteOutside(std::string_view text)
{
    std::lock_guard<std::mutex> lock(mStdoutMutex);
    // The buffer is compared first because a std::cout still set to the capture would lead back
    // into this method with mStdoutMutex already held, and the thread would wait for itself.
    if (mLogFile == nullptr)
    {
        // Standard output was given back while this writer waited.
        if (std::cout.rdbuf() != &mStdoutCapture)
            std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    // In UTF-8 the control characters U+0080 to U+009F are the byte C2 and a second byte. Text may
    // arrive byte by byte, so a C2 at the end is held back and put in front of the next text; the
    // pair is then seen whole when it is escaped.
    std::string held;
    if (mOutsideLeadHeld)
        held.push_back('\xc2');
    held.append(text);
    mOutsideLeadHeld = !held.empty() && held.back() == '\xc2';
    if (mOutsideLeadHeld)
        held.pop_back();

    std::string escaped;
    std::size_t start = 0;
    // Line breaks are cut out before escaping so that they stay real ones. "ab\ncd" gives the
    // finished line "ab" and the open piece "cd", which sets mOutsidePieceOpen.
    for (std::size_t end = held.find('\n'); end != std::string::npos; end = held.find('\n', start))
    {
        escaped += EscapeControlCharacters(std::string_view(held).substr(start, end - start));
        escaped.push_back('\n');
        start = end + 1;
        mOutsidePieceOpen = false;
    }
    escaped += EscapeControlCharacters(std::string_view(held).substr(start));
    if (start < held.size())
        mOutsidePieceOpen = true;
    mLogFile->sputn(escaped.data(), static_cast<std::streamsize>(escaped.size()));
    if (mStopRequested.load())
        FlushLocked();
    else
        mUnflushed = true;
}

void CLogBuffers::CaptureStdoutLocked(std::streambuf* file)
{
    mStdoutBefore = std::cout.rdbuf(&mStdoutCapture);
    mLogFile = file;
    mOutsidePieceOpen = false;
    mOutsideLeadHeld = false;
}

void CLogBuffers::ReleaseStdoutLocked()
{
    if (mLogFile == nullptr)
        return;
    // Both calls work on mLogFile, so it is cleared last. Standard output has its old buffer back
    // by the time this returns, and the caller may then destroy the file.
    EndOutsidePieceLocked();
    FlushLocked();
    std::cout.rdbuf(mStdoutBefore);
    mStdoutBefore = nullptr;
    mLogFile = nullptr;
}

// The capture sets up no put area, so single characters arrive here one at a time instead of
// collecting in a buffer.
CLogBuffers::StdoutCapture::int_type CLogBuffers::StdoutCapture::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
        const char byte = traits_type::to_char_type(c);
        mOwner.WriteOutside(std::string_view(&byte, 1));
    }
    // Returning eof would tell the stream that the write failed; not_eof turns an eof argument
    // into another value.
    return traits_type::not_eof(c);
}

std::streamsize CLogBuffers::StdoutCapture::xsputn(const char* text, std::streamsize count)
{
    mOwner.WriteOutside(std::string_view(text, static_cast<std::size_t>(count)));
    return count;
}

int CLogBuffers::StdoutCapture::sync()
{
    // A flush of std::cout by outside code ends up here and takes the mutex. FlushLocked therefore
    // syncs the file's own buffer while the capture is in place; flushing std::cout there would
    // lock the mutex twice.
    std::lock_guard<std::mutex> lock(mOwner.mStdoutMutex);
    return mOwner.FlushLocked() ? 0 : -1;
}

void CLogBuffers::StartThread()
{
    // The wait in StopThread leaves the future valid, so this check also turns down a start after
    // a stop.
    if (mThread.valid())
        return;
    WriteToStdout("LOG - START THREAD " + mModulePath + "\n");
    std::lock_guard<std::mutex> lock(mMutex);
    // The flag starts out true, which makes writers flush for themselves. It must be false before
    // the task is launched, or ThreadLoop could leave its loop at the first check.
    mStopRequested.store(false);
    mThread = std::async(std::launch::async, [this] { ThreadLoop(); });
}

void CLogBuffers::StopThread()
{
    if (!mThread.valid())
        return;
    WriteToStdout("LOG - STOP THREAD asked " + mModulePath + "\n");
    {
        std::lock_guard<std::mutex> lock(mMutex);
        {
            // Setting the flag under mWakeMutex keeps it from changing between the task's check
            // and its sleep; otherwise the notification could be missed and the stop delayed until
            // the 200 ms have passed.
            std::lock_guard<std::mutex> wakeLock(mWakeMutex);
            mStopRequested.store(true);
        }
        mWake.notify_all();
        // mMutex stays held during the wait, which works because ThreadLoop and Flush do not take
        // it.
        mThread.wait();
    }
    WriteToStdout("LOG FLUSH DONE " + mModulePath + "\n");
}

void CLogBuffers::ThreadLoop()
{
    std::unique_lock<std::mutex> wakeLock(mWakeMutex);
    while (!mStopRequested.load())
    {
        // Released during the pass, so a stop request does not have to wait for the disk before it
        // can set the flag.
        wakeLock.unlock();
        Flush();
        wakeLock.lock();
        mWake.wait_for(wakeLock, std::chrono::milliseconds(200), [this] { return mStopRequested.load(); });
    }
    wakeLock.unlock();
    // One more pass after the stop was seen picks up what was written since the last one.
    Flush();
}

void CLogBuffers::Flush()
{
    // Lines are not flushed one by one while the task runs; each pass puts what came since onto
    // the disk. Looked at under the lock, so a line written as the task stops is flushed either
    // by the last pass or by its writer.
    {
        std::lock_guard<std::mutex> lock(mStdoutMutex);
        if (mUnflushed)
        {
            mUnflushed = false;
            FlushLocked();
        }
    }

    char* staging = mBuffer.get() + kRingCount * kRingSize;
    for (int i = 0; i < kRingCount; ++i)
    {
        Ring& ring = mRings[static_cast<std::size_t>(i)];
        const std::int32_t write = ring.writeIndex.load();
        const std::int32_t read = ring.readIndex.load();
        // Equal indexes mean an empty ring, so a writer has to leave one byte free: a completely
        // filled ring would look empty.
        if (!ring.inUse.load() || write == read)
            continue;

        const char* data = mBuffer.get() + i * kRingSize;
        std::memset(staging, 0, kRingSize);
        std::size_t length = 0;
        // The unread text wraps around the end. With read 9990 and write 5, the 10 bytes at the
        // end come first, then the 5 at the start, 15 in all.
        if (write < read)
        {
            const std::size_t tail = static_cast<std::size_t>(kRingSize - read);
            std::memcpy(staging, data + read, tail);
            std::memcpy(staging + tail, data, static_cast<std::size_t>(write));
            length = tail + static_cast<std::size_t>(write);
        }
        else
        {
            length = static_cast<std::size_t>(write - read);
            std::memcpy(staging, data + read, length);
        }
        // The read index moves only after the bytes are copied, since moving it hands their space
        // back to a writer.
        ring.readIndex.store(write);
        // A ring holds at most kRingSize - 1 unread bytes, so the terminator always fits.
        staging[length] = '\0';
        WriteToStdout(std::string_view(staging, length));
    }
}

// ---------------------------------------------------------------------------------------------
// CLog

namespace
{
// Line builders alive on this thread; above zero, the per-thread buffer is taken.
thread_local int tMessageDepth = 0;
// Calls into the receiver on this thread; a receiver that logs does not receive its own lines.
thread_local int tOutputDepth = 0;

// Pads with blanks on the right and never cuts: "info" in width 6 gets two blanks, while "warning"
// keeps its seven letters and shifts the rest of the line by one.
void AppendPadded(std::string& out, std::string_view text, std::size_t width)
{
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

template <typename Integer>
void AppendPadded(std::string& out, Integer value, std::size_t width)
{
    // A 64-bit integer takes at most 20 characters, sign included, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    AppendPadded(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
}

// The log file, opened without waiting (a pipe with no reader would hold the start, one that never
// reads every line after it) and kept only when what was opened is a regular file, then emptied.
// Null, `reason` saying why, otherwise.
std::unique_ptr<std::filebuf> OpenLogFile(const std::string& path, std::string& reason)
{
    // The file is not truncated by the opening itself, because what lies at the path is not known
    // to be a regular file until fstat has looked at it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat status = {};
    if (fd < 0)
    {
        // Saved first, since the stat call below may overwrite errno.
        const int error = errno;
        // A pipe without a reader or a socket refuses the opening; either is no log file.
        reason = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) ? "not a regular file"
                                                                                : std::strerror(error);
        return nullptr;
    }
    // Asks about the open descriptor rather than the path, so the answer holds for what was really
    // opened even if the path has changed meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        reason = "not a regular file";
    else if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = std::strerror(errno);
    else
    {
        // From here the file buffer owns the descriptor and closes it with itself; the close below
        // is for the refused cases.
        auto file = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
        if (file->is_open())
            return file;
        reason = "cannot be written";
    }
    ::close(fd);
    return nullptr;
}
} // namespace

CLog::LineBuilder::LineBuilder()
{
    static thread_local nrv::detail::LogLineParts reused;
    // A part whose output operator logs something starts a second builder while the first is
    // unfinished. Sharing the buffer would wipe the outer line, so the inner one gets its own.
    if (tMessageDepth++ == 0)
    {
        mParts = &reused;
    }
    else
    {
        mOwned = std::make_unique<nrv::detail::LogLineParts>();
        mParts = mOwned.get();
    }
    mParts->text.clear();
    std::ostream& stream = mParts->stream;
    // Streaming a null char pointer sets the stream's error bit, and a width or base set by one
    // message would stay. Without this reset either would carry over into later messages of the
    // thread. The flags must be exactly those that IsPlain compares with, or its fast path is
    // never taken.
    stream.clear();
    stream.flags(std::ios_base::dec | std::ios_base::skipws);
    stream.precision(6);
    stream.width(0);
    stream.fill(' ');
}

CLog::LineBuilder::~LineBuilder()
{
    --tMessageDepth;
}

CLog::CLog()
{
    // IsEnabled dereferences the published table without a null check, so an empty one has to be
    // there before the first log call.
    PublishCategories(std::make_unique<CategoryMap>());
    std::cout.clear();
    WriteToStdout("#### Log engine initialization.\n");
    mStartTime = nrv::platform::GetSystemTime100ns();
    StartThread();
}

CLog::CLog(InertTag)
    : mInert(true)
{
    // No task is started and no start time read. IsEnabled answers false for this instance, so Log
    // returns before building a line and a failed Assert does not throw.
    PublishCategories(std::make_unique<CategoryMap>());
}

CLog* CLog::InertInstance()
{
    // Deliberately never destroyed: it exists only for calls made while the process exits.
    static CLog* inert = new CLog(InertTag{});
    return inert;
}

CLog::~CLog()
{
    if (mInert)
        return;
    // The task must end here and not in the base destructor: by then this class's members, the
    // file among them, are already gone, while the task may still flush into that file.
    StopThread();
    WriteToStdout("#### Log engine destruction.\n");
    // Standard output must stop using the file's buffer before the file goes away.
    {
        std::lock_guard<std::mutex> lock(mStdoutMutex);
        ReleaseStdoutLocked();
    }
    mFile.reset();
}

// Marks one use of the published table; the table it reads stays alive until it ends.
class CLog::CategoryReader
{
public:
    explicit CategoryReader(CLog& log)
        : mLog(log)
    {
        // Counting comes before the table is loaded. In the other order a writer could see no
        // readers and free a table whose address was just read.
        mLog.mCategoryReaders.fetch_add(1);
    }
    ~CategoryReader() { mLog.mCategoryReaders.fetch_sub(1); }
    CategoryReader(const CategoryReader&) = delete;
    CategoryReader& operator=(const CategoryReader&) = delete;

    const CategoryMap& Table() const { return *mLog.mCategories.load(); }

private:
    CLog& mLog;
};

// Callers hold mCategoriesWriteMutex, except the constructors, where no other thread has the
// object yet.
void CLog::PublishCategories(std::unique_ptr<CategoryMap> categories)
{
    // Sequentially consistent on both sides: a reader counted after the check below loads the
    // new table, and one counted before it has left when the count reads zero.
    mCategories.store(categories.get());
    // The old table is moved aside before the assignment below, which would otherwise delete it
    // under a reader. If readers are counted now, it waits for a later publication that finds
    // none.
    if (mPublishedCategories != nullptr)
        mRetiredCategories.push_back(std::move(mPublishedCategories));
    mPublishedCategories = std::move(categories);
    if (mCategoryReaders.load() == 0)
        mRetiredCategories.clear();
}

std::size_t CLog::GetHeldCategoryTableCount()
{
    std::lock_guard<std::mutex> lock(mCategoriesWriteMutex);
    return mRetiredCategories.size() + (mPublishedCategories != nullptr ? 1 : 0);
}

bool CLog::IsEnabled(std::string_view category, int level)
{
    if (mInert)
        return false;
    {
        const CategoryReader reader(*this);
        const CategoryMap& categories = reader.Table();
        const auto found = categories.find(category);
        if (found != categories.end())
            return level >= found->second;
    }

    // Looked up again under the lock, since another thread may have added the category after the
    // first search.
    std::lock_guard<std::mutex> lock(mCategoriesWriteMutex);
    const CategoryMap* current = mCategories.load(std::memory_order_acquire);
    const auto found = current->find(category);
    if (found != current->end())
        return level >= found->second;
    // The whole table is copied for one new entry; this happens only when a category is missing,
    // and later calls find it without the lock.
    auto extended = std::make_unique<CategoryMap>(*current);
    extended->emplace(std::string(category), kDefaultThreshold);
    PublishCategories(std::move(extended));
    // The same answer as the threshold of 3 just stored: notice (2) is refused, warning (3)
    // passes. It has to change together with kDefaultThreshold.
    return level > 2;
}

std::string CLog::FormatLine(std::string_view category, int level, const std::ostringstream& message) const
{
    const std::string text = message.str();
    std::string line;
    line.reserve(56 + category.size() + text.size());
    AppendPrefix(line, category, level);
    line.append(text);
    EndLine(line);
    return line;
}

void CLog::EndLine(std::string& line)
{
    // Escaping comes before the line end is added, or that line break would be escaped as well.
    EscapeControlCharactersInPlace(line);
    line.push_back('\n');
}

void CLog::AppendPrefix(std::string& line, std::string_view category, int level) const
{
    const auto elapsedMs =
        static_cast<std::int32_t>((nrv::platform::GetSystemTime100ns() - mStartTime) / 10000);
    // With every field inside its width the prefix is 50 characters: 6 for the tag, 6 + 5 + 15 + 6
    // for the fields and four separators of 3. A longer category pushes the rest to the right.
    line.append("[LOG] ");
    AppendPadded(line, elapsedMs, 6);
    line.append(" | ");
    AppendPadded(line, nrv::platform::GetCurrentThreadId(), 5);
    line.append(" | ");
    AppendPadded(line, category, 15);
    line.append(" | ");
    // A level outside 0 to 6 leaves the field blank instead of reading past the table of names.
    AppendPadded(line, std::string_view(level >= 0 && level <= kAssert ? LevelNames[level] : ""), 6);
    line.append(" | ");
}

void CLog::Emit(int level, const std::string& line)
{
    // Warnings and errors reach the file at once, so a crash right after them still shows them.
    WriteToStdout(line, level >= kWarning);

    // Without a receiver the line is done here and mOutputMutex is not touched. A line logged from
    // inside Write has already gone to the output and stops here too, so it cannot recurse.
    if (mOutputFast.load(std::memory_order_acquire) == nullptr || tOutputDepth > 0)
        return;
    Output* output = nullptr;
    {
        // Read again under the lock, because the receiver may have been detached since the quick
        // check. Counting the call before unlocking makes SetOutput wait for it.
        std::lock_guard<std::mutex> lock(mOutputMutex);
        output = mOutput;
        if (output == nullptr)
            return;
        ++mOutputCallsInFlight;
    }
    // Done in a destructor so that the counts also go down when Write throws; a count left too
    // high would block SetOutput for good.
    struct CallEnd
    {
        CLog& log;
        ~CallEnd()
        {
            --tOutputDepth;
            {
                std::lock_guard<std::mutex> lock(log.mOutputMutex);
                --log.mOutputCallsInFlight;
            }
            log.mOutputIdle.notify_all();
        }
    };
    ++tOutputDepth;
    CallEnd end{*this};
    // No lock is held during the call, so the receiver may log or call SetOutput itself.
    output->Write(line);
}

void CLog::SetOutput(Output* output)
{
    std::unique_lock<std::mutex> lock(mOutputMutex);
    // Replaced before waiting, so that calls starting from now on no longer reach the old
    // receiver.
    mOutput = output;
    mOutputFast.store(output, std::memory_order_release);
    // A receiver that detaches itself from inside Write must not wait for its own call.
    const int ownCalls = tOutputDepth;
    // Called from inside Write, ownCalls is 1 and the wait ends when only that call is left;
    // elsewhere it is 0 and every call must have returned.
    mOutputIdle.wait(lock, [&] { return mOutputCallsInFlight <= ownCalls; });
}

int CLog::ParseLevel(const std::string& name)
{
    // The comparison is exact, including case: "warning" gives 3, while "Warning" is unknown and
    // gives 4.
    for (std::size_t level = 0; level < LevelNames.size(); ++level)
        if (name == LevelNames[level])
            return static_cast<int>(level);
    WriteToStdout("Log level " + EscapeControlCharacters(name) + " not existing.\n", false);
    return kError;
}

std::string CLog::MakeFileSuffix() const
{
    // The start time is in units of 100 ns, ten million to the second.
    const std::time_t seconds = static_cast<std::time_t>(mStartTime / 10000000);
    std::string text = GetTimeText(&seconds);
    std::string cleaned;
    for (const char c : text)
    {
        if (c == ' ')
            cleaned.push_back('_');
        else if (c == ':')
            cleaned.push_back('-');
        else if (c != '\n')
            cleaned.push_back(c);
    }
    const auto lastBlank = cleaned.rfind('_');
    if (lastBlank == std::string::npos || cleaned.size() < 5)
        return {};
    const std::string year = cleaned.substr(lastBlank + 1);
    // Five characters are the blank and a four-digit year. A text "Ddd Mmm 07 10:20:30 YYYY"
    // becomes "_YYYY_Mmm_07_10-20-30": the year moves to the front and the first word is dropped.
    const std::string withoutYear = cleaned.substr(0, cleaned.size() - 5);
    const auto firstBlank = withoutYear.find('_');
    return "_" + year + (firstBlank == std::string::npos ? std::string() : withoutYear.substr(firstBlank));
}

void CLog::ReadConfiguration(const std::string& configurationPath, const std::string& outputFileOverride)
{
    if (mInert)
        return;
    {
        // An empty table puts every category back to the default threshold, which also holds if
        // the file turns out to be missing or refused.
        std::lock_guard<std::mutex> lock(mCategoriesWriteMutex);
        PublishCategories(std::make_unique<CategoryMap>());
    }

    mConfigurationProblem.clear();
    // Said in the log and, once the window is there, in a box.
    const auto refuse = [&](const std::string& problem)
    {
        mConfigurationProblem += (mConfigurationProblem.empty() ? "" : "\n\n") + problem;
        WriteToStdout("#### " + EscapeControlCharacters(problem) + "\n");
    };
    const auto named = [](const std::string& path) { return EscapeControlCharacters(nrv::text::ValidUtf8(path)); };

    if (configurationPath.empty())
    {
        WriteToStdout("#### Log conf file empty.\n");
    }
    else
    {
        {
            std::lock_guard<std::mutex> lock(mStdoutMutex);
            std::cout.setf(std::ios_base::left, std::ios_base::adjustfield);
        }
        WriteToStdout("## Config File : " + configurationPath + "\n");
        const nrv::platform::RegularFileRead conf =
            nrv::platform::ReadRegularFile(configurationPath, nrv::platform::kLogConfigurationFileBound);
        if (conf.Ok())
        {
            WriteToStdout("###################### \n## Log Conf parsing ## \n###################### \n");
            ParseConfiguration(conf.bytes);
            WriteToStdout("###################### \n");
        }
        else if (conf.result == nrv::platform::FileReadResult::Missing)
        {
            WriteToStdout("Conf file " + configurationPath + " not found.\n");
        }
        else
        {
            refuse("The log configuration " + named(configurationPath) + " " + nrv::platform::RefusalText(conf) +
                   ": the log keeps its default settings");
        }
    }

    // Applied after parsing, so the override wins over an OutputFile setting.
    if (!outputFileOverride.empty())
        mOutputFile = outputFileOverride;

    const auto refuseFile = [&](const std::string& why) { refuse("The log file " + named(mOutputFile) + why); };
    const auto notUsed = [&](const std::string& why)
    { refuseFile(" is not used (" + why + "): the log goes to the terminal"); };
    // "run.log" goes to the desktop, "/tmp/run.log" is used as it is, and "logs/run.log" is
    // refused. A refused name is cleared, which keeps it from being opened or reported a second
    // time at the end.
    if (!mOutputFile.empty())
    {
        // A backslash is a character of a name here, not a folder's end.
        if (mOutputFile.find('/') == std::string::npos)
        {
            // On the desktop; without one, nowhere (never below the root folder).
            const auto desktop = nrv::platform::LookUpKnownFolder(FOLDERID_Desktop);
            if (desktop.path)
                mOutputFile = *desktop.path + "/" + mOutputFile;
            else
            {
                refuseFile(" is named without a folder, for the desktop, which cannot be named: " + desktop.problem);
                mOutputFile.clear();
            }
        }
        else if (mOutputFile.front() != '/')
        {
            // Below whatever folder the program was started in.
            notUsed("not a full path");
            mOutputFile.clear();
        }
        if (mExtendedFilename && !mOutputFile.empty())
            mOutputFile += MakeFileSuffix();
    }

    WriteToStdout("## Final Output File : " + EscapeControlCharacters(mOutputFile) + "\n");

    std::string why;
    {
        // Held over the whole change, so no line of another thread falls between the old file and
        // the new one. That is why WriteLocked is used below: WriteToStdout would wait for this
        // same mutex.
        std::lock_guard<std::mutex> lock(mStdoutMutex);
        if (mFile)
        {
            // Standard output and mLogFile still point to the old file's buffer, so they are
            // released before it is destroyed.
            ReleaseStdoutLocked();
            mFile.reset();
        }
        if (!mOutputFile.empty())
            mFile = OpenLogFile(mOutputFile, why);
        if (mFile)
        {
            CaptureStdoutLocked(mFile.get());
            std::cout.clear();
            WriteLocked("#### Stdout redirected to file " + EscapeControlCharacters(mOutputFile) + "\n");
            FlushLocked();
            return;
        }
        WriteLocked("#### Output file not open (" + EscapeControlCharacters(mOutputFile) + ")\n");
        FlushLocked();
    }
    // Reported after the lock is gone, because refuse writes through WriteToStdout.
    if (!mOutputFile.empty())
        notUsed(why);
}

void CLog::ParseConfiguration(const std::string& text)
{
    std::istringstream file(text);
    constexpr std::size_t kMaxLine = 255;
    int debugAll = 0;
    // The new table is filled privately and published in one step at the end, so log calls on
    // other threads do not see it half read.
    auto categories = std::make_unique<CategoryMap>();
    for (std::string line; std::getline(file, line);)
    {
        std::string cleaned;
        for (const char c : line)
            if (c != '\n' && c != '\r')
                cleaned.push_back(c);

        // Only a "//" at the very start of the line makes it a comment; indented, it is treated as
        // a setting.
        if (cleaned.find_first_not_of(" \t") == std::string::npos || cleaned.compare(0, 2, "//") == 0)
            continue;

        std::vector<std::string> words;
        Tokenize(cleaned, words, "\t ", false);
        // An over-long line is never a valid setting; it is reported and skipped like a malformed one.
        if (words.size() != 2 || cleaned.size() > kMaxLine)
        {
            WriteToStdout("## WARNING : this line is ignored as not well-formed " +
                          EscapeControlCharacters(std::string_view(cleaned).substr(0, kMaxLine)) + "\n");
            continue;
        }

        const std::string& key = words[0];
        const std::string& value = words[1];
        if (key == "OutputFile")
        {
            WriteToStdout("## OutputFile : " + EscapeControlCharacters(value) + "\n");
            mOutputFile = value;
        }
        else if (key == "ExtendedFilename")
        {
            WriteToStdout("## ExtendedFilename : " + EscapeControlCharacters(value) + "\n");
            // Text that is not a number counts as 0 and turns the suffix off.
            mExtendedFilename = std::atoi(value.c_str()) > 0;
        }
        else if (key == "DebugAllFlag")
        {
            WriteToStdout("## DebugAllFlag : " + EscapeControlCharacters(value) + "\n");
            try
            {
                // Acts only on category lines further down. After "DebugAllFlag 1" a line "audio
                // error" gives that category the threshold 0 instead of 4; lines above keep
                // theirs.
                debugAll = std::stoi(value);
            }
            catch (const std::exception&)
            {
                debugAll = 0;
            }
        }
        else
        {
            std::string padded = EscapeControlCharacters(key);
            if (padded.size() < 12)
                padded.append(12 - padded.size(), ' ');
            WriteToStdout("## Category : " + padded + " level : " + EscapeControlCharacters(value) + "\n");
            const int threshold = debugAll < 1 ? ParseLevel(value) : kDebug;
            // The first line for a category counts, since emplace leaves an existing entry alone.
            categories->emplace(key, threshold);
        }
    }

    // This replaces the whole table. Categories that log calls added during parsing drop out and
    // get the default again at their next use, unless the file names them.
    std::lock_guard<std::mutex> lock(mCategoriesWriteMutex);
    PublishCategories(std::move(categories));
}
