/*
 * Drives the log engine from outside: a typical test writes a configuration file, has the shared
 * engine read it, logs through it, and compares captured standard output or the log file with
 * exact text. The engine is a single instance for the process, so tests that configure it release
 * it when done and the next one starts afresh. Standard output is captured before the engine is
 * made, since it prints on creation, and a log file is read back only after the release that ends
 * it. The last tests work on the ring buffers directly, without an engine.
 */
#include "app/core/Log.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "tests/support/FileShapes.h"
#include "tests/support/TestEnvironment.h"

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using nrv::test::CaptureStdout;
using nrv::test::DataRoot;
using nrv::test::ReadFile;
using nrv::test::WriteFile;

namespace
{
// The instance is made on first use, and again on first use after a release, so a reference taken
// from here must not be used past ReleaseInstance.
CLog& Engine()
{
    return *CSingleton<CLog>::GetInstance();
}

// Overwrites the same file on each call and has the engine read it at once. The second argument,
// an output file, stays empty, so a log file can only come from the text.
void Configure(const std::string& text)
{
    const juce::File conf = DataRoot().getChildFile("log.conf");
    WriteFile(conf, text);
    Engine().ReadConfiguration(conf.getFullPathName().toStdString(), "");
}

// The lowest level the category lets through (7 when none).
int Threshold(const char* category)
{
    // Levels rise in severity, so the first one let through is the threshold: with "midi info"
    // level 0 is refused, level 1 passes and 1 is returned.
    for (int level = 0; level <= 6; ++level)
        if (Engine().IsEnabled(category, level))
            return level;
    return 7;
}

// The clock stands still unless a test adds to this value. A tick is 100 ns, so 10'000 make a
// millisecond.
std::int64_t gNow = 0;
std::int64_t FakeClock()
{
    return gNow;
}

// Sets the time before installing the source, so no reading sees an old value, and takes the
// source out again even when a failed ASSERT leaves the test early. Both are global, so two scopes
// must not overlap.
struct FakeClockScope
{
    explicit FakeClockScope(std::int64_t start)
    {
        gNow = start;
        nrv::platform::SetSystemTimeSource(&FakeClock);
    }
    ~FakeClockScope() { nrv::platform::SetSystemTimeSource(nullptr); }
};

std::string Message(const std::string& line)
{
    // The innermost find runs first and each outer one starts behind the separator just found; the
    // fourth ends the time, thread, category and level columns. Later separators stay in: "[LOG] 5
    // | 7 | web | info | a | b" gives "a | b". The line must have all four, and its category none.
    const auto at = line.find(" | ", line.find(" | ", line.find(" | ", line.find(" | ") + 3) + 3) + 3);
    return line.substr(at + 3);
}
} // namespace

TEST(LogConfiguration, ThresholdsFromTheFile)
{
    CaptureStdout captured;
    const struct
    {
        // DebugAllFlag acts only on lines after it, the first line for a category wins over later
        // ones, and // opens a comment only at the very start of a line; behind spaces it is read
        // as a category name.
        std::string conf;
        const char* category;
        // 3 is what a category gets when no valid line sets it, 4 what it gets when its level is
        // an unknown word, as in "gui bogus".
        int threshold;
    } cases[] = {
        {"DebugAllFlag 1\nmidi error\n", "midi", 0},
        {"midi error\nDebugAllFlag 1\n", "midi", 4},
        {"DebugAllFlag abc\nmidi error\n", "midi", 4},
        {"midi info\nmidi error\n", "midi", 1},
        {"midi \t  info\r\n", "midi", 1},
        {"// midi debug\n", "midi", 3},
        {"  // debug\n", "//", 0},
        {"  // x\n", "//", 4},
        {"midi info extra\n", "midi", 3},
        {"midi\n", "midi", 3},
        {"gui bogus\n", "gui", 4},
        {"Midi debug\n", "midi", 3},
        {"midi" + std::string(300, ' ') + "info\ninit debug\n", "midi", 3},
        {"midi" + std::string(300, ' ') + "info\ninit debug\n", "init", 0},
        {"x" + std::string(1000, 'y') + "\ninit info", "init", 1},
    };
    // One engine reads all rows in turn, so each reading must start over: the 0 from the first row
    // may not lower the 4 of the second. In the rows with 300 spaces the overlong line sets
    // nothing and midi stays at 3, yet the line after it is still read and gives init 0.
    for (const auto& c : cases)
    {
        Configure(c.conf);
        EXPECT_EQ(Threshold(c.category), c.threshold) << c.conf.substr(0, 40);
    }

    const std::string out = captured.Text();
    EXPECT_NE(out.find("## WARNING : this line is ignored as not well-formed midi info extra\n"), std::string::npos);
    EXPECT_NE(out.find("Log level bogus not existing.\n"), std::string::npos);
    EXPECT_NE(out.find("## Category : midi         level : error\n"), std::string::npos);
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogConfiguration, EchoedTextShowsControlCharactersAsEscapes)
{
    CaptureStdout captured;
    const struct
    {
        // One literal is split before "fo" because f is a hex digit and would otherwise be taken
        // into the escape in front of it.
        std::string conf;
        // A backslash is doubled here, so one typed in the file can be told from an escape. The
        // category is padded after escaping: the one with a control character becomes seven
        // characters and gets six blanks, where midi gets nine.
        std::string echoed;
    } cases[] = {
        {"mi\x1b[2Jdi info extra\n", "## WARNING : this line is ignored as not well-formed mi\\x1B[2Jdi info extra\n"},
        {"a\x07\\b c d\x02\r\n", "## WARNING : this line is ignored as not well-formed a\\x07\\\\b c d\\x02\n"},
        {std::string("ca\x01t in\xc2\x9b") + "fo\n", "## Category : ca\\x01t      level : in\\x9Bfo\n"},
        {"cat lev\x7f\n", "Log level lev\\x7F not existing.\n"},
        {"ExtendedFilename \x1b[0m\n", "## ExtendedFilename : \\x1B[0m\n"},
    };
    for (const auto& c : cases)
    {
        const std::size_t before = captured.Text().size();
        Configure(c.conf);
        const std::string out = captured.Text().substr(before);
        EXPECT_NE(out.find(c.echoed), std::string::npos) << out;
        // The line feed is not in this set because it rightly ends the echoed lines; the carriage
        // return of a CRLF file must not get through.
        EXPECT_EQ(out.find_first_of("\x01\x07\x1b\x7f\r"), std::string::npos) << out;
    }
    CSingleton<CLog>::ReleaseInstance();
}

// Every reload and every new category publishes a new table; the old ones are freed once no
// reader can still be using them, also while other threads read all along.
TEST(LogConfiguration, ReloadsKeepOneCategoryTableWhileOtherThreadsRead)
{
    CaptureStdout captured;
    Configure("midi info\n");
    CLog& log = Engine();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // Each reader asks for 64 names of its own over and over, next to one that is configured, so
    // four threads look up new categories while the main thread reloads.
    for (int r = 0; r < 4; ++r)
        readers.emplace_back(
            [&, r]
            {
                for (int i = 0; !stop; ++i)
                {
                    log.IsEnabled("midi", CLog::kInfo);
                    log.IsEnabled("reader " + std::to_string(r) + " " + std::to_string(i % 64), CLog::kWarning);
                }
            });
    for (int round = 0; round < 200; ++round)
        Configure(round % 2 == 0 ? "midi info\ninit notice\n" : "midi info\nexit notice\n");
    stop = true;
    for (auto& reader : readers)
        reader.join();

    // With the readers joined nobody can hold an old table, so publishing one more lets the
    // earlier ones go and the count is exactly 1. Taken while readers still ran, it could be
    // higher.
    log.IsEnabled("one more category", CLog::kWarning);
    EXPECT_EQ(log.GetHeldCategoryTableCount(), 1u);
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogConfiguration, UnknownCategoryGetsThreeAndIsRemembered)
{
    CaptureStdout captured;
    Configure("init notice\n");
    CLog& log = Engine();
    // An unknown name gets threshold 3, so this notice, level 2, is dropped while the warning
    // below, level 3, is kept.
    log.LogNotice("never named", "dropped");
    log.LogInfo("", "dropped too");
    log.LogWarning("never named", "kept");
    log.LogError("", "empty category");
    const std::string out = captured.Text();
    EXPECT_EQ(out.find("dropped"), std::string::npos);
    // Columns are padded but not cut: an empty category leaves 15 blanks, and "warning" runs one
    // character over its six-character column.
    EXPECT_NE(out.find("| never named     | warning | kept\n"), std::string::npos);
    EXPECT_NE(out.find("|                 | error  | empty category\n"), std::string::npos);
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogConfiguration, MissingFileAndEmptyPath)
{
    CaptureStdout captured;
    Engine().ReadConfiguration("/no/such/log.conf", "");
    Engine().ReadConfiguration("", "");
    const std::string out = captured.Text();
    EXPECT_NE(out.find("Conf file /no/such/log.conf not found.\n"), std::string::npos);
    EXPECT_NE(out.find("#### Log conf file empty.\n"), std::string::npos);
    EXPECT_NE(out.find("#### Output file not open ()\n"), std::string::npos);
    EXPECT_EQ(Threshold("init"), 3);
    CSingleton<CLog>::ReleaseInstance();
}

// A configuration that is no regular file, or too large for one, is refused, never waited on or
// read without end: the defaults stay, and why is said in the log and kept for the start's box, in
// the words every refused file is said with. One at its bound is read.
TEST(LogConfiguration, RefusesWhatIsNoRegularFileOrTooLargeAndSaysIt)
{
    const std::size_t bound = nrv::platform::kLogConfigurationFileBound;
    // The number gives each shape its own path, so none is made on top of the one before.
    int index = 0;
    for (const nrv::test::FileShape& shape : nrv::test::FileShapes(bound))
    {
        SCOPED_TRACE(shape.name);
        const juce::File conf = DataRoot().getChildFile("refused-" + juce::String(index++) + ".conf");
        const std::string path = conf.getFullPathName().toStdString();
        ASSERT_TRUE(shape.make(path));
        // An empty reason means the file must be accepted. One that begins with "larger than" is
        // quoted in brackets, and any other becomes the same general wording.
        const std::string words = shape.why.empty()                        ? ""
                                  : shape.why.rfind("larger than", 0) == 0 ? "is too large (" + shape.why + ")"
                                                                           : "is not a regular file";
        const std::string said =
            words.empty() ? "" : "The log configuration " + path + " " + words + ": the log keeps its default settings";
        CaptureStdout captured;
        Engine().ReadConfiguration(path, "");
        EXPECT_EQ(Engine().GetConfigurationProblem(), said);
        if (!said.empty())
        {
            EXPECT_NE(captured.Text().find("#### " + said + "\n"), std::string::npos) << captured.Text();
            EXPECT_EQ(Threshold("init"), 3);
        }
        else
        {
            EXPECT_NE(captured.Text().find("## Log Conf parsing ##"), std::string::npos) << captured.Text();
        }
        // Each shape gets a new engine, so a problem kept from one file cannot be reported for the
        // next.
        CSingleton<CLog>::ReleaseInstance();
    }
}

// A refused configuration and a refused log file are both said, one paragraph each.
TEST(LogConfiguration, ARefusedConfigurationAndLogFileAreBothSaid)
{
    const juce::File conf = DataRoot().getChildFile("folder.conf");
    ASSERT_TRUE(conf.createDirectory().wasOk());
    CaptureStdout captured;
    // The log file comes in as the second argument here. It is still looked at although the
    // configuration is refused, and its paragraph comes second.
    Engine().ReadConfiguration(conf.getFullPathName().toStdString(), "logs/x.log");
    EXPECT_EQ(Engine().GetConfigurationProblem(),
              "The log configuration " + conf.getFullPathName().toStdString() +
                  " is not a regular file: the log keeps its default settings\n\nThe log file logs/x.log is not "
                  "used (not a full path): the log goes to the terminal");
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogLine, ExactFormat)
{
    CaptureStdout captured;
    // The clock is replaced before Configure makes the engine, so that the time column counts from
    // this value.
    FakeClockScope clock(16'000'000'000'000'000);
    Configure("midi info\n");
    // 12'340'000 ticks of 100 ns are 1.234 s, hence 1234 in the time column.
    gNow += 12'340'000;

    std::ostringstream message;
    message << "Ports closed";
    std::string tid = std::to_string(nrv::platform::GetCurrentThreadId());
    // Pads a short id to five characters; max keeps resize from cutting a longer one.
    tid.resize(std::max<std::size_t>(tid.size(), 5), ' ');
    EXPECT_EQ(Engine().FormatLine("midi", 1, message),
              "[LOG] 1234   | " + tid + " | midi            | info   | Ports closed\n");

    // A category over 15 characters is written whole and pushes the later columns to the right.
    const std::string longCategory = "a_category_longer_than_fifteen";
    EXPECT_NE(Engine().FormatLine(longCategory, 4, message).find("| " + longCategory + " | error  | "),
              std::string::npos);
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogLine, MessageParts)
{
    CaptureStdout captured;
    Configure("parts debug\n");
    CLog& log = Engine();
    // Parts are joined with nothing between them and true prints as 1, which gives 11x2.5a.
    log.LogDebug("parts", 1, true, 'x', 2.5, "a");
    // Floating-point parts keep six significant digits, as in a plain stream: 1234567.0 becomes
    // 1.23457e+06 while 100000.0 still fits.
    log.LogDebug("parts", 0.1f, " ", 1234567.0, " ", 100000.0, " ", -7LL, " ", 4000000000u);
    // hex and the fill character must not leak into the next message, which prints 255 and not ff.
    log.LogDebug("parts", "received ack 0x", std::hex, std::setw(2), std::setfill('0'), 10);
    log.LogDebug("parts", 255, " ", juce::String(juce::CharPointer_UTF8("d\xc3\xa9j\xc3\xa0")));
    // Boost writes a path in quotes with & as its escape sign, so & becomes && and the inner quote
    // gets an & before it.
    log.LogDebug("parts", boost::filesystem::path("a&b\"c"));
    log.LogDebug("parts", "two\nlines");
    // A width is used up by the next part alone: ab is padded to four, the bar behind it is not.
    // left stays in force, so 7 has its blanks behind it.
    log.LogDebug("parts", -0.0, " ", 1e-5, " ", 123456789LL, " ", std::setw(4), "ab", "|", std::setw(4),
                 std::string("cd"), "|", std::left, std::setw(4), 7, "|", 2.5);

    std::istringstream lines(captured.Text());
    std::vector<std::string> messages;
    // The engine's own lines, such as those about the configuration, are in the capture too and
    // are skipped.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[LOG] ", 0) == 0)
            messages.push_back(Message(line));
    ASSERT_EQ(messages.size(), 7u) << captured.Text();
    EXPECT_EQ(messages[0], "11x2.5a");
    EXPECT_EQ(messages[1], "0.1 1.23457e+06 100000 -7 4000000000");
    EXPECT_EQ(messages[2], "received ack 0x0a");
    EXPECT_EQ(messages[3], "255 d\xc3\xa9j\xc3\xa0");
    EXPECT_EQ(messages[4], "\"a&&b&\"c\"");
    // A line break inside a part stays inside the one line, as an escape.
    EXPECT_EQ(messages[5], "two\\nlines");
    // Widths apply to texts and numbers alike, and a manipulator lasts to the end of its message.
    EXPECT_EQ(messages[6], "-0 1e-05 123456789   ab|  cd|7   |2.5");
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogFile, SuffixFirstAndLastLines)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const juce::File file = DataRoot().getChildFile("logs/norvane.log");
    // A log file in a missing folder is refused, so the parent must be there first.
    file.getParentDirectory().createDirectory();
    {
        CaptureStdout captured;
        // These ticks of 100 ns are 1457186829 s since 1970. The time zone is set to UTC above
        // because the name's suffix is in local time.
        FakeClockScope clock(14571868290000000); // Sat Mar 05 14:07:09 2016
        // Without an ExtendedFilename line the time is added to the name; tests that want the
        // plain name set it to 0.
        Configure("OutputFile " + file.getFullPathName().toStdString() + "\ninit notice\n");
        Engine().LogNotice("init", "Norvane started.");
        // The release writes the closing lines, so it must come before the file is read and while
        // the capture still stands.
        CSingleton<CLog>::ReleaseInstance();
    }
    const juce::File stamped = file.getSiblingFile("norvane.log_2016_Mar_05_14-07-09");
    ASSERT_TRUE(stamped.existsAsFile());
    const std::string text = ReadFile(stamped);
    // rfind from position 0 can match only at the start, so the redirect line must be the very
    // first.
    EXPECT_EQ(text.rfind("#### Stdout redirected to file " + stamped.getFullPathName().toStdString() + "\n", 0), 0u);
    EXPECT_NE(text.find("| init            | notice | Norvane started.\n"), std::string::npos);
    EXPECT_NE(text.find("LOG - STOP THREAD asked "), std::string::npos);
    const std::string last = "#### Log engine destruction.\n";
    EXPECT_EQ(text.compare(text.size() - last.size(), last.size(), last), 0) << text;
}

namespace
{
// Keeps the lines handed to the receiver.
class LineRecorder : public CLog::Output
{
public:
    // The line comes with its line feed. The list has no lock, so only one thread may log while
    // this is attached.
    void Write(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};
} // namespace

// Text from outside (a service's answer, a file, a device) can hold anything: every control
// character in a message is written as an escape, so each message stays one line of the file
// and no text can pass for a line of its own.
TEST(LogFile, HostileTextStaysOnItsOwnLine)
{
    const struct
    {
        // The text with a zero byte is built with its length, 8, since the constructor from a char
        // pointer would stop at the zero.
        std::string text;
        // Unlike in the echoed configuration, a backslash in a message stays single. The two bytes
        // c2 85 form one control character and become one escape, while printable two-byte
        // characters stay as they are.
        std::string written;
    } cases[] = {
        {"STP-16\n[LOG] 999 | 1 | forged | notice | FORGED LINE",
         "STP-16\\n[LOG] 999 | 1 | forged | notice | FORGED LINE"},
        {"STP-16\r[LOG] 999 | 1 | forged | notice | FORGED LINE",
         "STP-16\\r[LOG] 999 | 1 | forged | notice | FORGED LINE"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1b[2Jcleared\x1b[0m", "\\x1B[2Jcleared\\x1B[0m"},
        {"tab\there\x7f\x01", "tab\\there\\x7F\\x01"},
        {"next line \xc2\x85 here", "next line \\x85 here"},
        {"kept: d\xc3\xa9j\xc3\xa0 \xc2\xa9 \\ back\\n", "kept: d\xc3\xa9j\xc3\xa0 \xc2\xa9 \\ back\\n"},
        {"ends with a line break\n", "ends with a line break\\n"},
        {"\n\n\n", "\\n\\n\\n"},
    };
    const juce::File file = DataRoot().getChildFile("hostile.log");
    LineRecorder recorder;
    {
        CaptureStdout captured;
        Configure("OutputFile " + file.getFullPathName().toStdString() + "\nExtendedFilename 0\nweb info\n");
        Engine().SetOutput(&recorder);
        for (const auto& c : cases)
            Engine().LogInfo("web", "[Service] sku ", c.text, " (", std::string_view(c.text), ")");
        Engine().SetOutput(nullptr);
        CSingleton<CLog>::ReleaseInstance();
    }
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    std::vector<std::string> messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        // A text that broke out of its line would show in one of two ways: a piece starting with
        // "[LOG] " raises the message count above nine, and other leftovers fail the prefix check.
        if (line.rfind("[LOG] ", 0) == 0)
            messages.push_back(Message(line));
        else
            EXPECT_TRUE(line.rfind("#", 0) == 0 || line.rfind("LOG ", 0) == 0) << "a line of no message: " << line;
    }
    ASSERT_EQ(messages.size(), std::size(cases)) << text;
    ASSERT_EQ(recorder.lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string& written = cases[i].written;
        EXPECT_EQ(messages[i], "[Service] sku " + written + " (" + written + ")") << i;
        // The first line feed must also be the last character, so the receiver gets exactly one
        // line per message.
        EXPECT_EQ(recorder.lines[i].find('\n'), recorder.lines[i].size() - 1) << i;
        EXPECT_EQ(Message(recorder.lines[i]), messages[i] + "\n") << i;
    }
}

// While standard output goes to the log file, what others write there (JUCE's alert sound is a
// BEL, code prints pieces without a line break) reaches the file with its control characters as
// escapes and its line breaks kept; a piece left open is ended before the engine's next line.
TEST(LogFile, OutsideTextOnStandardOutputKeepsLinesApartAndNoControlByte)
{
    const juce::File file = DataRoot().getChildFile("outside.log");
    {
        CaptureStdout captured;
        Configure("OutputFile " + file.getFullPathName().toStdString() + "\nExtendedFilename 0\ninit notice\n");
        // No line break follows, so the engine has to end this piece itself before its own line.
        std::cout << "\a" << std::flush;
        Engine().LogNotice("init", "after the alert");
        std::cout << "Creating table presets : ";
        std::cout << "success" << std::endl;
        // The typed backslash is doubled in the file, which keeps it apart from the escape of a
        // real BEL.
        std::cout << "tab\there\x1b[2J \\x07 \r\n";
        // A two-byte control character written a byte at a time.
        std::cout.put('\xc2').put('\x85').put('\n');
        // c2 may be the first half of a character, so what to do with it depends on the next byte.
        // A log line comes instead, and the byte is written as it is.
        std::cout << "lead \xc2";
        Engine().LogNotice("init", "between");
        // The same lead byte, but its second half arrives with the next write. The pair is a
        // printable sign and must be kept whole.
        std::cout << "d\xc3\xa9j\xc3\xa0 \xc2";
        std::cout << "\xa9 kept";
        // The last piece is still open here; the release has to end it before the closing line.
        CSingleton<CLog>::ReleaseInstance();
    }
    const std::string text = ReadFile(file);
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Thread lines are left out and log lines cut to their message, since times and thread ids
    // differ from run to run.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("LOG ", 0) != 0)
            lines.push_back(line.rfind("[LOG] ", 0) == 0 ? "[LOG] " + Message(line) : line);
    const std::vector<std::string> expected = {
        "#### Stdout redirected to file " + file.getFullPathName().toStdString(),
        "\\x07",
        "[LOG] after the alert",
        "Creating table presets : success",
        "tab\\there\\x1B[2J \\\\x07 \\r",
        "\\x85",
        "lead \xc2",
        "[LOG] between",
        "d\xc3\xa9j\xc3\xa0 \xc2\xa9 kept",
        "#### Log engine destruction.",
    };
    EXPECT_EQ(lines, expected) << text;
    EXPECT_EQ(text.back(), '\n');
}

// Outside text from one thread while eight others log: every line reaches the file whole.
TEST(LogThreads, OutsideTextWhileEightThreadsLog)
{
    const juce::File file = DataRoot().getChildFile("mixed.log");
    constexpr int kLines = 300;
    {
        CaptureStdout captured;
        Configure("OutputFile " + file.getFullPathName().toStdString() + "\nExtendedFilename 0\nthreads info\n");
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w)
            workers.emplace_back(
                [w]
                {
                    for (int i = 0; i < kLines; ++i)
                        CSingleton<CLog>::GetInstance()->LogInfo("threads", "worker ", w, " line ", i);
                });
        for (int i = 0; i < kLines; ++i)
        {
            // Word and number are joined first so that they go out as one piece, which a log line
            // should not split.
            std::cout << "outside " + std::to_string(i) + " ";
            // Only one piece in three ends its line, so outside text is often still open when a
            // worker logs.
            std::cout << (i % 3 == 0 ? "\a\n" : "\a ");
        }
        for (auto& worker : workers)
            worker.join();
        CSingleton<CLog>::ReleaseInstance();
    }
    const std::string text = ReadFile(file);
    std::istringstream in(text);
    int logLines = 0, outsidePieces = 0;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("[LOG] ", 0) == 0)
        {
            ++logLines;
            EXPECT_EQ(Message(line).rfind("worker ", 0), 0u) << line;
            continue;
        }
        if (line.rfind("#", 0) == 0 || line.rfind("LOG ", 0) == 0)
            continue;
        // Outside text alone on its line, in its own order, however the log lines cut it.
        std::istringstream pieces(line);
        // Words are checked, not lines, because where a line is cut depends on timing. The numbers
        // must still run from 0 to 299 with none lost, doubled or out of order.
        for (std::string word; pieces >> word;)
        {
            if (word != "outside" && word != "\\x07")
            {
                EXPECT_EQ(word, std::to_string(outsidePieces++)) << line;
            }
        }
    }
    // Eight workers with 300 lines each make 2400; fewer would mean a line was lost or glued to
    // another.
    EXPECT_EQ(logLines, 8 * kLines);
    EXPECT_EQ(outsidePieces, kLines);
    EXPECT_EQ(text.find('\a'), std::string::npos);
}

TEST(LogFile, BareNameGoesToTheDesktopAndUnwritableFileKeepsStdout)
{
    const juce::File desktop = DataRoot().getChildFile("Desktop");
    desktop.createDirectory();
    ::setenv("XDG_DESKTOP_DIR", desktop.getFullPathName().toRawUTF8(), 1);
    {
        CaptureStdout captured;
        // A name without a folder is placed on the desktop, which the variable set above points
        // into the test data.
        Configure("OutputFile plain.log\nExtendedFilename 0\n");
        CSingleton<CLog>::ReleaseInstance();
    }
    ::unsetenv("XDG_DESKTOP_DIR");
    EXPECT_TRUE(desktop.getChildFile("plain.log").existsAsFile());

    CaptureStdout captured;
    // The folder does not exist, so the open fails and the engine goes on with standard output; an
    // error passes the default threshold of init.
    Configure("OutputFile /no/such/folder/x.log\nExtendedFilename 0\n");
    Engine().LogError("init", "still visible");
    EXPECT_NE(captured.Text().find("#### Output file not open (/no/such/folder/x.log)\n"), std::string::npos);
    EXPECT_NE(captured.Text().find("still visible"), std::string::npos);
    CSingleton<CLog>::ReleaseInstance();
}

// The log file is opened without waiting, and kept only as a regular file or a new one: anything
// else is said and the log stays on standard output. A name without a folder goes to the desktop,
// a backslash being a character of the name.
TEST(LogFile, OpenedOnlyAsARegularFileOrANewOne)
{
    const juce::File desktop = DataRoot().getChildFile("Desktop");
    ASSERT_TRUE(desktop.createDirectory().wasOk());
    // The rows that need something on disk share this path. It is cleared before and after each
    // row, so a folder or pipe left by one cannot decide the next.
    const std::string at = DataRoot().getChildFile("at").getFullPathName().toStdString();
    const auto notUsed = [&](const std::string& name, const std::string& why)
    { return "The log file " + name + " is not used (" + why + "): the log goes to the terminal"; };
    const struct
    {
        const char* name;
        // Puts the item in place before the engine opens it. A plain open of a pipe for writing
        // waits until a reader comes, so an engine that waited would hang in the pipe row.
        std::function<bool(const std::string&)> make;
        // "logs/x.log" has a folder part but is no full path and is refused, whereas a name
        // without any slash is accepted and goes to the desktop.
        std::string outputFile;
        std::string problem;
        std::string file = {}; // where the log goes when it is used
    } cases[] = {
        {"a link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, at,
         notUsed(at, "not a regular file")},
        {"a folder", [](const std::string& p) { return juce::File(p).createDirectory().wasOk(); }, at,
         notUsed(at, "not a regular file")},
        {"a missing folder", [](const std::string&) { return true; }, at + "/none/x.log",
         notUsed(at + "/none/x.log", "No such file or directory")},
        {"a relative path", [](const std::string&) { return true; }, "logs/x.log",
         notUsed("logs/x.log", "not a full path")},
        {"a regular file", [](const std::string& p) { return juce::File(p).replaceWithText("old text\n"); }, at, "",
         at},
        {"a new file", [](const std::string&) { return true; }, at, "", at},
        {"a name with a backslash", [](const std::string&) { return true; }, "nrvqa\\probe.log", "",
         desktop.getFullPathName().toStdString() + "/nrvqa\\probe.log"},
        {"a pipe without a reader", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, at,
         notUsed(at, "not a regular file")},
    };
    ::setenv("XDG_DESKTOP_DIR", desktop.getFullPathName().toRawUTF8(), 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::File(at).deleteRecursively();
        ASSERT_TRUE(c.make(at));
        std::string problem;
        std::string out;
        {
            CaptureStdout captured;
            Configure("OutputFile " + c.outputFile + "\nExtendedFilename 0\n");
            // Read before the release, because the problem is kept by the engine; the output is
            // copied after it, so the closing lines are included.
            problem = Engine().GetConfigurationProblem();
            Engine().LogError("init", "still visible");
            CSingleton<CLog>::ReleaseInstance();
            out = captured.Text();
        }
        EXPECT_EQ(problem, c.problem);
        if (c.file.empty())
        {
            EXPECT_NE(out.find("still visible"), std::string::npos) << out;
            EXPECT_NE(out.find("#### " + c.problem + "\n"), std::string::npos) << out;
        }
        else
        {
            const std::string text = ReadFile(juce::File(c.file));
            // The engine's lines show a backslash doubled.
            const std::string shown = juce::String(c.file).replace("\\", "\\\\").toStdString();
            EXPECT_EQ(text.rfind("#### Stdout redirected to file " + shown + "\n", 0), 0u) << text;
            EXPECT_NE(text.find("still visible"), std::string::npos) << text;
            // An existing file is emptied, not added to.
            EXPECT_EQ(text.find("old text"), std::string::npos) << text;
        }
        juce::File(at).deleteRecursively();
    }
    ::unsetenv("XDG_DESKTOP_DIR");
}

TEST(LogAssert, ThresholdMatrix)
{
    const struct
    {
        const char* level;
        // Logging and throwing have separate limits: at warning a failed assertion does both, at
        // except it throws without a line, at assert it does neither.
        bool logs, throws;
    } cases[] = {{"warning", true, true}, {"except", false, true}, {"assert", false, false}};
    for (const auto& c : cases)
    {
        CaptureStdout captured;
        Configure(std::string("internal ") + c.level + "\n");
        bool threw = false;
        try
        {
            NRV_ASSERT(1 + 1 == 3, "internal", "out of range CC");
        }
        catch (const std::logic_error& error)
        {
            threw = true;
            EXPECT_STREQ(error.what(), "1 + 1 == 3");
        }
        const std::string out = captured.Text();
        EXPECT_EQ(threw, c.throws) << c.level;
        // The line break in the assertion text is escaped in the log, hence the doubled backslash.
        // The file name stands without its folder, and the line number after + is left open.
        EXPECT_EQ(out.find("assert fail  => 1 + 1 == 3\\nat file : LogTests.cpp +") != std::string::npos, c.logs)
            << c.level;
        // A failed NRV_ASSERT stops the log thread in all three rows, even where it neither logs
        // nor throws.
        EXPECT_NE(out.find("LOG - STOP THREAD asked "), std::string::npos) << c.level;
        CSingleton<CLog>::ReleaseInstance();
    }

    CaptureStdout captured;
    Configure("internal warning\n");
    NRV_ASSERT(true, "internal");
    // A failed NRV_CHECK logs but neither throws nor stops the log thread. Nothing catches here,
    // so a throw would fail the test.
    NRV_CHECK(false, "internal", "reason");
    const std::string out = captured.Text();
    EXPECT_NE(out.find("assert fail  => false\\nat file : LogTests.cpp +"), std::string::npos);
    EXPECT_NE(out.find("\\nreason\n"), std::string::npos);
    EXPECT_EQ(out.find("LOG - STOP THREAD asked "), std::string::npos);
    CSingleton<CLog>::ReleaseInstance();
}

namespace
{
// Fails the test when it is called after SetOutput has moved away from it.
class Receiver : public CLog::Output
{
public:
    // Called while the test thread swaps receivers, so it only counts, in atomics, and leaves the
    // judging to the test.
    void Write(const std::string& line) override
    {
        if (!attached)
            ++callsWhileDetached;
        if (line.rfind("[LOG] ", 0) != 0 || line.back() != '\n' || line.find("worker") == std::string::npos)
            ++brokenLines;
        ++received;
        // Logs from inside a call made by the engine, which must not deadlock. This line has no
        // "worker" in it, so if it were handed to a receiver it would count as broken, and the
        // test expects none.
        if (logsItself)
            CSingleton<CLog>::GetInstance()->LogError("threads", "from the receiver");
    }
    std::atomic<bool> attached{false};
    std::atomic<int> callsWhileDetached{0}, brokenLines{0}, received{0};
    // A plain bool is enough, as it is set before the workers start and not changed afterwards.
    bool logsItself = false;
};
} // namespace

TEST(LogThreads, ReceiverSwappedWhileEightThreadsLog)
{
    CaptureStdout captured;
    Configure("threads info\n");
    CLog& log = Engine();
    Receiver first, second;
    second.logsItself = true;

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            // Each worker writes at least 200 lines even if stop comes early, which gives the 1600
            // checked at the end. The stars vary from 0 to 49, so the lines differ in length.
            for (int i = 0; !stop || i < 200; ++i)
                log.LogInfo("threads", "worker ", w, " line ", i, " ", std::string(static_cast<std::size_t>(i % 50), '*'));
        });
    // 200 swaps can be over before much is logged, so swapping goes on until both receivers have
    // 100 lines. The deadline ends the loop if one of them gets nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < 200 || ((first.received < 100 || second.received < 100) &&
                                        std::chrono::steady_clock::now() < deadline);
         ++round)
    {
        Receiver& next = round % 2 == 0 ? first : second;
        Receiver& previous = round % 2 == 0 ? second : first;
        // attached goes up before SetOutput and down only after it returns, so a detached call
        // means SetOutput came back while the old receiver could still be called. In round 0 next
        // is first and previous is second.
        next.attached = true;
        log.SetOutput(&next);
        previous.attached = false;
        std::this_thread::yield();
    }
    // Both receivers live on this stack frame, so the engine must let go of them before the test
    // ends.
    log.SetOutput(nullptr);
    first.attached = false;
    second.attached = false;
    stop = true;
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(first.callsWhileDetached + second.callsWhileDetached, 0);
    EXPECT_EQ(first.brokenLines + second.brokenLines, 0);
    EXPECT_GE(first.received, 100);
    EXPECT_GE(second.received, 100);

    std::istringstream lines(captured.Text());
    int logLines = 0;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("[LOG] ", 0) != 0)
            continue;
        ++logLines;
        const std::string message = Message(line);
        const bool whole = message.rfind("worker ", 0) == 0 || message == "from the receiver";
        ASSERT_TRUE(whole) << line;
    }
    EXPECT_GE(logLines, 8 * 200);
    CSingleton<CLog>::ReleaseInstance();
}

TEST(LogEngine, NoNewEngineAfterProcessExitClosedIt)
{
    CaptureStdout captured;
    CLog* live = CSingleton<CLog>::GetInstance();
    CLog::SetClosedForProcessExit(true);
    EXPECT_EQ(CSingleton<CLog>::GetInstance(), live); // a live engine stays reachable
    CSingleton<CLog>::ReleaseInstance();

    // After the release callers still get an object, the same one each time, but its lines go
    // nowhere.
    CLog* inert = CSingleton<CLog>::GetInstance();
    inert->LogError("exit", "goes nowhere");
    EXPECT_EQ(CSingleton<CLog>::GetInstance(), inert);
    // The flag is static, so leaving it set would keep later tests from getting a working engine.
    CLog::SetClosedForProcessExit(false);
    EXPECT_EQ(captured.Text().find("goes nowhere"), std::string::npos);
    // First and last place are equal, so the start line was not written a second time by the inert
    // object.
    EXPECT_EQ(captured.Text().find("#### Log engine initialization."), captured.Text().rfind("#### Log engine initialization."));
}

namespace
{
struct Rings : CLogBuffers
{
    // bytesAt0 goes to the start of the ring and bytesAtRead to the read index. Neither copy wraps
    // or checks bounds, so both must fit before the ring's end. Unread text runs from read up to,
    // but not including, write.
    void Put(int ring, int read, const std::string& bytesAt0, const std::string& bytesAtRead, int write, bool inUse)
    {
        char* data = mBuffer.get() + ring * kRingSize;
        std::copy(bytesAt0.begin(), bytesAt0.end(), data);
        std::copy(bytesAtRead.begin(), bytesAtRead.end(), data + read);
        mRings[static_cast<std::size_t>(ring)].readIndex = read;
        mRings[static_cast<std::size_t>(ring)].writeIndex = write;
        mRings[static_cast<std::size_t>(ring)].inUse = inUse;
    }
    int ReadIndex(int ring) { return mRings[static_cast<std::size_t>(ring)].readIndex; }
};
} // namespace

TEST(LogBuffers, PassCopiesUnreadTextIncludingWraps)
{
    CaptureStdout captured;
    Rings rings;
    rings.Flush();
    EXPECT_EQ(captured.Text(), "");

    // hello fills 9995 to 9999 and world goes on from 0 up to the write index 5, so the pass has
    // to join two parts.
    rings.Put(0, 9995, "world", "hello", 5, true); // wraps
    rings.Put(3, 10, "", "plain", 15, true);
    // Seven bytes look unread here, but a ring not in use is passed over and keeps its read index.
    rings.Put(7, 0, "skipped", "", 7, false); // not in use
    rings.Flush();
    EXPECT_EQ(captured.Text(), "helloworldplain");
    EXPECT_EQ(rings.ReadIndex(0), 5);
    EXPECT_EQ(rings.ReadIndex(7), 0);
    // Read has caught up with write in the used rings, so a second pass adds nothing.
    rings.Flush();
    EXPECT_EQ(captured.Text(), "helloworldplain");
}

TEST(LogBuffers, StartAndStopMessages)
{
    CaptureStdout captured;
    {
        Rings never;
        never.StopThread();
    }
    EXPECT_EQ(captured.Text(), "");

    Rings rings;
    // Three starts give one start message: neither the repeated start nor the one after a stop
    // writes another. Both stops are reported, each with its flush.
    rings.StartThread();
    rings.StartThread();
    rings.StopThread();
    rings.StopThread();
    rings.StartThread();
    // Copied before the rings are destroyed, so whatever is written then is not counted.
    const std::string out = captured.Text();
    const auto count = [&](const std::string& what) {
        int n = 0;
        for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("LOG - START THREAD "), 1);
    EXPECT_EQ(count("LOG - STOP THREAD asked "), 2);
    EXPECT_EQ(count("LOG FLUSH DONE "), 2);
}
