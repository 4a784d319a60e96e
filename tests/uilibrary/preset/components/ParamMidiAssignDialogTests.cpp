/*
 * Drives the MIDI assignment dialog through a view built from XML and checks what it shows and
 * what it writes back. A test picks a parameter with SetParamId, changes the assignment in the
 * manager, then calls UpdateAssignmentDisplay, because the dialog does not follow direct edits of
 * the manager by itself. In the other direction, its sliders, toggle and buttons write to the
 * manager's current configuration, which the tests read back. Two watched parameters reach the
 * dialog from outside: one refreshes the display, the other closes it. The last tests cover the
 * placement beside a target and the painted pixels.
 */
#include "app/core/Resources.h"
#include "tests/uilibrary/preset/components/MidiLearnTestSupport.h"
#include "uilibrary/preset/components/ParamMidiAssignDialog.h"
#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::MidiAssignmentConfig;
using Velmora::JuceVelmoraLib::ParamMidiAssignDialog;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

// Expected text colour of the state, MIN and MAX labels while the parameter has no controller.
const juce::Colour kGrey(0xFF808080);

// Holds what the dialog tests share: a current configuration to edit, a builder for the view, and
// the full set of expectations for the unassigned display.
class MidiLearnDialogTest : public LearnViewTest
{
protected:
    void SetUp() override
    {
        LearnViewTest::SetUp();
        // The quit button's predefined pictures are the shipped ones.
        Velmora::Resources::GetInstance()->AddNewResourcesPath(
            juce::File(NRV_RESOURCES_DIR).getFullPathName().toStdString() + "/");
        // The dialog edits whichever configuration is current, so one is added and then selected
        // by its name before a view exists. Tests that replace the configuration or check its name
        // rely on this being "A".
        manager.Add("A");
        manager.SelectMidiConfig("A");
    }

    // The dialog among the root's children, after a build of the view of `w` by `h` with the
    // probes "P" at the given places.
    ParamMidiAssignDialog* BuildDialog(int w = 400, int h = 300, const std::string& probes = "")
    {
        // The dialog tag carries no attributes, so the size, texts and bounds checked later are
        // the dialog's own. The probes go under the components element and serve as targets to
        // place the dialog beside.
        const bool built =
            BuildView("<rootnode><sharedcomponents><dialog_midi_assign/></sharedcomponents>"
                      "<components x=\"0\" y=\"0\" w=\"" +
                      std::to_string(w) + "\" h=\"" + std::to_string(h) + "\">" + probes + "</components></rootnode>");
        // A failed build and a view without the dialog both give null, so callers assert on the
        // pointer before they use it.
        if (!built)
            return nullptr;
        // Placement is measured against the root's width, so the root gets the size that the
        // description names.
        root->setSize(w, h);
        for (juce::Component* child : root->getChildren())
            if (auto* dialog = dynamic_cast<ParamMidiAssignDialog*>(child))
                return dialog;
        return nullptr;
    }

    // Gives the parameter exactly one controller. The first call, with -1 for both, removes the
    // old assignment; without it a parameter moved from controller 7 to 128 could still be found
    // at 7.
    void Assign(int parameterId, int controller, int channel)
    {
        manager.SetMIDICCAssigned(parameterId, -1, -1);
        manager.SetMIDICCAssigned(parameterId, controller, channel);
    }

    // Looks the entry up anew on each call, so a check made after a slider move reads what the
    // dialog has just written. The controller and channel must be a valid pair, as GetIndex turns
    // them into a position in one flat array.
    const MidiAssignmentConfig::Entry& Entry(int controller, int channel)
    {
        return manager.GetCurrentMidiConfig()
            .entries[static_cast<std::size_t>(MidiAssignmentConfig::GetIndex(controller, channel))];
    }

    // Expects the complete unassigned state: greyed labels, no controller text, and sliders back
    // at the full range of 0 to 1. The relative toggle is expected on although it is disabled, so
    // a test that had it off also proves that it was reset. The name label is not part of this
    // check.
    static void ExpectUnassigned(ParamMidiAssignDialog& d)
    {
        EXPECT_EQ(d.GetStateLabel().getText(), "UNASSIGNED");
        EXPECT_EQ(d.GetControllerLabel().getText(), "");
        for (juce::Label* label : {&d.GetStateLabel(), &d.GetMinLabel(), &d.GetMaxLabel()})
            EXPECT_EQ(label->findColour(juce::Label::textColourId), kGrey) << label->getText();
        EXPECT_FALSE(d.GetUnassignButton().isEnabled());
        EXPECT_EQ(d.GetMinSlider().getValue(), 0.0);
        EXPECT_EQ(d.GetMaxSlider().getValue(), 1.0);
        EXPECT_FALSE(d.GetMinSlider().isEnabled());
        EXPECT_FALSE(d.GetMaxSlider().isEnabled());
        EXPECT_TRUE(d.GetRelativeToggle().getToggleState());
        EXPECT_FALSE(d.GetRelativeToggle().isEnabled());
    }
};

// Pins down the state right after the build, before a parameter is set: hidden, id -1, and the
// pointer flags at right and bottom. Later tests start from these values.
TEST_F(MidiLearnDialogTest, TheBuilderAddsItHiddenAndBuiltAsDescribed)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->getName(), "Midi_Assignment_Dialog");
    EXPECT_EQ(dialog->GetListenerName(), "Midi_Assignment_Dialog_Listener");
    EXPECT_EQ(dialog->getWidth(), 310);
    EXPECT_EQ(dialog->getHeight(), 120);
    EXPECT_TRUE(dialog->isAlwaysOnTop());
    // Both flags start as the opposite of what is expected, so the call has to write each of them.
    bool self = true;
    bool children = false;
    dialog->getInterceptsMouseClicks(self, children);
    // The dialog's own area lets clicks through while its child controls still receive them, so
    // the clear margin around the callout does not block what lies behind it.
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
    EXPECT_EQ(dialog->GetParamId(), -1);
    EXPECT_TRUE(dialog->IsPointerOnRight());
    EXPECT_TRUE(dialog->IsPointerAtBottom());

    // The order of the binding counts as well as the ids: index 0 is the assignment parameter and
    // index 1 is learn mode.
    const std::vector<int> bound = {dialog->GetParamIdFromIndex(0), dialog->GetParamIdFromIndex(1)};
    EXPECT_EQ(bound, (std::vector<int>{kAssignmentChangedId, kLearnModeId}));

    EXPECT_EQ(dialog->GetTitleLabel().getText(), "MIDI Control Setup");
    EXPECT_EQ(dialog->GetLearningLabel().getText(), "Learning...");
    EXPECT_EQ(dialog->GetMinLabel().getText(), "MIN");
    EXPECT_EQ(dialog->GetMaxLabel().getText(), "MAX");
    EXPECT_EQ(dialog->GetUnassignButton().getButtonText(), "UNASSIGN");
    EXPECT_EQ(dialog->GetRelativeToggle().getButtonText(), "Is Relative");
    // Disabled for lack of an assignment, yet already set to flip on a click, so enabling it later
    // is enough to make it work.
    EXPECT_FALSE(dialog->GetRelativeToggle().isEnabled());
    EXPECT_TRUE(dialog->GetRelativeToggle().getClickingTogglesState());
    EXPECT_EQ(dialog->GetQuitButton().getName(), "MidiAssignDialog_Quit");
    // Both pictures are found because SetUp added the resource folder before the view was built.
    EXPECT_NE(dialog->GetQuitButton().FindImage("img-on"), nullptr);
    EXPECT_NE(dialog->GetQuitButton().FindImage("img-off"), nullptr);
    EXPECT_FALSE(dialog->GetBubble().isVisible());
    EXPECT_TRUE(dialog->GetBubble().isAlwaysOnTop());
    for (juce::Slider* slider : {&dialog->GetMinSlider(), &dialog->GetMaxSlider()})
    {
        EXPECT_EQ(slider->getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ(slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ(slider->getMinimum(), 0.0);
        EXPECT_EQ(slider->getMaximum(), 1.0);
        // An interval of 0 makes a JUCE slider continuous, so values are not snapped before the
        // dialog converts them.
        EXPECT_EQ(slider->getInterval(), 0.0);
    }
    // The three rectangles lie within the 310 by 120 frame: the quit button ends at x 297, the
    // maximum slider at x 301 and y 108, and the toggle at y 100.
    EXPECT_EQ(dialog->GetQuitButton().getBounds(), juce::Rectangle<int>(279, 11, 18, 18));
    EXPECT_EQ(dialog->GetMaxSlider().getBounds(), juce::Rectangle<int>(256, 58, 45, 50));
    EXPECT_EQ(dialog->GetRelativeToggle().getBounds(), juce::Rectangle<int>(12, 80, 100, 20));
}

// Checks the controller text and each control for an ordinary controller, for aftertouch and for
// pitch bend, going through the unassigned state before each case.
TEST_F(MidiLearnDialogTest, TheDisplayNamesTheControllerOfTheAssignment)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetParamId(kShownId);
    manager.aftertouch = 128;
    manager.pitchBend = 129;
    // Assigned labels are expected in the look and feel's ordinary label colour, read here rather
    // than written as a number so that a theme change does not break the test.
    const juce::Colour labelText = dialog->getLookAndFeel().findColour(juce::Label::textColourId);
    const struct
    {
        int controller;
        // Counted from 0 here but from 1 in the text: channel 0 reads "Ch 1" and channel 15 reads
        // "Ch 16". The aftertouch and pitch bend texts name no channel, so channel 3 leaves no
        // trace there.
        int channel;
        bool relative;
        const char* text;
    } cases[] = {
        {7, 0, false, "CC# 7, Ch 1"},
        {0, 15, true, "CC# 0, Ch 16"},
        {128, 3, false, "Aftertouch"},
        {129, 0, true, "Pitch-bend"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each case starts from the unassigned display, so every field must be rewritten.
        manager.SetMIDICCAssigned(kShownId, -1, -1);
        dialog->UpdateAssignmentDisplay();
        ExpectUnassigned(*dialog);

        Assign(kShownId, c.controller, c.channel);
        // The flag belongs to the controller and channel pair, so it is written for the same pair
        // as the assignment, and for false as well as true.
        manager.SetRelative(c.relative, c.controller, c.channel);
        dialog->UpdateAssignmentDisplay();
        EXPECT_EQ(dialog->GetNameLabel().getText(), "Param 5");
        EXPECT_EQ(dialog->GetStateLabel().getText(), "ASSIGNED TO:");
        EXPECT_EQ(dialog->GetControllerLabel().getText(), c.text);
        for (juce::Label* label : {&dialog->GetStateLabel(), &dialog->GetMinLabel(), &dialog->GetMaxLabel()})
            EXPECT_EQ(label->findColour(juce::Label::textColourId), labelText);
        EXPECT_TRUE(dialog->GetUnassignButton().isEnabled());
        // A fresh assignment covers the whole range, so the sliders stay at 0 and 1 and the
        // visible change is that they become enabled.
        EXPECT_EQ(dialog->GetMinSlider().getValue(), 0.0);
        EXPECT_EQ(dialog->GetMaxSlider().getValue(), 1.0);
        EXPECT_TRUE(dialog->GetMinSlider().isEnabled());
        EXPECT_TRUE(dialog->GetMaxSlider().isEnabled());
        EXPECT_TRUE(dialog->GetRelativeToggle().isEnabled());
        EXPECT_EQ(dialog->GetRelativeToggle().getToggleState(), c.relative);
        // The dialog keeps the pair that it last displayed.
        EXPECT_EQ(dialog->GetController(), c.controller);
        EXPECT_EQ(dialog->GetChannel(), c.channel);
    }
}

// Runs an update that fails a check halfway and expects the rest of it to finish. The text step
// leaves the old text in place, while the slider, the toggle and the button still follow the new
// entry.
TEST_F(MidiLearnDialogTest, AnUnknownHighControllerKeepsItsTextAndTheUpdateGoesOn)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetParamId(kShownId);
    const struct
    {
        const char* settings;
        // How often the failed check appears in the log. It is written once at the debug level and
        // not at all under the other two settings, yet none of the three may let an exception out
        // of the update.
        int logged;
    } settings[] = {{"gui except\n", 0}, {"gui assert\n", 0}, {"gui debug\n", 1}};
    for (const auto& s : settings)
    {
        SCOPED_TRACE(s.settings);
        // Lives for one round, so each setting is judged by its own log lines and the count starts
        // from nothing.
        CapturedLogLines local(s.settings);
        manager.SetMIDICCAssigned(kShownId, -1, -1);
        // A known controller comes first to leave a text behind. That text is what must survive
        // the update with controller 128.
        Assign(kShownId, 7, 0);
        dialog->UpdateAssignmentDisplay();
        ASSERT_EQ(dialog->GetControllerLabel().getText(), "CC# 7, Ch 1");

        // The basic manager's answers: 128 is neither aftertouch nor pitch bend.
        Assign(kShownId, 128, 2);
        manager.SetRelative(true, 128, 2);
        // Entries are read through a const view of the configuration, so the minimum is changed in
        // a copy that then replaces "A".
        MidiAssignmentConfig copy = manager.GetCurrentMidiConfig();
        copy.entries[static_cast<std::size_t>(MidiAssignmentConfig::GetIndex(128, 2))].minimum = 127;
        manager.SetMidiConfig("A", copy);
        EXPECT_NO_THROW(dialog->UpdateAssignmentDisplay());
        EXPECT_EQ(local.Count("assert fail  => false"), s.logged);
        EXPECT_EQ(dialog->GetControllerLabel().getText(), "CC# 7, Ch 1");
        EXPECT_EQ(dialog->GetStateLabel().getText(), "ASSIGNED TO:");
        // The stored minimum of 127 is the top of the range, 127 / 127 = 1.0. The slider stood at
        // 0 before, so this value proves that the update went on past the failed text step.
        EXPECT_EQ(dialog->GetMinSlider().getValue(), 1.0);
        EXPECT_TRUE(dialog->GetRelativeToggle().getToggleState());
        EXPECT_TRUE(dialog->GetUnassignButton().isEnabled());
    }
}

// Checks the conversion from slider position to stored value, and that moving one slider stores
// the values of both.
TEST_F(MidiLearnDialogTest, TheSlidersWriteBothValuesOfTheEntry)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetParamId(kShownId);

    // Unassigned: moving a slider changes nothing.
    dialog->UpdateAssignmentDisplay();
    // The synchronous notification runs the dialog's listener before setValue returns, so the
    // entries can be checked on the next line.
    dialog->GetMinSlider().setValue(0.3, juce::sendNotificationSync);
    const auto& entries = manager.GetCurrentMidiConfig().entries;
    // Entries without an assignment hold 0 for both limits. A stray write would show at once,
    // since the maximum slider at 1.0 would store 127.
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(),
                            [](const MidiAssignmentConfig::Entry& e) { return e.minimum == 0 && e.maximum == 0; }));
    EXPECT_FALSE(dialog->GetBubble().isVisible());

    Assign(kShownId, 20, 1);
    dialog->UpdateAssignmentDisplay();
    EXPECT_EQ(dialog->GetMinSlider().getValue(), 0.0);
    EXPECT_EQ(dialog->GetMaxSlider().getValue(), 1.0);
    dialog->GetMinSlider().setValue(0.5, juce::sendNotificationSync);
    // 0.5 * 127 = 63.5, which is rounded to 64. The maximum becomes 127 from the untouched slider
    // at 1.0.
    EXPECT_EQ(Entry(20, 1).minimum, 64);
    EXPECT_EQ(Entry(20, 1).maximum, 127);
    // The bubble shows the slider's own value with two decimals, not the stored 64.
    EXPECT_EQ(dialog->GetBubbleText(), "0.50");
    EXPECT_TRUE(dialog->GetBubble().isVisible());
    EXPECT_EQ(dialog->GetBubble().getAlpha(), 1.0f);

    // The maximum may go below the minimum; both are written.
    dialog->GetMaxSlider().setValue(0.25, juce::sendNotificationSync);
    EXPECT_EQ(Entry(20, 1).minimum, 64);
    // 0.25 * 127 = 31.75, which is rounded to 32. That is below the minimum of 64, and neither
    // value is clamped or swapped.
    EXPECT_EQ(Entry(20, 1).maximum, 32);
    EXPECT_EQ(dialog->GetBubbleText(), "0.25");
    // Editing changes the current configuration in place and does not select or rename one.
    EXPECT_EQ(manager.GetCurrentMidiConfigName(), "A");
}

// Follows the three remaining controls: the toggle writes a flag, the unassign button clears the
// assignment and announces it, and the quit button hides the dialog.
TEST_F(MidiLearnDialogTest, UnassignRelativeAndQuitButtons)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetParamId(kShownId);
    Assign(kShownId, 7, 0);
    dialog->UpdateAssignmentDisplay();

    // The relative toggle writes the flag and leaves the display as it is.
    Registry().SetValue(kAssignmentChangedId, 0.0f, false);
    dialog->GetRelativeToggle().setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(manager.GetCurrentMidiConfig().IsRelative(7, 0));
    // The marker is still there: changing the relative flag does not announce an assignment
    // change.
    EXPECT_EQ(Value(kAssignmentChangedId), 0.0f);

    // Unassign, and again without an assignment: the parameter is written either way.
    for (int round = 0; round < 2; ++round)
    {
        Registry().SetValue(kAssignmentChangedId, 0.0f, false);
        // The handler is called directly with the button as its argument, so the second round runs
        // even though the button is disabled by then.
        dialog->buttonClicked(&dialog->GetUnassignButton());
        // Starts at 0 so that the expected -1 must come from the look-up, which reports a missing
        // assignment that way.
        int controller = 0;
        int channel = 0;
        manager.FindParamAssignment(kShownId, controller, channel);
        EXPECT_EQ(controller, -1);
        EXPECT_EQ(Value(kAssignmentChangedId), static_cast<float>(kShownId));
        ExpectUnassigned(*dialog);
    }

    dialog->Open("");
    ASSERT_TRUE(dialog->isVisible());
    // Sends both halves of a click, the press and the release, to the button itself, so the path
    // from the button to the dialog's handler is covered too.
    dialog->GetQuitButton().mouseDown(MouseOn(dialog->GetQuitButton(), {}));
    dialog->GetQuitButton().mouseUp(MouseOn(dialog->GetQuitButton(), {}));
    EXPECT_FALSE(dialog->isVisible());
    dialog->Open("");
    // Here the handler is called with the dialog as the clicked component. It hides the dialog for
    // the quit button and leaves it open for this one.
    dialog->onSmartComponentClicked(dialog, MouseOn(*dialog, {}));
    EXPECT_TRUE(dialog->isVisible()) << "other components are ignored";
}

// Before a parameter is set there is nothing to unassign: the button is off, and a click that
// reaches it anyway changes no assignment and writes no parameter.
TEST_F(MidiLearnDialogTest, UnassignDoesNothingBeforeAParameterIsSet)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->GetUnassignButton().isEnabled());
    Assign(kShownId, 7, 0);
    // This must be a copy. The loop below compares it with the live entries, and a reference would
    // compare them with themselves.
    const auto entries = manager.GetCurrentMidiConfig().entries;
    Registry().SetValue(kAssignmentChangedId, 0.0f, false);

    dialog->buttonClicked(&dialog->GetUnassignButton());
    const auto& after = manager.GetCurrentMidiConfig().entries;
    // Compares the whole table, so an entry cleared at some other controller or channel would be
    // noticed too.
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(after[i].assigned, entries[i].assigned) << i;
        EXPECT_EQ(after[i].parameterId, entries[i].parameterId) << i;
    }
    EXPECT_EQ(Value(kAssignmentChangedId), 0.0f);
    int controller = 0;
    int channel = 0;
    manager.FindParamAssignment(kShownId, controller, channel);
    EXPECT_EQ(controller, 7);

    // Once a parameter is set, the display decides.
    dialog->SetParamId(kShownId);
    // The assignment to controller 7 survived the click, so this update finds it and enables the
    // button.
    dialog->UpdateAssignmentDisplay();
    EXPECT_TRUE(dialog->GetUnassignButton().isEnabled());
}

// Covers the dialog as a listener: which values of the assignment parameter make it refresh, and
// when learn mode closes it.
TEST_F(MidiLearnDialogTest, TheTwoParametersRefreshAndClose)
{
    ParamMidiAssignDialog* dialog = BuildDialog();
    ASSERT_NE(dialog, nullptr);
    Assign(kShownId, 7, 0);

    // Nothing before a parameter is set.
    Registry().SetValue(kAssignmentChangedId, -1.0f, true);
    // The label has never been filled, so an empty text shows that the notification was ignored
    // while no parameter was set.
    EXPECT_EQ(dialog->GetStateLabel().getText(), "");

    dialog->SetParamId(kShownId);
    const struct
    {
        float value;
        // The shown parameter's id and -1 refresh, and another parameter's id does not. The match
        // is not exact: 5.2 still counts as 5, and -0.9 refreshes as well. NaN, infinity and
        // values beyond the range of int must not refresh; converting them to int unchecked is
        // undefined behaviour in C++.
        bool refreshes;
    } cases[] = {
        {static_cast<float>(kOtherId), false},
        {static_cast<float>(kShownId), true},
        {-1.0f, true},
        {4294967295.0f, false},
        {-1.0e30f, false},
        {1.0e30f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
        {5.2f, true},
        {-0.9f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // A refresh replaces this marker with "ASSIGNED TO:", so its survival proves that the
        // value was ignored.
        dialog->GetStateLabel().setText("stale", juce::dontSendNotification);
        Registry().SetValue(kAssignmentChangedId, c.value, true);
        EXPECT_EQ(dialog->GetStateLabel().getText(), c.refreshes ? "ASSIGNED TO:" : "stale");
    }

    // Learn mode: 0 closes a visible dialog only.
    Registry().SetValue(kLearnModeId, 0.0f, true);
    // The dialog was never opened here, so the zero has nothing to close and must not show it
    // either.
    EXPECT_FALSE(dialog->isVisible());
    dialog->Open("");
    // A value between 0 and 1 keeps the dialog open; it takes the zero below to close it.
    Registry().SetValue(kLearnModeId, 0.5f, true);
    EXPECT_TRUE(dialog->isVisible());
    Registry().SetValue(kLearnModeId, 0.0f, true);
    EXPECT_FALSE(dialog->isVisible());
}

// Checks position and pointer for targets near each corner. The dialog goes to the left of and
// above its target when it fits there, otherwise to the right or below, with a gap of 20 pixels.
// For the target at 500, 300 this gives x = 500 - 310 - 20 = 170 and y = 300 - 120 - 20 = 160.
TEST_F(MidiLearnDialogTest, PlacementBesideTheTarget)
{
    const std::string probes = "<smartcomponent title=\"T\" x=\"500\" y=\"300\" w=\"50\" h=\"50\"/>";
    ParamMidiAssignDialog* dialog = BuildDialog(1000, 800, probes);
    ASSERT_NE(dialog, nullptr);
    SmartComponent* target = Find("T");
    ASSERT_NE(target, nullptr);
    const struct
    {
        // The target's place and width; its height stays 50. At 10, 10 there is no room to the
        // left or above, so the dialog starts at 10 + 50 + 20 = 80 on both axes.
        int x, y, w;
        int rootWidth;
        int expectedX, expectedY;
        // The side of the dialog that carries the pointer, which faces the target: a dialog to the
        // left of its target points from its right edge. The last case expects the flag left by
        // the case before it, so the order of the cases matters.
        bool right, bottom;
        // In the last case the left would start at 200 - 330 = -130, and the right would end at
        // 320 + 310 = 630 in a root 600 wide, so one error is logged.
        int errors;
    } cases[] = {
        {500, 300, 50, 1000, 170, 160, true, true, 0},
        {10, 10, 50, 1000, 80, 80, false, false, 0},
        {500, 10, 50, 1000, 170, 80, true, false, 0},
        {10, 300, 50, 1000, 80, 160, false, true, 0},
        // No room on either side horizontally: x is 0 and the pointer stays where it was.
        {200, 300, 100, 600, 0, 160, false, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        root->setSize(c.rootWidth, 800);
        target->setBounds(c.x, c.y, c.w, 50);
        // Cleared for each case, so the count below belongs to this placement alone.
        log.Clear();
        dialog->PlaceNextToComponent(target);
        EXPECT_EQ(dialog->getPosition(), juce::Point<int>(c.expectedX, c.expectedY));
        EXPECT_EQ(dialog->IsPointerOnRight(), c.right);
        EXPECT_EQ(dialog->IsPointerAtBottom(), c.bottom);
        EXPECT_EQ(log.Count("PlaceNextToComponent"), c.errors);
    }
}

// Paints the dialog into an image for each of the four pointer corners and samples single pixels.
// It calls paint directly, so the dialog can stay hidden.
TEST_F(MidiLearnDialogTest, PaintDrawsTheCalloutWithItsPointer)
{
    const std::string probes = "<smartcomponent title=\"T\" x=\"500\" y=\"300\" w=\"50\" h=\"50\"/>";
    ParamMidiAssignDialog* dialog = BuildDialog(1000, 800, probes);
    ASSERT_NE(dialog, nullptr);
    SmartComponent* target = Find("T");
    // Each target place, and the pixel that only that corner's spike covers.
    const struct
    {
        int x, y;
        juce::Point<int> spike;
    } cases[] = {
        {500, 300, {303, 112}}, // bottom right
        {10, 10, {7, 8}},       // top left
        {500, 10, {303, 8}},    // top right
        {10, 300, {7, 112}},    // bottom left
    };
    // Each case checks all four points, so a spike drawn at an extra corner fails as surely as a
    // missing one.
    const juce::Point<int> corners[] = {{303, 112}, {7, 8}, {303, 8}, {7, 112}};
    // Allows a difference of 3 in each channel for rounding in gradients and blending. The
    // channels are promoted to int before the subtraction, so a negative difference does not wrap.
    const auto near = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3 && std::abs(a.getAlpha() - b.getAlpha()) <= 3;
    };
    // The header is filled over the body's gradient.
    const juce::Colour header = juce::Colour(0xE8323232)
                                    .interpolatedWith(juce::Colour(0xE8252525), 10.0f / 90.0f)
                                    .overlaidWith(juce::Colour(0xE82A2F39));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.spike.toString());
        target->setTopLeftPosition(c.x, c.y);
        dialog->PlaceNextToComponent(target);
        // The image starts fully transparent, so an alpha above 0 means that paint has drawn
        // there.
        juce::Image image(juce::Image::ARGB, 310, 120, true);
        {
            // The graphics context ends with this block, so drawing is complete before pixels are
            // read.
            juce::Graphics g(image);
            dialog->paint(g);
        }
        for (const juce::Point<int>& corner : corners)
            EXPECT_EQ(image.getPixelAt(corner.x, corner.y).getAlpha() > 0, corner == c.spike) << corner.toString();
        EXPECT_TRUE(near(image.getPixelAt(150, 20), header)) << "header";
        EXPECT_EQ(image.getPixelAt(150, 29), juce::Colours::black) << "the line under the header";
        const juce::Colour body = image.getPixelAt(150, 60);
        // Strict limits on both sides: halfway down, the red value lies between the two end
        // colours, which rules out a flat fill with either of them.
        EXPECT_TRUE(body.getRed() > 0x25 && body.getRed() < 0x32 && body.getAlpha() > 0xE0) << "body";
        EXPECT_TRUE(near(image.getPixelAt(150, 95), juce::Colour(0xE8252525))) << "gradient end";
        EXPECT_EQ(image.getPixelAt(150, 5).getAlpha(), 0) << "the margin stays clear";
    }
}
} // namespace
} // namespace nrv::test
