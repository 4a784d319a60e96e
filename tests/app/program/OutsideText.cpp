#include "tests/app/program/OutsideText.h"

#include "platform/ShownText.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <sys/stat.h>

namespace nrv::test::program
{
namespace
{
// A megabyte, and the length of a path the system takes with room to spare (PATH_MAX 4096).
constexpr int kMegabyte = 1 << 20;
constexpr int kLongPath = 4000;
constexpr int kLines = 100;
// JUCE reads the clipboard's text as one property of at most this many bytes.
constexpr std::size_t kClipboardBytes = 400000;
} // namespace

std::string Describe(OutsideShape shape)
{
    switch (shape)
    {
    case OutsideShape::Short:
        return "short";
    case OutsideShape::AtTheBound:
        return "at the bound";
    case OutsideShape::Longest:
        return "as long as its way in takes";
    case OutsideShape::ManyLines:
        return "of many lines";
    }
    return {};
}

std::string PastedText(OutsideShape shape)
{
    switch (shape)
    {
    case OutsideShape::Short:
        return "../Q";
    case OutsideShape::AtTheBound:
        return "../" + std::string(nrv::text::kShownCharacters - 3, 'Q');
    case OutsideShape::Longest:
        return "../" + std::string(kMegabyte - 3, 'Q');
    case OutsideShape::ManyLines:
    {
        std::string text = "../Q";
        for (int i = 1; i < 10000; ++i)
            text += "\nQ";
        return text;
    }
    }
    return {};
}

juce::String AsTaken(const std::string& pasted)
{
    const std::size_t taken = std::min(pasted.size(), kClipboardBytes);
    return juce::String::fromUTF8(pasted.data(), static_cast<int>(taken)).replaceCharacters("\r\n", "  ");
}

juce::File PipeAtAPathShaped(OutsideShape shape, const juce::String& name)
{
    const juce::File base =
        DataRoot().getChildFile("outside").getChildFile(name + "-" + juce::String(static_cast<int>(shape)));
    juce::File folder = base;
    juce::String leaf = name;
    switch (shape)
    {
    case OutsideShape::Short:
        break;
    case OutsideShape::AtTheBound:
    {
        // The folder's name pads the path to the bound.
        const int pad = nrv::text::kShownCharacters - base.getFullPathName().length() - 2 - name.length();
        if (pad < 1)
            return {};
        folder = base.getChildFile(juce::String::repeatedString("b", pad));
        break;
    }
    case OutsideShape::Longest:
        while (folder.getFullPathName().length() + 1 + 200 + 1 + name.length() <= kLongPath)
            folder = folder.getChildFile(juce::String::repeatedString("p", 200));
        break;
    case OutsideShape::ManyLines:
        leaf = juce::String::repeatedString("Q\n", kLines) + name;
        break;
    }
    if (!folder.createDirectory())
        return {};
    const juce::File pipe = folder.getChildFile(leaf);
    if (!pipe.exists() && ::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600) != 0)
        return {};
    return pipe;
}

bool PickFromItsFolder(const std::string& title, const juce::File& file, const std::function<bool()>& taken)
{
    // Typed, not pasted: JUCE waits for the clipboard only 200 ms, and a paste it gave up on would
    // leave the name chosen before in the box, which Return takes. The file box is at 438 of the
    // chooser, its list's bottom 15 pixels above it. The list reads the folder in the background:
    // until its rows are there, End selects none and Return does nothing.
    return AtWindow(title, 320, 438, {"click", "1"}) && RunXdotool({"key", "ctrl+a"}) &&
           RunXdotool({"type", "--delay", "1", file.getParentDirectory().getFullPathName().toStdString() + "/"}) &&
           RunXdotool({"key", "Return"}) &&
           RepeatUntil(
               [&] {
                   return AtWindow(title, 320, 405, {"click", "1"}) && RunXdotool({"key", "End", "Return"});
               },
               taken);
}

std::string AsLogged(const juce::String& text)
{
    return text.replace("\n", " | ").toStdString();
}
} // namespace nrv::test::program
