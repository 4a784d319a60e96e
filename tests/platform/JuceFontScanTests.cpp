// JUCE's font scan as the build compiles it (cmake/juce-patches), each scan in a process of its own
// (tests/platform/FontScanProbe.cpp): a font folder that a link or a bind leads back into, however
// it is spelled, is walked once, and many files left out come to one line; no pseudo file system
// is entered, and the walk stops at a bound, each said in one line. JUCE knew a folder it had
// walked by the text of a link's target, so a link back spelled another way (c -> a -> .) was
// walked into for ever, it named each file it left out on a line of its own, and it followed a
// link to / or /proc through the whole file system.
#include "platform/Spawn.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace juce_font_scan
{
using nrv::test::DataRoot;
using nrv::test::ReadFile;

// A font folder's tree, below a folder of its own ("<r>" in a link's target stands for it).
struct Layout
{
    const char* name;
    // Each holds a pipe named like a font: the scan names each such file it passes, once for every
    // time it walks the folder.
    std::vector<std::string> folders;
    // Where, and what it leads to.
    std::vector<std::pair<std::string, std::string>> links;
    // What JUCE_FONT_PATH names, in order.
    std::vector<std::string> fontFolders;
    // A folder shown at another place (made empty), in a mount namespace of the scan's own.
    std::vector<std::pair<std::string, std::string>> binds = {};
};

std::string Replaced(std::string text, const std::string& root)
{
    for (auto at = text.find("<r>"); at != std::string::npos; at = text.find("<r>", at + root.size()))
        text.replace(at, 3, root);
    return text;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : between) + part;
    return joined;
}

std::vector<std::string> Below(const std::string& root, const std::vector<std::string>& relative)
{
    std::vector<std::string> paths;
    for (const std::string& path : relative)
        paths.push_back(root + "/" + path);
    return paths;
}

struct Scan
{
    std::optional<int> exit;
    std::vector<std::string> lines;
};

// Runs the probe with JUCE_FONT_PATH naming `fontFolders`, then scanning `scanned`, each bind of
// `binds` made first, in `workingFolder` when one is given.
Scan RunProbe(const std::vector<std::string>& fontFolders, const std::vector<std::string>& scanned,
              const std::vector<std::pair<std::string, std::string>>& binds = {},
              const std::string& workingFolder = {})
{
    static int runs = 0;
    const juce::File output = DataRoot().getChildFile("scan-" + juce::String(++runs) + ".log");
    std::vector<std::string> command;
    if (!binds.empty())
    {
        std::string script;
        for (const auto& [shown, at] : binds)
            script += "mount --bind '" + shown + "' '" + at + "' && ";
        command = nrv::test::MountNamespace();
        command.insert(command.end(), {"sh", "-c", script + "exec \"$0\" \"$@\""});
    }
    command.push_back("env");
    if (!workingFolder.empty())
        command.insert(command.end(), {"-C", workingFolder});
    command.insert(command.end(), {"JUCE_FONT_PATH=" + Joined(fontFolders, ";"), NRV_FONT_SCAN_PROBE,
                                   output.getFullPathName().toStdString()});
    command.insert(command.end(), scanned.begin(), scanned.end());
    Scan scan{nrv::platform::RunProcess(command), {}};
    std::istringstream text(ReadFile(output));
    for (std::string line; std::getline(text, line);)
        scan.lines.push_back(line);
    return scan;
}

// The file a line names as left out ("Font file <path> left out: <why>"), or empty.
std::string LeftOut(const std::string& line)
{
    const std::string start = "Font file ";
    const auto end = line.find(" left out: ");
    if (line.rfind(start, 0) != 0 || end == std::string::npos)
        return {};
    return line.substr(start.size(), end - start.size());
}

// The pipe a folder of the layout holds, named after the folder.
std::string Pipe(const std::string& folder)
{
    std::string name = folder;
    for (char& c : name)
        c = c == '/' ? '-' : c;
    return folder + "/" + name + ".ttf";
}

// How many folders and files one scan meets at most, font folders and all below them together.
constexpr int kWalkBound = 50000;

// The line that says what a font folder's walk left out ("Font folder <folder> walked in part: ..."),
// for each line that says it.
std::vector<std::string> WalkedInPart(const Scan& scan, const std::string& folder)
{
    std::vector<std::string> said;
    const std::string start = "Font folder " + folder + " walked in part: ";
    for (const std::string& line : scan.lines)
        if (line.rfind(start, 0) == 0)
            said.push_back(line.substr(start.size()));
    return said;
}

// How many files below `folder` the scan left out, as its lines say: each named, or counted in
// the line after them.
int LeftOutCount(const Scan& scan, const std::string& folder)
{
    int named = 0;
    for (const std::string& line : scan.lines)
    {
        named += LeftOut(line).rfind(folder + "/", 0) == 0 ? 1 : 0;
        const std::string counted = " font files under " + folder + " left out, the first 3 of them named above";
        if (line.size() > counted.size() && line.compare(line.size() - counted.size(), counted.size(), counted) == 0)
            return std::stoi(line.substr(0, line.size() - counted.size()));
    }
    return named;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Whether /dev is a devtmpfs mount, as the kernel's mount table says.
bool DevIsDevtmpfs()
{
    std::istringstream table(ReadFile(juce::File("/proc/self/mountinfo")));
    for (std::string line; std::getline(table, line);)
    {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        const auto separator = line.find(" - ");
        if (mountPoint == "/dev" && separator != std::string::npos &&
            line.compare(separator + 3, 9, "devtmpfs ") == 0)
            return true;
    }
    return false;
}

bool Make(const Layout& layout, const std::string& root)
{
    std::error_code error;
    for (const std::string& folder : layout.folders)
        if (!std::filesystem::create_directories(root + "/" + folder, error) && error)
            return false;
    for (const auto& bind : layout.binds)
        if (!std::filesystem::create_directories(root + "/" + bind.second, error) && error)
            return false;
    for (const std::string& folder : layout.folders)
        if (!nrv::test::MakeUnreadable(root + "/" + Pipe(folder), nrv::test::Unreadable::Pipe))
            return false;
    for (const auto& [where, to] : layout.links)
        if (::symlink(Replaced(to, root).c_str(), (root + "/" + where).c_str()) != 0)
            return false;
    return true;
}

// Each pipe of the layout named once, by whatever path led to it.
testing::AssertionResult EachNamedOnce(const Scan& scan, const Layout& layout, const std::string& root)
{
    std::map<std::string, int> named;
    for (const std::string& line : scan.lines)
    {
        std::error_code error;
        const std::string file = LeftOut(line);
        const auto real = std::filesystem::canonical(file, error);
        if (file.empty() || error)
            return testing::AssertionFailure() << "\"" << line << "\" names no pipe of the layout";
        ++named[real.string()];
    }
    std::map<std::string, int> expected;
    for (const std::string& folder : layout.folders)
        expected[std::filesystem::canonical(root + "/" + Pipe(folder)).string()] = 1;
    if (named != expected || scan.exit != 0)
    {
        auto failure = testing::AssertionFailure();
        failure << "exit " << (scan.exit ? std::to_string(*scan.exit) : "none") << ", lines:\n";
        for (const std::string& line : scan.lines)
            failure << line << "\n";
        return failure;
    }
    return testing::AssertionSuccess();
}
} // namespace juce_font_scan

using namespace juce_font_scan;

// Every spelling of a way back into a folder already walked: the font scan at a process's start
// (juce::Font::findAllTypefaceNames) walks each folder once, and so does a folder handed to
// juce::Typeface::scanFolderForFonts. Links out of the font folders are still followed.
TEST(JuceFontScan, EachFolderIsWalkedOnceWhateverLeadsToIt)
{
    const Layout layouts[] = {
        {"sub-folders, no links", {"fonts", "fonts/sub", "fonts/sub/deeper"}, {}, {"fonts"}},
        {"a link out", {"fonts", "elsewhere"}, {{"fonts/more", "../elsewhere"}}, {"fonts"}},
        {"a -> .", {"fonts"}, {{"fonts/a", "."}}, {"fonts"}},
        {"a -> ./", {"fonts"}, {{"fonts/a", "./"}}, {"fonts"}},
        {"a -> ../fonts", {"fonts"}, {{"fonts/a", "../fonts"}}, {"fonts"}},
        {"a -> the folder's absolute path", {"fonts"}, {{"fonts/a", "<r>/fonts"}}, {"fonts"}},
        {"a -> the folder's absolute path/", {"fonts"}, {{"fonts/a", "<r>//fonts/"}}, {"fonts"}},
        {"c -> a -> ., d -> a", {"fonts"}, {{"fonts/a", "."}, {"fonts/c", "a"}, {"fonts/d", "a"}}, {"fonts"}},
        {"a link to the parent", {"fonts", "fonts/sub"}, {{"fonts/sub/up", ".."}}, {"fonts"}},
        {"a link to the grandparent", {"fonts", "fonts/sub"}, {{"fonts/sub/home", "../.."}}, {"fonts"}},
        {"a link to a link to the folder", {"fonts"}, {{"alias", "fonts"}, {"fonts/a", "../alias"}}, {"fonts"}},
        {"the font folder named through a link", {"fonts"}, {{"alias", "fonts"}, {"fonts/a", "../fonts"}}, {"alias"}},
        {"a link from one font folder to the next", {"one", "two"}, {{"one/two", "../two"}}, {"one", "two"}},
        {"a link from one font folder back to the one before",
         {"one", "two"},
         {{"two/one", "<r>/one"}},
         {"one", "two"}},
        {"font folders linked both ways",
         {"one", "two"},
         {{"one/two", "../two"}, {"two/one", "<r>/one"}},
         {"one", "two"}},
        {"a font folder inside another", {"fonts", "fonts/sub"}, {}, {"fonts", "fonts/sub"}},
        {"one font folder by two paths", {"fonts"}, {{"alias", "fonts"}}, {"fonts", "alias"}},
        {"a folder bound inside itself", {"fonts"}, {}, {"fonts"}, {{"fonts", "fonts/sub"}}},
        {"one folder bound at two font folders", {"fonts"}, {}, {"fonts", "other"}, {{"fonts", "other"}}},
    };
    std::string notRun;
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        if (!layout.binds.empty() && nrv::test::MountNamespace().empty())
        {
            notRun += std::string(notRun.empty() ? "" : ", ") + layout.name;
            continue;
        }
        const std::string root =
            DataRoot().getChildFile("walk-" + juce::String(&layout - layouts)).getFullPathName().toStdString();
        ASSERT_TRUE(Make(layout, root));
        std::vector<std::pair<std::string, std::string>> binds;
        for (const auto& [shown, at] : layout.binds)
            binds.emplace_back(root + "/" + shown, root + "/" + at);
        const std::vector<std::string> fontFolders = Below(root, layout.fontFolders);

        EXPECT_TRUE(EachNamedOnce(RunProbe(fontFolders, {}, binds), layout, root)) << "at the start";
        // Handed over one by one, each folder is a scan of its own.
        if (fontFolders.size() == 1)
        {
            EXPECT_TRUE(EachNamedOnce(RunProbe({root + "/none"}, fontFolders, binds), layout, root)) << "handed over";
        }
    }
    if (!notRun.empty())
        NRV_SKIP_OR_FAIL_IN_CI(nrv::test::NoMountNamespace(notRun));
}

// Many files named like fonts that are no font it can read, of each kind: the scan names a few and
// says in one line how many it left out below which font folder.
TEST(JuceFontScan, ManyFilesLeftOutComeToOneLine)
{
    using nrv::test::Unreadable;
    const struct
    {
        const char* name;
        int count;
        // How many sub-folders of the font folder they are spread over (0: none, all in the folder).
        int subFolders;
        // The kind of the n-th file.
        std::function<Unreadable(int n)> kindOf;
    } kinds[] = {
        {"pipes", 10000, 0, [](int) { return Unreadable::Pipe; }},
        {"devices", 1000, 0, [](int) { return Unreadable::Device; }},
        {"files past the bound", 1000, 0, [](int) { return Unreadable::PastAnyBound; }},
        {"unreadable files", 1000, 0, [](int) { return Unreadable::NoReadMode; }},
        {"each kind, in sub-folders", 10000, 10,
         [](int n) { return static_cast<Unreadable>(n % nrv::test::kUnreadableKinds); }},
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        const juce::File fonts = DataRoot().getChildFile("many-" + juce::String(&kind - kinds)).getChildFile("fonts");
        for (int n = 0; n < kind.count; ++n)
        {
            const juce::File folder =
                kind.subFolders == 0 ? fonts : fonts.getChildFile("sub" + juce::String(n % kind.subFolders));
            ASSERT_TRUE(folder.createDirectory().wasOk());
            ASSERT_TRUE(nrv::test::MakeUnreadable(
                folder.getChildFile("f" + juce::String(n) + ".ttf").getFullPathName().toStdString(), kind.kindOf(n)));
        }
        const std::string folder = fonts.getFullPathName().toStdString();
        const Scan scan = RunProbe({folder}, {});
        EXPECT_EQ(scan.exit, 0);
        int named = 0;
        for (const std::string& line : scan.lines)
            named += LeftOut(line).rfind(folder + "/", 0) == 0 ? 1 : 0;
        EXPECT_EQ(named, 3);
        const std::string summary =
            std::to_string(kind.count) + " font files under " + folder + " left out, the first 3 of them named above";
        EXPECT_EQ(scan.lines.size(), 4U);
        EXPECT_EQ(scan.lines.empty() ? "" : scan.lines.back(), summary);
    }
}

// A link from a font folder to a pseudo file system, straight or through other links, or to a
// process's folder through /proc: the scan does not enter it, reads what the font folder holds
// itself, and says in one line what it did not enter. A link to / is walked up to the scan's
// bound, never into /proc, /sys or /dev. JUCE followed a link to any folder: the whole file
// system, other processes' folders too.
TEST(JuceFontScan, NoPseudoFileSystemIsEntered)
{
    const std::string root = DataRoot().getChildFile("pseudo").getFullPathName().toStdString();
    // The probe's working folder, named through /proc/self/cwd, holds a pipe named like a font.
    const std::string working = root + "/working";
    ASSERT_TRUE(juce::File(working).createDirectory().wasOk());
    ASSERT_TRUE(nrv::test::MakeUnreadable(working + "/c.ttf", nrv::test::Unreadable::Pipe));
    ASSERT_EQ(::symlink("/proc", (root + "/to-proc").c_str()), 0);
    ASSERT_EQ(::symlink("/", (root + "/to-root").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/to-proc").c_str(), (root + "/to-to-proc").c_str()), 0);

    const struct
    {
        const char* target;
        // What the line says after "<font folder>/r"; for a link to /, how it ends.
        std::string said;
        bool toRoot = false;
    } links[] = {
        {"/proc", " not entered (a proc file system)"},
        {"/proc/self", " not entered (a proc file system)"},
        {"/proc/self/fd", " not entered (a proc file system)"},
        {"/proc/self/cwd", " not entered (reached through a process's link in /proc)"},
        {"/proc/self/root", " not entered (reached through a process's link in /proc)"},
        {"/sys", " not entered (a sysfs file system)"},
        {"/dev", " not entered (a devtmpfs file system)"},
        {"/dev/pts", " not entered (a devpts file system)"},
        {"/dev/fd", " not entered (a proc file system)"},
        {"<r>/to-proc", " not entered (a proc file system)"},
        {"<r>/to-to-proc", " not entered (a proc file system)"},
        {"<r>/to-proc/self/cwd", " not entered (reached through a process's link in /proc)"},
        {"/", "stopped at the bound of " + std::to_string(kWalkBound) + " folders and files", true},
        {"<r>/to-root", "stopped at the bound of " + std::to_string(kWalkBound) + " folders and files", true},
    };
    std::string notRun;
    for (const auto& link : links)
    {
        SCOPED_TRACE(link.target);
        const std::string target = Replaced(link.target, root);
        struct statfs system = {};
        if (::statfs(target.c_str(), &system) != 0 || (std::string(link.target) == "/dev" && !DevIsDevtmpfs()))
        {
            notRun += std::string(notRun.empty() ? "" : ", ") + link.target;
            continue;
        }
        const std::string fonts = root + "/fonts-" + std::to_string(&link - links);
        ASSERT_TRUE(juce::File(fonts).createDirectory().wasOk());
        ASSERT_TRUE(nrv::test::MakeUnreadable(fonts + "/x.ttf", nrv::test::Unreadable::Pipe));
        ASSERT_EQ(::symlink(target.c_str(), (fonts + "/r").c_str()), 0);

        const Scan scan = RunProbe({fonts}, {}, {}, working);
        ASSERT_EQ(scan.exit, 0);
        const std::vector<std::string> said = WalkedInPart(scan, fonts);
        ASSERT_EQ(said.size(), 1U) << Joined(scan.lines, "\n");
        if (link.toRoot)
        {
            // Below /: /proc, /sys and /dev are not entered, whichever the line names first.
            EXPECT_EQ(said[0].rfind(fonts + "/r/", 0), 0U) << said[0];
            EXPECT_NE(said[0].find(" not entered (a "), std::string::npos) << said[0];
            EXPECT_EQ(said[0].substr(said[0].size() - std::min(said[0].size(), link.said.size())), link.said);
        }
        else
        {
            EXPECT_EQ(said[0], fonts + "/r" + link.said);
        }
        // What the font folder holds itself is read, and nothing of the working folder's.
        EXPECT_EQ(LeftOut(scan.lines.front()), fonts + "/x.ttf") << Joined(scan.lines, "\n");
        for (const std::string& line : scan.lines)
            EXPECT_TRUE(LeftOut(line).empty() || LeftOut(line).rfind(fonts + "/", 0) == 0) << line;
        if (!link.toRoot)
        {
            EXPECT_EQ(scan.lines.size(), 2U) << Joined(scan.lines, "\n");
        }
    }
    if (!notRun.empty())
        NRV_SKIP_OR_FAIL_IN_CI("no such folder here, or /dev no devtmpfs, not run: " + notRun);
}

// Two font folders that hold as many folders and files as the scan's bound together, and one
// more, a file or a folder: at the bound every one is met and no line says more; one over, the walk
// stops at the bound (a folder's own entries come before what its sub-folders hold, the font
// folders in their order), one line says so, and a font folder after the bound is not walked, and
// said to be not.
TEST(JuceFontScan, TheWalkStopsAtItsBound)
{
    // The folders that pipes are spread over in a case of folders (thousands of folders take this
    // machine's disk a minute to remove).
    constexpr int kSpread = 500;
    const struct
    {
        const char* name;
        // The first font folder holds the pipe "x.ttf" and the folder "sub", which holds `pipes`
        // pipes named like fonts (more from case to case): in itself, or spread over kSpread
        // folders of its own. The second font folder holds the pipe "y.ttf", or in a case of folders
        // the folder "yf" that holds it.
        bool folders;
        int pipes;
        // The files the scan reads below each font folder (pipes, each left out).
        int firstRead, secondRead;
        // Which font folder's walk stops at the bound: none, the first or the second.
        int stopsIn;
    } cases[] = {
        {"files, at the bound", false, kWalkBound - 3, kWalkBound - 2, 1, 0},
        {"files, one over", false, kWalkBound - 2, kWalkBound - 1, 0, 2},
        {"files, the bound reached in the first font folder", false, kWalkBound, kWalkBound - 1, 0, 1},
        {"folders, at the bound", true, kWalkBound - kSpread - 4, kWalkBound - kSpread - 3, 1, 0},
        {"folders, a folder one over", true, kWalkBound - kSpread - 2, kWalkBound - kSpread - 1, 0, 2},
    };
    const std::string stopped = "stopped at the bound of " + std::to_string(kWalkBound) + " folders and files";
    // One pair of font folders for each kind, filled further from case to case.
    std::map<bool, int> made;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string first =
            DataRoot().getChildFile(c.folders ? "bound-folders" : "bound-files").getFullPathName().toStdString();
        const std::string second = first + "-second";
        if (made.count(c.folders) == 0)
        {
            ASSERT_TRUE(juce::File(first + "/sub").createDirectory().wasOk());
            ASSERT_TRUE(juce::File(second + (c.folders ? "/yf" : "")).createDirectory().wasOk());
            ASSERT_TRUE(nrv::test::MakeUnreadable(first + "/x.ttf", nrv::test::Unreadable::Pipe));
            ASSERT_TRUE(
                nrv::test::MakeUnreadable(second + (c.folders ? "/yf" : "") + "/y.ttf", nrv::test::Unreadable::Pipe));
            for (int n = 0; c.folders && n < kSpread; ++n)
                ASSERT_EQ(::mkdir((first + "/sub/s" + std::to_string(n)).c_str(), 0755), 0);
        }
        for (int& n = made[c.folders]; n < c.pipes; ++n)
        {
            const std::string in = c.folders ? "/sub/s" + std::to_string(n % kSpread) : "/sub";
            ASSERT_TRUE(nrv::test::MakeUnreadable(first + in + "/f" + std::to_string(n) + ".ttf",
                                                  nrv::test::Unreadable::Pipe));
        }

        const Scan scan = RunProbe({first, second}, {});
        ASSERT_EQ(scan.exit, 0);
        const std::string all = Joined(scan.lines, "\n");
        EXPECT_EQ(LeftOut(scan.lines.empty() ? "" : scan.lines.front()), first + "/x.ttf") << all;
        EXPECT_EQ(LeftOutCount(scan, first), c.firstRead) << all;
        EXPECT_EQ(LeftOutCount(scan, second), c.secondRead) << all;
        EXPECT_EQ(WalkedInPart(scan, first), c.stopsIn == 1 ? std::vector<std::string>{stopped}
                                                            : std::vector<std::string>{})
            << all;
        EXPECT_EQ(WalkedInPart(scan, second), c.stopsIn == 2 ? std::vector<std::string>{stopped}
                                                             : std::vector<std::string>{})
            << all;
        const std::string notWalked = "Font folder " + second + " not walked: the scan's bound of " +
                                      std::to_string(kWalkBound) + " folders and files was reached before it";
        EXPECT_EQ(Count(all, notWalked), c.stopsIn == 1 ? 1U : 0U) << all;
    }
}
