// The device picture: scaling and scrolling, control buttons, the picture's field editors and the
// colours the test mode sets.
#include "app/editor/BitEditorComponent.h"
#include "app/editor/ControlButton.h"
#include "app/editor/DeviceImageComponent.h"
#include "app/editor/FieldButton.h"
#include "app/editor/FieldController.h"
#include "app/editor/UpdateFieldWidgets.h"
#include "app/model/Control.h"
#include "app/shell/Look.h"
#include "app/shell/Panel.h"
#include "platform/MidiBackend.h"
#include "platform/VirtualMidiBackend.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
// The button list can hold null entries where a control index is unused, hence the check before
// GetItem. The result is null when no button has the id.
ControlButton* ButtonOf(DeviceImageComponent& picture, const char* id)
{
    for (ControlButton* button : picture.GetButtons())
        if (button != nullptr && button->GetItem()->GetId() == id)
            return button;
    return nullptr;
}

// Scaled positions are rounded to whole pixels, so each of the four numbers may be off by one.
// EXPECT is used so that one run reports all the sides that differ.
void ExpectNear(juce::Rectangle<int> actual, juce::Rectangle<int> expected)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), 1) << actual.toString();
    EXPECT_NEAR(actual.getY(), expected.getY(), 1) << actual.toString();
    EXPECT_NEAR(actual.getWidth(), expected.getWidth(), 1) << actual.toString();
    EXPECT_NEAR(actual.getHeight(), expected.getHeight(), 1) << actual.toString();
}

TEST(DevicePicture, ScalesThePhotographAndScrollsBelowSeventyPercent)
{
    LoadPanelFixture(1000, 600);
    DeviceImageComponent picture(nullptr, nullptr, nullptr, nullptr);
    picture.setSize(600, 500);
    picture.LoadDevice();
    // The thickness is asked for instead of written down, because the horizontal bar takes its
    // height away from the visible area that the next checks expect.
    const int bar = picture.getScrollBarThickness();
    ASSERT_NE(picture.GetImageComponent(), nullptr);
    // Fitting the width would need 600 / 1000 = 60 %, which is below the 70 % floor. The width
    // therefore stays at 1000 * 0.7 = 700, wider than the 600 of the view, and the view scrolls
    // sideways.
    EXPECT_EQ(picture.GetImageComponent()->getBounds(), juce::Rectangle<int>(0, 0, 700, 500 - bar));
    EXPECT_TRUE(picture.isHorizontalScrollBarShown());
    // Drawn at 70 %, centred vertically; the knob at (100, 100, 50, 50) follows.
    const int top = (500 - bar - 420) / 2;
    ExpectNear(ButtonOf(picture, "knob")->getBoundsInParent(), {70, 70 + top, 35, 35});
    // The slider at 400, 20 with size 40 x 60 follows the same factor: 280, 14, 28 and 42, moved
    // down by the margin above the 420 pixel high photograph.
    ExpectNear(picture.GetFieldEditors().front().second->getBoundsInParent(), {280, 14 + top, 28, 42});

    // A larger viewport: no scrolling, the photograph fills the height and is centred across.
    picture.setSize(1400, 900);
    EXPECT_EQ(picture.GetImageComponent()->getBounds(), juce::Rectangle<int>(0, 0, 1400, 900));
    // The smaller ratio sets the scale: 1400 / 1000 = 1.4 against 900 / 600 = 1.5. The photograph
    // is then 1400 x 840, which leaves 30 pixels above and below, so the knob's 100 becomes 140
    // across and 140 + 30 down, and its 50 becomes 70.
    ExpectNear(ButtonOf(picture, "knob")->getBoundsInParent(), {140 + 0, 140 + 30, 70, 70});
}

TEST(DevicePicture, LoadingMakesOneButtonPerControlAndSkipsIndexHoles)
{
    LoadPanelFixture();
    DeviceImageComponent picture(nullptr, nullptr, nullptr, nullptr);
    picture.setSize(800, 600);
    // Loading also selects the control it returns, here the one at index 0.
    const Control* first = picture.LoadDevice();
    EXPECT_EQ(first, ControlNamed("knob"));
    EXPECT_TRUE(ButtonOf(picture, "knob")->getToggleState());
    // This control is marked displayed_on_test_only in the description: its button exists but
    // stays hidden.
    EXPECT_FALSE(ButtonOf(picture, "testonly")->isVisible());
    EXPECT_TRUE(ButtonOf(picture, "piano")->isVisible());
    EXPECT_EQ(picture.GetControlItems().size(), Device::GetInstance()->controlList.size());

    picture.SelectControl(ControlNamed("piano"));
    EXPECT_TRUE(ButtonOf(picture, "piano")->getToggleState());
    EXPECT_FALSE(ButtonOf(picture, "knob")->getToggleState());
    // Selecting null leaves the current selection as it was.
    picture.SelectControl(nullptr);
    EXPECT_TRUE(ButtonOf(picture, "piano")->getToggleState());

    // A duplicate control id: the later entry keeps the id, so index 0 is left without a control.
    std::string text = kPanelDescription;
    // The search text must match the description character for character. If that line were
    // reformatted, find would return npos and insert would throw.
    const std::string last = R"({"id": "testonly")";
    text.insert(text.find(last), R"({"id": "knob", "items": [{"id": 19, "name": "Knob Again", "type": "knob",
        "hierarchy": "Again"}]}, )");
    WriteFile(kResourcesDir().getChildFile("PanelFixture.json"), text);
    ASSERT_TRUE(Device::GetInstance()->SetDevice("PanelFixture.json").wasOk());
    // The control that would be selected first belongs to index 0, which is now empty, so there is
    // none to return.
    EXPECT_EQ(picture.LoadDevice(), nullptr);
    const auto& buttons = picture.GetButtons();
    // Buttons are stored by control index, so the hole takes up a null slot and the list is one
    // longer than the controls. The other two collections leave the hole out.
    ASSERT_EQ(buttons.size(), Device::GetInstance()->controlList.size() + 1);
    EXPECT_EQ(buttons.front(), nullptr);
    EXPECT_EQ(picture.GetControlItems().size(), Device::GetInstance()->controlList.size());
    EXPECT_EQ(picture.GetControlButtons().size(), Device::GetInstance()->controlList.size());
    const Control* again = ControlNamed("knob");
    picture.SelectControl(again);
    // Found through the control's own index, since its place in controlList no longer equals its
    // place among the buttons.
    EXPECT_TRUE(buttons.at(static_cast<size_t>(again->GetIndex()))->getToggleState());
}

TEST(DevicePicture, AMissingPhotographDrawsNothingAndKeepsEverythingInPlace)
{
    LoadPanelFixture(0, 0);
    DeviceImageComponent picture(nullptr, nullptr, nullptr, nullptr);
    picture.setSize(300, 200);
    picture.LoadDevice();
    EXPECT_FALSE(picture.GetPhotograph().isValid());
    // With no photograph there is no scale to work out, and the button keeps the rectangle of the
    // layout file unchanged.
    EXPECT_EQ(ButtonOf(picture, "knob")->getBoundsInParent(), juce::Rectangle<int>(100, 100, 50, 50));
    // Painting the whole picture, its buttons and editors included, must not fail.
    const juce::Image shot = picture.createComponentSnapshot(picture.getLocalBounds());
    EXPECT_TRUE(shot.isValid());
}

TEST(DevicePicture, EditorsShowTheStoredValues)
{
    LoadPanelFixture();
    DeviceImageComponent picture(nullptr, nullptr, nullptr, nullptr);
    picture.setSize(800, 600);
    picture.LoadDevice();
    const auto& editors = picture.GetFieldEditors();
    // Five fields are listed as global, but only 20, 21 and 22 have an entry in the layout, so 23
    // and 24 get no editor on the picture.
    ASSERT_EQ(editors.size(), 3u);
    auto* check = dynamic_cast<FieldButton*>(editors[1].second);
    auto* bits = dynamic_cast<BitEditorComponent*>(editors[2].second);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(check->getButtonText(), "Ext");

    // The check box has the range 0 to 127 and turns on above 64, so 64 and 65 stand on either
    // side of the switch. The low three bits of the same values feed the bit editor: 64 gives 0,
    // 65 gives 1 and 127 gives 7.
    const std::vector<std::pair<int, bool>> toggles{{64, false}, {65, true}, {0, false}, {127, true}};
    for (const auto& [value, on] : toggles)
    {
        Editor::GetInstance()->SetFieldValue(nullptr, FieldWithId(21), value);
        Editor::GetInstance()->SetFieldValue(nullptr, FieldWithId(22), value & 7);
        // Storing a value does not by itself redraw the editors here; this call carries the stored
        // values into them.
        UpdateFieldWidgets(picture);
        EXPECT_EQ(check->getToggleState(), on) << value;
        EXPECT_EQ(bits->GetValue(), value & 7);
        EXPECT_EQ(bits->GetBitButton(0)->getToggleState(), (value & 1) != 0);
    }

    // A whole stored value reads as a whole number in the slider's box.
    auto* slider = dynamic_cast<juce::Slider*>(editors[0].second);
    ASSERT_NE(slider, nullptr);
    const int middle = static_cast<int>(slider->getMinimum() + 1);
    Editor::GetInstance()->SetFieldValue(nullptr, editors[0].first, middle);
    UpdateFieldWidgets(picture);
    // The texts are compared, not the numbers, so a box that showed decimals for a whole value
    // would fail.
    EXPECT_EQ(slider->getTextFromValue(slider->getValue()), juce::String(middle));
}

struct CountingListener : BitEditorComponent::Listener
{
    // Reads the value back from the editor during the call, so the list proves both how often the
    // listener was told and that the new value was already in place.
    void BitEditorValueChanged(BitEditorComponent* editor) override { values.push_back(editor->GetValue()); }
    std::vector<int> values;
};

TEST(BitEditor, TurningABitOnSetsItAndTellsEachListenerOnce)
{
    BitEditorComponent editor(nullptr, nullptr, "A dis_B C");
    // A disabled label still takes up its bit: B is bit 1 although it cannot be clicked, and C
    // stays bit 2. The dis_ prefix is dropped from the button text.
    ASSERT_EQ(editor.GetBitCount(), 3);
    EXPECT_EQ(editor.GetBitButton(0)->getButtonText(), "A");
    EXPECT_EQ(editor.GetBitButton(1)->getButtonText(), "B");
    EXPECT_FALSE(editor.GetBitButton(1)->isEnabled());
    EXPECT_TRUE(editor.GetBitButton(2)->isEnabled());
    EXPECT_EQ(static_cast<int>(editor.GetBitButton(2)->getProperties()["bit"]), 2);

    CountingListener first;
    CountingListener second;
    editor.AddListener(&first);
    editor.AddListener(&second);
    // Added a second time on purpose: the listener must still be told only once per change.
    editor.AddListener(&first);
    // Set silently, so the listeners' lists start with the click. Bit 2 adds 4 to this 1, which
    // makes the 5 expected below.
    editor.SetValue(1, juce::dontSendNotification);
    editor.GetBitButton(2)->triggerClick();
    // triggerClick only posts a message; the click happens while the message loop runs.
    Pump(20);
    EXPECT_EQ(editor.GetValue(), 5);
    EXPECT_EQ(first.values, std::vector<int>{5});
    EXPECT_EQ(second.values, std::vector<int>{5});

    editor.setSize(90, 20);
    // The three buttons share the width evenly: 90 / 3 = 30, so the third starts at 60.
    EXPECT_EQ(editor.GetBitButton(2)->getBounds(), juce::Rectangle<int>(60, 0, 30, 20));
}

// A click changes one bit of the value the store holds now, which another view may have changed
// since the editor last showed it; the editor then shows that value.
TEST(BitEditor, AClickChangesOneBitOfTheStoredValue)
{
    LoadPanelFixture();
    DeviceImageComponent picture(nullptr, nullptr, nullptr, nullptr);
    picture.LoadDevice();
    auto* bits = dynamic_cast<BitEditorComponent*>(picture.GetFieldEditors()[2].second);
    ASSERT_NE(bits, nullptr);
    CountingListener listener;
    bits->AddListener(&listener);
    Editor::GetInstance()->SetFieldValue(nullptr, FieldWithId(22), 1);
    UpdateFieldWidgets(picture);
    // No widget update follows, so the editor still shows 1 while the store holds 2. The click on
    // bit 2 must give 2 + 4 = 6; starting from the shown value would give 5.
    Editor::GetInstance()->SetFieldValue(nullptr, FieldWithId(22), 2);

    bits->GetBitButton(2)->triggerClick();
    Pump(20);
    EXPECT_EQ(listener.values, std::vector<int>{6});
    EXPECT_FALSE(bits->GetBitButton(0)->getToggleState());
    EXPECT_TRUE(bits->GetBitButton(1)->getToggleState());
}

TEST(BitEditor, SplitsLabelsAtEverySeparator)
{
    // Space, tab and newline each end a label, and two in a row leave an empty one between them,
    // which keeps later labels on their bits. Quotes hold a label with a space together and stay
    // part of it, as does the dis_ prefix at this stage.
    const std::vector<std::pair<juce::String, juce::StringArray>> cases{
        {"A dis_B C", {"A", "dis_B", "C"}},
        {"A  B", {"A", "", "B"}},
        {"\"Left hand\"\tRight\nX", {"\"Left hand\"", "Right", "X"}},
        {"", {}},
        {"A ", {"A", ""}},
    };
    for (const auto& [labels, tokens] : cases)
        EXPECT_EQ(BitEditorComponent::SplitLabels(labels), tokens) << labels;
}

TEST(DevicePicture, ASliderValueAboveTheMaximumIsStoredAndSentAsTheMaximum)
{
    platform::SelectMidiBackend(std::make_shared<platform::VirtualMidiBackend>());
    LoadPanelFixture();
    RecordingProtocol& protocol = []() -> RecordingProtocol&
    {
        auto owned = std::make_unique<RecordingProtocol>();
        RecordingProtocol& recording = *owned;
        // The device takes ownership, so the reference is taken before the move. It is good only
        // until the protocol is replaced at the end of the test.
        Device::GetInstance()->SetProtocol(std::move(owned));
        return recording;
    }();
    Device::GetInstance()->SetSynchronised(true);
    {
        // The picture keeps pointers to the controller and is declared after it, so it is
        // destroyed first. Both are gone before the protocol is removed.
        FieldController controller;
        DeviceImageComponent picture(nullptr, &controller, &controller, &controller);
        picture.setSize(800, 600);
        picture.LoadDevice();
        auto* slider = dynamic_cast<juce::Slider*>(picture.GetFieldEditors().front().second);
        ASSERT_NE(slider, nullptr);
        const Field* speed = FieldWithId(20);

        // Speed ends at 100. In the second pass the slider already stands at 100, so clamping 300
        // does not move it, yet the corrected value must still be stored and sent.
        for (int stored : {200, 300})
        {
            // Forgets the sends of the pass before, so that a count of one below belongs to this
            // value alone.
            protocol.Clear();
            Editor::GetInstance()->SetFieldValue(nullptr, speed, stored);
            UpdateFieldWidgets(picture);
            ASSERT_TRUE(PumpUntil([&] { return Editor::GetInstance()->GetFieldValue(nullptr, speed) == 100; }))
                << stored;
            EXPECT_EQ(slider->getValue(), 100.0);
            ASSERT_TRUE(PumpUntil([&] { return protocol.Count("field - 40") == 1; })) << stored;
        }

        // A value inside the range is only shown.
        protocol.Clear();
        Editor::GetInstance()->SetFieldValue(nullptr, speed, 30);
        UpdateFieldWidgets(picture);
        // Proving that nothing is sent takes a wait, since a send would come later from the
        // message loop.
        Pump(150);
        EXPECT_EQ(slider->getValue(), 30.0);
        EXPECT_TRUE(protocol.Sends().empty());
        // Stopped while the protocol is still installed, so no timer call can come after the
        // clean-up below.
        controller.stopTimer();
    }
    // Device and the MIDI backend are shared by the whole test program, so the settings made at
    // the start are undone here.
    Device::GetInstance()->SetSynchronised(false);
    Device::GetInstance()->SetProtocol(nullptr);
    platform::SelectMidiBackend(nullptr);
}

TEST(DevicePicture, TestModeColoursZonesAndControls)
{
    LoadPanelFixture();
    // Has to come after the fixture is loaded and before LoadDevice, which makes one panel per
    // zone it finds.
    Device::GetInstance()->zones[3] = {10, 10, 20, 20};
    DeviceImageComponent picture(nullptr, nullptr, nullptr, nullptr);
    picture.setSize(800, 600);
    picture.LoadDevice();
    ASSERT_EQ(picture.GetZones().count(3), 1u);
    Panel* zone = picture.GetZones().at(3);
    EXPECT_FALSE(zone->isVisible());
    EXPECT_EQ(zone->getName(), "3");

    picture.SetZoneColour(3, "ff00ff00");
    EXPECT_TRUE(zone->isVisible());
    EXPECT_EQ(zone->findColour(Look::panelBackgroundColourId), juce::Colour(0xff00ff00u));
    EXPECT_EQ(zone->findColour(Look::panelOutlineColourId), juce::Colour(0xff00ff00u));
    // Six digits are read as a plain number, not as an opaque colour: the top byte is 0, so the
    // zone becomes fully transparent.
    picture.SetZoneColour(3, "00ff00");
    EXPECT_EQ(zone->findColour(Look::panelBackgroundColourId).getAlpha(), 0);
    // Text without a leading hexadecimal digit changes nothing; the colour from the call before
    // stays.
    picture.SetZoneColour(3, "zz");
    EXPECT_EQ(zone->findColour(Look::panelBackgroundColourId), juce::Colour(0x0000ff00u));
    // There is no zone 4, and the call must simply have no effect.
    picture.SetZoneColour(4, "ffffffff");

    // Leading blanks and a 0x prefix are accepted. The colour goes to the on and the off state
    // alike, so it shows whether or not the control is selected.
    picture.SetControlColour("knob", " 0x80ABCDEF");
    ControlButton* knob = ButtonOf(picture, "knob");
    EXPECT_EQ(knob->findColour(Look::controlButtonOnFillColourId), juce::Colour(0x80abcdefu));
    EXPECT_EQ(knob->findColour(Look::controlButtonOffFillColourId), juce::Colour(0x80abcdefu));
    picture.SetControlColour("nothing", "ffffffff");
}

TEST(ColourText, ReadsHexadecimalUpToTheFirstOtherCharacter)
{
    // Reading stops at the first other character, so ffg gives 0xff, while g1 and a bare 0x have
    // no digit to read and give no colour. Nine digits do not fit into 32 bits and are refused,
    // not cut short.
    const std::vector<std::pair<juce::String, std::optional<juce::uint32>>> cases{
        {"ff102030", 0xff102030u}, {"  0x7F00ff00", 0x7f00ff00u}, {"102030", 0x00102030u}, {"ffg", 0xffu},
        {"", std::nullopt},        {"0x", std::nullopt},          {"g1", std::nullopt},    {"1ffffffff", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
    {
        const auto colour = DeviceImageComponent::ParseColourText(text);
        // ASSERT, because the comparison below dereferences the result and needs it to be present
        // whenever a colour is expected.
        ASSERT_EQ(colour.has_value(), expected.has_value()) << text;
        if (expected)
        {
            EXPECT_EQ(colour->getARGB(), *expected) << text;
        }
    }
}
} // namespace
