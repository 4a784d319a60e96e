/*
 * Tests the message boxes in two ways. The first fixture puts a ScriptedModal in place of the real
 * one: a test sets the answer, calls the dialog, which then returns without a user, and reads the
 * recorded title, text, buttons and result. The second fixture runs real windows in a modal loop
 * and feeds keys, clicks and close requests to them from timers. In both, the answer has to be
 * arranged before the dialog is called, because that call doesn't return until the box is closed.
 */
#include "app/core/ShownText.h"
#include "app/shell/ModalDialogs.h"
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "platform/Shell.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

using nrv::platform::ScriptedModal;

namespace
{
const juce::KeyPress kReturn(juce::KeyPress::returnKey);
const juce::KeyPress kEscape(juce::KeyPress::escapeKey);

class ScriptedDialogTest : public testing::Test
{
protected:
    // Needs at least one dialog to have been shown, since back() on an empty list is undefined.
    const ScriptedModal::Record& Last() const { return mModal.Records().back(); }

    // The order matters: members are destroyed from the last to the first, so mScope goes before
    // the mModal it refers to, and the look outlives both.
    nrv::test::DefaultLook mLook;
    ScriptedModal mModal;
    nrv::platform::ScopedModal mScope{mModal};
};
} // namespace

TEST_F(ScriptedDialogTest, ErrorWindowClosesOnReturnAndEscapeAlike)
{
    for (const auto& key : {kReturn, kEscape})
    {
        mModal.PressKey(key);
        nrv::ErrorWindow::Show("Error", "The transfer has been interrupted.");
        EXPECT_EQ(Last().title, "Error");
        EXPECT_EQ(Last().text, "The transfer has been interrupted.");
        EXPECT_EQ(Last().items, juce::StringArray("Ok"));
        EXPECT_EQ(Last().result, 0);
    }
    // Answers a box couldn't take are collected as problems. An empty list proves that both keys
    // really closed the window, which a result of 0 alone would not show.
    EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("\n");
}

TEST_F(ScriptedDialogTest, OkCancelAnswers)
{
    const struct
    {
        // Kept as a function so that each answer is given right before its own box, not all five
        // while the table is built.
        std::function<void()> answer;
        int result;
    } cases[] = {
        {[&] { mModal.PressButton("Ok"); }, nrv::OkCancelWindow::ok},
        {[&] { mModal.PressButton("Cancel"); }, nrv::OkCancelWindow::cancel},
        {[&] { mModal.PressKey(kReturn); }, nrv::OkCancelWindow::ok},
        {[&] { mModal.PressKey(kEscape); }, nrv::OkCancelWindow::cancel},
        {[&] { mModal.CloseWindow(); }, nrv::OkCancelWindow::cancel},
    };
    for (const auto& c : cases)
    {
        c.answer();
        EXPECT_EQ(nrv::OkCancelWindow::Ask("Update", "Install the new version?"), c.result);
        EXPECT_EQ(Last().items, juce::StringArray("Ok", "Cancel"));
    }
    EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("\n");
}

TEST_F(ScriptedDialogTest, ModificationAlertButtonsAndFactoryTemplates)
{
    mModal.PressButton("Continue without saving");
    // The first argument says whether saving is allowed, and the second changes the middle button
    // from "Continue" to "Close without saving". The last two describe the device and affect the
    // message. The results are 1 for "Save", 3 for the middle button and 0 for cancel.
    EXPECT_EQ(nrv::ModificationAlertWindow::Ask(true, false, false, true), 3);
    EXPECT_EQ(Last().title, "Unsaved Modifications");
    EXPECT_EQ(Last().items, juce::StringArray("Save", "Continue without saving", "Cancel"));
    EXPECT_EQ(Last().enabled, juce::Array<bool>(true, true, true));

    mModal.PressButton("Save");
    EXPECT_EQ(nrv::ModificationAlertWindow::Ask(true, true, false, true), 1);
    EXPECT_EQ(Last().items[1], "Close without saving");

    // A factory template may not be saved: "Save" is disabled, Escape still cancels.
    mModal.PressButton("Save");
    EXPECT_EQ(nrv::ModificationAlertWindow::Ask(false, false, false, true), 0);
    EXPECT_EQ(Last().enabled, juce::Array<bool>(false, true, true));
    // Pressing a disabled button is reported as a problem, and the box gives the result of a
    // cancel.
    ASSERT_EQ(mModal.Problems().size(), 1);
    EXPECT_TRUE(mModal.Problems()[0].contains("disabled"));

    mModal.PressKey(kEscape);
    EXPECT_EQ(nrv::ModificationAlertWindow::Ask(false, false, false, true), 0);
    mModal.PressKey(kReturn);
    EXPECT_EQ(nrv::ModificationAlertWindow::Ask(true, false, false, true), 0);
    // This is the second problem because Escape, a valid answer, added none in between. Had Return
    // worked as a shortcut, there would be no entry here and the check would fail on an empty
    // string.
    EXPECT_TRUE(mModal.Problems()[1].contains("does nothing")) << "Return is no shortcut here";
}

TEST_F(ScriptedDialogTest, ModificationAlertMessages)
{
    const juce::String question = "The current template has been modified. Do you want to save it ?";
    const juce::String syncing =
        question + "\nPlease note you are currently synchronizing the device.\nThis will overwrite your current memory.";
    const juce::String unsynced = question + "\nPlease note the device is connected but not synchronized.\n Press "
                                             "\"Store\" to send your edits to the device.";
    // Synchronising takes precedence, so the first two rows expect the same text whatever the
    // second flag says. The note about a device that is not synchronized needs both flags false,
    // and the bare question remains for a synchronised device at rest.
    const struct
    {
        bool synchronising, synchronised;
        juce::String message;
    } cases[] = {
        {true, true, syncing},
        {true, false, syncing},
        {false, false, unsynced},
        {false, true, question},
    };
    for (const auto& c : cases)
    {
        // Any answer would do, as only the text is checked. Escape works in each of these states.
        mModal.PressKey(kEscape);
        nrv::ModificationAlertWindow::Ask(true, false, c.synchronising, c.synchronised);
        EXPECT_EQ(Last().text, c.message) << c.synchronising << c.synchronised;
    }
}

TEST_F(ScriptedDialogTest, OverwriteWindow)
{
    mModal.PressButton("Overwrite");
    // Overwriting answers 4, a different number from the 1 and 3 of the modification box, while
    // cancel is 0 in both.
    EXPECT_EQ(nrv::OverwriteWindow::Ask("Lead.nvt"), 4);
    EXPECT_EQ(Last().title, "Confirm Overwrite");
    EXPECT_EQ(Last().text, "Lead.nvt already exists.\nDo you want to replace it ?");
    mModal.PressKey(kEscape);
    EXPECT_EQ(nrv::OverwriteWindow::Ask("Lead.nvt"), 0);
    mModal.PressKey(kReturn);
    EXPECT_EQ(nrv::OverwriteWindow::Ask("Lead.nvt"), 0) << "Return must not overwrite";
}

// A word too wide for the box (a long file name) is broken into pieces the box holds, none of its
// characters lost, and the box stays within the screen; shorter words are left whole.
TEST_F(ScriptedDialogTest, AWordTooWideForTheBoxIsBrokenIntoLinesItHolds)
{
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::Font font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    // 6 + 40 * 10 + 4 = 410 characters without a space, so ordinary wrapping at spaces finds no
    // place to break it.
    const juce::String path = "/data/" + juce::String::repeatedString("Long_name-", 40) + ".kst";
    for (const juce::String& message : {"Couldn't write file " + path, "Couldn't write file " + path + ": " + path})
    {
        mModal.PressButton("Ok");
        // The window is only built, not run: its size and its wrapped text are already settled by
        // the constructor.
        nrv::ErrorWindow window("Error", message);
        EXPECT_LE(window.getWidth(), screen.getWidth());
        EXPECT_LE(window.getHeight(), screen.getHeight());
        // The description starts with the title and ". ", which is cut off to leave the message
        // with the line breaks put into it.
        const juce::StringArray lines =
            juce::StringArray::fromLines(window.getDescription().fromFirstOccurrenceOf("Error. ", false, false));
        EXPECT_GT(lines.size(), 2);
        // Splitting at whitespace, line breaks included, gives the pieces that can't be wrapped
        // any further. Each must fit the window's width less 20 pixels.
        for (const juce::String& word : juce::StringArray::fromTokens(lines.joinIntoString("\n"), true))
            EXPECT_LE(font.getStringWidthFloat(word), static_cast<float>(window.getWidth() - 20)) << word;
        // Joined with nothing in between, the lines must give back the message exactly. A break
        // may therefore neither drop the space it falls on nor add a hyphen.
        EXPECT_EQ(lines.joinIntoString(""), message);
        // The long word starts on the first line behind the short ones instead of being moved to a
        // line of its own.
        EXPECT_TRUE(lines[0].startsWith("Couldn't write file /data/Long_name-"));
    }
    mModal.PressButton("Ok");
    nrv::ErrorWindow::Show("Error", "Couldn't write file /data/Short.kst");
    EXPECT_EQ(Last().text, "Couldn't write file /data/Short.kst");
}

// A message or a title of megabytes from outside (a line of a file) is cut to what a box holds and
// says how long it was; the box stays within the screen.
TEST_F(ScriptedDialogTest, MegabytesOfTextAreCutToWhatTheBoxHolds)
{
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The bytes are UTF-8 and have to be marked as such, because a plain char literal is taken as
    // ASCII by juce::String.
    const juce::String ellipsis(juce::CharPointer_UTF8("\xe2\x80\xa6"));
    const juce::String start = "Not read: ";
    for (const int length : {1000000, 10000000})
    {
        const juce::String message = start + juce::String::repeatedString("Q", length);
        nrv::ErrorWindow window("Error", message);
        EXPECT_LE(window.getWidth(), screen.getWidth());
        EXPECT_LE(window.getHeight(), screen.getHeight());
        const juce::StringArray lines =
            juce::StringArray::fromLines(window.getDescription().fromFirstOccurrenceOf("Error. ", false, false));
        // The limit counts the message's own characters, so the 10 of "Not read: " leave
        // kShownBoxCharacters - 10 for the Qs. The ellipsis and the note come on top, and the note
        // gives the full length: 1000010 for the first round.
        EXPECT_EQ(lines.joinIntoString(""),
                  start + juce::String::repeatedString("Q", nrv::text::kShownBoxCharacters - start.length()) +
                      ellipsis + " (" + juce::String(start.length() + length) + " characters)");
    }
    mModal.PressButton("Ok");
    nrv::ErrorWindow::Show(juce::String::repeatedString("T", 1000000), "Short.");
    // A title has a smaller limit of its own, 300 characters, and leaves the short message beside
    // it untouched.
    EXPECT_EQ(Last().title, juce::String::repeatedString("T", 300) + ellipsis + " (1000000 characters)");
    EXPECT_EQ(Last().text, "Short.");
}

TEST_F(ScriptedDialogTest, HelpOpensTheAddressOnlyWhenChosen)
{
    // Takes the place of the real shell while `scope` lives, so the address is noted down and no
    // browser opens.
    nrv::platform::RecordingShell shell;
    nrv::platform::ScopedShell scope(shell);
    mModal.PressButton("Ok");
    nrv::ErrorWindow::ShowWithHelp("Firmware Update Error", "No boot-loader found.", "https://example.com/help");
    EXPECT_TRUE(shell.Opened().isEmpty());
    EXPECT_EQ(Last().items, juce::StringArray("Ok", "Help"));

    mModal.PressButton("Help");
    nrv::ErrorWindow::ShowWithHelp("Firmware Update Error", "No boot-loader found.", "https://example.com/help");
    // Comparing the whole list also shows that the address was opened just once, and that "Ok"
    // before it added nothing.
    EXPECT_EQ(shell.Opened(), juce::StringArray("url:https://example.com/help"));
}

// The real windows, with keys handed to their desktop peer as the window system would.
namespace
{
// No scripted modal is installed here, so GetModal() runs the window in a real event loop on a
// real desktop peer.
class RealDialogTest : public testing::Test
{
protected:
    // Runs the window modally while `act` is applied to it from the event loop.
    int Run(juce::AlertWindow& window, std::function<void(juce::ComponentPeer&)> act)
    {
        // RunAlert blocks, so the action is scheduled first and is called from inside the modal
        // loop. By then the window should be modal and have its peer. If it doesn't, the action is
        // dropped and the watchdog ends the run.
        juce::Timer::callAfterDelay(150, [act] {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal != nullptr && modal->getPeer() != nullptr)
                act(*modal->getPeer());
        });
        // Should the action fail, the window would stay open: close it eventually.
        mWatchdog.window = &window;
        mWatchdog.startTimer(5000);
        const int result = nrv::platform::GetModal().RunAlert(window);
        // Stopped at once, so that a leftover tick can't close the window of a later run.
        mWatchdog.stopTimer();
        return result;
    }

    struct Watchdog : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            // None of the tests expects -99, so a window that had to be closed this way fails its
            // check instead of hanging the run.
            if (window != nullptr && window->isCurrentlyModal())
                window->exitModalState(-99);
        }
        // The windows are locals of the tests and die before the watchdog does. The safe pointer
        // turns null then instead of dangling.
        juce::Component::SafePointer<juce::AlertWindow> window;
    } mWatchdog;

    static std::function<void(juce::ComponentPeer&)> Key(const juce::KeyPress& key)
    {
        // The key is captured by copy because the function runs later, from the timer.
        return [key](juce::ComponentPeer& peer) { peer.handleKeyPress(key); };
    }

    nrv::test::DefaultLook mLook;
};
} // namespace

TEST_F(RealDialogTest, KeysAndCloseButton)
{
    {
        // Each block destroys its window before the next is built, so the current modal component
        // is the one under test.
        nrv::OkCancelWindow window("Update", "Install the new version?");
        EXPECT_EQ(Run(window, Key(kReturn)), nrv::OkCancelWindow::ok);
    }
    {
        nrv::OkCancelWindow window("Update", "Install the new version?");
        EXPECT_EQ(Run(window, Key(kEscape)), nrv::OkCancelWindow::cancel);
    }
    {
        // The window's close button must not count as "Ok".
        nrv::OkCancelWindow window("Update", "Install the new version?");
        EXPECT_EQ(Run(window, [](juce::ComponentPeer& peer) { peer.handleUserClosingWindow(); }),
                  nrv::OkCancelWindow::cancel);
    }
    for (const auto& key : {kReturn, kEscape})
    {
        nrv::ErrorWindow window("Error", "Something failed.");
        EXPECT_EQ(Run(window, Key(key)), 0);
    }
    {
        nrv::OverwriteWindow window("Lead.nvt");
        EXPECT_EQ(Run(window, Key(kEscape)), 0);
    }
}

TEST_F(RealDialogTest, DisabledSaveCannotBePressed)
{
    nrv::ModificationAlertWindow window(false, false, false, true);
    juce::Button* save = nullptr;
    for (auto* child : window.getChildren())
        if (child->getName() == "Save")
            save = dynamic_cast<juce::Button*>(child);
    // The button is found by its name among the window's children, and the lines below use the
    // pointer, so a missing button ends the test here.
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    // A click on "Save" does nothing; Escape then cancels.
    EXPECT_EQ(Run(window,
                  [save](juce::ComponentPeer& peer) {
                      // triggerClick only posts the click, to be handled by the event loop. Escape
                      // follows 100 ms later so that the click has its turn first: had "Save"
                      // reacted, the result would be 1 and not 0.
                      save->triggerClick();
                      auto* target = &peer;
                      juce::Timer::callAfterDelay(100, [target] { target->handleKeyPress(kEscape); });
                  }),
              0);
}

TEST_F(RealDialogTest, SnapshotForReview)
{
    const char* folder = std::getenv("NRV_SHELL_SNAPSHOTS");
    // Without the variable the test is reported as skipped, so ordinary runs write no files.
    if (folder == nullptr)
        GTEST_SKIP() << "set NRV_SHELL_SNAPSHOTS to a folder to get the pictures";
    const auto save = [&](juce::Component& component, const juce::String& name) {
        const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 2.0f);
        juce::FileOutputStream out(juce::File(folder).getChildFile(name));
        // A FileOutputStream appends to a file that exists. Going back to the start and truncating
        // makes a repeated run replace the old picture.
        out.setPosition(0);
        out.truncate();
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    };
    // These flags give the disabled "Save", the "Close without saving" button and the long message
    // about a device that is not synchronized, all in one picture.
    nrv::ModificationAlertWindow modification(false, true, false, false);
    save(modification, "modification.png");
    nrv::OkCancelWindow okCancel("Update", "A new version of Norvane is available. Install it now?");
    save(okCancel, "okcancel.png");
}
