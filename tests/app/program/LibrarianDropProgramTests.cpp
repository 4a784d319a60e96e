// The librarian's drag and drop in the real program, as the user does it: the simulated Quandor,
// the real pointer pressed, moved and released with xdotool, what the lists show read from the
// screen, the preset files checked on disk and what the synthesizer took read from its log.
#include "tests/app/program/Clipboard.h"
#include "tests/app/program/Desktop.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/RemovedAtEnd.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include "app/librarian/record/Preset.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace librariandrop
{
// The shipped librarian view in the window: below the menu bar (24), the centre panel at (228, 6);
// the computer browser at (20, 286) of the view, 420 wide, the synthesizer's at (450, 286), 220
// wide, both 380 high. Their lists start 35 below their top, with rows (380 - 55) / 16 = 20 high;
// the computer's three columns (projects, banks, presets) are 140 wide, the synthesizer's two
// (banks, presets) 110.
constexpr int kViewX = 228;
constexpr int kViewY = 24 + 6;
constexpr int kBrowserY = kViewY + 286;
constexpr int kComputerX = kViewX + 20;
constexpr int kDeviceX = kViewX + 450;
constexpr int kRowHeight = 20;

enum class Column
{
    computerProjects,
    computerBanks,
    computerPresets,
    deviceBanks,
    devicePresets
};

int LeftOf(Column column)
{
    switch (column)
    {
    case Column::computerProjects:
        return kComputerX;
    case Column::computerBanks:
        return kComputerX + 140;
    case Column::computerPresets:
        return kComputerX + 280;
    case Column::deviceBanks:
        return kDeviceX;
    case Column::devicePresets:
        return kDeviceX + 110;
    }
    return 0;
}

int WidthOf(Column column)
{
    return column == Column::deviceBanks || column == Column::devicePresets ? 110 : 140;
}

// The edit panel's name box, at (760 + 8, 50 + 22) of the view, 224 by 20.
constexpr int kNameBoxX = kViewX + 768 + 112;
constexpr int kNameBoxY = kViewY + 72 + 10;

int RowTop(int row)
{
    return kBrowserY + 35 + row * kRowHeight;
}

// Where the pointer takes a row: near its right end, half way down. The picture a drag carries is
// centred on the pointer and no wider than a row: the left end of the row under it still shows.
juce::Point<int> RowAt(Column column, int row)
{
    return {LeftOf(column) + WidthOf(column) - 10, RowTop(row) + kRowHeight / 2};
}

// How a row looks, read near its left end half way down.
enum class Look
{
    plain,      // the column's own colour
    marked,     // filled with its level's colour: selected, or the bank whose presets are shown
    dropTarget, // shaded and outlined: the row a drop would land on
    other
};

bool Near(juce::Colour colour, juce::Colour wanted)
{
    return std::abs(colour.getRed() - wanted.getRed()) <= 2 && std::abs(colour.getGreen() - wanted.getGreen()) <= 2 &&
           std::abs(colour.getBlue() - wanted.getBlue()) <= 2;
}

class Librarian
{
public:
    explicit Librarian(const std::vector<std::string>& launcher = {})
        : mLog(LogTo("logs/librarian.log", "description notice\nmidi notice\ngui notice\npreset notice\nexit notice\n"))
        , mProgram({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER=",
                    "NORVANE_SIMULATED_ANSWER_GATE=" + AnswerGate().getFullPathName().toStdString()},
                   {}, {}, launcher)
    {
    }

    // While this FIFO exists, the synthesizer's answer to each piece of a preset's data waits for a
    // byte from it.
    static juce::File AnswerGate() { return DataRoot().getChildFile("answer-gate"); }

    std::string Log() const { return ReadFile(mLog); }
    Program& GetProgram() { return mProgram; }
    unsigned long Window() { return mWindows.FindWindow(mProgram.GetPid()); }

    static juce::File Local() { return DataRoot().getChildFile("Velmora/Norvane/Templates/Quandor/Local"); }
    static juce::File Templates() { return DataRoot().getChildFile("Velmora/Norvane/Templates/Quandor"); }

    // Connected, with the synthesizer's presets read, and a new project made with the computer
    // browser's button (a click that comes before the window takes input is lost and made again).
    testing::AssertionResult OpenWithANewProject()
    {
        if (!WaitFor([&] { return Log().find("Read the information of 256 presets") != std::string::npos; }))
            return testing::AssertionFailure() << "the synthesizer's presets were not read\n" << Log();
        const juce::File project = Local().getChildFile("New project");
        const auto made = [&]
        { return project.getChildFile("16-New project-B16/16-New project-B16-P16.ovp").exists(); };
        if (!RepeatUntil([&] { return mWindows.ClickInWindow(mProgram.GetPid(), kComputerX + 50, kBrowserY + 12); },
                         made))
            return testing::AssertionFailure() << "New project was not reached\n" << Log();
        // Shown: the project's first bank is the marked one.
        if (!WaitFor([&] { return LookOf(Column::computerBanks, 0) == Look::marked; }))
            return testing::AssertionFailure() << "the new project is not shown";
        return testing::AssertionSuccess();
    }

    Look LookOf(Column column, int row)
    {
        // Left of the row's text (long names fill the row to its right end), right of the line the
        // browser draws between its columns and of a target's outline.
        const juce::Image shot =
            mWindows.CaptureWindow(mProgram.GetPid(), {LeftOf(column) + 3, RowTop(row) + 10, 1, 1});
        if (!shot.isValid())
            return Look::other;
        const juce::Colour colour = shot.getPixelAt(0, 0);
        const bool banks = column == Column::computerBanks || column == Column::deviceBanks;
        const juce::Colour columnColour = banks ? juce::Colour(36, 60, 86) : juce::Colour(36, 79, 124);
        const juce::Colour rowColour = banks ? juce::Colour(36, 79, 124) : juce::Colour(31, 112, 193);
        if (Near(colour, rowColour))
            return Look::marked;
        if (Near(colour, columnColour))
            return Look::plain;
        if (Near(colour, rowColour.interpolatedWith(juce::Colours::black, 0.5f)))
            return Look::dropTarget;
        return Look::other;
    }

    // The rows of a column that look so.
    std::vector<int> RowsThatLook(Column column, Look look)
    {
        std::vector<int> rows;
        for (int row = 0; row < 16; ++row)
            if (LookOf(column, row) == look)
                rows.push_back(row);
        return rows;
    }

    // What the synthesizer took: one "<slot> received: <preset name>" for each slot written to it.
    std::vector<std::string> Received() const
    {
        std::vector<std::string> lines;
        const std::string text = Log();
        const std::string mark = "[Simulated synthesizer] Slot ";
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size()))
            lines.push_back(text.substr(at + mark.size(), text.find('\n', at) - at - mark.size()));
        return lines;
    }

private:
    juce::File mLog;
    nrv::test::WindowManager mWindows;
    Program mProgram;
};

// The pointer's button and the Alt key as the test holds them. Whatever is still held when the test
// ends (a failed check stops it half way) is let go: the display is the next test's too.
class Hands
{
public:
    Hands() = default;
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;
    ~Hands()
    {
        if (mAlt)
            RunXdotool({"keyup", "alt"});
        if (mButton)
            ReleaseWithXdotool();
    }

    bool Press(unsigned long window, juce::Point<int> at)
    {
        mButton = true;
        return PressWithXdotool(window, at);
    }
    bool Release()
    {
        mButton = false;
        return ReleaseWithXdotool();
    }
    bool HoldAlt()
    {
        mAlt = true;
        return RunXdotool({"keydown", "alt"});
    }
    bool LetGoOfAlt()
    {
        mAlt = false;
        return RunXdotool({"keyup", "alt"});
    }

private:
    bool mButton = false;
    bool mAlt = false;
};

// Every file below `folder`, by its path below it, with its digest.
std::map<std::string, std::string> Digests(const juce::File& folder)
{
    std::map<std::string, std::string> digests;
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, true))
        digests[file.getRelativePathFrom(folder).toStdString()] = juce::MD5(file).toHexString().toStdString();
    return digests;
}

// The paths added, removed or changed between two digests.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& [path, digest] : after)
    {
        const auto old = before.find(path);
        if (old == before.end() || old->second != digest)
            changed.push_back(path);
    }
    for (const auto& [path, digest] : before)
        if (after.count(path) == 0)
            changed.push_back(path);
    return changed;
}

std::vector<std::string> After(const std::vector<std::string>& lines, std::size_t first)
{
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += part + "\n";
    return text;
}

// The file of a preset of the new project: "04-New project-B4/06-New project-B4-P6.ovp" for bank
// 3, row 5.
std::string PresetFile(int bank, int row)
{
    const auto two = [](int number) { return juce::String(number).paddedLeft('0', 2).toStdString(); };
    const std::string bankName = "New project-B" + std::to_string(bank + 1);
    return "New project/" + two(bank + 1) + "-" + bankName + "/" + two(row + 1) + "-" + bankName + "-P" +
           std::to_string(row + 1) + ".ovp";
}

// The program with the simulated Quandor connected and a new project made, the button and keys
// the test holds, and every preset file's digest before the first drag.
class LibrarianDropProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        NRV_REQUIRE_DISPLAY();
        librarian.emplace(launcher);
        ASSERT_TRUE(librarian->OpenWithANewProject());
        window = librarian->Window();
        before = Digests(Librarian::Templates());
    }

    // Presses `from`, pulls it a few pixels, then carries it through `points`; the button stays down.
    testing::AssertionResult Carry(juce::Point<int> from, const std::vector<juce::Point<int>>& points)
    {
        std::vector<juce::Point<int>> path{from.translated(-4, 1)};
        path.insert(path.end(), points.begin(), points.end());
        if (!hands.Press(window, from) || !MoveWithXdotool(window, path, 0.05))
            return testing::AssertionFailure() << "xdotool did not run";
        return testing::AssertionSuccess();
    }

    // How the program is started.
    std::vector<std::string> launcher;
    std::optional<Librarian> librarian;
    Hands hands;
    unsigned long window = 0;
    std::map<std::string, std::string> before;
};

// A preset dragged onto a bank row, resting there until the bank opens, passing over another bank
// row without resting and dropped on a preset row lands in the opened bank, the one the lists show,
// in both directions: a synthesizer preset into the computer's project, and with Alt a computer
// preset into the synthesizer.
TEST_F(LibrarianDropProgram, ADropAfterABankHasOpenedLandsInTheShownBank)
{
    // "2 - Factory A3" of the synthesizer onto the computer's bank D, resting there until it opens.
    ASSERT_TRUE(
        Carry(RowAt(Column::devicePresets, 2), {RowAt(Column::computerPresets, 8), RowAt(Column::computerBanks, 3)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerBanks, 3) == Look::marked; }))
        << "bank D did not open";
    // Over bank F without resting, then onto row 5 of the presets shown.
    ASSERT_TRUE(MoveWithXdotool(window, {RowAt(Column::computerBanks, 5), RowAt(Column::computerPresets, 5)}, 0));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 5) == Look::dropTarget; }))
        << "row 5 is not shown as the target";
    // The bank whose presets the lists show as the drop comes: D, unless a loaded machine held the
    // pointer over F long enough to open it.
    const std::vector<int> shownBanks = librarian->RowsThatLook(Column::computerBanks, Look::marked);
    ASSERT_EQ(shownBanks.size(), 1u);
    const int shown = shownBanks[0];
    ASSERT_TRUE(hands.Release());

    // Once something is written and the drag has ended (the grabbed row is shown selected again),
    // the preset is in the shown bank's row 5, and nothing else changed.
    ASSERT_TRUE(WaitFor([&] { return !Changed(before, Digests(Librarian::Templates())).empty(); })) << librarian->Log();
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 2) == Look::marked; }));
    const std::map<std::string, std::string> afterFirst = Digests(Librarian::Templates());
    const std::string target = PresetFile(shown, 5);
    EXPECT_EQ(Join(Changed(before, afterFirst)), "Local/" + target + "\n");
    EXPECT_NE(ReadFile(Librarian::Local().getChildFile(target)).find("Factory A3"), std::string::npos);

    // With Alt, row 0 of the computer's presets onto the synthesizer's bank C, resting until it
    // opens, then onto its row 6: slot C7.
    const std::size_t received = librarian->Received().size();
    ASSERT_TRUE(Carry(RowAt(Column::computerPresets, 0), {RowAt(Column::deviceBanks, 2)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::deviceBanks, 2) == Look::marked; }))
        << "the synthesizer's bank C did not open";
    ASSERT_TRUE(hands.HoldAlt());
    ASSERT_TRUE(MoveWithXdotool(window, {RowAt(Column::devicePresets, 6)}, 0));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 6) == Look::dropTarget; }));
    EXPECT_EQ(librarian->RowsThatLook(Column::deviceBanks, Look::marked), std::vector<int>{2});
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(hands.LetGoOfAlt());

    ASSERT_TRUE(WaitFor([&] { return librarian->Received().size() > received; })) << librarian->Log();
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));
    // Row 0 of the bank the computer's lists showed after the first drop.
    const std::vector<int> computerBanks = librarian->RowsThatLook(Column::computerBanks, Look::marked);
    ASSERT_EQ(computerBanks.size(), 1u);
    EXPECT_EQ(Join(After(librarian->Received(), received)),
              "C7 received: New project-B" + std::to_string(computerBanks[0] + 1) + "-P1\n");
    // A copy: the computer's files stay as they were.
    EXPECT_EQ(Join(Changed(afterFirst, Digests(Librarian::Templates()))), "");
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// Right after a preset was dropped on row 5 of the computer's presets, row 0 dragged onto the
// synthesizer sends row 0's preset; once a drag has ended no row keeps the look of a drop target.
TEST_F(LibrarianDropProgram, TheNextDragAfterADropSendsTheRowThePointerGrabbed)
{
    // "2 - Factory A3" of the synthesizer straight onto row 5 of the computer's bank A.
    ASSERT_TRUE(
        Carry(RowAt(Column::devicePresets, 2), {RowAt(Column::computerPresets, 8), RowAt(Column::computerPresets, 5)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 5) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(WaitFor([&] { return !Changed(before, Digests(Librarian::Templates())).empty(); })) << librarian->Log();
    // The drag has ended: the grabbed row is shown selected again.
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 2) == Look::marked; }));
    EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "Local/" + PresetFile(0, 5) + "\n");
    EXPECT_EQ(librarian->RowsThatLook(Column::computerPresets, Look::dropTarget), std::vector<int>{});
    EXPECT_EQ(librarian->RowsThatLook(Column::computerPresets, Look::marked), std::vector<int>{5});

    // Row 0 grabbed right away and dropped on the synthesizer's row 9: slot A10.
    const std::size_t received = librarian->Received().size();
    ASSERT_TRUE(Carry(RowAt(Column::computerPresets, 0), {RowAt(Column::devicePresets, 9)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 9) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(WaitFor([&] { return librarian->Received().size() > received; })) << librarian->Log();
    EXPECT_EQ(Join(After(librarian->Received(), received)), "A10 received: New project-B1-P1\n");
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));
    EXPECT_EQ(librarian->RowsThatLook(Column::computerPresets, Look::dropTarget), std::vector<int>{});
    EXPECT_EQ(librarian->RowsThatLook(Column::devicePresets, Look::dropTarget), std::vector<int>{});
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// How a drag ends without landing where it last marked a row.
enum class Ending
{
    outsideTheWindow, // released beyond the window's right edge
    escape,           // cancelled with Escape, then released
    ontoItself        // dropped back on the row it came from, which the tree refuses
};

// Every row of every column that looks like a drop target, one "column:row" a line.
std::string DropMarks(Librarian& librarian)
{
    const std::pair<Column, const char*> columns[] = {{Column::computerProjects, "computer projects"},
                                                      {Column::computerBanks, "computer banks"},
                                                      {Column::computerPresets, "computer presets"},
                                                      {Column::deviceBanks, "synthesizer banks"},
                                                      {Column::devicePresets, "synthesizer presets"}};
    std::string marks;
    for (const auto& [column, name] : columns)
        for (const int row : librarian.RowsThatLook(column, Look::dropTarget))
            marks += std::string(name) + ":" + std::to_string(row) + "\n";
    return marks;
}

// A computer preset carried over the synthesizer's rows 7 and 8 and let go without landing there,
// however the drag ends, leaves no row of either browser marked as a drop target, and the two drops
// after those drags leave none either.
TEST_F(LibrarianDropProgram, ADragLeavesNoDropMarksHoweverItEnds)
{
    const ShownWindow shown = LargestShownWindow(librarian->GetProgram().GetPid());
    ASSERT_NE(shown.id, 0ul);
    const juce::Point<int> outside(shown.area.getWidth() + 50, shown.area.getHeight() / 2);
    const std::size_t received = librarian->Received().size();
    for (const Ending ending : {Ending::outsideTheWindow, Ending::escape, Ending::ontoItself})
    {
        SCOPED_TRACE(ending == Ending::outsideTheWindow ? "released outside the window"
                     : ending == Ending::escape         ? "cancelled with Escape"
                                                        : "dropped back onto itself");
        ASSERT_TRUE(Carry(RowAt(Column::computerPresets, 0),
                          {RowAt(Column::devicePresets, 7), RowAt(Column::devicePresets, 8)}));
        ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 8) == Look::dropTarget; }));
        switch (ending)
        {
        case Ending::outsideTheWindow:
            ASSERT_TRUE(MoveWithXdotool(window, {outside}, 0));
            break;
        case Ending::escape:
            ASSERT_TRUE(RunXdotool({"key", "Escape"}));
            // Cancelled before the button comes up: the release drops nothing.
            EXPECT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 8) != Look::dropTarget; }));
            break;
        case Ending::ontoItself:
            ASSERT_TRUE(MoveWithXdotool(window, {RowAt(Column::computerPresets, 0)}, 0));
            ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::dropTarget; }));
            break;
        }
        ASSERT_TRUE(hands.Release());
        // The drag has ended: the grabbed row is shown selected again.
        ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));
        EXPECT_TRUE(WaitFor([&] { return DropMarks(*librarian).empty(); })) << DropMarks(*librarian);
    }
    EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");
    EXPECT_EQ(Join(After(librarian->Received(), received)), "");

    // Then onto the synthesizer's rows 9 and 10: slots A10 and A11.
    for (const int row : {9, 10})
    {
        const std::size_t sent = librarian->Received().size();
        ASSERT_TRUE(Carry(RowAt(Column::computerPresets, 0), {RowAt(Column::devicePresets, row)}));
        ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, row) == Look::dropTarget; }));
        ASSERT_TRUE(hands.Release());
        ASSERT_TRUE(WaitFor([&] { return librarian->Received().size() > sent; })) << librarian->Log();
        ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));
        EXPECT_TRUE(WaitFor([&] { return DropMarks(*librarian).empty(); })) << "after the drop on row " << row << ":\n"
                                                                            << DropMarks(*librarian);
    }
    EXPECT_EQ(Join(After(librarian->Received(), received)),
              "A10 received: New project-B1-P1\nA11 received: New project-B1-P1\n");
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}
// A German keyboard on the test's display while it lives, the US one after: "ä" is then typed with
// a key of its own, as its user types it. Without one, xdotool lends a spare key the character for
// the moment of the press, and a busy program that reads the press after that moment sees no
// character at all.
class GermanKeyboard
{
public:
    GermanKeyboard()
        : mSet(RunTool({"setxkbmap", "-layout", "de"}))
    {
    }
    GermanKeyboard(const GermanKeyboard&) = delete;
    GermanKeyboard& operator=(const GermanKeyboard&) = delete;
    ~GermanKeyboard() { RunTool({"setxkbmap", "-layout", "us"}); }
    bool IsSet() const { return mSet; }

private:
    bool mSet;
};

// A name typed with characters the synthesizer cannot hold goes out in printable ASCII, each such
// character one "?" (SysEx carries no byte of 0x80 or above), and copied back from the synthesizer
// it reaches the computer's file as the synthesizer holds it.
TEST_F(LibrarianDropProgram, ANameBeyondAsciiReachesTheSynthesizerWithQuestionMarks)
{
    // Row 0 of the computer's presets renamed in the edit panel's name box.
    const GermanKeyboard keyboard;
    ASSERT_TRUE(keyboard.IsSet());
    ASSERT_TRUE(ClickWithXdotool(window, RowAt(Column::computerPresets, 0).x, RowAt(Column::computerPresets, 0).y));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));
    ASSERT_TRUE(ClickWithXdotool(window, kNameBoxX, kNameBoxY));
    ASSERT_TRUE(RunXdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(RunXdotool({"type", "--delay", "50", "l\xC3\xA4nge"}));
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    const juce::File renamed = Librarian::Local().getChildFile(PresetFile(0, 0));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(renamed).find(" 6 l\xC3\xA4nge ") != std::string::npos; }))
        << ReadFile(renamed);

    // Onto the synthesizer's row 9: slot A10.
    const std::size_t received = librarian->Received().size();
    ASSERT_TRUE(Carry(RowAt(Column::computerPresets, 0), {RowAt(Column::devicePresets, 9)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 9) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(WaitFor([&] { return librarian->Received().size() > received; })) << librarian->Log();
    EXPECT_EQ(Join(After(librarian->Received(), received)), "A10 received: l?nge\n");
    EXPECT_EQ(librarian->Log().find("Status byte"), std::string::npos) << librarian->Log();
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));

    // Back from slot A10 onto the computer's row 1.
    ASSERT_TRUE(
        Carry(RowAt(Column::devicePresets, 9), {RowAt(Column::computerPresets, 8), RowAt(Column::computerPresets, 1)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 1) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    const juce::File copied = Librarian::Local().getChildFile(PresetFile(0, 1));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(copied).find(" 5 l?nge ") != std::string::npos; }))
        << ReadFile(copied) << librarian->Log();
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}
// Folders made read-only (mode 555) for as long as it lives; writable again after.
class ReadOnlyFolders
{
public:
    explicit ReadOnlyFolders(std::vector<juce::File> folders)
        : mFolders(std::move(folders))
    {
        for (const juce::File& folder : mFolders)
            std::filesystem::permissions(folder.getFullPathName().toStdString(), std::filesystem::perms(0555));
    }
    ReadOnlyFolders(const ReadOnlyFolders&) = delete;
    ReadOnlyFolders& operator=(const ReadOnlyFolders&) = delete;
    ~ReadOnlyFolders()
    {
        // A folder the program renamed is gone: nothing to give back.
        std::error_code gone;
        for (const juce::File& folder : mFolders)
            std::filesystem::permissions(folder.getFullPathName().toStdString(), std::filesystem::perms(0755), gone);
    }

private:
    std::vector<juce::File> mFolders;
};

// The names in `folder`, hidden ones too, one a line.
std::string Entries(const juce::File& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.getFullPathName().toStdString()))
        names.insert(entry.path().filename().string());
    return Join({names.begin(), names.end()});
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A preset dropped onto the synthesizer, its answer to a piece of the data held as a slow
// synthesizer holds it, then SIGTERM: the quit waits for the transfer and says so, the slot takes
// the preset's name and its data whole, and the quit then taken closes the program.
TEST_F(LibrarianDropProgram, ATransferHeldBySlowSynthesizerWhenSIGTERMComesIsWaitedFor)
{
    // A preset with data (the synthesizer's A3, 64 bytes) on the computer's row 5 first.
    ASSERT_TRUE(
        Carry(RowAt(Column::devicePresets, 2), {RowAt(Column::computerPresets, 8), RowAt(Column::computerPresets, 5)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 5) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(WaitFor([&] { return !Changed(before, Digests(Librarian::Templates())).empty(); })) << librarian->Log();

    const juce::File gate = Librarian::AnswerGate();
    ASSERT_EQ(::mkfifo(gate.getFullPathName().toRawUTF8(), 0600), 0);
    const std::size_t received = librarian->Received().size();
    ASSERT_TRUE(
        Carry(RowAt(Column::computerPresets, 5), {RowAt(Column::devicePresets, 8), RowAt(Column::devicePresets, 9)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 9) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    const int held = OpenWhenWaitedAt(gate);
    ASSERT_GE(held, 0) << librarian->Log();
    librarian->GetProgram().Signal(SIGTERM);
    const std::string waits =
        "SIGTERM not taken within 1500 ms: a preset transfer to the synthesizer runs, and Norvane ends only after it.";
    const bool waited = WaitFor([&] { return Holds(librarian->Log(), waits); });
    // The rest of the data goes at once.
    gate.deleteFile();
    const bool released = LetPast(held);
    ASSERT_TRUE(waited) << librarian->Log();
    ASSERT_TRUE(released);
    EXPECT_EQ(librarian->GetProgram().Wait(), 0);
    const std::string text = librarian->Log();
    EXPECT_EQ(Join(After(librarian->Received(), received)), "A10 received: Factory A3\n") << text;
    EXPECT_TRUE(Holds(text, "[Simulated synthesizer] Data of slot A10 complete: 64 bytes")) << text;
    EXPECT_FALSE(Holds(text, "previous information restored")) << text;
    EXPECT_TRUE(Holds(text, "A preset transfer to the synthesizer has ended: Norvane takes SIGTERM now.")) << text;
    EXPECT_TRUE(Holds(text, "Norvane closed.")) << text;
}

// The program started so that it meets the file modes as a user's program does.
class LibrarianUnderFileModes : public LibrarianDropProgram
{
protected:
    LibrarianUnderFileModes() { launcher = UnderFileModes(); }
};

// The synthesizer's bank C dropped on bank C of a project where the program may not change the
// files: the drop fails whole, leaves nothing behind in the project, and its box names the bank
// dropped on and says why.
TEST_F(LibrarianUnderFileModes, ABankDroppedWhereTheFilesCannotChangeChangesNothingAndSaysWhy)
{
    const juce::File project = Librarian::Local().getChildFile("New project");
    const juce::File bank = project.getChildFile("03-New project-B3");
    const std::string entries = Entries(project);
    for (const bool projectToo : {false, true})
    {
        SCOPED_TRACE(projectToo ? "the project and the bank read-only" : "the bank read-only");
        const ReadOnlyFolders readOnly(projectToo ? std::vector<juce::File>{bank, project}
                                                  : std::vector<juce::File>{bank});
        ASSERT_TRUE(RefusesNewFiles(bank));
        const std::size_t boxes = Count(librarian->Log(), "Box \"Drop failed\"");
        ASSERT_TRUE(
            Carry(RowAt(Column::deviceBanks, 2), {RowAt(Column::computerBanks, 5), RowAt(Column::computerBanks, 2)}));
        ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerBanks, 2) == Look::dropTarget; }));
        ASSERT_TRUE(hands.Release());
        ASSERT_TRUE(WaitFor([&] { return Count(librarian->Log(), "Box \"Drop failed\"") > boxes; }))
            << librarian->Log();
        const std::string text = LastBoxText(librarian->Log(), "Drop failed");
        EXPECT_TRUE(Holds(text, "\"" + bank.getFullPathName().toStdString() + "\"")) << text;
        EXPECT_TRUE(Holds(text, "Permission denied")) << text;
        ASSERT_TRUE(PressInBox("^Drop failed$", "Return"));
        ASSERT_TRUE(WaitFor([] { return !Shows("^Drop failed$"); }));
        EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");
        EXPECT_EQ(Entries(project), entries);
    }
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// Delete Project on a project holding a folder the program may not change: nothing is removed, the
// box names that folder and says why, and the project stays listed and whole: its presets still
// go to the synthesizer.
TEST_F(LibrarianUnderFileModes, ADeleteThatCannotBeDoneWholeRemovesNothingAndSaysWhy)
{
    const juce::File bank = Librarian::Local().getChildFile("New project/05-New project-B5");
    const ReadOnlyFolders readOnly({bank});
    ASSERT_TRUE(RefusesNewFiles(bank));
    // The project's row clicked, Delete pressed, and the question answered with its first button,
    // OK, which has the keyboard focus.
    const juce::Point<int> row = RowAt(Column::computerProjects, 0);
    ASSERT_TRUE(ClickWithXdotool(window, row.x, row.y));
    ASSERT_TRUE(RunXdotool({"key", "Delete"}));
    ASSERT_TRUE(PressInBox("^Delete Project$", "Return"));
    // The log is written on its own thread: the box's line may come after the box.
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(librarian->Log(), "Delete failed")).empty(); }))
        << librarian->Log();
    EXPECT_TRUE(Holds(text, "\"" + bank.getFullPathName().toStdString() + "\"")) << text;
    EXPECT_TRUE(Holds(text, "Permission denied")) << text;
    EXPECT_TRUE(Holds(text, "Nothing was removed.")) << text;
    ASSERT_TRUE(PressInBox("^Delete failed$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Delete failed$"); }));
    EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");

    // Row 3 of bank A onto the synthesizer's row 9: slot A10.
    const std::size_t received = librarian->Received().size();
    ASSERT_TRUE(Carry(RowAt(Column::computerPresets, 3), {RowAt(Column::devicePresets, 9)}));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::devicePresets, 9) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(WaitFor([&] { return librarian->Received().size() > received; })) << librarian->Log();
    EXPECT_EQ(Join(After(librarian->Received(), received)), "A10 received: New project-B1-P4\n");
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// Row `row` of the computer's presets picked, and `text` typed over the name in the edit panel's
// name box; nothing more (no Return).
testing::AssertionResult TypeName(Librarian& librarian, unsigned long window, int row, const std::string& text)
{
    const juce::Point<int> at = RowAt(Column::computerPresets, row);
    if (!ClickWithXdotool(window, at.x, at.y) ||
        !WaitFor([&] { return librarian.LookOf(Column::computerPresets, row) == Look::marked; }))
        return testing::AssertionFailure() << "row " << row << " was not picked";
    if (!ClickWithXdotool(window, kNameBoxX, kNameBoxY) || !RunXdotool({"key", "ctrl+a"}) ||
        !RunXdotool({"type", "--delay", "20", text}))
        return testing::AssertionFailure() << "xdotool did not type";
    return testing::AssertionSuccess();
}

// A name typed into the edit panel without Return is kept when the user picks another device: the
// preset's file holds it.
TEST_F(LibrarianDropProgram, ANameTypedWithoutReturnIsKeptWhenAnotherDeviceIsPicked)
{
    const juce::File file = Librarian::Local().getChildFile(PresetFile(0, 1));
    ASSERT_TRUE(TypeName(*librarian, window, 1, "BeforeSwitch"));
    const std::size_t updates = Count(librarian->Log(), "Update device OK");
    ASSERT_TRUE(PickDeviceWithXdotool(librarian->GetProgram().GetPid()));
    ASSERT_TRUE(WaitFor([&] { return Count(librarian->Log(), "Update device OK") > updates; })) << librarian->Log();
    EXPECT_NE(ReadFile(file).find(" 12 BeforeSwitch "), std::string::npos) << ReadFile(file);
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// A name typed into the edit panel without Return is kept when the user closes the window: the
// program quits, and the preset's file holds it.
TEST_F(LibrarianDropProgram, ANameTypedWithoutReturnIsKeptWhenTheWindowIsClosed)
{
    const juce::File file = Librarian::Local().getChildFile(PresetFile(0, 2));
    ASSERT_TRUE(TypeName(*librarian, window, 2, "BeforeQuit"));
    nrv::test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.AskWindowToClose(librarian->GetProgram().GetPid()));
    EXPECT_EQ(librarian->GetProgram().Wait(), 0);
    EXPECT_NE(ReadFile(file).find(" 10 BeforeQuit "), std::string::npos) << ReadFile(file);
}

// A preset name is taken without the blanks around it, and a name of blanks only is refused in a
// box that says so, the preset keeping its own.
TEST_F(LibrarianDropProgram, APresetNameIsTrimmedAndABlankOneIsRefused)
{
    const juce::File file = Librarian::Local().getChildFile(PresetFile(0, 2));
    const std::string kept = ReadFile(file);
    ASSERT_TRUE(TypeName(*librarian, window, 2, "   "));
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(librarian->Log(), "Preset name")).empty(); }))
        << librarian->Log();
    EXPECT_TRUE(Holds(text, "\"New project-B1-P3\"")) << text;
    ASSERT_TRUE(PressInBox("^Preset name$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Preset name$"); }));
    EXPECT_EQ(ReadFile(file), kept);

    ASSERT_TRUE(TypeName(*librarian, window, 2, "  Two  "));
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(file) != kept; })) << librarian->Log();
    EXPECT_NE(ReadFile(file).find(" 3 Two "), std::string::npos) << ReadFile(file);
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}
// A text of 655,360 characters pasted into the name box (the clipboard's text, as a desktop hands
// it over), Return: the name no export could write is refused in a box that shows the name cut, as
// every outside text is, and keeps the reason and the preset's own name whole after it. The preset
// keeps its name.
TEST_F(LibrarianDropProgram, APastedNameOfAnyLengthLeavesTheBoxItsReason)
{
    const juce::File file = Librarian::Local().getChildFile(PresetFile(0, 2));
    const std::string kept = ReadFile(file);
    ASSERT_TRUE(TypeName(*librarian, window, 2, "x"));
    ASSERT_TRUE(RunXdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(PasteFromClipboard(std::string(655360, 'N'), [] { return RunXdotool({"key", "ctrl+v"}); }));
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(librarian->Log(), "Preset name")).empty(); }))
        << librarian->Log().substr(0, 20000);
    // The name as far as a box shows outside text, then how long it was, then the reason whole.
    EXPECT_EQ(text.substr(0, 304), "\"" + std::string(300, 'N') + "\xE2\x80\xA6") << text.substr(0, 400);
    EXPECT_TRUE(Holds(text, " characters)\" cannot name an entry of an archive. | \"New project-B1-P3\" keeps its "
                            "own name."))
        << text.substr(0, 400);
    EXPECT_LT(text.size(), 500u) << text.substr(0, 400);
    SaveShot(Capture(ShownWindowTitled(librarian->GetProgram().GetPid(), "Preset name")), "preset-name-pasted");
    ASSERT_TRUE(PressInBox("^Preset name$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Preset name$"); }));
    EXPECT_EQ(ReadFile(file), kept);
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// Escape in the name box brings the preset's name back and writes nothing, as the template tree's
// rename does. A name no export could write ("a/../../b") is refused in a box that gives the
// export's reason, the preset keeping its own.
TEST_F(LibrarianDropProgram, EscapeBringsTheNameBackAndANameNoExportCanTakeIsRefused)
{
    const juce::File file = Librarian::Local().getChildFile(PresetFile(0, 2));
    const std::string kept = ReadFile(file);
    ASSERT_TRUE(TypeName(*librarian, window, 2, "Golf"));
    ASSERT_TRUE(RunXdotool({"key", "Escape"}));
    // Another row picked takes a name still typed to its preset.
    const juce::Point<int> other = RowAt(Column::computerPresets, 3);
    ASSERT_TRUE(ClickWithXdotool(window, other.x, other.y));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 3) == Look::marked; }));
    EXPECT_EQ(ReadFile(file), kept);

    ASSERT_TRUE(TypeName(*librarian, window, 2, "a/../../b"));
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(librarian->Log(), "Preset name")).empty(); }))
        << librarian->Log();
    EXPECT_TRUE(Holds(text, "\"a/../../b\" cannot name an entry of")) << text;
    EXPECT_TRUE(Holds(text, "\"New project-B1-P3\"")) << text;
    ASSERT_TRUE(PressInBox("^Preset name$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Preset name$"); }));
    EXPECT_EQ(ReadFile(file), kept);
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// The box the step brings, titled `title`, once the log has it; closed with Return. Its text, or
// what went wrong (a failure of the test, with the log: never a text a check could take for the box's).
std::string BoxAfter(Librarian& librarian, const std::string& title, const std::function<bool()>& step)
{
    const std::size_t boxes = Count(librarian.Log(), "Box \"" + title + "\"");
    if (!step())
        return "the step was not taken";
    std::string text;
    if (!WaitFor(
            [&]
            {
                return Count(librarian.Log(), "Box \"" + title + "\"") > boxes && Shows("^" + title + "$") &&
                       !(text = LastBoxText(librarian.Log(), title)).empty();
            }))
    {
        ADD_FAILURE() << "no box \"" << title << "\" shows\n" << librarian.Log();
        return "no box";
    }
    if (!PressInBox("^" + title + "$", "Return") || !WaitFor([&] { return !Shows("^" + title + "$"); }))
    {
        ADD_FAILURE() << "the box \"" << title << "\" stayed: " << text;
        return "the box stayed";
    }
    return text;
}

// In a bank and a projects' folder the program may not change: a name changed with Return, a
// preset dragged to another row and New project each fail with one box that names the file or
// folder and says why; nothing on disk changes, and the lists still show what the disk holds (the
// dragged preset stays picked where it was).
TEST_F(LibrarianUnderFileModes, EditsMovesAndNewProjectsTheFilesRefuseSayWhy)
{
    const juce::File project = Librarian::Local().getChildFile("New project");
    const juce::File bank = project.getChildFile("01-New project-B1");
    const std::string local = Entries(Librarian::Local());
    const std::string files = Entries(bank);
    const ReadOnlyFolders readOnly({bank, Librarian::Local()});
    ASSERT_TRUE(RefusesNewFiles(bank));

    const juce::File renamed = Librarian::Local().getChildFile(PresetFile(0, 2));
    const std::string saved = BoxAfter(*librarian, "Preset not saved",
                                       [&] { return TypeName(*librarian, window, 2, "Renamed") &&
                                                    RunXdotool({"key", "Return"}); });
    EXPECT_TRUE(Holds(saved, "\"" + renamed.getFullPathName().toStdString() + "\"")) << saved;
    EXPECT_TRUE(Holds(saved, "Permission denied")) << saved;

    // Row 0 carried to the top of row 4: put before it.
    const juce::Point<int> top{RowAt(Column::computerPresets, 4).x, RowTop(4) + 2};
    const std::string moved = BoxAfter(*librarian, "Move failed",
                                       [&]
                                       {
                                           return Carry(RowAt(Column::computerPresets, 0), {top}) &&
                                                  hands.Release();
                                       });
    EXPECT_TRUE(Holds(moved, "\"" + bank.getFullPathName().toStdString() + "/")) << moved;
    EXPECT_TRUE(Holds(moved, "Permission denied")) << moved;
    EXPECT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 0) == Look::marked; }));

    const std::string made = BoxAfter(*librarian, "New project failed",
                                      [&] {
                                          return ClickWithXdotool(window, kComputerX + 50, kBrowserY + 12);
                                      });
    EXPECT_TRUE(Holds(made, "\"" + Librarian::Local().getFullPathName().toStdString())) << made;
    EXPECT_TRUE(Holds(made, "Permission denied")) << made;

    EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");
    EXPECT_EQ(Entries(bank), files);
    EXPECT_EQ(Entries(Librarian::Local()), local);
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// A name typed into the edit panel, as the user types one (a click into the name box first), and
// committed with Return in a bank the program may not change: the box saying why shows at once,
// the pointer left where it is, and once; the name box then shows the name the file holds, and the
// next name typed and committed with Return is tried again, with a box of its own. A click into
// the name box writes nothing.
TEST_F(LibrarianUnderFileModes, ARenameTheFilesRefuseSaysSoAtOnceEachTimeReturnCommitsIt)
{
    const juce::File bank = Librarian::Local().getChildFile("New project/01-New project-B1");
    const juce::File file = Librarian::Local().getChildFile(PresetFile(0, 2));
    const ReadOnlyFolders readOnly({bank});
    ASSERT_TRUE(RefusesNewFiles(bank));
    // The name box as it shows the preset's own name, before any typing.
    nrv::test::WindowManager screen;
    const juce::Rectangle<int> nameBox = juce::Rectangle<int>(224, 20).withCentre({kNameBoxX, kNameBoxY});
    const juce::Point<int> row = RowAt(Column::computerPresets, 2);
    ASSERT_TRUE(ClickWithXdotool(window, row.x, row.y));
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, 2) == Look::marked; }));
    const juce::Image ownName = screen.CaptureWindow(librarian->GetProgram().GetPid(), nameBox);
    ASSERT_TRUE(ownName.isValid());

    const std::string box = "Box \"Preset not saved\"";
    for (const std::string name : {"Renamed", "Again"})
    {
        SCOPED_TRACE(name);
        const std::size_t boxes = Count(librarian->Log(), box);
        ASSERT_TRUE(TypeName(*librarian, window, 2, name));
        EXPECT_FALSE(Shows("^Preset not saved$"));
        ASSERT_TRUE(RunXdotool({"key", "Return"}));
        ASSERT_TRUE(WaitFor([] { return Shows("^Preset not saved$"); })) << librarian->Log();
        const std::string text = LastBoxText(librarian->Log(), "Preset not saved");
        EXPECT_TRUE(Holds(text, "\"" + file.getFullPathName().toStdString() + "\"")) << text;
        EXPECT_TRUE(Holds(text, "Permission denied")) << text;
        ASSERT_TRUE(PressInBox("^Preset not saved$", "Return"));
        ASSERT_TRUE(WaitFor([] { return !Shows("^Preset not saved$"); }));
        // The name the file holds, as before the typing.
        EXPECT_TRUE(WaitFor(
            [&] { return SameImages(screen.CaptureWindow(librarian->GetProgram().GetPid(), nameBox), ownName); }));
        EXPECT_EQ(Count(librarian->Log(), box), boxes + 1) << librarian->Log();
    }
    EXPECT_FALSE(Shows("^Preset not saved$"));
    EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// A preset whose file was replaced, while the program ran, by a pipe or by a link to /dev/zero,
// renamed in the edit panel with Return: the box names the file and says why, and the pipe or the
// link stays where and as it was (the rename took it along and the save put a file in its place).
TEST_F(LibrarianDropProgram, ARenameOfAPresetWhoseFileIsAPipeOrALinkLeavesItAsItIs)
{
    namespace fs = std::filesystem;
    const struct
    {
        const char* what;
        int row;
        bool (*make)(const fs::path& path);
        bool (*kept)(const fs::path& path);
    } cases[] = {
        {"a pipe", 2, [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
        {"a link to /dev/zero", 3, [](const fs::path& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
         [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)) && fs::read_symlink(p) == "/dev/zero"; }},
    };
    const juce::File bank = Librarian::Local().getChildFile("New project/01-New project-B1");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path file = Librarian::Local().getChildFile(PresetFile(0, c.row)).getFullPathName().toStdString();
        ASSERT_TRUE(fs::remove(file) && c.make(file));
        const std::string entries = Entries(bank);
        const std::string text =
            BoxAfter(*librarian, "Preset not saved",
                     [&] {
                         return TypeName(*librarian, window, c.row, "Renamed") && RunXdotool({"key", "Return"});
                     });
        EXPECT_TRUE(Holds(text, "\"" + file.string() + "\" is not a regular file; it was left as it is.")) << text;
        EXPECT_TRUE(c.kept(file));
        EXPECT_EQ(Entries(bank), entries);
    }
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}

// A project folder, a bank folder and a preset's name holding bytes that are no UTF-8, as a copy
// from another system leaves them: the program starts and stays up, the edit panel's name box
// shows the preset's name with the replacement character, and the preset still goes to the
// synthesizer, its name in printable ASCII.
TEST(LibrarianProgram, NamesOnDiskThatAreNoUtf8AreShownReplacedAndThePresetStillGoesOut)
{
    NRV_REQUIRE_DISPLAY();
    namespace fs = std::filesystem;
    {
        Librarian first;
        ASSERT_TRUE(first.OpenWithANewProject());
        ASSERT_EQ(first.GetProgram().Interrupt(), 0);
    }
    const fs::path local = Librarian::Local().getFullPathName().toStdString();
    const fs::path project = local / "\x80New\xFF";
    const nrv::test::RemovedAtEnd removed(project);
    fs::rename(local / "New project", project);
    fs::rename(project / "01-New project-B1", project / "01-B\xC3");
    const fs::path preset = project / "01-B\xC3" / "01-New project-B1-P1.ovp";
    std::string bytes;
    {
        std::ifstream in(preset, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string stored = " 17 New project-B1-P1 ";
    const std::size_t at = bytes.find(stored);
    ASSERT_NE(at, std::string::npos) << bytes;
    bytes.replace(at, stored.size(), " 5 \x80Lead ");
    {
        std::ofstream out(preset, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    Librarian librarian;
    ASSERT_TRUE(WaitFor([&] { return Holds(librarian.Log(), "Read the information of 256 presets"); }))
        << librarian.Log();
    EXPECT_FALSE(Holds(librarian.Log(), "not loaded")) << librarian.Log();
    unsigned long window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = librarian.Window()) != 0; }));
    const juce::Point<int> row = RowAt(Column::computerPresets, 0);
    ASSERT_TRUE(RepeatUntil([&] { return ClickWithXdotool(window, row.x, row.y); },
                            [&] { return librarian.LookOf(Column::computerPresets, 0) == Look::marked; }));

    // The name box's text, as the user copies it.
    nrv::test::WindowManager screen;
    screen.ClearClipboard();
    std::string shown;
    ASSERT_TRUE(ClickWithXdotool(window, kNameBoxX, kNameBoxY));
    ASSERT_TRUE(RunXdotool({"sleep", "0.3", "key", "ctrl+a", "key", "ctrl+c"}));
    EXPECT_TRUE(WaitFor([&] { return !(shown = screen.ReadClipboard()).empty(); }));
    ASSERT_TRUE(RunXdotool({"key", "Escape"}));
    EXPECT_EQ(shown, "\xEF\xBF\xBDLead");

    // Onto the synthesizer's row 9: slot A10.
    Hands hands;
    const std::size_t received = librarian.Received().size();
    ASSERT_TRUE(hands.Press(window, row));
    ASSERT_TRUE(MoveWithXdotool(window, {row.translated(-4, 1), RowAt(Column::devicePresets, 9)}, 0.05));
    ASSERT_TRUE(WaitFor([&] { return librarian.LookOf(Column::devicePresets, 9) == Look::dropTarget; }));
    ASSERT_TRUE(hands.Release());
    ASSERT_TRUE(WaitFor([&] { return librarian.Received().size() > received; })) << librarian.Log();
    EXPECT_EQ(Join(After(librarian.Received(), received)), "A10 received: ?Lead\n");
    EXPECT_TRUE(fs::is_regular_file(preset));
    EXPECT_EQ(librarian.GetProgram().Interrupt(), 0);
}

// The edit panel's Favorite toggle, at (760 + 8, 50 + 62) of the view, 70 by 18, and its first
// characteristic below it, at (760 + 8, 50 + 84), 72 by 14.
constexpr int kFavoriteX = kViewX + 768 + 35;
constexpr int kFavoriteY = kViewY + 112 + 9;
constexpr int kCharacteristicX = kViewX + 768 + 36;
constexpr int kCharacteristicY = kViewY + 134 + 7;

// Whether a pixel of that part of the window is drawn near `colour`, as the text of a marked row is.
bool AreaShows(Librarian& librarian, const juce::Rectangle<int>& area, juce::Colour colour)
{
    nrv::test::WindowManager screen;
    const juce::Image shot = screen.CaptureWindow(librarian.GetProgram().GetPid(), area);
    for (int y = 0; shot.isValid() && y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const juce::Colour pixel = shot.getPixelAt(x, y);
            if (std::abs(pixel.getRed() - colour.getRed()) <= 24 &&
                std::abs(pixel.getGreen() - colour.getGreen()) <= 24 &&
                std::abs(pixel.getBlue() - colour.getBlue()) <= 24)
                return true;
        }
    return false;
}

bool RowShows(Librarian& librarian, Column column, int row, juce::Colour colour)
{
    return AreaShows(librarian, {LeftOf(column), RowTop(row), WidthOf(column), kRowHeight}, colour);
}

// The edit panel's name box, at (760 + 8, 50 + 22) of the view, 224 by 20.
const juce::Rectangle<int> kNameBoxArea(kViewX + 768, kViewY + 72, 224, 20);

// Two presets of a project replaced while the program was closed: one the user kept, a whole preset
// padded with blanks one byte past any preset file, and one damaged. The program opens saying in a
// box which files it cannot read and why; their rows are marked; picked, either shows in the edit
// panel marked as its row is, whose favourite mark, characteristics and name take no click nor key;
// a drop of either on the synthesizer is refused in a box naming the file and why; neither file
// changes by a byte, nor does any other.
TEST_F(LibrarianDropProgram, PresetsItCannotReadAreSaidMarkedAndNeverWrittenOver)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(librarian->GetProgram().Interrupt(), 0);
    const fs::path kept = Librarian::Local().getChildFile(PresetFile(0, 0)).getFullPathName().toStdString();
    const fs::path damaged = Librarian::Local().getChildFile(PresetFile(0, 1)).getFullPathName().toStdString();
    std::string sound = ReadFile(juce::File(kept.string()));
    const std::string written = "17 New project-B1-P1 0 ";
    ASSERT_NE(sound.find(written), std::string::npos) << sound;
    sound.replace(sound.find(written), written.size(), "11 MyKeptSound 3 ");
    const std::size_t bound = Velmora::TorvikRodaru::Preset::kFileBound;
    sound.resize(bound + 1, ' ');
    nrv::test::WriteFile(juce::File(kept.string()), sound);
    nrv::test::WriteFile(juce::File(damaged.string()),
                         "22 serialization::archive 10 0 1 10 MyOtherSnd 3 0 0 18 0000000000000000zz garbage");
    ASSERT_EQ(fs::file_size(kept), bound + 1);
    before = Digests(Librarian::Templates());

    librarian.emplace(launcher);
    const std::string larger = "\" is larger than any preset file (" + std::to_string(bound) + " bytes)";
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(librarian->Log(), "Presets not read")).empty(); }))
        << librarian->Log();
    EXPECT_TRUE(Holds(text, "\"" + kept.string() + larger)) << text;
    EXPECT_TRUE(Holds(text, "\"" + damaged.string() + "\" is damaged")) << text;
    ASSERT_TRUE(PressInBox("^Presets not read$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Presets not read$"); }));
    window = librarian->Window();
    ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerBanks, 0) == Look::marked; }));
    const juce::Colour unreadable(255, 128, 96);
    EXPECT_TRUE(WaitFor([&] { return RowShows(*librarian, Column::computerPresets, 0, unreadable); }));
    EXPECT_TRUE(RowShows(*librarian, Column::computerPresets, 1, unreadable));
    EXPECT_FALSE(RowShows(*librarian, Column::computerPresets, 2, unreadable));

    const struct
    {
        int row;
        std::string why;
    } presets[] = {{0, larger}, {1, "\" is damaged"}};
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.row);
        const fs::path file = preset.row == 0 ? kept : damaged;
        const juce::Point<int> row = RowAt(Column::computerPresets, preset.row);
        ASSERT_TRUE(ClickWithXdotool(window, row.x, row.y));
        ASSERT_TRUE(WaitFor([&] { return librarian->LookOf(Column::computerPresets, preset.row) == Look::marked; }));
        ASSERT_TRUE(WaitFor([&] { return AreaShows(*librarian, kNameBoxArea, unreadable); }));
        if (preset.row == 0)
            SaveShot(Capture(LargestShownWindow(librarian->GetProgram().GetPid())), "unreadable-preset-picked");
        const std::size_t refusals = Count(librarian->Log(), "Box \"Preset not saved\"");
        ASSERT_TRUE(ClickWithXdotool(window, kFavoriteX, kFavoriteY));
        ASSERT_TRUE(ClickWithXdotool(window, kCharacteristicX, kCharacteristicY));
        ASSERT_TRUE(TypeName(*librarian, window, preset.row, "Renamed"));
        ASSERT_TRUE(RunXdotool({"key", "Return"}));
        // Onto the synthesizer's row 9: nothing goes out.
        const std::size_t received = librarian->Received().size();
        const std::string dropped = BoxAfter(
            *librarian, "Drop failed",
            [&]
            {
                return Carry(row, {RowAt(Column::devicePresets, 9)}) &&
                       WaitFor([&] { return librarian->LookOf(Column::devicePresets, 9) == Look::dropTarget; }) &&
                       hands.Release();
            });
        EXPECT_TRUE(Holds(dropped, "\"" + file.string() + preset.why)) << dropped;
        EXPECT_EQ(librarian->Received().size(), received);
        // The edits went nowhere: no write was tried, so none was refused.
        EXPECT_EQ(Count(librarian->Log(), "Box \"Preset not saved\""), refusals) << librarian->Log();
        EXPECT_TRUE(AreaShows(*librarian, kNameBoxArea, unreadable));
        EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");
    }
    EXPECT_EQ(Join(Changed(before, Digests(Librarian::Templates()))), "");
    EXPECT_EQ(librarian->GetProgram().Interrupt(), 0);
}
} // namespace librariandrop
