#pragma once

#include "app/core/Singleton.h"

#include <array>
#include <charconv>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The log thread and its twenty rings. Nothing writes into the rings today: log lines go to
// standard output straight from the log call. The thread still runs and drains them so that a
// writer can be added without touching the engine.
class CLogBuffers
{
public:
    static constexpr int kRingCount = 20;
    static constexpr int kRingSize = 10000;

    struct Ring
    {
        std::atomic<bool> inUse{false};
        std::atomic<std::int32_t> readIndex{0};
        std::atomic<std::int32_t> writeIndex{0};
    };

    CLogBuffers();
    virtual ~CLogBuffers();

    CLogBuffers(const CLogBuffers&) = delete;
    CLogBuffers& operator=(const CLogBuffers&) = delete;

    // Starts the task once; a stopped task is never started again.
    void StartThread();
    // Asks the task to stop and waits for its last pass; writes its two messages every time.
    // Lines written while no task runs are flushed by their writer.
    void StopThread();
    // One pass: flushes lines written since the last one, then copies the unread text of every
    // ring in use to standard output.
    void Flush();

protected:
    // While standard output is taken into the log file, what the process writes there that is not
    // the engine's own (JUCE's alert sound is a BEL, libraries print) comes through this buffer:
    // its control characters go into the file as escapes, its line breaks stay, and a piece left
    // without one is ended before the engine's next line, so it is never glued to it.
    class StdoutCapture : public std::streambuf
    {
    public:
        explicit StdoutCapture(CLogBuffers& owner)
            : mOwner(owner)
        {
        }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        CLogBuffers& mOwner;
    };

    void ThreadLoop();
    // Writes text to standard output in one piece, flushed, never interleaved with a log line.
    void WriteToStdout(std::string_view text, bool flush = true);
    // Standard output goes to `file` from now on: the engine's own text straight into it,
    // everyone else's through mStdoutCapture. Under mStdoutMutex.
    void CaptureStdoutLocked(std::streambuf* file);
    // Ends a piece of outside text left open and gives standard output back the buffer it had
    // before; nothing when it is not taken. Under mStdoutMutex.
    void ReleaseStdoutLocked();
    // The engine's own text, to the log file when standard output is taken into it. Under
    // mStdoutMutex.
    void WriteLocked(std::string_view text);
    // Ends with a line break what outside text left open in the log file. Under mStdoutMutex.
    void EndOutsidePieceLocked();
    // False when the file or stream could not take what it held. Under mStdoutMutex.
    bool FlushLocked();
    // Text from outside that came to standard output.
    void WriteOutside(std::string_view text);

    std::string mModulePath;
    std::mutex mMutex;
    std::atomic<bool> mStopRequested{true};
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    std::future<void> mThread;
    std::unique_ptr<char[], void (*)(void*)> mBuffer;
    std::array<Ring, kRingCount> mRings;
    // Serialises every write into standard output.
    std::mutex mStdoutMutex;
    // A line went out since the last pass; the pass flushes it to the file. Set and cleared
    // under mStdoutMutex.
    bool mUnflushed = false;
    // While standard output is taken into the log file: the file's buffer, the buffer standard
    // output had before, and what outside text left: a piece without its line break, and the
    // first byte of a two-byte character whose second one has not come yet (together they may be
    // a control character). Under mStdoutMutex.
    std::streambuf* mLogFile = nullptr;
    std::streambuf* mStdoutBefore = nullptr;
    bool mOutsidePieceOpen = false;
    bool mOutsideLeadHeld = false;
    StdoutCapture mStdoutCapture{*this};
};

namespace nrv::detail
{
// Appends whatever the stream writes to a string.
class StringAppendBuffer : public std::streambuf
{
public:
    explicit StringAppendBuffer(std::string& target)
        : mTarget(target)
    {
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            mTarget.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        mTarget.append(text, static_cast<std::size_t>(count));
        return count;
    }

private:
    std::string& mTarget;
};

struct LogLineParts
{
    LogLineParts()
        : buffer(text)
        , stream(&buffer)
    {
    }

    std::string text;
    StringAppendBuffer buffer;
    std::ostream stream;
};
} // namespace nrv::detail

class CLog : public CLogBuffers, public CSingleton<CLog>
{
public:
    // Receiver of every formatted line (the line ends with "\n"). The engine never deletes it.
    class Output
    {
    public:
        virtual void Write(const std::string& line) = 0;

    protected:
        ~Output() = default;
    };

    enum Level
    {
        kDebug = 0,
        kInfo = 1,
        kNotice = 2,
        kWarning = 3,
        kError = 4,
        kExcept = 5,
        kAssert = 6,
    };

    static constexpr std::array<const char*, 7> LevelNames = {"debug",  "info",   "notice", "warning",
                                                               "error",  "except", "assert"};
    static constexpr int kDefaultThreshold = kWarning;

    CLog();
    ~CLog() override;

    // Clears the category table, reads the configuration file and opens the log file, into which
    // standard output is then redirected.
    void ReadConfiguration(const std::string& configurationPath, const std::string& outputFileOverride);

    // What the last configuration could not use, for a box: the configuration file itself (not a
    // regular file, too large, unreadable; a missing one is no problem), and the log file (its
    // folder cannot be named, or it cannot be opened as a regular file or a new one), one paragraph
    // each; empty when there is nothing to say.
    std::string GetConfigurationProblem() const { return mConfigurationProblem; }

    // True when `level` reaches the category's threshold; a category met for the first time gets 3.
    bool IsEnabled(std::string_view category, int level);

    std::string FormatLine(std::string_view category, int level, const std::ostringstream& message) const;

    // The level of a name; 4 (after a message) for an unknown name.
    int ParseLevel(const std::string& name);

    // Category tables held: the published one and old ones a reader may still be using.
    std::size_t GetHeldCategoryTableCount();

    // Attaches (or, with nullptr, detaches) the one receiver. Waits until calls into the previous
    // receiver that are in flight on other threads have returned.
    void SetOutput(Output* output);
    Output* GetOutput() const { return mOutputFast.load(std::memory_order_acquire); }

    template <typename... Parts>
    void Log(const char* category, int level, const Parts&... parts)
    {
        if (!IsEnabled(category, level))
            return;
        LineBuilder builder;
        AppendPrefix(builder.Text(), category, level);
        (builder.Append(parts), ...);
        EndLine(builder.Text());
        Emit(level, builder.Text());
    }

    template <typename... Parts>
    void LogDebug(const char* category, const Parts&... parts) { Log(category, kDebug, parts...); }
    template <typename... Parts>
    void LogInfo(const char* category, const Parts&... parts) { Log(category, kInfo, parts...); }
    template <typename... Parts>
    void LogNotice(const char* category, const Parts&... parts) { Log(category, kNotice, parts...); }
    template <typename... Parts>
    void LogWarning(const char* category, const Parts&... parts) { Log(category, kWarning, parts...); }
    template <typename... Parts>
    void LogError(const char* category, const Parts&... parts) { Log(category, kError, parts...); }

    // Logs a failed condition, stops the log thread and throws std::logic_error when the
    // category allows level 5.
    template <typename... Parts>
    void Assert(bool condition, const char* conditionText, int line, const char* file, const char* category,
                const Parts&... parts)
    {
        if (condition)
            return;
        Check(condition, conditionText, line, file, category, parts...);
        StopThread();
        if (IsEnabled(category, kExcept))
            throw std::logic_error(conditionText);
    }

    // Only logs a failed condition.
    template <typename... Parts>
    void Check(bool condition, const char* conditionText, int line, const char* file, const char* category,
               const Parts&... parts)
    {
        if (condition)
            return;
        Log(category, kError, "assert fail  => ", conditionText, "\n", "at file : ", file, " +", line, "\n",
            parts...);
    }

    // After the application's shut-down no new engine is made: a stray log call from a static
    // destructor then goes nowhere instead of starting a thread during exit.
    static void SetClosedForProcessExit(bool closed) { sClosed.store(closed, std::memory_order_release); }
    static bool IsClosedForProcessExit() { return sClosed.load(std::memory_order_acquire); }
    static CLog* InertInstance();

private:
    using CategoryMap = std::map<std::string, int, std::less<>>;

    struct InertTag
    {
    };
    explicit CLog(InertTag);

    // Builds one line in place: the prefix, then the parts written straight behind it. The
    // per-thread buffer and stream are reused between messages, the stream reset to its default
    // state each time; a message logged while another is being built gets its own.
    class LineBuilder
    {
    public:
        LineBuilder();
        ~LineBuilder();
        std::string& Text() { return mParts->text; }
        std::ostream& Stream() { return mParts->stream; }

        // Texts and numbers go straight into the line while the stream is in its default state
        // (no manipulator has changed it), as the stream would write them; the rest is streamed.
        template <typename Part>
        void Append(const Part& part)
        {
            using Type = std::decay_t<Part>;
            if constexpr (std::is_same_v<Type, std::string> || std::is_same_v<Type, std::string_view>)
            {
                if (Stream().width() == 0)
                    return static_cast<void>(Text().append(part));
            }
            else if constexpr (std::is_same_v<Type, const char*> || std::is_same_v<Type, char*>)
            {
                // Through a pointer of its own: a literal's array is never null, and the compiler
                // says so of every such comparison.
                const char* const text = part;
                if (text != nullptr && Stream().width() == 0)
                    return static_cast<void>(Text().append(text));
            }
            else if constexpr (std::is_same_v<Type, bool>)
            {
                if (IsPlain())
                    return Text().push_back(part ? '1' : '0');
            }
            else if constexpr (std::is_integral_v<Type> && !std::is_same_v<Type, char> &&
                               !std::is_same_v<Type, signed char> && !std::is_same_v<Type, unsigned char> &&
                               !std::is_same_v<Type, wchar_t> && !std::is_same_v<Type, char16_t> &&
                               !std::is_same_v<Type, char32_t>)
            {
                if (IsPlain())
                    return AppendNumber(part);
            }
            else if constexpr (std::is_same_v<Type, double> || std::is_same_v<Type, float>)
            {
                if (IsPlain())
                    return AppendNumber(static_cast<double>(part));
            }
            Stream() << part;
        }

    private:
        bool IsPlain()
        {
            std::ostream& stream = Stream();
            return stream.flags() == (std::ios_base::dec | std::ios_base::skipws) && stream.width() == 0 &&
                   stream.precision() == 6;
        }

        template <typename Number>
        void AppendNumber(Number value)
        {
            char digits[32];
            std::to_chars_result result{};
            if constexpr (std::is_floating_point_v<Number>)
                result = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::general, 6);
            else
                result = std::to_chars(std::begin(digits), std::end(digits), value);
            Text().append(digits, static_cast<std::size_t>(result.ptr - digits));
        }

        nrv::detail::LogLineParts* mParts;
        std::unique_ptr<nrv::detail::LogLineParts> mOwned;
    };

    void AppendPrefix(std::string& line, std::string_view category, int level) const;
    // Writes the line's control characters as escapes, so that no text in it, whoever wrote it,
    // can break it or pass for a line of its own, then adds the line end.
    static void EndLine(std::string& line);

    void Emit(int level, const std::string& line);
    void ParseConfiguration(const std::string& text);
    void PublishCategories(std::unique_ptr<CategoryMap> categories);
    std::string MakeFileSuffix() const;

    // The category table is read without a lock: writers publish a new copy, so a reader never
    // sees a table being changed. Readers count themselves in mCategoryReaders around their use;
    // a writer frees the replaced copies once it sees no reader inside, which can only be one
    // that started before the new copy was published.
    class CategoryReader;
    std::atomic<const CategoryMap*> mCategories{nullptr};
    std::atomic<int> mCategoryReaders{0};
    std::unique_ptr<const CategoryMap> mPublishedCategories;
    std::vector<std::unique_ptr<const CategoryMap>> mRetiredCategories;
    std::mutex mCategoriesWriteMutex;

    std::mutex mOutputMutex;
    std::condition_variable mOutputIdle;
    Output* mOutput = nullptr;
    std::atomic<Output*> mOutputFast{nullptr};
    int mOutputCallsInFlight = 0;

    std::string mOutputFile;
    std::string mConfigurationProblem;
    bool mExtendedFilename = true;
    std::unique_ptr<std::filebuf> mFile;
    std::int64_t mStartTime = 0;
    bool mInert = false;

    static inline std::atomic<bool> sClosed{false};
};

template <>
inline CLog* CSingleton<CLog>::GetInstance()
{
    if (CLog* instance = sHolder.instance.load(std::memory_order_acquire))
        return instance;
    if (CLog::IsClosedForProcessExit())
        return CLog::InertInstance();
    return CreateInstance();
}

// The source file's base name, as assertions report it.
constexpr const char* LogFileBaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

#define NRV_ASSERT(condition, category, ...)                                                                 \
    CSingleton<CLog>::GetInstance()->Assert((condition), #condition, __LINE__, LogFileBaseName(__FILE__),    \
                                            (category), ##__VA_ARGS__)
#define NRV_CHECK(condition, category, ...)                                                                  \
    CSingleton<CLog>::GetInstance()->Check((condition), #condition, __LINE__, LogFileBaseName(__FILE__),     \
                                           (category), ##__VA_ARGS__)
