/*
 * Exercises three widgets by building them from small XML descriptions and probing them with
 * synthetic mouse events, parameter changes and painted images. The keyboard part first writes a
 * folder of key images to disk, because the keyboard works out its keys, their positions and their
 * parameters from folder and file names. Mouse presses then turn into velocities, parameter values
 * and image indices, which the tests read back. The viewer part writes WAV files, hands their path
 * to a slot and checks widths, selection and pixels. The display part drives shape and phase
 * through parameters and compares the computed samples with what is drawn.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/widgets/extended/EightPositionsKeyboard.h"
#include "uilibrary/widgets/extended/WaveformDisplay.h"
#include "uilibrary/widgets/extended/WaveformViewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;
using testing::HasSubstr;

namespace
{
// The fixed start of the error text. The reader appends the file name without its extension and
// then an opening bracket, so tests join this constant with a name.
const char* const kNotWellFormed = "EightPositionsKeyboard bitmap name not well formed : "
                                   "key_up_MIDI_bounds_POSXSTART_POSXEND ";

// Twelve continuous key parameters 0 to 11 and a discrete one, 20.
const char* const kKeyParameters = R"(<param name="K0" paramid="0"/><param name="K1" paramid="1"/>
    <param name="K2" paramid="2"/><param name="K3" paramid="3"/><param name="K4" paramid="4"/>
    <param name="K5" paramid="5"/><param name="K6" paramid="6"/><param name="K7" paramid="7"/>
    <param name="K8" paramid="8"/><param name="K9" paramid="9"/><param name="K10" paramid="10"/>
    <param name="K11" paramid="11"/>
    <param name="D" paramid="20"><item text="a"/><item text="b"/></param>
    <param name="Shape" paramid="30"/><param name="Phase" paramid="31"/>)";

// Tests call KeyFolder before BuildKeyboard, since the keyboard scans the folder while it is being
// built. The accessors look the keyboard up anew at each call, so a test has to assert a
// successful build before using them: with no keyboard, Upper and Lower would dereference null.
class EightPositionsKeyboardTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        // The base set-up loads its own four parameters, so it has to run before the key
        // parameters are loaded, or those would not be the last ones in place.
        ExtendedWidgetTest::SetUp();
        Parameters(kKeyParameters);
    }

    // Keys 48 to 59 side by side, 20 pixels apart, with eight positions each: the white keys in
    // two parts of 100 pixels (59 without lower images), the black keys in one part of 60.
    juce::File KeyFolder(const std::string& name = "keys")
    {
        const juce::File folder = resources.getChildFile(name);
        // Starts from nothing, so that files added or spoilt by an earlier test or table case do
        // not leak into the next keyboard.
        folder.deleteRecursively();
        folder.createDirectory();
        // The marker file by which the keyboard recognises its image folder. Without it the build
        // fails with "image folder not found", whatever key folders exist.
        nrv::test::WriteFile(folder.getChildFile("info.txt"), "keys");
        for (int note = 48; note <= 59; ++note)
        {
            const juce::File key = folder.getChildFile("key_" + std::to_string(note));
            key.createDirectory();
            // The x offset travels in the file name and becomes the key's left edge: note 55 gives
            // (55 - 48) * 20 = 140.
            const std::string x = std::to_string((note - 48) * 20);
            const bool white = EightPositionsKeyboard::IsWhiteKey(note);
            for (int p = 1; p <= 8; ++p)
            {
                const std::string tail = "pos_" + std::to_string(p) + "_x_" + x + ".png";
                // Note 59 is white but takes the other branch, so its images carry no upper or
                // lower prefix. It ends up as a single part 100 pixels high, handled as an upper
                // key without a lower one.
                if (white && note != 59)
                {
                    nrv::test::WritePng(key.getChildFile("upper_" + tail), 20, 100, juce::Colours::white);
                    nrv::test::WritePng(key.getChildFile("lower_" + tail), 20, 100, juce::Colours::lightgrey);
                }
                else
                    nrv::test::WritePng(key.getChildFile(tail), 20, white ? 100 : 60, juce::Colours::black);
            }
        }
        return folder;
    }

    bool BuildKeyboard(const std::string& attributes = R"(param="0" midi-first="48" nb-keys="12")")
    {
        return Build(R"(<eight-positions-keyboard title="K" x="0" y="0" w="240" h="100" img-path="keys" )" +
                     attributes + "/>");
    }

    // The map lookup uses at(), so a note outside the built range throws instead of returning
    // null.
    EightPositionsKeyboardKey* Upper(int note) { return Keyboard()->GetKeys().at(note).mUpperKey; }
    // Null for a key made of one part, which here means the black keys and note 59.
    EightPositionsKeyboardKey* Lower(int note) { return Keyboard()->GetKeys().at(note).mLowerKey; }
    EightPositionsKeyboard* Keyboard() { return Find<EightPositionsKeyboard>("K"); }
};
} // namespace

// The reader takes a full path or a bare name, and looks at the last path component without its
// extension.
TEST(KeyImageNameReader, ReadsBothFormsAndRefusesEverythingElse)
{
    const KeyImageNameEntry lower = ReadKeyImageName("/r/key_55/lower_pos_3_x_120.png");
    EXPECT_TRUE(lower.mLower);
    EXPECT_EQ(lower.mPosition, 3);
    EXPECT_EQ(lower.mX, 120);
    // Further text after the x value is accepted, here "_more", and a name without an extension is
    // read as well.
    const KeyImageNameEntry upper = ReadKeyImageName("/r/key_55/upper_pos_8_x_7_more.png");
    EXPECT_FALSE(upper.mLower);
    EXPECT_EQ(upper.mPosition, 8);
    EXPECT_EQ(ReadKeyImageName("pos_1_x_0.png").mPosition, 1);
    EXPECT_FALSE(ReadKeyImageName("pos_1_x_0").mLower);
    // Only exactly "lower" makes a lower part.
    EXPECT_FALSE(ReadKeyImageName("Lower_pos_2_x_5.png").mLower);

    // Covers positions outside 1 to 8, fields that are not plain digits, a number too large for an
    // int, a wrong or missing x field, an empty position and an empty name.
    for (const char* bad : {"up_1_0_10.png", "Thumbs.db", "pos_9_x_0.png", "pos_0_x_0.png", "pos_a_x_0.png",
                            "pos_1_x_b.png", "pos_-1_x_0.png", "lower_pos_99999999999_x_0.png", "pos_1_y_0.png",
                            "pos_1_x.png", ".png", "lower_pos__x_1.png"})
    {
        try
        {
            ReadKeyImageName(std::string("/r/key_48/") + bad);
            // Reached when the bad name was accepted without an exception, so the loop reports
            // that name and goes on with the rest.
            ADD_FAILURE() << bad;
        }
        catch (const Velmora::CException& e)
        {
            std::string name = bad;
            // Cuts the extension at the last dot to match the name quoted in the message:
            // "Thumbs.db" becomes "Thumbs" and ".png" becomes an empty name.
            name.erase(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
            EXPECT_THAT(e.what(), testing::StartsWith(kNotWellFormed + name + "(")) << bad;
        }
    }
}

// Checks how folder contents, note range and first parameter combine into keys: names, bounds,
// parameter ids, image paths and the scale applied on resize.
TEST_F(EightPositionsKeyboardTest, BuildsTwoPartWhiteKeysBoundToConsecutiveParameters)
{
    const juce::File folder = KeyFolder();
    // Outside the range: skipped, whatever it holds.
    folder.getChildFile("key_47").createDirectory();
    // This name would be refused as a key image if the folder were read, so a successful build
    // shows that note 47 was left out before its files were looked at.
    nrv::test::WriteFile(folder.getChildFile("key_47/readme.txt"), "x");
    ASSERT_TRUE(BuildKeyboard());
    EightPositionsKeyboard* keyboard = Keyboard();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->GetKeys().size(), 12u);
    EXPECT_EQ(keyboard->GetKeyContainer()->getName(), "K_Transformed");
    int lowerKeys = 0;
    for (int note = 48; note <= 59; ++note)
    {
        EightPositionsKeyboardKey* upper = Upper(note);
        ASSERT_NE(upper, nullptr) << note;
        EXPECT_EQ(upper->getName().toStdString(), "K_" + std::to_string(note) + "_Upper");
        // Parameters count up from the param attribute as notes count up from midi-first, so note
        // 50 drives parameter 2. Both parts of a split key share one id.
        EXPECT_EQ(upper->GetParamIdFromIndex(0), note - 48);
        EXPECT_EQ(upper->GetPositionPaths().size(), 8u);
        EXPECT_EQ(upper->getBounds(),
                  juce::Rectangle<int>((note - 48) * 20, 0, 20, EightPositionsKeyboard::IsWhiteKey(note) ? 100 : 60));
        const bool wantsLower = EightPositionsKeyboard::IsWhiteKey(note) && note != 59;
        EXPECT_EQ(Lower(note) != nullptr, wantsLower) << note;
        if (Lower(note) != nullptr)
        {
            ++lowerKeys;
            EXPECT_EQ(Lower(note)->GetParamIdFromIndex(0), note - 48);
            EXPECT_EQ(Lower(note)->getName().toStdString(), "K_" + std::to_string(note) + "_Lower");
        }
    }
    // The white notes are 48, 50, 52, 53, 55, 57 and 59. Leaving out 59, which has one part, gives
    // six.
    EXPECT_EQ(lowerKeys, 6);
    const EightPositionsKeyboard::KeyImages& c = keyboard->GetKeys().at(48);
    // Paths are stored by position minus one, so index 2 holds pos_3 and index 7 holds pos_8.
    EXPECT_THAT(c.mLowerPaths[2], testing::EndsWith("/key_48/lower_pos_3_x_0.png"));
    EXPECT_THAT(c.mUpperPaths[7], testing::EndsWith("/key_48/upper_pos_8_x_0.png"));
    EXPECT_EQ(keyboard->GetKeys().at(55).mX[2], 140);
    // Content 240 pixels wide in a keyboard of 240: fitted at 1.
    EXPECT_EQ(keyboard->GetContentWidth(), 240);
    EXPECT_FLOAT_EQ(keyboard->GetFitRatio(), 1.0f);
    // The content keeps its width of 240 and is scaled by a transform on the container: 480 / 240
    // = 2, applied to both axes.
    keyboard->setSize(480, 200);
    EXPECT_FLOAT_EQ(keyboard->GetFitRatio(), 2.0f);
    EXPECT_FLOAT_EQ(keyboard->GetKeyContainer()->getTransform().mat00, 2.0f);
    EXPECT_FLOAT_EQ(keyboard->GetKeyContainer()->getTransform().mat11, 2.0f);
}

// The stored key paths keep the placeholder, while the path asked from a key has the current skin
// put in its place.
TEST_F(EightPositionsKeyboardTest, ImagePathsKeepTheSkinPlaceholder)
{
    VelmoraImageManager* images = VelmoraImageManager::GetInstance();
    // The image manager is a shared instance that outlives this test, so its skin is remembered
    // here and put back at the end.
    const std::string skin = images->GetSkin();
    images->SetSkin("SkinQ");
    KeyFolder("SkinQ/keys");
    // The result is kept instead of asserted, because an assertion would leave the test at once
    // and skip restoring the skin.
    const bool built = Build(R"(<eight-positions-keyboard title="K" x="0" y="0" w="240" h="100"
        img-path="__SIZE__/keys" param="0" midi-first="48" nb-keys="12"/>)");
    if (built)
    {
        EXPECT_THAT(Keyboard()->GetKeys().at(49).mUpperPaths[1],
                    testing::EndsWith("/__SIZE__/keys/key_49/pos_2_x_20.png"));
        EXPECT_THAT(Upper(49)->GetPositionPath(1), testing::EndsWith("/SkinQ/keys/key_49/pos_2_x_20.png"));
        EXPECT_TRUE(Upper(49)->GetCurrentImage().isValid());
    }
    images->SetSkin(skin);
    EXPECT_TRUE(built);
}

TEST_F(EightPositionsKeyboardTest, FolderAndParameterFaultsFailTheBuildWithTheirText)
{
    struct Case
    {
        const char* what;
        // Applied to a freshly written key folder just before the keyboard is built from it.
        std::function<void(const juce::File&)> change;
        std::string attributes;
        std::string text;
    };
    const std::string plain = R"(param="0" midi-first="48" nb-keys="12")";
    // Makes a change that drops a small valid PNG under the given name, so that the name alone is
    // what the keyboard can object to.
    const auto file = [](const char* name)
    { return [name](const juce::File& f) { nrv::test::WritePng(f.getChildFile(name), 4, 4, juce::Colours::red); }; };
    // The foreign folder "Key_48" sorts before the key folders because a capital letter comes
    // before a small one. The scan stops there with nothing collected, hence the count of 0
    // against the 12 asked for.
    const std::vector<Case> cases = {
        {"badly formed name", file("key_48/up_1_0_10.png"), plain, std::string(kNotWellFormed) + "up_1_0_10"},
        {"stray file", [](const juce::File& f) { nrv::test::WriteFile(f.getChildFile("key_50/Thumbs.db"), "x"); },
         plain, std::string(kNotWellFormed) + "Thumbs"},
        {"position 9", file("key_49/pos_9_x_0.png"), plain, std::string(kNotWellFormed) + "pos_9_x_0"},
        {"position a", file("key_49/pos_a_x_0.png"), plain, std::string(kNotWellFormed) + "pos_a_x_0"},
        {"a foreign folder first stops the scan",
         [](const juce::File& f) { f.getChildFile("Key_48").createDirectory(); }, plain,
         "Nb keys in xml (12) is different of nb resources files (0)(Velmora::JuceVelmoraLib::"
         "EightPositionsKeyboard::EightPositionsKeyboard::Line "},
        {"one key too many", [](const juce::File&) {}, R"(param="0" midi-first="48" nb-keys="13")",
         "Nb keys in xml (13) is different of nb resources files (12)"},
        {"no marker", [](const juce::File& f) { f.getChildFile("info.txt").deleteFile(); }, plain,
         "EightPositionsKeyboard image folder not found : keys"},
        {"discrete parameter", [](const juce::File&) {}, R"(param="20" midi-first="48" nb-keys="12")",
         "Do not use a discrete parameter for EightPositionsKeyboard keys - it makes the top part of the keys "
         "inactive due to a velocity < 0.5(Velmora::JuceVelmoraLib::EightPositionsKeyboardKey::"
         "EightPositionsKeyboardKey::Line "},
        {"no readable image size",
         [](const juce::File& f)
         {
             // Overwrites the images in place: their names still parse, so the build gets past the
             // name check and fails on the missing image size.
             for (const juce::File& png : f.findChildFiles(juce::File::findFiles, true, "*.png"))
                 nrv::test::WriteFile(png, "not a picture");
         },
         plain, "EightPositionsKeyboard no key image size in "},
        {"missing note count", [](const juce::File&) {}, R"(param="0" midi-first="48")",
         "Attribute (nb-keys) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the root and builder used by the previous case, so that a failed build leaves
        // nothing behind for the next one.
        NewView();
        c.change(KeyFolder());
        // Has to exist before the build, since the error text is logged while the description is
        // being processed.
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildKeyboard(c.attributes));
        EXPECT_EQ(log.Count(c.text), 1);
    }
}

TEST_F(EightPositionsKeyboardTest, ForeignFolderIsLoggedAndStopsTheScan)
{
    // In this name an "s" stands where the key folders have an underscore, and the underscore
    // sorts first. The foreign folder is therefore met last, after the twelve keys have been
    // collected.
    KeyFolder().getChildFile("keys_48").createDirectory();
    nrv::test::CapturedLogLines log("gui error\n");
    // In the program's folder order it comes after every key folder: everything is collected.
    ASSERT_TRUE(BuildKeyboard());
    EXPECT_EQ(log.Count("Folder found in EightPositionsKeyboard path is not a key : keys_48"), 1);
    EXPECT_EQ(Keyboard()->GetKeys().size(), 12u);
}

TEST_F(EightPositionsKeyboardTest, VelocityFollowsTheHeightAcrossBothParts)
{
    KeyFolder();
    ASSERT_TRUE(BuildKeyboard());
    EightPositionsKeyboard* keyboard = Keyboard();
    struct Case
    {
        EightPositionsKeyboardKey* key;
        float y;
        unsigned int velocity;
    };
    // A single part covers 1 to 127 by itself: halfway down a black key, 127 * 30 / 60 = 63.5 is
    // cut to 63. A split key shares the range, with 0 to 63 on the upper part and 64 to 127 on the
    // lower. A height past the bottom edge is held at 127.
    const std::vector<Case> cases = {
        {Upper(49), 0.0f, 1u},     {Upper(49), 60.0f, 127u},  {Upper(49), 30.0f, 63u},
        {Upper(48), 0.0f, 0u},     {Upper(48), 100.0f, 63u},  {Lower(48), 0.0f, 64u},
        {Lower(48), 100.0f, 127u}, {Upper(59), 100.0f, 127u}, {Upper(59), 500.0f, 127u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyboard->ComputeVelocity(c.key, c.y), c.velocity) << c.key->getName() << " at " << c.y;
}

TEST_F(EightPositionsKeyboardTest, PressedKeysMoveTheirRightNeighboursImages)
{
    KeyFolder();
    ASSERT_TRUE(BuildKeyboard());
    EightPositionsKeyboard* keyboard = Keyboard();

    // A white key followed by a black one: the white key after that takes the flag.
    Upper(48)->mouseDown(MouseAt(*Upper(48), 10, 50));
    // Halfway down the upper part is a quarter of the whole key: 127 / 4 = 31.75, cut to 31. The
    // parameter stores the velocity divided by 127.
    EXPECT_FLOAT_EQ(Parameter(0), 31.0f / 127.0f);
    EXPECT_EQ(keyboard->GetCurrentKey(), 48);
    // Index 1 marks the pressed key itself. Both parts change together, although the mouse event
    // reached one of them.
    EXPECT_EQ(Upper(48)->GetPositionIndex(), 1);
    EXPECT_EQ(Lower(48)->GetPositionIndex(), 1);
    EXPECT_EQ(Upper(49)->GetPositionIndex(), 0);
    // Index 4 marks a white key whose white neighbour on the left is down. The black key 49 lying
    // between them keeps index 0.
    EXPECT_EQ(Upper(50)->GetPositionIndex(), 4);
    EXPECT_EQ(Lower(50)->GetPositionIndex(), 4);
    Upper(48)->mouseUp(MouseAt(*Upper(48), 10, 50));
    EXPECT_FLOAT_EQ(Parameter(0), 0.0f);
    EXPECT_EQ(keyboard->GetCurrentKey(), -1);
    for (int note : {48, 50})
    {
        EXPECT_EQ(Upper(note)->GetPositionIndex(), 0) << note;
        EXPECT_EQ(Lower(note)->GetPositionIndex(), 0) << note;
    }

    // Two white keys in a row (E, F); a black key and its right neighbour (F#, G).
    Lower(52)->mouseDown(MouseAt(*Lower(52), 10, 50));
    EXPECT_EQ(Upper(53)->GetPositionIndex(), 4);
    Upper(54)->mouseDown(MouseAt(*Upper(54), 10, 30));
    // Index 2 marks a white key whose black neighbour on the left is down, as opposed to 4 for a
    // white one.
    EXPECT_EQ(Upper(55)->GetPositionIndex(), 2);
    EXPECT_EQ(Lower(55)->GetPositionIndex(), 2);
    Upper(54)->mouseUp(MouseAt(*Upper(54), 10, 30));
    EXPECT_EQ(Upper(55)->GetPositionIndex(), 0);
    // The image follows the index.
    EXPECT_EQ(Upper(55)->GetCurrentImage().getHeight(), 100);
}

TEST_F(EightPositionsKeyboardTest, DragPlaysEachNewlyEnteredKeyOnce)
{
    KeyFolder();
    ASSERT_TRUE(BuildKeyboard());
    EightPositionsKeyboard* keyboard = Keyboard();
    // JUCE keeps sending drags to the component that took the press, so every event below goes to
    // key 48. That key starts at x = 0, which makes its own coordinates equal to those of the key
    // row.
    EightPositionsKeyboardKey* pressed = Upper(48);
    nrv::test::CapturedLogLines log("gui_event info\nmidi info\n");

    pressed->mouseDown(MouseAt(*pressed, 10, 50));
    // With keys 20 pixels wide, 15 is still on 48, then 30 and 35 are on 49, the next three on 50,
    // and the last 30 is on 49 again. Note 49 is entered twice and 50 once, and moves within a key
    // play nothing.
    for (int x : {15, 30, 35, 45, 50, 55, 30})
        pressed->mouseDrag(MouseAt(*pressed, static_cast<float>(x), 50));
    // The log names the key that took the press as the origin, even when the drag arrives from
    // another key.
    EXPECT_EQ(log.Count("Drag event from 48 to 49(velo:"), 2);
    EXPECT_EQ(log.Count("Drag event from 48 to 50(velo:"), 1);
    EXPECT_EQ(log.Count("Drag kbd - release note 48"), 1);
    EXPECT_EQ(log.Count("Drag kbd - release note 50"), 1);
    EXPECT_EQ(keyboard->GetCurrentKey(), 49);
    EXPECT_FLOAT_EQ(Parameter(0), 0.0f);
    EXPECT_FLOAT_EQ(Parameter(2), 0.0f);
    EXPECT_GT(Parameter(1), 0.0f);
    // The release reaches key 48 but ends the current note, 49.
    pressed->mouseUp(MouseAt(*pressed, 30, 50));
    EXPECT_FLOAT_EQ(Parameter(1), 0.0f);

    // Nothing current: the release is refused with its line.
    keyboard->ReleaseNote();
    // The doubled backslash looks for a backslash followed by an "n" in the captured line, not for
    // a line break.
    EXPECT_EQ(log.Count("Midi Note sent not enabled on EightPositionsKeyboard\\n[LOG] ## mCurrentKey = -1"), 1);
    // Note 70 lies outside 48 to 59, so it is refused with a line of its own.
    keyboard->SendNote(70, 10);
    EXPECT_EQ(log.Count("[LOG] ## inKeyNum = 70"), 1);
}

TEST_F(EightPositionsKeyboardTest, HitTestLogsAndUsesTheImageAlpha)
{
    KeyFolder();
    ASSERT_TRUE(BuildKeyboard());
    nrv::test::CapturedLogLines log("gui_event info\n");
    EXPECT_TRUE(Upper(49)->hitTest(5, 5));
    EXPECT_EQ(log.Count("Down  on component K_49_Upper"), 1);
    EXPECT_FALSE(Upper(49)->hitTest(-1, 5));
    // The image is 60 pixels high, so row 59 is the last one and 60 already misses.
    EXPECT_FALSE(Upper(49)->hitTest(5, 60));
    // Misses are logged as well as hits, which makes three lines for the three calls.
    EXPECT_EQ(log.Count("Down  on component K_49_Upper"), 3);
}

namespace
{
// A mono 16-bit WAV file of a 440 Hz sine at half scale.
void WriteWav(const juce::File& file, double seconds, double rate = 8000.0)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file output stream appends to an existing file, so an old WAV has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    // A writer that was created owns the stream from then on. Releasing it after the check avoids
    // a double delete, and keeps the stream owned here if no writer came back.
    stream.release();
    const int samples = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> buffer(1, samples);
    for (int i = 0; i < samples; ++i)
        buffer.setSample(0, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * i / 8000.0f));
    // The WAV header is completed when the writer is destroyed at the end of this function, so the
    // file is ready once the call returns.
    writer->writeFromAudioSampleBuffer(buffer, 0, samples);
}

// Paths reach the viewer through its FileChanged slot, called by name. The same slot takes a
// folder, a single file, an empty path or a path that does not exist.
class WaveformViewerTest : public nrv::test::ExtendedWidgetTest
{
protected:
    WaveformViewer* BuildViewer()
    {
        EXPECT_TRUE(Build(R"(<waveform_viewer title="V" x="0" y="0" w="400" h="100"/>)"));
        return Find<WaveformViewer>("V");
    }

    static void Send(WaveformViewer& viewer, const std::string& path)
    {
        nrv::test::CallSlot<const std::string&>(viewer, "FileChanged", path);
    }
};
} // namespace

TEST_F(WaveformViewerTest, FolderFilesGetWidthsByDurationAndADoubleClickSelects)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("waves");
    folder.deleteRecursively();
    WriteWav(folder.getChildFile("a.wav"), 1.0);
    WriteWav(folder.getChildFile("b.wav"), 3.0);
    // Neither this text file nor the WAV in the subfolder may be counted: the viewer picks audio
    // files from the folder itself, without descending.
    nrv::test::WriteFile(folder.getChildFile("notes.txt"), "not audio");
    WriteWav(folder.getChildFile("sub/c.wav"), 1.0);
    WaveformViewer* viewer = BuildViewer();
    ASSERT_NE(viewer, nullptr);
    const auto selected = nrv::test::RecordSignal<int>(*viewer, "SelectWaveform");

    Send(*viewer, folder.getFullPathName().toStdString());
    ASSERT_EQ(viewer->GetWaveformCount(), 2);
    EXPECT_EQ(viewer->GetWaveform(0)->getName(), folder.getChildFile("a.wav").getFullPathName());
    // Widths share out the viewer by duration: with 1 s and 3 s in 400 pixels, the first gets 400
    // * 1 / 4 = 100 and the second 300.
    EXPECT_EQ(viewer->GetWaveform(0)->getBounds(), juce::Rectangle<int>(0, 0, 100, 100));
    EXPECT_EQ(viewer->GetWaveform(1)->getBounds(), juce::Rectangle<int>(100, 0, 300, 100));

    // The same path again keeps the same waveforms.
    Waveform* first = viewer->GetWaveform(0);
    Send(*viewer, folder.getFullPathName().toStdString());
    EXPECT_EQ(viewer->GetWaveform(0), first);

    // Taken before the selection, as the reference for the pixels compared below.
    const juce::Image before = Paint(*viewer);
    // Each waveform shows its trace across the middle of its height.
    for (const int x : {50, 250})
        EXPECT_EQ(before.getPixelAt(x, 50), juce::Colour(0, 120, 205)) << x;
    Waveform* second = viewer->GetWaveform(1);
    second->mouseDoubleClick(MouseAt(*second, 10, 10));
    // The signal carries the waveform's index, recorded as text.
    EXPECT_EQ(*selected, std::vector<std::string>{"1"});
    EXPECT_EQ(viewer->GetSelectedIndex(), 1);
    const juce::Image after = Paint(*viewer);
    // Shaded above the second waveform's trace, not above the first's.
    EXPECT_EQ(before.getPixelAt(250, 2).getAlpha(), 0);
    EXPECT_GT(after.getPixelAt(250, 2).getAlpha(), 0);
    EXPECT_EQ(after.getPixelAt(50, 2).getAlpha(), 0);
    // The separator after each waveform.
    EXPECT_GT(after.getPixelAt(100, 50).getAlpha(), 0);

    // An empty path clears; the selection stays.
    Send(*viewer, "");
    EXPECT_EQ(viewer->GetWaveformCount(), 0);
    EXPECT_EQ(viewer->GetSelectedIndex(), 1);
    // A single file.
    Send(*viewer, folder.getChildFile("sub/c.wav").getFullPathName().toStdString());
    ASSERT_EQ(viewer->GetWaveformCount(), 1);
    // A lone file makes up the whole duration, so it gets the full 400 pixels.
    EXPECT_EQ(viewer->GetWaveform(0)->getWidth(), 400);
}

TEST_F(WaveformViewerTest, DamagedFilesGiveEmptyWaveformsAndMissingFoldersNothing)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("damaged");
    folder.deleteRecursively();
    folder.createDirectory();
    ASSERT_TRUE(folder.getChildFile("empty.wav").create());
    WriteWav(folder.getChildFile("full.wav"), 2.0);
    juce::MemoryBlock bytes;
    folder.getChildFile("full.wav").loadFileAsData(bytes);
    // Two seconds at 8000 samples of two bytes need 32000 bytes of audio, so 3000 bytes keep the
    // header and a small part of the sound.
    folder.getChildFile("truncated.wav").replaceWithData(bytes.getData(), 3000);
    nrv::test::WriteFile(folder.getChildFile("garbage.wav"), "RIFF....WAVEfmt nothing useful here at all");
    WaveformViewer* viewer = BuildViewer();
    ASSERT_NE(viewer, nullptr);

    Send(*viewer, folder.getFullPathName().toStdString());
    // A file that cannot be read still takes a place, with length zero. In name order the four are
    // empty, full, garbage and truncated.
    ASSERT_EQ(viewer->GetWaveformCount(), 4);
    EXPECT_EQ(viewer->GetWaveform(0)->GetTotalLength(), 0.0);
    EXPECT_DOUBLE_EQ(viewer->GetWaveform(1)->GetTotalLength(), 2.0);
    EXPECT_EQ(viewer->GetWaveform(2)->GetTotalLength(), 0.0);
    // Just an upper limit, which allows the length to come from the header or from the data left
    // in the file.
    EXPECT_LE(viewer->GetWaveform(3)->GetTotalLength(), 2.0);
    // Has no expectation of its own: it runs the drawing code over waveforms of length zero.
    Paint(*viewer);

    Send(*viewer, folder.getChildFile("missing").getFullPathName().toStdString());
    EXPECT_EQ(viewer->GetWaveformCount(), 0);
}

namespace
{
class WaveformDisplayTest : public nrv::test::ExtendedWidgetTest
{
protected:
    // The display needs parameters 30 and 31, which are in the key parameter list but not in the
    // base one.
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(kKeyParameters);
    }

    WaveformDisplay* BuildDisplay(const std::string& extra)
    {
        // Each call replaces the whole view, so a display returned by an earlier call is gone
        // afterwards.
        NewView();
        if (!Build(R"(<waveformdisplay title="W" x="0" y="0" w="200" h="100" axis-color="FF00FF00" )" + extra +
                   R"(><multiple_params param="30" title="WaveForm"/><multiple_params param="31" title="Phase"/>
                   </waveformdisplay>)"))
            return nullptr;
        return Find<WaveformDisplay>("W");
    }
};
} // namespace

TEST_F(WaveformDisplayTest, ParametersChooseAndShiftTheShape)
{
    WaveformDisplay* display = BuildDisplay("");
    ASSERT_NE(display, nullptr);
    // The attribute is read as alpha, red, green, blue, so FF00FF00 is opaque green.
    EXPECT_EQ(display->GetAxisColour(), juce::Colour(0xff00ff00));
    EXPECT_EQ(display->GetWaveColour(), juce::Colour(127, 0, 0));
    // The range 0 to 1 is spread over shapes 0 to 4: 0.5 * 4 = 2, and 1.0 gives the last one.
    SetParameter(30, 0.5f);
    EXPECT_EQ(display->GetShape(), 2);
    SetParameter(30, 1.0f);
    EXPECT_EQ(display->GetShape(), 4);
    SetParameter(31, 0.25f);
    EXPECT_FLOAT_EQ(display->GetPhase(), 0.25f);
    // A notice for a parameter the element did not name changes nothing.
    display->OnParameterChanged(5);
    EXPECT_EQ(display->GetShape(), 4);

    const int n = 200;
    for (int shape = 0; shape < 5; ++shape)
    {
        const std::vector<float> base = WaveformDisplay::Samples(shape, 0.0f, n, true);
        const std::vector<float> shifted = WaveformDisplay::Samples(shape, 0.25f, n, true);
        ASSERT_EQ(base.size(), 200u);
        // A phase of 0.25 moves the curve by a quarter of 200 samples, so shifted[0] equals
        // base[50]. The loop stops before the index would run past the end and need wrapping.
        for (int i = 0; i + n / 4 < n; i += 7)
            EXPECT_NEAR(shifted[static_cast<std::size_t>(i)], base[static_cast<std::size_t>(i + n / 4)], 1e-3f)
                << shape << " " << i;
    }
    // Shapes run from 0 to 4, and a number beyond them gives no samples.
    EXPECT_TRUE(WaveformDisplay::Samples(5, 0.0f, n, true).empty());
    // Rising saw from -1 (centred: from the middle of its ramp), square high then low.
    EXPECT_NEAR(WaveformDisplay::Samples(2, 0.0f, n, false)[0], -1.0f, 1e-6f);
    EXPECT_NEAR(WaveformDisplay::Samples(2, 0.0f, n, true)[0], 0.0f, 1e-6f);
    EXPECT_EQ(WaveformDisplay::Samples(4, 0.0f, n, true)[10], 1.0f);
    EXPECT_EQ(WaveformDisplay::Samples(4, 0.0f, n, true)[110], -1.0f);
    // Without centring the square starts with its low half, the opposite of the centred one.
    EXPECT_EQ(WaveformDisplay::Samples(4, 0.0f, n, false)[10], -1.0f);
    EXPECT_NEAR(WaveformDisplay::Samples(1, 0.0f, n, true)[0], -1.0f, 1e-6f);
    EXPECT_NEAR(WaveformDisplay::Samples(1, 0.0f, n, false)[0], 1.0f, 1e-6f);
    // A quarter of the way in, the uncentred sine is at its lowest, so it runs backwards compared
    // with the centred one.
    EXPECT_NEAR(WaveformDisplay::Samples(0, 0.0f, n, false)[50], -1.0f, 1e-6f);
}

TEST_F(WaveformDisplayTest, CentredDrawsTheVerticalAxisAndTheSineForwards)
{
    struct Case
    {
        const char* centred;
        bool axis;
        // Where the sine's first crest lies: y = 95 forwards (sample +1), y = 5 backwards.
        int crestY;
    };
    // The curve fills y = 50 + 45 * sample, so +1 lands on 95 and -1 on 5.
    for (const Case& c : {Case{R"(centered="1")", true, 95}, Case{R"(centered="0")", false, 5}})
    {
        SCOPED_TRACE(c.centred);
        WaveformDisplay* display = BuildDisplay(c.centred);
        ASSERT_NE(display, nullptr);
        // Parameter values live in a shared instance rather than in the view, so both are set
        // again for each case.
        SetParameter(30, 0.0f);
        SetParameter(31, 0.0f);
        const juce::Image image = Paint(*display);
        // Column 100 is the middle of the 200 pixels, and row 2 lies above the highest point of
        // the curve at 5. Green found here can come from the vertical axis alone.
        const juce::Colour top = image.getPixelAt(100, 2);
        EXPECT_EQ(top.getGreen() > 200 && top.getAlpha() > 100, c.axis) << top.toDisplayString(true);
        const juce::Colour crest = image.getPixelAt(50, c.crestY);
        EXPECT_GT(crest.getRed(), 100) << crest.toDisplayString(true);
        EXPECT_EQ(crest.getGreen(), 0);
        EXPECT_GT(crest.getAlpha(), 200);
        // The mirrored row at the same column has to stay nearly clear, which tells a curve going
        // the right way from one drawn in both directions.
        const juce::Colour opposite = image.getPixelAt(50, 100 - c.crestY);
        EXPECT_LT(opposite.getAlpha(), 100) << opposite.toDisplayString(true);
    }
}

TEST_F(WaveformDisplayTest, UnequalIdAndNameListsAreRefused)
{
    // Declared before the generator that refers to it, so that it is destroyed after it.
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator(store);
    try
    {
        WaveformDisplay display("W", &generator, {0, 1}, {"WaveForm"});
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "The lists of param id and param name must have the same size");
    }
    NewView();
    // Leaving out the second title gives two ids and one name, the same mismatch as above. Coming
    // from a description, it makes the build return false instead of letting the exception out.
    EXPECT_FALSE(Build(R"(<waveformdisplay title="W" x="0" y="0" w="200" h="100">
        <multiple_params param="30" title="WaveForm"/><multiple_params param="31"/></waveformdisplay>)"));
}
