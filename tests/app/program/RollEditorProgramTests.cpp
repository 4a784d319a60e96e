// The step sequencer's piano rolls in a user's hands: the real program with the simulated Stepra,
// the row found by the label the note column draws, double-clicked with the real pointer, the note
// read in what goes to the device and in the saved template.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace roll_editor_program
{
juce::File StepraTemplates()
{
    return DataRoot().getChildFile("Velmora/Norvane/Templates/Stepra 16");
}

int StepraUserTemplates()
{
    return StepraTemplates().findChildFiles(juce::File::findFiles, false, "*.stp").size();
}

// The user template the sync made.
juce::File StepraUserTemplate()
{
    const auto files = StepraTemplates().findChildFiles(juce::File::findFiles, false, "*.stp");
    return files.isEmpty() ? juce::File() : files[0];
}

// The vertical middle of each text label drawn in the right half of a piano roll's note column
// (a capture of the column), from the top. A row of the right half that is dark all across is a
// key's edge; one dark only in part holds text.
std::vector<int> LabelMiddles(const juce::Image& column)
{
    std::vector<int> middles;
    const int from = column.getWidth() / 2 + 2;
    const int to = column.getWidth() - 2;
    std::optional<int> first;
    int last = 0;
    for (int y = 0; y <= column.getHeight(); ++y)
    {
        int dark = 0;
        for (int x = from; y < column.getHeight() && x < to; ++x)
            dark += column.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
        const bool text = dark > 0 && dark < to - from;
        // Glyphs of one label are at most a pixel apart.
        if (text && first && y - last <= 2)
            last = y;
        else if (text)
        {
            if (first)
                middles.push_back((*first + last) / 2);
            first = y;
            last = y;
        }
    }
    if (first)
        middles.push_back((*first + last) / 2);
    return middles;
}
} // namespace roll_editor_program

namespace roll_editor_program
{
// Places in the window's first layout with the Stepra selected (menu bar 24 high, the centre panel
// at 228): an empty spot of the page above the roll, the page tabs, and the roll's visible part:
// its note column (50 wide) and the grid's first step to the right of it.
constexpr int kPageX = 600;
constexpr int kPageY = 150;
constexpr int kTabY = 50;
const juce::Rectangle<int> kNoteColumn(237, 229, 50, 474);
const int kFirstStepX = kNoteColumn.getRight() + 40;

struct RollPage
{
    const char* tab;
    int tabX;
    // The first step's pitch as the program sends it: the value follows this, then f7.
    const char* pitchWrite;
    // The first step's pitch and its on flag (for the keyboard roll, the first note's velocity) in
    // the template file.
    const char* pitchKey;
    const char* onKey;
    const char* onValue;
};

const RollPage kPages[] = {
    {"Melody", 273, "| [Out] f0 00 3a 5c 7f 31 21 00 03 01 00 ", "\"1_3_0\": ", "\"1_4_0\": ", "1"},
    {"Phrase", 452, "| [Out] f0 00 3a 5c 7f 31 23 00 0b 03 00 00 ", "\"3_11_0_0\": ", "\"3_10_0_0\": ", "100"},
};

// The value written after `prefix` in the first line of `text` that has it; empty when none has.
std::string ByteAfter(const std::string& text, const std::string& prefix)
{
    const auto at = text.find(prefix);
    return at == std::string::npos ? std::string() : text.substr(at + prefix.size(), 2);
}

std::string ValueAfter(const std::string& text, const std::string& key)
{
    const auto at = text.find(key);
    return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.find(',', at) - at - key.size());
}
} // namespace roll_editor_program

// Synchronised, the user double-clicks the first step on the row that the piano keyboard labels
// "C3", on each of the Stepra's two piano rolls: the note that goes to the device and the one the
// saved template holds are C3, 60.
TEST(RollEditorProgram, TheRowLabelledC3PlaysC3OnEveryPianoRoll)
{
    using namespace roll_editor_program;
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/roll.log", "description notice\ntiming notice\nmidi info\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Stepra", "NORVANE_UPDATE_SERVER="});
    const int pid = program.GetPid();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);

    // Sync recalls the device into a new template and marks it synchronised; the new template's
    // name editor is closed with Return. Ctrl+Y is pressed once: a second press would end the sync.
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kPageX, kPageY) && RunXdotool({"key", "ctrl+y"}));
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "| Stepra 16 synchronised.") >= 2; })) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "[Rename] Name editor shown") == 1; })) << ReadFile(log);
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    ASSERT_TRUE(WaitFor([] { return StepraUserTemplates() == 1; }));

    for (const RollPage& page : kPages)
    {
        SCOPED_TRACE(page.tab);
        // The page shown, the pointer away from the roll, the label nearest the middle of the roll's
        // visible part (which opens on middle C) is "C3"; a double click on the grid beside it. A
        // click that comes before the window takes input is lost: the whole is done again until the
        // note went out.
        const auto sent = [&] { return !ByteAfter(ReadFile(log), page.pitchWrite).empty(); };
        const auto addNote = [&]
        {
            const unsigned long window = windowManager.FindWindow(pid);
            if (window == 0 || !ClickWithXdotool(window, page.tabX, kTabY) ||
                !RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kPageX),
                             std::to_string(kPageY), "sleep", "0.5"}))
                return false;
            const std::vector<int> labels = LabelMiddles(windowManager.CaptureWindow(pid, kNoteColumn));
            if (labels.empty())
                return true;
            const int middle = kNoteColumn.getHeight() / 2;
            int nearest = labels.front();
            for (const int y : labels)
                if (std::abs(y - middle) < std::abs(nearest - middle))
                    nearest = y;
            return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kFirstStepX),
                               std::to_string(kNoteColumn.getY() + nearest), "sleep", "0.2", "click", "--repeat", "2",
                               "--delay", "80", "1"});
        };
        ASSERT_TRUE(RepeatUntil(addNote, sent)) << "the roll was not reached\n" << ReadFile(log);
        EXPECT_EQ(ByteAfter(ReadFile(log), page.pitchWrite), "3c");
    }

    // Saved (the grid keeps the keys while it has the focus: a click on the page first), the
    // template holds both notes.
    const juce::File saved = StepraUserTemplate();
    const auto holdsBoth = [&]
    {
        const std::string text = ReadFile(saved);
        for (const RollPage& page : kPages)
            if (ValueAfter(text, page.onKey) != page.onValue)
                return false;
        return true;
    };
    const auto save = [&] { return windowManager.ClickInWindow(pid, kPageX, kPageY) && RunXdotool({"key", "ctrl+s"}); };
    ASSERT_TRUE(RepeatUntil(save, holdsBoth)) << ReadFile(saved);
    for (const RollPage& page : kPages)
        EXPECT_EQ(ValueAfter(ReadFile(saved), page.pitchKey), "60") << page.tab;
    EXPECT_EQ(program.Interrupt(), 0);
}
