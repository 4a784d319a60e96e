// JUCE's font scan as the build compiles it (cmake/juce-patches), each scan in a process of its own
// (tests/platform/FontScanProbe.cpp): a font folder that a link or a bind leads back into, however
// it is spelled, is walked once, and many files left out come to one line. JUCE knew a folder it had
// walked by the text of a link's target, so a link back spelled another way (c -> a -> .) was
// walked into for ever, and it named each file it left out on a line of its own.
#include "platform/Spawn.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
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
// `binds` made first.
Scan RunProbe(const std::vector<std::string>& fontFolders, const std::vector<std::string>& scanned,
              const std::vector<std::pair<std::string, std::string>>& binds = {})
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
    command.insert(command.end(), {"env", "JUCE_FONT_PATH=" + Joined(fontFolders, ";"), NRV_FONT_SCAN_PROBE,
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
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        if (!layout.binds.empty() && nrv::test::MountNamespace().empty())
        {
            std::cout << "Not run here, no mount namespace can be made: " << layout.name << "\n";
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
