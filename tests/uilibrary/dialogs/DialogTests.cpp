/*
 * Checks the dialogs' layout, name rule, callbacks and collected values. Most tests queue their
 * answers in a ScriptedModal, put it in place with a ScopedModal and then call ShowModal, which
 * takes the answers in order and returns the result. The last group runs the real modal loop
 * instead, so its steps are posted to the message queue before ShowModal blocks. In both, a
 * closing button gives its index as the result, while Escape and the close button give 0.
 */
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/dialogs/TempDialog.h"
#include "uilibrary/dialogs/VelmoraDialog.h"

#include "app/core/Exception.h"
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "uilibrary/look/AColour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace Velmora::JuceVelmoraLib;
using nrv::platform::ScopedModal;
using nrv::platform::ScriptedModal;
using testing::StartsWith;

namespace
{
const juce::KeyPress kReturn(juce::KeyPress::returnKey);
const juce::KeyPress kEscape(juce::KeyPress::escapeKey);
// Compared word for word with the dialog's message, so a change to either text in the dialog has
// to be made here as well.
const std::string kEmptyName = "Please enter a name for this config";
const std::string kBadCharacters = "Please use alphanumeric characters or any of ' _-.&(){}[]'";

// Makes a callback that always gives the same answer: true lets the dialog close, false keeps it
// open. The optional counter is held by pointer and must live as long as the callback can be
// called.
DialogCallback Answer(bool close, int* calls = nullptr)
{
    return [close, calls](VelmoraDialog*)
    {
        if (calls != nullptr)
            ++*calls;
        return close;
    };
}

// A name-entry dialog with one checked field "name" of at most `maximum` characters.
std::unique_ptr<OkCancelDialog> NameDialog(int maximum = 10, DialogCallback ok = Answer(true))
{
    // The buttons are Cancel at index 0 and Ok at index 1, which is why the tests read
    // GetButton(1) and expect the result 1 for Ok. The last argument of AddTextField is false, so
    // the field must pass the name rule.
    auto dialog = std::make_unique<OkCancelDialog>("SaveDialog", "Name the preset", std::move(ok), "", "");
    dialog->SetTitle("Save preset");
    dialog->AddTextField("name", "Name", "", 24, maximum, Answer(true), false);
    return dialog;
}

std::string Message(VelmoraDialog& dialog)
{
    return dialog.GetMessageLabel().getText().toStdString();
}

// Shows the dialog through the real modal loop; `first` runs from the loop once the window is up.
// A dialog still open after a long while is closed, so a fault fails the test instead of hanging it.
int ShowForReal(VelmoraDialog& dialog, std::function<void()> first)
{
    // A local timer as a safety net: its destructor stops it when ShowForReal returns, so it
    // cannot fire into a later test.
    struct Guard : juce::Timer
    {
        void timerCallback() override
        {
            // The cast limits this to the dialogs' own window type; with another modal component,
            // or none, the timer does nothing.
            if (auto* window = dynamic_cast<TempDialog*>(juce::Component::getCurrentlyModalComponent()))
                window->closeButtonPressed();
        }
    } guard;
    // Declared before the ScopedModal that refers to it, so it is destroyed after it.
    nrv::platform::JuceModal real;
    ScopedModal scoped(real);
    // Has to be posted before ShowModal, which does not return until the dialog closes. The queued
    // call then runs from inside the modal loop, when the window exists.
    juce::MessageManager::callAsync(std::move(first));
    guard.startTimer(30000);
    return dialog.ShowModal();
}

// Runs the step after what is waiting in the message queue now and what that posts in turn.
void Then(std::function<void()> step)
{
    // The outer call lands behind the messages already waiting, and the inner one behind whatever
    // those have posted. A single call could run before a follow-up message of the click has been
    // handled.
    juce::MessageManager::callAsync([step] { juce::MessageManager::callAsync(step); });
}

// Finds the window from the dialog inside it. Without a window, as after the dialog has closed,
// nothing happens.
void PressCloseButton(VelmoraDialog& dialog)
{
    if (auto* window = dialog.findParentComponentOfClass<TempDialog>())
        window->closeButtonPressed();
}

// Keeps a rapidxml document alive with its element.
struct Element
{
    explicit Element(std::string xml)
        : text(std::move(xml))
    {
        // rapidxml parses in place: it writes into the buffer and keeps pointers to it. That is
        // why the member is parsed and not the constructor's argument, whose content has been
        // moved away.
        document.parse<0>(text.data());
    }
    // The root element. The pointer is valid only while this Element lives.
    const rapidxml::xml_node<>* Node() const { return document.first_node(); }
    std::string text;
    rapidxml::xml_document<> document;
};
} // namespace

// Each button takes its width plus a gap of 20, counted from the right edge: two of 80 start at
// 400 - 2 * 100 = 200. Four just fit. Five would need 500 of the 400 pixels, so the step becomes
// 400 / 5 = 80 and the width 60. The row starts at y = 173, which leaves 5 pixels below its height
// of 22.
TEST(VelmoraDialog, ButtonsAreRightAlignedAndNarrowedWhenTheyDoNotFit)
{
    const struct
    {
        int count;
        int width;
        std::vector<int> xs;
    } cases[] = {
        {2, 80, {200, 300}},
        {4, 80, {0, 100, 200, 300}},
        {5, 60, {0, 80, 160, 240, 320}},
    };
    for (const auto& c : cases)
    {
        VelmoraDialog dialog("d", 400, 200, nullptr);
        for (int i = 0; i < c.count; ++i)
            dialog.AddButton("B" + std::to_string(i), Answer(true));
        // A second loop, because adding a button moves the earlier ones: the first of two is at
        // 200, the first of four at 0.
        for (int i = 0; i < c.count; ++i)
        {
            const juce::Rectangle<int> bounds = dialog.GetButton(i)->getBounds();
            EXPECT_EQ(bounds, juce::Rectangle<int>(c.xs[static_cast<std::size_t>(i)], 173, c.width, 22))
                << c.count << " buttons, button " << i;
        }
    }
}

// The column starts 5 pixels below the message label, whose top is at 5, and leaves 5 pixels
// between its items. An empty message gives 5 + 0 + 5 = 10 for the field and 10 + 24 + 5 = 39 for
// the toggle. A new message height moves the whole column.
TEST(VelmoraDialog, TheColumnFollowsTheMessageLine)
{
    VelmoraDialog dialog("d", 400, 200, nullptr);
    dialog.SetMessage("", -1);
    dialog.AddTextField("file", "File", "a", 24, 50, Answer(true), false);
    dialog.AddToggle("loop", "Loop", true, 20, Answer(true));
    EXPECT_EQ(dialog.GetMessageLabel().getBounds(), juce::Rectangle<int>(10, 5, 0, 0));
    EXPECT_EQ(dialog.GetTextField("file")->getBounds(), juce::Rectangle<int>(100, 10, 200, 24));
    EXPECT_EQ(dialog.GetToggle("loop")->getBounds(), juce::Rectangle<int>(100, 39, 200, 20));
    // This is the maximum of 50 given to the text field; adding the toggle after it does not
    // change it.
    EXPECT_EQ(dialog.GetEditLength(), 50);
    EXPECT_TRUE(dialog.GetToggle("loop")->getToggleState());
    EXPECT_EQ(dialog.GetToggle("loop")->getButtonText(), "Loop");

    dialog.SetMessage("Choose", 20);
    EXPECT_EQ(dialog.GetMessageLabel().getBounds(), juce::Rectangle<int>(10, 5, 380, 20));
    // 5 + 20 + 5: the field moves down by the 20 pixels the message now takes.
    EXPECT_EQ(dialog.GetTextField("file")->getY(), 30);
    dialog.SetMessage("Choose", -1);
    // With a text, the height -1 stretches the label to 5 + 163 = 168, which is 5 pixels above the
    // place of the button row.
    EXPECT_EQ(dialog.GetMessageLabel().getHeight(), 163);

    // An error replaces the message, in bold red and with a height of 30, so the field goes to 5 +
    // 30 + 5 = 40.
    dialog.ShowError("Bad file");
    EXPECT_EQ(Message(dialog), "Bad file");
    EXPECT_EQ(dialog.GetMessageLabel().getHeight(), 30);
    EXPECT_TRUE(dialog.GetMessageLabel().getFont().isBold());
    EXPECT_EQ(dialog.GetMessageLabel().findColour(juce::Label::textColourId), juce::Colour(0xffff0000));
    EXPECT_EQ(dialog.GetTextField("file")->getY(), 40);
}

// A message of a megabyte (a reply, a file's text) shows cut, with its length named.
TEST(VelmoraDialog, AMessageOfAMegabyteShowsCut)
{
    VelmoraDialog dialog("d", 400, 200, nullptr);
    dialog.ShowError(std::string(1000000, 'E'));
    // Leaves room for the cut text and the added note; size() counts bytes, of which the ellipsis
    // takes three.
    EXPECT_LT(Message(dialog).size(), 3000u);
    // The number is the length of the whole message, not of the part that is shown.
    EXPECT_NE(Message(dialog).find("EEE\xe2\x80\xa6 (1000000 characters)"), std::string::npos);
}

// The dialog grows by the height of the custom component, from 200 to 250, and the button row
// stays 27 pixels above the new bottom edge, at 223. The component itself belongs to the caller.
TEST(VelmoraDialog, ACustomComponentGoesBelowTheColumnAndFollowsTheDialog)
{
    VelmoraDialog dialog("d", 400, 200, nullptr);
    dialog.AddButton("Ok", Answer(true));
    dialog.AddToggle("loop", "Loop", false, 20, Answer(true));
    juce::Component custom;
    // The width of 0 is replaced: the dialog stretches the component to 400 minus 10 pixels on
    // each side. Only the height is taken over.
    custom.setSize(0, 50);
    dialog.SetCustomComponent(&custom, [] {});
    EXPECT_EQ(custom.getBounds(), juce::Rectangle<int>(10, 30, 380, 50));
    EXPECT_EQ(dialog.getHeight(), 250);
    EXPECT_EQ(dialog.GetButton(0)->getY(), 223);

    // A later change of size has to reach the dialog without another SetCustomComponent. The
    // height becomes 200 + 80 and the width is left alone.
    custom.setSize(200, 80);
    EXPECT_EQ(dialog.getWidth(), 400);
    EXPECT_EQ(dialog.getHeight(), 280);

    // A JUCE component starts out invisible, so the dialog is shown first; hiding it would
    // otherwise change nothing and the component would not be told.
    dialog.setVisible(true);
    dialog.setVisible(false);
    EXPECT_FALSE(custom.isVisible());
    dialog.setVisible(true);
    EXPECT_TRUE(custom.isVisible());
}

// Create builds a dialog from its XML element and hands ownership to the caller, hence the
// unique_ptr. The window-title attribute is required and its absence throws.
TEST(VelmoraDialog, CreateReadsTheDialogElement)
{
    Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes context;
    juce::Component root;
    context.mRootComponent = &root;
    // The attributes show how numbers are read: "40px" gives 40, while "x", with no number at all,
    // gives 0. No width is given either, so it stays 0.
    const Element full(R"(<dialog window-title="Export" padding-w="40px" comp-h="120" edit-length="x"/>)");
    std::unique_ptr<VelmoraDialog> dialog(VelmoraDialog::Create(full.Node(), "ExportDialog", context));
    EXPECT_EQ(dialog->GetTitle(), "Export");
    EXPECT_EQ(dialog->getName(), "ExportDialog");
    EXPECT_EQ(dialog->GetPaddingW(), 40);
    EXPECT_EQ(dialog->GetCompHeight(), 120.0f);
    EXPECT_EQ(dialog->GetEditLength(), 0);
    EXPECT_EQ(dialog->GetOwner(), &root);
    EXPECT_EQ(dialog->getBounds().getWidth(), 0);

    const Element named(R"(<okcanceldialog window-title="Rename" label="New name"/>)");
    std::unique_ptr<OkCancelDialog> ok(OkCancelDialog::Create(named.Node(), "RenameDialog", context));
    EXPECT_EQ(ok->GetTitle(), "Rename");
    // The label attribute becomes the message of an Ok/Cancel dialog.
    EXPECT_EQ(Message(*ok), "New name");
    EXPECT_EQ(ok->GetFormButtons(), juce::StringArray("Cancel", "Ok"));

    for (const char* xml : {R"(<dialog title="x"/>)", R"(<okcanceldialog label="x"/>)"})
    {
        const Element missing(xml);
        try
        {
            // Create should throw before there is anything to delete. If it did return, the dialog
            // is freed and the failure below is reported.
            if (std::string(missing.Node()->name()) == "dialog")
                delete VelmoraDialog::Create(missing.Node(), "D", context);
            else
                delete OkCancelDialog::Create(missing.Node(), "D", context);
            ADD_FAILURE() << xml;
        }
        catch (const Velmora::CException& error)
        {
            // Only the start of the message is compared; what follows the directory is left open.
            EXPECT_THAT(error.what(), StartsWith("Attribute (window-title) required not defined(dialogs/")) << xml;
        }
    }
}

// The order shows where a name breaks two rules: "a/b/c/d/e/f" has 11 characters and a forbidden
// one, and the length is what gets reported. Exactly 10 characters still pass, and letters outside
// ASCII count as bad characters.
TEST(OkCancelDialog, TheNameRuleTestsLengthThenEmptinessThenCharacters)
{
    const std::string tooLong = "The name's length cannot exceed 10 characters";
    const struct
    {
        std::string name;
        std::string message;
    } cases[] = {
        {"abcdefghijk", tooLong},
        {"abcdefghij", ""},
        {"", kEmptyName},
        {"a/b", kBadCharacters},
        {"a:b", kBadCharacters},
        {"My Pad 2", ""},
        {"(a){b}[c]", ""},
        {"Rock & 'n'", ""},
        {"._-", ""},
        {"..", ""},
        {"caf\xc3\xa9", kBadCharacters},
        {"caf\xc3\xa9 au lait", tooLong},
        {"a/b/c/d/e/f", tooLong},
        {std::string("a\0b", 3), kBadCharacters},
    };
    for (const auto& c : cases)
    {
        // A marker that shows an accepted name leaves the caller's message untouched.
        std::string message = "unchanged";
        EXPECT_EQ(OkCancelDialog::ValidateName(c.name, 10, message), c.message.empty()) << c.name;
        EXPECT_EQ(message, c.message.empty() ? "unchanged" : c.message) << c.name;
    }
}

// Sends names through the whole dialog instead of the bare rule. A refused name leaves the dialog
// open with the script used up, so ShowModal ends with 0 and two problems are recorded; the
// message then names the reason and Ok is disabled.
TEST(OkCancelDialog, NamesGoThroughTheRuleWhenOkIsPressed)
{
    const struct
    {
        const char* name;
        int result;
        std::string message;
    } cases[] = {
        {"abcdefghijk", 0, "The name's length cannot exceed 10 characters"},
        {"abcdefghij", 1, "Name the preset"},
        {"", 0, kEmptyName},
        {"a/b", 0, kBadCharacters},
        {"a:b", 0, kBadCharacters},
        {"My Pad 2", 1, "Name the preset"},
        {"[A] & 'b'", 1, "Name the preset"},
        {"caf\xc3\xa9", 0, kBadCharacters},
        {"caf\xc3\xa9/caf\xc3\xa9", 0, "The name's length cannot exceed 10 characters"},
    };
    for (const auto& c : cases)
    {
        ScriptedModal modal;
        ScopedModal scoped(modal);
        auto dialog = NameDialog();
        // Converted explicitly, because a juce::String made from a plain char pointer expects
        // ASCII and these bytes are UTF-8.
        modal.TypeText("name", juce::String::fromUTF8(c.name));
        modal.PressButton("Ok");
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.name;
        EXPECT_EQ(Message(*dialog), c.message) << c.name;
        EXPECT_EQ(dialog->GetButton(1)->isEnabled(), c.result == 1) << c.name;
        EXPECT_EQ(dialog->GetAttribute("name"), c.name) << "collected even when the dialog stays open";
        EXPECT_EQ(modal.Problems().size(), c.result == 1 ? 0 : 2) << modal.Problems().joinIntoString("\n");
    }
}

// The first press on an empty name is refused and disables Ok, so the second press is reported as
// a problem. Typing an empty text does not enable it again, which gives the other problem; "Lead"
// does, and the last press closes the dialog. The callback runs once, since it is reached only
// after the name has passed.
TEST(OkCancelDialog, OkStaysDisabledUntilSomethingIsTyped)
{
    ScriptedModal modal;
    ScopedModal scoped(modal);
    int okCalls = 0;
    auto dialog = NameDialog(10, Answer(true, &okCalls));
    modal.PressButton("Ok");
    modal.PressButton("Ok");
    modal.TypeText("name", "");
    modal.PressButton("Ok");
    modal.TypeText("name", "Lead");
    modal.PressButton("Ok");
    EXPECT_EQ(dialog->ShowModal(), 1);
    EXPECT_EQ(okCalls, 1);
    EXPECT_EQ(dialog->GetAttribute("name"), "Lead");
    EXPECT_EQ(modal.Problems(), juce::StringArray("the button \"Ok\" of the form \"Save preset\" is disabled",
                                                  "the button \"Ok\" of the form \"Save preset\" is disabled"));

    // Asserted before front() is used. The several answers belong to one showing of the dialog, so
    // there is one record.
    ASSERT_EQ(modal.Records().size(), 1u);
    const ScriptedModal::Record& record = modal.Records().front();
    EXPECT_EQ(record.kind, ScriptedModal::Kind::Form);
    EXPECT_EQ(record.title, "Save preset");
    EXPECT_EQ(record.items, juce::StringArray("Cancel", "Ok"));
    EXPECT_EQ(record.enabled, juce::Array<bool>(true, true));
    // The result is the position in items, where 1 is "Ok".
    EXPECT_EQ(record.result, 1);
}

// Each row scripts one way to answer. Return acts as Ok and goes through the same name rule, so in
// an empty field it never reaches the callback; Escape and the close button end with 0 without
// calling it.
TEST(OkCancelDialog, KeysAndCallbacksDecideWhetherItCloses)
{
    const auto type = [](ScriptedModal& m) { m.TypeText("name", "Bass"); };
    const struct
    {
        const char* what;
        std::function<void(ScriptedModal&)> script;
        bool okAnswer;
        int result;
        int okCalls;
        int problems;
    } cases[] = {
        {"Return in an empty field does nothing", [](ScriptedModal& m) { m.PressKey(kReturn); }, true, 0, 0, 2},
        {"Return in a filled field is Ok",
         [&](ScriptedModal& m)
         {
             type(m);
             m.PressKey(kReturn);
         },
         true, 1, 1, 0},
        {"Escape is Cancel", [](ScriptedModal& m) { m.PressKey(kEscape); }, true, 0, 0, 0},
        {"an Ok callback answering false keeps it open",
         [&](ScriptedModal& m)
         {
             // Ok and Return both reach the callback, hence two calls. Both answers are false, so
             // it takes Cancel to close the dialog, and nothing is left over to report.
             type(m);
             m.PressButton("Ok");
             m.PressKey(kReturn);
             m.PressButton("Cancel");
         },
         false, 0, 2, 0},
        {"the close button", [](ScriptedModal& m) { m.CloseWindow(); }, true, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        ScriptedModal modal;
        ScopedModal scoped(modal);
        int okCalls = 0;
        auto dialog = NameDialog(10, Answer(c.okAnswer, &okCalls));
        c.script(modal);
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.what;
        EXPECT_EQ(okCalls, c.okCalls) << c.what;
        EXPECT_EQ(modal.Problems().size(), c.problems) << c.what << ": " << modal.Problems().joinIntoString("\n");
        // Even an answer without effect, such as Return in the empty field, counts as used.
        EXPECT_EQ(modal.UnusedAnswers(), 0) << c.what;
    }
}

// The last argument of AddTextField decides whether the name rule skips the field. Here "note" is
// skipped and may stay empty, while "name" is tested, so "a/b" is refused and "ab" closes the
// dialog.
TEST(OkCancelDialog, SkippedFieldsAndTheCustomComponent)
{
    ScriptedModal modal;
    ScopedModal scoped(modal);
    OkCancelDialog dialog("NoteDialog", "Add a note", Answer(true), "Save", "Back");
    dialog.AddTextField("note", "Note", "", 24, 5, Answer(true), true);
    dialog.AddTextField("name", "Name", "x", 24, 10, Answer(true), false);
    juce::Component custom;
    int customCalls = 0;
    dialog.SetCustomComponent(&custom, [&] { ++customCalls; });
    // The constructor takes the Ok label first, but the Cancel button still comes first in the
    // row.
    EXPECT_EQ(dialog.GetFormButtons(), juce::StringArray("Back", "Save"));

    modal.TypeText("name", "a/b");
    modal.PressButton("Save");
    modal.TypeText("name", "ab");
    modal.PressButton("Save");
    EXPECT_EQ(dialog.ShowModal(), 1) << "the empty skipped field passes";
    EXPECT_EQ(customCalls, 2) << "called after every Ok, the refused one too";
    EXPECT_EQ(dialog.GetAttribute("note"), "");

    // The second argument decides whether Ok can be pressed while the error is shown.
    dialog.ShowError("Taken", false);
    EXPECT_FALSE(dialog.GetButton(1)->isEnabled());
    EXPECT_EQ(Message(dialog), "Taken");
    dialog.ShowError("Still taken", true);
    EXPECT_TRUE(dialog.GetButton(1)->isEnabled());
    // With the button hidden, pressing Back is reported and the script runs out, so the result is
    // 0. It is the first problem on the list, because the run above recorded none although it used
    // the same modal.
    dialog.SetCancelButtonVisible(false);
    modal.PressButton("Back");
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_TRUE(modal.Problems()[0].contains("cannot be pressed")) << modal.Problems().joinIntoString("\n");
}

// The field and toggle callbacks answer false, so neither a change nor Return or Escape closes the
// dialog. Save closes it on its second press, with its index 1 as the result.
TEST(VelmoraDialog, ValuesAreCollectedByNameAfterTheDialogCloses)
{
    nrv::test::CapturedLogLines log("gui error\n");
    ScriptedModal modal;
    ScopedModal scoped(modal);
    VelmoraDialog dialog("ExportDialog", 400, 200, nullptr);
    int toggleCalls = 0;
    int fieldCalls = 0;
    int saveCalls = 0;
    dialog.AddToggle("loop", "Loop", false, 20, Answer(false, &toggleCalls));
    dialog.AddToggle("fade", "Fade", true, 20, Answer(false));
    dialog.AddTextField("file", "File", "", 24, 64, Answer(false, &fieldCalls), false);
    dialog.AddButton("Cancel", Answer(true));
    dialog.AddButton("Save", [&saveCalls](VelmoraDialog*) { return ++saveCalls == 2; });

    modal.SetToggle("loop", true);
    modal.TypeText("file", "take 1.wav");
    modal.PressKey(kReturn);
    modal.PressKey(kEscape);
    // An answer for an unknown toggle is noted as a problem and the script goes on. The form is
    // called by the dialog's name there, as no title was set.
    modal.SetToggle("missing", true);
    modal.PressButton("Save");
    modal.PressButton("Save");
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(toggleCalls, 1);
    EXPECT_EQ(fieldCalls, 3) << "the change, Return and Escape each call the field's callback";
    EXPECT_EQ(saveCalls, 2);
    EXPECT_EQ(modal.Problems(), juce::StringArray("the form \"ExportDialog\" has no toggle \"missing\""));

    EXPECT_EQ(dialog.GetAttribute("loop"), "1");
    // Never touched in the script: the starting value is collected too.
    EXPECT_EQ(dialog.GetAttribute("fade"), "1");
    EXPECT_EQ(dialog.GetAttribute("file"), "take 1.wav");
    // An unknown name gives an empty value and one log line.
    EXPECT_EQ(dialog.GetAttribute("other"), "");
    EXPECT_EQ(log.Count("Attribute other not found for dialog ExportDialog"), 1);
}

// Shows the same dialog three times with one script object, whose list of problems carries over
// from run to run.
TEST(VelmoraDialog, EscapeWithoutFieldsAndRunningOutOfAnswersCloseWithZero)
{
    ScriptedModal modal;
    ScopedModal scoped(modal);
    VelmoraDialog dialog("Question", 300, 120, nullptr);
    // Components start invisible, so without this the visibility checks after the runs would say
    // nothing about how the dialog was closed.
    dialog.setVisible(true);
    dialog.AddButton("Yes", Answer(true));
    dialog.AddButton("No", Answer(true));
    modal.PressKey(kEscape);
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_TRUE(dialog.isVisible()) << "Escape hides the window, not the dialog";
    EXPECT_TRUE(modal.Problems().isEmpty());

    modal.PressKey(kReturn);
    modal.PressButton("No");
    // The result 1 is the index of "No"; the Return before it has no field to act on and is only
    // noted.
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(modal.Problems().size(), 1) << "Return does nothing without a field";

    // A menu answer cannot be used by a form. The dialog is closed with 0 and the answer stays
    // queued.
    modal.ChooseMenuItem(3);
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_FALSE(dialog.isVisible()) << "closed as its close button would";
    EXPECT_EQ(modal.UnusedAnswers(), 1) << "the menu answer waits for its menu";
    // The last entry is read, because the earlier Return is still on the list.
    EXPECT_TRUE(modal.Problems()[modal.Problems().size() - 1].contains("was closed with its close button"));
}

// Runs the real window: the posted step checks it, fills the field and presses Return, which has
// to end the loop with the result of Ok.
TEST(DialogsUnderTheRealLoop, ReturnInAFilledFieldClosesWithOk)
{
    auto dialog = NameDialog();
    bool windowChecked = false;
    const int result =
        ShowForReal(*dialog,
                    [&]
                    {
                        auto* window = dialog->findParentComponentOfClass<TempDialog>();
                        // A failed ASSERT leaves only this lambda, not the test. The dialog would
                        // then stay open until the guard closes it, and windowChecked would stay
                        // false.
                        ASSERT_NE(window, nullptr);
                        EXPECT_EQ(window->getName(), "Save preset");
                        EXPECT_EQ(window->getContentComponent(), dialog.get());
                        EXPECT_EQ(window->getBackgroundColour(), AColour::GetInstance()->GetColour("window-bg"));
                        EXPECT_TRUE(window->isCurrentlyModal());
                        windowChecked = true;
                        juce::TextEditor* field = dialog->GetTextField("name");
                        // The true sends the change notice, as typing would. The key is handed
                        // straight to the field, so the test does not depend on keyboard focus.
                        field->setText("Warm pad", true);
                        field->keyPressed(kReturn);
                    });
    EXPECT_TRUE(windowChecked);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog->GetAttribute("name"), "Warm pad");
    // The dialog outlives its window and is detached from it, so its values can still be read.
    EXPECT_EQ(dialog->getParentComponent(), nullptr) << "the window is gone";
}

// Presses Ok with nothing typed, reads what the dialog shows once the refusal has been handled,
// and then closes the window. The variables captured by reference stay valid, because ShowForReal
// returns only after the dialog has closed.
TEST(DialogsUnderTheRealLoop, ARefusedNameKeepsTheWindowOpenUntilItsCloseButton)
{
    auto dialog = NameDialog();
    std::string shown;
    // Starts as true, so the false expected below can only have been read from the button.
    bool okEnabled = true;
    const int result = ShowForReal(*dialog,
                                   [&]
                                   {
                                       // triggerClick only posts the click. Reading the message at
                                       // once would still give the old text, hence the step
                                       // through Then.
                                       dialog->GetButton(1)->triggerClick();
                                       Then(
                                           [&]
                                           {
                                               shown = Message(*dialog);
                                               okEnabled = dialog->GetButton(1)->isEnabled();
                                               PressCloseButton(*dialog);
                                           });
                                   });
    EXPECT_EQ(shown, kEmptyName);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(dialog->isVisible()) << "the close button hides the content too";
}

// The first dialog is closed by Escape in its field. The second refuses its first click and closes
// on the next one, with the index of "Yes" as the result.
TEST(DialogsUnderTheRealLoop, EscapeIsCancelAndAButtonMayKeepTheDialogOpen)
{
    auto named = NameDialog();
    EXPECT_EQ(ShowForReal(*named, [&] { named->GetTextField("name")->keyPressed(kEscape); }), 0);
    EXPECT_TRUE(named->isVisible()) << "closed by Cancel, not by the close button";

    VelmoraDialog dialog("Confirm", 300, 120, nullptr);
    int calls = 0;
    dialog.AddButton("No", Answer(true));
    dialog.AddButton("Yes", [&calls](VelmoraDialog*) { return ++calls == 2; });
    const int result = ShowForReal(dialog,
                                   [&]
                                   {
                                       dialog.GetButton(1)->triggerClick();
                                       // The second click waits until the first has been handled,
                                       // so the dialog has to survive a refused close before it is
                                       // pressed again.
                                       Then([&] { dialog.GetButton(1)->triggerClick(); });
                                   });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, 2);
}
