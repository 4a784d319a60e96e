/*
 * Checks two on-screen keyboards that write note velocities into parameters. Keyboard makes one
 * component per key from a folder of images whose names carry note and position; SoftKeyboard
 * paints its keys from four pictures and finds them by coordinates. The tests draw the images,
 * build a view, send mouse events and read the values back from the shared descriptors. The key i
 * places above the first note uses the parameter i places after `param`. A velocity works out as
 * 127 * y / height, cut to a whole number and at least 1, and is stored divided by 127.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/Keyboard.h"
#include "uilibrary/widgets/SoftKeyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;
using nrv::test::MouseAt;
using testing::HasSubstr;

namespace
{
// Keys with parameters 0.. (continuous) and 20 (discrete).
const char* const kParameters = R"(<param name="K0" paramid="0"/><param name="K1" paramid="1"/>
    <param name="K2" paramid="2"/><param name="K3" paramid="3"/><param name="K4" paramid="4"/>
    <param name="K5" paramid="5"/><param name="K6" paramid="6"/><param name="K7" paramid="7"/>
    <param name="K8" paramid="8"/><param name="K9" paramid="9"/><param name="K10" paramid="10"/>
    <param name="K11" paramid="11"/><param name="K12" paramid="12"/>
    <param name="D" paramid="20"><item text="a"/><item text="b"/></param>)";

class KeyboardTest : public nrv::test::WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        Parameters(kParameters);
    }

    void Fresh()
    {
        // Drops the old root before its builder, then makes a new pair, so a test can build
        // several views. Pointers to widgets of the earlier view are dead afterwards; the
        // parameters are not touched.
        root.reset();
        builder.reset();
        root = std::make_unique<SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<BasicUIBuilder>(root.get());
    }

    // The two-key folder: notes 60 and 61, with the marker and any extra files named.
    void KeyFolder(const std::string& folder, const std::vector<std::string>& extra = {})
    {
        // Emptied first, because the widget counts the images it finds and files from an earlier
        // call would change that count.
        const juce::File dir = resources.getChildFile(folder);
        dir.deleteRecursively();
        dir.createDirectory();
        nrv::test::WriteFile(dir.getChildFile("info.txt"), "keys");
        nrv::test::WritePng(dir.getChildFile("key_up_60_bounds_0_40.png"), 40, 100, juce::Colours::white);
        nrv::test::WritePng(dir.getChildFile("key_down_60_bounds_0_40.png"), 40, 100, juce::Colours::grey);
        // The two images of note 61 differ on purpose: released it is 20 wide at x 30, pressed 22
        // wide at x 28. A test can thus tell which image a position or size came from.
        nrv::test::WritePng(dir.getChildFile("key_up_61_bounds_30_50.png"), 20, 60, juce::Colours::black);
        nrv::test::WritePng(dir.getChildFile("key_down_61_bounds_28_50.png"), 22, 60, juce::Colours::darkgrey);
        for (const std::string& name : extra)
            nrv::test::WritePng(dir.getChildFile(name), 10, 10, juce::Colours::red);
    }

    // Reads the process-wide descriptors, the same place the keys write to, so no widget is needed
    // to see a result.
    static float Value(int id) { return BasicParametersDescriptors::GetInstance()->GetDescriptor(id).mValue; }
};
} // namespace

TEST(KeyImageName, ReadsThePattern)
{
    const KeyImageName up = ParseKeyImageName("/r/keys/key_up_60_bounds_12_40.png");
    EXPECT_FALSE(up.mSkip);
    EXPECT_FALSE(up.mPressed);
    EXPECT_EQ(up.mNote, 60);
    EXPECT_EQ(up.mStartX, "12");
    // Neither an extension nor the end position is required; the start position is enough.
    EXPECT_TRUE(ParseKeyImageName("/r/keys/key_down_61_bounds_3").mPressed);
    // Names starting with "info" are skipped with any extension, so a note or picture may lie
    // beside the keys.
    EXPECT_TRUE(ParseKeyImageName("/r/keys/info.txt").mSkip);
    EXPECT_TRUE(ParseKeyImageName("/r/keys/info_other.png").mSkip);
    // A dot in a folder name is no extension.
    EXPECT_EQ(ParseKeyImageName("/r/k.v/key_up_62_bounds_1_2").mNote, 62);
    // In turn: no bounds part, a state other than up or down, a wrong first word, a wrong bounds
    // word, and an empty name.
    for (const char* bad : {"/r/key_up_60.png", "/r/key_left_60_bounds_0_1.png", "/r/kez_up_60_bounds_0_1.png",
                            "/r/key_up_60_bound_0_1.png", "/r/.png"})
        try
        {
            // Reaching the line after this call means that nothing was thrown, and that is the
            // failure.
            ParseKeyImageName(bad);
            ADD_FAILURE() << bad;
        }
        catch (const Velmora::CException& e)
        {
            // The message ends with the path and an opening bracket; the detail after the bracket
            // is left open.
            EXPECT_THAT(e.what(), testing::StartsWith(std::string("Keyboard bitmap name not well formed : "
                                                                  "key_up_MIDI_bounds_POSXSTART_POSXEND ") +
                                                      bad + "("));
        }
    // A name of the right shape with a note that is no number throws the standard exception, not
    // CException, so a handler for the latter alone would miss it.
    EXPECT_THROW(ParseKeyImageName("/r/key_up_x_bounds_0_1.png"), std::invalid_argument);
}

TEST_F(KeyboardTest, TwoKeyFolderBindsConsecutiveParameters)
{
    // The additional picture would break the count of two keys if it were not skipped.
    KeyFolder("keys", {"info_readme.png"});
    ASSERT_TRUE(Build(R"(<keyboard title="Keys" x="0" y="0" w="60" h="100" param="0" img-path="keys"
        midi-first="60" nb-keys="2"/>)"));
    auto* keyboard = Find<Keyboard>("Keys");
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->GetKeys().size(), 2u);
    EXPECT_EQ(keyboard->GetXOrigin(), 0);
    KeyboardKey* low = keyboard->GetKeys().at(60).mKey;
    KeyboardKey* high = keyboard->GetKeys().at(61).mKey;
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->getName(), "Keys_60");
    EXPECT_EQ(high->getName(), "Keys_61");
    // The index is the parameter slot within the key. Note 60 is the first and gets `param`
    // itself, 0; note 61 gets 0 + 1.
    EXPECT_EQ(low->GetParamIdFromIndex(0), 0);
    EXPECT_EQ(high->GetParamIdFromIndex(0), 1);
    // A key starts with the place and size of its released image; the pressed x is kept aside
    // until it is played.
    EXPECT_EQ(high->getBounds(), juce::Rectangle<int>(30, 0, 20, 60));
    EXPECT_EQ(keyboard->GetKeys().at(61).mPressedX, 28);
    // Each key covers its right neighbour.
    EXPECT_GT(keyboard->getIndexOfChildComponent(low), keyboard->getIndexOfChildComponent(high));
    // The keys can also be found by name, as title, underscore and note.
    EXPECT_EQ(keyboard->GetChildComponent("Keys_61", false), high);
}

// Every attribute, the required ones too, may come from the element's predefined style.
TEST_F(KeyboardTest, AttributesComeFromThePredefinedStyleToo)
{
    KeyFolder("keys");
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Keys" img-path="keys" midi-first="60" nb-keys="2"
        scale-keys-pos-x="2"/>)",
                                R"(<keyboard title="Keys" x="0" y="0" w="60" h="100" param="0"
        predefined-style="Keys"/>)"));
    auto* keyboard = Find<Keyboard>("Keys");
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->GetKeys().size(), 2u);
    // 28 * 2 = 56: the scale from the style reaches the pressed position.
    EXPECT_EQ(keyboard->GetKeys().at(61).mPressedX, 56);
}

TEST_F(KeyboardTest, FolderChecksFailTheBuild)
{
    KeyFolder("keys");
    KeyFolder("bad", {"key_up_60.png"});
    // Note 62 has a pressed image only.
    KeyFolder("half", {"key_down_62_bounds_60_70.png"});
    struct Case
    {
        std::string attributes;
        std::string message;
    };
    // Only notes from midi-first up to midi-first + nb-keys - 1 are counted. From 59 with two keys
    // that is 59 and 60, and the folder has just 60, hence (1). In "half" the lone pressed image
    // of 62 still counts as a key, so the count of 3 passes and the missing released image is what
    // fails. A folder that does not exist counts as 0.
    const Case cases[] = {
        {R"(param="0" img-path="keys" midi-first="60" nb-keys="3")",
         "Nb keys in xml (3) is different of nb resources files (2)"},
        {R"(param="0" img-path="keys" midi-first="59" nb-keys="2")",
         "Nb keys in xml (2) is different of nb resources files (1)"},
        {R"(param="0" img-path="bad" midi-first="60" nb-keys="2")",
         "Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND "},
        {R"(param="20" img-path="keys" midi-first="60" nb-keys="2")",
         "Do not use a discrete parameter for Keyboard keys"},
        {R"(param="0" img-path="half" midi-first="60" nb-keys="3")", "Can't find image  for keyboard K"},
        {R"(param="0" midi-first="60" nb-keys="2")", "Attribute (img-path) required not defined"},
        {R"(param="0" img-path="none" midi-first="60" nb-keys="2")",
         "Nb keys in xml (2) is different of nb resources files (0)"},
    };
    for (const Case& c : cases)
    {
        Fresh();
        nrv::test::CapturedLogLines log("gui info\ninternal info\nxml info\n");
        EXPECT_FALSE(Build(R"(<keyboard title="K" x="0" y="0" w="60" h="100" )" + c.attributes + "/>"));
        // At least once rather than exactly once, since the message may be logged at more than one
        // level.
        EXPECT_GE(log.Count(c.message), 1) << c.attributes;
    }
}

TEST_F(KeyboardTest, ScaleTruncatesAfterScaling)
{
    KeyFolder("keys");
    ASSERT_TRUE(Build(R"(<keyboard title="Keys" x="0" y="0" w="60" h="100" param="0" img-path="keys"
        midi-first="60" nb-keys="2" scale-keys-pos-x="0.5"/>)"));
    auto* keyboard = Find<Keyboard>("Keys");
    // 30 * 0.5 = 15 released and 28 * 0.5 = 14 pressed: both positions are scaled, each from its
    // own image name.
    EXPECT_EQ(keyboard->GetKeys().at(61).mReleasedX, 15);
    EXPECT_EQ(keyboard->GetKeys().at(61).mPressedX, 14);
}

TEST_F(KeyboardTest, PlayingWritesVelocitiesByHeight)
{
    KeyFolder("keys");
    ASSERT_TRUE(Build(R"(<keyboard title="Keys" x="0" y="0" w="60" h="100" param="0" img-path="keys"
        midi-first="60" nb-keys="2"/>)"));
    auto* keyboard = Find<Keyboard>("Keys");
    KeyboardKey* low = keyboard->GetKeys().at(60).mKey;
    KeyboardKey* high = keyboard->GetKeys().at(61).mKey;
    nrv::test::CapturedLogLines log("gui_event info\nmidi info\n");

    // At the top edge the formula gives 0, which would read as a released key, so the lowest
    // velocity is 1.
    low->mouseDown(MouseAt(*low, 5, 0));
    EXPECT_EQ(keyboard->GetCurrentKey(), 60);
    EXPECT_FLOAT_EQ(Value(0), 1.0f / 127.0f);
    // Pressed: the "down" image scaled to the keyboard's height (100 / 100).
    EXPECT_TRUE(low->GetToggleState());
    EXPECT_EQ(low->getBounds(), juce::Rectangle<int>(0, 0, 40, 100));
    low->mouseUp(MouseAt(*low, 5, 0));
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    EXPECT_EQ(keyboard->GetCurrentKey(), -1);

    // y 60 is the full height of this key, so the velocity is 127 and the value 1.
    high->mouseDown(MouseAt(*high, 5, 60));
    EXPECT_FLOAT_EQ(Value(1), 1.0f);
    // Pressed high key: 22 x 60 scaled by 100 / 60, at the pressed x.
    const float scale = 100.0f / 60.0f;
    // The width 22 * 100 / 60 = 36.67 is cut to 36. The key now reaches from x 28 to 64, which the
    // drags below depend on.
    EXPECT_EQ(high->getBounds(),
              juce::Rectangle<int>(28, 0, static_cast<int>(22 * scale), static_cast<int>(60 * scale)));

    // A drag within the key (right of the low key, which covers it) changes nothing; onto the low
    // key it releases and plays.
    high->mouseDrag(MouseAt(*high, 20, 30));
    // The event is relative to the high key at x 28: 28 + 20 = 48, past the low key's right edge
    // at 40.
    EXPECT_EQ(keyboard->GetCurrentKey(), 61);
    high->mouseDrag(MouseAt(*high, -20, 50));
    // 28 - 20 = 8 lies on the low key. There y 50 of 100 gives 63.5, cut to 63.
    EXPECT_EQ(keyboard->GetCurrentKey(), 60);
    EXPECT_FLOAT_EQ(Value(1), 0.0f);
    EXPECT_FLOAT_EQ(Value(0), 63.0f / 127.0f);
    EXPECT_EQ(log.Count("Drag kbd - release note 61"), 1);
    EXPECT_EQ(log.Count("Drag event from 61 to 60(velo:63)"), 1);

    // The first call releases note 60, which the drag left playing. The second finds no current
    // key and only logs.
    keyboard->NoteOff();
    keyboard->NoteOff();
    EXPECT_EQ(log.Count("Midi Note sent not enabled on Keyboard"), 1);
    // Note 70 has no key here, so it is logged and no key becomes current.
    keyboard->NoteOn(70, 10);
    EXPECT_EQ(log.Count("Midi Note sent not enabled on Keyboard"), 2);
    EXPECT_EQ(keyboard->GetCurrentKey(), -1);
}

TEST_F(KeyboardTest, TransparencyPutsTheMiddleOnTop)
{
    const juce::File dir = resources.getChildFile("four");
    dir.createDirectory();
    nrv::test::WriteFile(dir.getChildFile("info.txt"), "keys");
    // The keys are 15 wide but only 10 apart, so neighbours overlap and their order matters. The
    // end position is 0 for all of them, which the build accepts: the width comes from the image.
    for (int note = 60; note < 64; ++note)
        for (const char* state : {"up", "down"})
            nrv::test::WritePng(dir.getChildFile("key_" + std::string(state) + "_" + std::to_string(note) + "_bounds_" +
                                                 std::to_string((note - 60) * 10) + "_0.png"),
                                15, 50, juce::Colours::white);
    ASSERT_TRUE(Build(R"(<keyboard title="T" x="0" y="0" w="60" h="50" param="0" img-path="four"
        midi-first="60" nb-keys="4" transparency="1"/>)"));
    auto* keyboard = Find<Keyboard>("T");
    // Children are listed from back to front, so the last note is the one on top: 61, next to the
    // middle.
    std::vector<int> order;
    for (juce::Component* child : keyboard->getChildren())
        if (auto* key = dynamic_cast<KeyboardKey*>(child))
            order.push_back(key->GetNote());
    // Back to front: the upper half behind, each lower key above its left neighbour.
    EXPECT_EQ(order, (std::vector<int>{63, 62, 60, 61}));
}

namespace
{
// Inherits the parameters 0..12 and Fresh(), so key i of a keyboard built here writes to parameter
// i.
class SoftKeyboardTest : public KeyboardTest
{
protected:
    SoftKeyboard* BuildSoft(int keys, int first, const std::string& extra = "", int width = 280)
    {
        // The black pictures are half as wide as the white ones and 60 of 100 high; the layout
        // takes its proportions from these sizes. BuildSoft() calls Fresh(), so a second call in
        // one test ends the first keyboard. `extra` must not repeat an attribute already given, as
        // XML forbids duplicates.
        Picture("wp.png", 20, 100, juce::Colours::blue);
        Picture("wr.png", 20, 100, juce::Colours::white);
        Picture("bp.png", 10, 60, juce::Colours::red);
        Picture("br.png", 10, 60, juce::Colours::black);
        Fresh();
        EXPECT_TRUE(Build("<soft-keyboard title=\"S\" x=\"0\" y=\"0\" w=\"" + std::to_string(width) +
                          "\" h=\"100\" param=\"0\" nb-keys=\"" + std::to_string(keys) + "\" first-midi-note=\"" +
                          std::to_string(first) +
                          "\" white-pressed=\"wp.png\" white-released=\"wr.png\" black-pressed=\"bp.png\" "
                          "black-released=\"br.png\" white-margin=\"0\" " +
                          extra + "/>"));
        auto* soft = Find<SoftKeyboard>("S");
        EXPECT_NE(soft, nullptr);
        return soft;
    }

    static juce::Colour PixelAt(SoftKeyboard& soft, int x, int y)
    {
        // Paints the whole widget anew on each call, so the pixel shows the state at this moment.
        return soft.createComponentSnapshot(soft.getLocalBounds()).getPixelAt(x, y);
    }
};
} // namespace

TEST_F(SoftKeyboardTest, AttributesComeFromThePredefinedStyleToo)
{
    Picture("wp.png", 20, 100, juce::Colours::blue);
    Picture("wr.png", 20, 100, juce::Colours::white);
    Picture("bp.png", 10, 60, juce::Colours::red);
    Picture("br.png", 10, 60, juce::Colours::black);
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Soft" nb-keys="12" first-midi-note="60"
        white-pressed="wp.png" white-released="wr.png" black-pressed="bp.png" black-released="br.png"
        white-margin="0"/>)",
                                R"(<soft-keyboard title="S" x="0" y="0" w="280" h="100" param="0"
        predefined-style="Soft"/>)"));
    auto* soft = Find<SoftKeyboard>("S");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->GetWhiteKeyCount(), 7);
    EXPECT_EQ(soft->GetBlackKeyCount(), 5);
}

TEST_F(SoftKeyboardTest, LaysOutWhiteAndBlackKeys)
{
    SoftKeyboard* soft = BuildSoft(12, 60);
    EXPECT_EQ(soft->GetWhiteKeyCount(), 7);
    EXPECT_EQ(soft->GetBlackKeyCount(), 5);
    // White keys 40 px wide; black keys 20 px (10 / 20 of a white key) and 60 px high.
    EXPECT_EQ(soft->GetKeySpan(0), std::make_pair(0, 40));
    EXPECT_EQ(soft->GetKeySpan(2), std::make_pair(40, 80));
    // A black key does not sit centred on the border between its white neighbours: C sharp has 12
    // of its 20 px to the left of x 40, D sharp only 8 to the left of x 80.
    EXPECT_EQ(soft->GetKeySpan(1), std::make_pair(40 - 12, 40 - 12 + 20));
    EXPECT_EQ(soft->GetKeySpan(3), std::make_pair(80 - 8, 80 - 8 + 20));
    EXPECT_EQ(soft->GetBlackKeyHeight(), 60);
    // Unlike the calls above, this one takes a MIDI note.
    EXPECT_TRUE(SoftKeyboard::IsWhiteKey(60));
    EXPECT_FALSE(SoftKeyboard::IsWhiteKey(61));
}

TEST_F(SoftKeyboardTest, PressesWriteVelocitiesAndTheHookShowsThem)
{
    SoftKeyboard* soft = BuildSoft(12, 60);
    soft->mouseDown(MouseAt(*soft, 10, 0));
    EXPECT_FLOAT_EQ(Value(0), 1.0f / 127.0f);
    EXPECT_TRUE(soft->IsKeyPressed(0));
    // x 50 lies on key 2 (40..80), and the bottom edge gives velocity 127. The old key has to go
    // to 0 as the new one sounds, or it would hang.
    soft->mouseDrag(MouseAt(*soft, 50, 100));
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    EXPECT_FALSE(soft->IsKeyPressed(0));
    EXPECT_FLOAT_EQ(Value(2), 1.0f);
    soft->mouseUp(MouseAt(*soft, 50, 100));
    EXPECT_FLOAT_EQ(Value(2), 0.0f);

    // A key set from elsewhere looks pressed.
    BasicParametersDescriptors::GetInstance()->SetValue(4, 0.5f, true);
    // The keyboard has to notice writes that do not come from its own mouse handling; otherwise it
    // would show a stale picture.
    EXPECT_TRUE(soft->IsKeyPressed(4));
    // x 90 is on key 4 (80..120) and x 130 on key 5. y 90 is below the black keys, which end at
    // 60.
    EXPECT_EQ(PixelAt(*soft, 90, 90), juce::Colours::blue);
    EXPECT_EQ(PixelAt(*soft, 130, 90), juce::Colours::white);
}

TEST_F(SoftKeyboardTest, BlackKeysAreFoundOverTheWhiteKeyBelow)
{
    SoftKeyboard* soft = BuildSoft(12, 60);
    // C sharp spans 28..48: its left part lies over C.
    EXPECT_EQ(soft->KeyAt(30, 10), 1);
    // x 45 already lies over D (40..80), but the black key is tested first. At y 80, below its
    // end, the same column as before belongs to C.
    EXPECT_EQ(soft->KeyAt(45, 10), 1);
    EXPECT_EQ(soft->KeyAt(30, 80), 0);
    // Outside the widget there is no key, and -1 says so.
    EXPECT_EQ(soft->KeyAt(-1, 10), -1);
    soft->mouseDown(MouseAt(*soft, 30, 10));
    EXPECT_GT(Value(1), 0.0f);
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    soft->mouseUp(MouseAt(*soft, 30, 10));
}

TEST_F(SoftKeyboardTest, ALastBlackKeyIsShownAndPlays)
{
    // C, C sharp: one white key 280 wide, the black key across its right edge (40 % left).
    SoftKeyboard* soft = BuildSoft(2, 60, "", 280);
    // 10 * 280 / 20 = 140. The key starts at 280 - 84 = 196 and would end at 336; the span stops
    // at the widget's edge, 280.
    const int blackWidth = 10 * 280 / 20;
    EXPECT_EQ(soft->GetKeySpan(1), std::make_pair(280 - static_cast<int>(blackWidth * 0.6f), 280));
    soft->mouseDown(MouseAt(*soft, 275, 10));
    EXPECT_GT(Value(1), 0.0f);
    // Read before the release, while the pressed picture is still on show.
    EXPECT_EQ(PixelAt(*soft, 275, 10), juce::Colours::red);
    soft->mouseUp(MouseAt(*soft, 275, 10));
}

TEST_F(SoftKeyboardTest, InactiveKeysAreShadedAndSilent)
{
    SoftKeyboard* soft = BuildSoft(12, 60, R"(first-active-midi-note="64")");
    // One point on each of the keys 0..3: C, C sharp (28..48), D in the gap between the black
    // keys, and D sharp (72..92).
    for (int x : {10, 30, 50, 75})
    {
        soft->mouseDown(MouseAt(*soft, static_cast<float>(x), 10));
        soft->mouseUp(MouseAt(*soft, static_cast<float>(x), 10));
    }
    for (int id = 0; id < 4; ++id)
        EXPECT_FLOAT_EQ(Value(id), 0.0f) << id;
    // The active range starts at note 64, which is index 64 - 60 = 4.
    EXPECT_FALSE(soft->IsKeyActive(3));
    EXPECT_TRUE(soft->IsKeyActive(4));
    // C and D shaded, E not, the black keys never.
    const juce::Colour shaded = juce::Colours::white.overlaidWith(juce::Colours::black.withAlpha(0.5f));
    // Half black over white gives a middle grey; the tolerance of 2 allows for rounding while
    // blending.
    EXPECT_NEAR(PixelAt(*soft, 10, 90).getRed(), shaded.getRed(), 2);
    EXPECT_NEAR(PixelAt(*soft, 70, 90).getRed(), shaded.getRed(), 2);
    EXPECT_EQ(PixelAt(*soft, 90, 90), juce::Colours::white);
    // C sharp is inactive too but keeps its plain picture.
    EXPECT_EQ(PixelAt(*soft, 36, 10), juce::Colours::black);

    // A first active note below the keyboard's first note leaves no key inactive. This build
    // replaces the view, so `soft` must not be used from here on.
    SoftKeyboard* all = BuildSoft(12, 60, R"(first-active-midi-note="50")");
    EXPECT_TRUE(all->IsKeyActive(0));
}

TEST_F(SoftKeyboardTest, WholeTextNumbers)
{
    Picture("wr.png", 20, 100);
    // One text does not begin with a number and the other is too large for an int; both must stop
    // the build rather than give some other key count.
    for (const char* keys : {"x12", "99999999999"})
    {
        Fresh();
        nrv::test::CapturedLogLines log("gui info\ninternal info\nxml info\n");
        EXPECT_FALSE(Build(std::string(R"(<soft-keyboard title="S" x="0" y="0" w="10" h="10" param="0" nb-keys=")") +
                           keys + R"(" first-midi-note="60" white-pressed="wr.png" white-released="wr.png"
            black-pressed="wr.png" black-released="wr.png" white-margin="0"/>)"));
    }
    Fresh();
    nrv::test::CapturedLogLines log("gui info\ninternal info\nxml info\n");
    // Only the pressed white picture is absent, so the message has to name that one.
    EXPECT_FALSE(Build(R"(<soft-keyboard title="S" x="0" y="0" w="10" h="10" param="0" nb-keys="2"
        first-midi-note="60" white-pressed="missing.png" white-released="wr.png" black-pressed="wr.png"
        black-released="wr.png" white-margin="0"/>)"));
    EXPECT_GE(log.Count("Can't find image missing.png for soft-keyboard S"), 1);
}
