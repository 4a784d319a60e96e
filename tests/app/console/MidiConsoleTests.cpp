/*
 * Feeds a MidiConsole with messages, directly or posted from a second thread, and reads back what
 * it did with them: the rows in its text buffer, the clipboard, the context menu, the scroll
 * position and the number of rows painted. The helpers build SysEx and MMC messages of known
 * bytes, so the expected row texts can be written out in full. A console has to be made visible
 * before it records, which is why the tests call setVisible first and then AddMessage. Mouse
 * events are made by hand and the popup menu is answered by a scripted modal, so no user input is
 * needed.
 */
#include "app/console/ConsoleCommands.h"
#include "app/console/MidiTextLayout.h"
#include "app/core/ProgramFolders.h"
#include "platform/ScriptedModal.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using nrv::MidiConsole;
namespace Commands = nrv::ConsoleCommands;

namespace
{
// A SysEx message of `total` bytes: createSysExMessage adds F0 and F7 itself, so the body is two
// bytes shorter. Sysex(4) gives F0 11 11 F7. `total` must be at least 2, as a smaller one would
// turn negative before the cast to size_t.
juce::MidiMessage Sysex(int total)
{
    std::vector<std::uint8_t> inner(static_cast<size_t>(total - 2), 0x11);
    return juce::MidiMessage::createSysExMessage(inner.data(), total - 2);
}

// Builds the six bytes F0 7F 7F 06 command F7, the form in which the console recognises MMC. The
// command is put in unchecked, so numbers without a name, such as 0, can be tried too.
juce::MidiMessage Mmc(int command)
{
    const std::uint8_t data[] = {0x7F, 0x7F, 0x06, static_cast<std::uint8_t>(command)};
    return juce::MidiMessage::createSysExMessage(data, 4);
}

const juce::MidiMessage kNoteOn = juce::MidiMessage::noteOn(1, 60, std::uint8_t(100));

// Counts rows, not messages: a message too long for the width takes several.
int Rows(const MidiConsole& console)
{
    return console.GetLayout().GetBuffer().GetLineCount();
}

// The newest row as it is shown in the current display mode. At least one row must be held, since
// the index is the count less one.
juce::String LastRow(const MidiConsole& console)
{
    const auto& buffer = console.GetLayout().GetBuffer();
    return buffer.GetLine(buffer.GetLineCount() - 1).GetText(buffer.IsHexDisplay());
}

// The console's command target, as the communication controller forwards to it.
class ConsoleTarget : public juce::ApplicationCommandTarget
{
public:
    explicit ConsoleTarget(MidiConsole& console)
        : mConsole(console)
    {
    }
    // Null ends the search for a target here, so a command is either handled by this one or by
    // none.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override { Commands::GetAll(commands); }
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        Commands::GetInfo(&mConsole, id, info);
    }
    bool perform(const InvocationInfo& info) override { return Commands::Perform(&mConsole, info.commandID); }

private:
    MidiConsole& mConsole;
};

// A single click without movement: the position doubles as the place of the press, and the same
// component is both receiver and origin. The position is therefore in the component's own
// coordinates.
juce::MouseEvent Click(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, position, now, 1, false);
}

// Counts the clip queries a paint makes: one per text it draws.
class CountingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    bool clipRegionIntersects(const juce::Rectangle<int>& area) override
    {
        // Counted before the base class answers, so a text outside the clip counts as well. That
        // is what exposes a paint that visits rows it need not draw.
        ++mQueries;
        return LowLevelGraphicsSoftwareRenderer::clipRegionIntersects(area);
    }
    int mQueries = 0;
};

class ConsoleTest : public testing::Test
{
protected:
    // Rows are cut to a width as they are added, so the size is set before a test sends its first
    // message.
    ConsoleTest() { mConsole.setSize(800, 150); }

    // Declared before the console, so it is constructed first and destroyed after it.
    nrv::test::DefaultLook mLook;
    MidiConsole mConsole;
};
} // namespace

TEST_F(ConsoleTest, RecordsOnlyWhileVisibleAndFiltersDropMessages)
{
    EXPECT_EQ(mConsole.getName(), "Midi Console");
    EXPECT_FALSE(mConsole.isVisible());
    mConsole.AddMessage(kNoteOn, true);
    mConsole.AddMessage(kNoteOn, false);
    EXPECT_EQ(Rows(mConsole), 0);
    EXPECT_FALSE(mConsole.isTimerRunning());

    mConsole.setVisible(true);
    // The steps build on each other: each filter stays as an earlier step left it, and the row
    // count runs on. Input is off for the first step only, and output is off from the fourth step
    // until the last one.
    const struct
    {
        std::function<void()> step;
        juce::MidiMessage message;
        bool isInput;
        int rows;            // after the message
        const char* lastRow; // its text when a row was added
    } steps[] = {
        {[&] { mConsole.SetShowInput(false); }, kNoteOn, true, 0, nullptr},
        {[] {}, kNoteOn, false, 1, "Out:  90  3C  64  |  Ch 1 Note On  C3"},
        // Turning a filter on again does not bring dropped messages back.
        {[&] { mConsole.SetShowInput(true); }, juce::MidiMessage(0xF8), true, 2, " In:  F8  |  Ch 0 "},
        {[&] { mConsole.SetShowOutput(false); }, kNoteOn, false, 2, nullptr},
        {[&] { mConsole.SetShowSysex(false); }, Sysex(8), true, 2, nullptr},
        {[] {}, Mmc(2), true, 3, " In:  F0  7F  7F  06  02  F7  |  MMC Play"},
        {[] {}, Mmc(0), true, 4, " In:  F0  7F  7F  06  00  F7  |  MMC 0"},
        {[&] { mConsole.SetShowSysex(true); }, Sysex(4), true, 5, " In:  F0  11  11  F7  |  Sysex"},
        {[&] { mConsole.SetShowOutput(true); }, juce::MidiMessage::noteOn(2, 61, std::uint8_t(0)), false, 6,
         "Out:  91  3D  00  |  Ch 2 Note Off C#3"},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const auto& s = steps[i];
        s.step();
        mConsole.AddMessage(s.message, s.isInput);
        EXPECT_EQ(Rows(mConsole), s.rows);
        // A dropped message adds no row, so there is no new text to compare and the unchanged
        // count is the whole check.
        if (s.lastRow != nullptr)
        {
            EXPECT_EQ(LastRow(mConsole), s.lastRow);
        }
    }
    EXPECT_TRUE(mConsole.isTimerRunning());

    // Hidden again: nothing new, the rows held stay.
    mConsole.setVisible(false);
    mConsole.AddMessage(kNoteOn, true);
    EXPECT_EQ(Rows(mConsole), 6);
}

TEST(ConsoleCapacity, ComesFromTheSettingsFile)
{
    // Text that is no number and a number below 1 both give the default of 10000 rows.
    const struct
    {
        const char* value;
        int capacity;
    } cases[] = {{"3", 3}, {"junk", 10000}, {"-1", 10000}};
    for (const auto& c : cases)
    {
        // Written before the console is made, so that each new console starts from the value of
        // its own case.
        nrv::WriteSetting(nrv::kMidiConsoleBufferLengthKey, c.value);
        MidiConsole console;
        console.setSize(800, 150);
        console.setVisible(true);
        EXPECT_EQ(console.GetLayout().GetBuffer().GetCapacity(), c.capacity) << c.value;
        for (int i = 0; i < 5; ++i)
            console.AddMessage(kNoteOn, true);
        // Five messages of one row each go in: a capacity of 3 keeps three of them, the default
        // keeps all five.
        EXPECT_EQ(Rows(console), std::min(5, c.capacity));
    }
}

TEST_F(ConsoleTest, CopyCommandsFillTheClipboardOnlyWithText)
{
    mConsole.setVisible(true);
    mConsole.AddMessage(kNoteOn, false);
    mConsole.AddMessage(Sysex(100), true);
    // Makes sure the SysEx message spans several rows; otherwise the two lines expected below
    // would not show that its rows are joined again.
    ASSERT_GT(Rows(mConsole), 2);

    // A known text in the clipboard tells "left alone" apart from "overwritten with nothing".
    juce::SystemClipboard::copyTextToClipboard("before");
    mConsole.CopySelection(); // empty selection: nothing to copy
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");

    mConsole.SelectAll();
    EXPECT_FALSE(mConsole.IsSelectionEmpty());
    mConsole.CopyMidiMessages();
    const auto lines = juce::StringArray::fromLines(juce::SystemClipboard::getTextFromClipboard());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "  90  3C  64");
    // Each byte takes four characters, two blanks and two hex digits, so 100 bytes give 400.
    EXPECT_EQ(lines[1].length(), 400);

    mConsole.SetHexDisplay(false);
    mConsole.CopyLines();
    EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().startsWith("Out: 144  60 100  |  Ch 1 Note On  C3\n"));

    mConsole.Clear();
    EXPECT_EQ(Rows(mConsole), 0);
    EXPECT_TRUE(mConsole.IsSelectionEmpty());
    EXPECT_FALSE(mConsole.IsHexDisplay()); // the display mode outlives Clear
}

TEST_F(ConsoleTest, ContextMenuOffersAndRunsTheConsoleCommands)
{
    juce::ApplicationCommandManager manager;
    ConsoleTarget target(mConsole);
    manager.registerAllCommandsForTarget(&target);
    manager.setFirstCommandTarget(&target);
    mConsole.SetCommandManager(&manager);
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);

    mConsole.setVisible(true);
    mConsole.AddMessage(kNoteOn, true);
    mConsole.AddMessage(kNoteOn, true);

    auto& layout = mConsole.GetLayout();
    // The answer is set before the click, because the menu opens while mouseDown is being handled.
    modal.ChooseMenuItem(Commands::showInput);
    layout.mouseDown(Click(layout, {20.0f, 20.0f}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    ASSERT_EQ(modal.Records().size(), 1u);
    const auto& menu = modal.Records().back();
    EXPECT_EQ(menu.items, juce::StringArray({"Copy", "Copy Line(s)", "Copy MIDI Message(s)", "Select All", "Clear",
                                             "Show Input", "Show Output", "Show Sysex", "Hexadecimal Display"}));
    // The right click put the caret on row 1: nothing selected, so "Copy" is off.
    EXPECT_EQ(menu.enabled, juce::Array<bool>({false, true, true, true, true, true, true, true, true}));
    EXPECT_EQ(layout.GetBuffer().GetSelectionStart().line, 1);

    // The choice takes effect through the message loop, so the loop runs for a while before the
    // filter is looked at.
    modal.DeliverPending();
    nrv::test::Pump(50);
    EXPECT_FALSE(mConsole.IsShowingInput());
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");

    // Fills a second menu without opening it, to see that the tick marks follow the command just
    // run: "Show Input" has lost its tick.
    juce::PopupMenu filled;
    layout.FillContextMenu(filled);
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it(filled, true); it.next();)
        if (it.getItem().isTicked)
            ticked.add(it.getItem().text);
    EXPECT_EQ(ticked, juce::StringArray({"Show Output", "Show Sysex", "Hexadecimal Display"}));

    // A left drag selects; the commands then see the selection.
    layout.mouseDown(Click(layout, {0.0f, 0.0f}, {}));
    // The drag ends a row below the press, so the selection reaches from row 0 into row 1 and
    // covers the point pressed next.
    layout.mouseDrag(Click(layout, {40.0f, 20.0f}, {}));
    layout.mouseUp(Click(layout, {40.0f, 20.0f}, {}));
    EXPECT_FALSE(mConsole.IsSelectionEmpty());
    juce::ApplicationCommandInfo info(0);
    ASSERT_TRUE(Commands::GetInfo(&mConsole, Commands::copy, info));
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // A click inside the selection changes nothing until the release, which collapses it there.
    layout.mouseDown(Click(layout, {16.0f, 5.0f}, {}));
    // A drag this far would move the end of a selection if the press had started a new one.
    layout.mouseDrag(Click(layout, {200.0f, 30.0f}, {}));
    EXPECT_FALSE(mConsole.IsSelectionEmpty());
    layout.mouseUp(Click(layout, {16.0f, 5.0f}, {}));
    EXPECT_TRUE(mConsole.IsSelectionEmpty());

    // An id that is not a console command is refused, while a known command without a console
    // still counts as handled.
    EXPECT_FALSE(Commands::Perform(&mConsole, 30));
    EXPECT_TRUE(Commands::Perform(nullptr, Commands::clear));
    ASSERT_TRUE(Commands::GetInfo(nullptr, Commands::showInput, info));
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isTicked, 0);
}

TEST(ConsoleWindow, ListsTrafficPostedFromAnotherThreadAndPaintsOnlyTheClippedRows)
{
    nrv::test::DefaultLook look;
    MidiConsole console;
    console.setBounds(50, 50, 800, 150);
    console.addToDesktop(0);
    console.setVisible(true);
    nrv::test::Pump(100);

    // Posted as the MIDI input thread posts what it receives and the program what it sends.
    constexpr int kMessages = 200;
    const juce::Component::SafePointer<MidiConsole> safe(&console);
    // The thread touches no component itself: it only posts calls, and the console is reached when
    // the message loop runs them on this thread.
    std::thread producer(
        [safe]
        {
            for (int i = 0; i < kMessages; ++i)
            {
                // Even numbers become note-ons and odd ones controller changes on channel 1, so a
                // row's prefix and status byte show whether the order was kept.
                const auto message = i % 2 == 0 ? juce::MidiMessage::noteOn(1 + i % 16, i % 128, std::uint8_t(100))
                                                : juce::MidiMessage::controllerEvent(1, 7, i % 128);
                juce::MessageManager::callAsync(
                    [safe, message, i]
                    {
                        if (safe != nullptr)
                            safe->AddMessage(message, i % 2 == 0);
                    });
            }
        });
    producer.join();
    nrv::test::PumpUntil([&] { return Rows(console) >= kMessages; });
    // The extra refresh periods would also bring to light rows added beyond the expected number.
    nrv::test::Pump(3 * MidiConsole::kRefreshMilliseconds);
    ASSERT_EQ(Rows(console), kMessages);

    const auto& layout = console.GetLayout();
    const auto& buffer = layout.GetBuffer();
    for (int i = 0; i < kMessages; ++i)
        EXPECT_TRUE(buffer.GetLine(i).GetText(true).startsWith(i % 2 == 0 ? " In:  9" : "Out:  B0")) << i;

    // Row widths are counted in characters of the monospaced console font.
    int longest = 0;
    for (int i = 0; i < kMessages; ++i)
    {
        const auto& row = buffer.GetLine(i);
        longest = std::max(longest, row.GetLength());
        for (const bool hex : {true, false})
            EXPECT_NEAR(layout.GetFont().getStringWidthFloat(row.GetText(hex)), row.GetLength() * layout.GetCharWidth(),
                        0.5)
                << row.GetText(hex);
    }
    EXPECT_EQ(layout.GetMaxWidth(), layout.RowWidth(longest));

    // The refresh sized the layout and followed the newest rows.
    auto& viewport = console.GetViewport();
    nrv::test::PumpUntil([&] { return layout.getHeight() == kMessages * layout.GetLineHeight(); });
    EXPECT_EQ(layout.getHeight(), kMessages * layout.GetLineHeight());
    // The view's top is its own height above the layout's end, which is the position scrolled
    // fully down.
    EXPECT_EQ(viewport.getViewPositionY(), layout.getHeight() - viewport.getViewHeight());

    const auto shot = console.createComponentSnapshot(console.getLocalBounds());
    juce::FileOutputStream stream(nrv::test::DataRoot().getChildFile("midi_console.png"));
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, stream));

    // With text selected the view stays where the user put it.
    console.SelectAll();
    viewport.setViewPosition(0, 0);
    console.AddMessage(kNoteOn, false);
    nrv::test::Pump(3 * MidiConsole::kRefreshMilliseconds);
    EXPECT_EQ(viewport.getViewPositionY(), 0);

    // A paint clipped to three rows visits those rows (and the one below), not all of them.
    auto& text = console.GetLayout();
    // As large as the whole text, so that the clip set below is what limits the paint and not the
    // image's edge.
    juce::Image image(juce::Image::ARGB, text.getWidth(), text.getHeight(), true);
    CountingContext context(image);
    juce::Graphics g(context);
    const int lineHeight = text.GetLineHeight();
    g.reduceClipRegion(0, 10 * lineHeight, text.getWidth(), 3 * lineHeight);
    // juce::Range leaves out its end, so 10 to 15 means rows 10 to 14: five rows for a clip that
    // is three rows high.
    const auto rows = text.RowsInClip(10 * lineHeight, 3 * lineHeight);
    EXPECT_EQ(rows, juce::Range<int>(10, 15));
    text.paint(g);
    EXPECT_EQ(context.mQueries, rows.getLength());
}
