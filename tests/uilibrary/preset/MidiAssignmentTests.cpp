/*
 * Drives the singleton MIDI assignment manager through editing, saving, loading, takeover and
 * selection, and checks the MIDI value conversions. A test fills configurations or loads them from
 * XML, selects one and reads its table cells back, each addressed by controller (0 to 129) and
 * channel (0 to 15). Where a test must prove that data came from a file, it releases the instance
 * first so that the next access starts empty. The settings given to CapturedLogLines also matter
 * to the outcome: they decide whether an access outside the table is refused or throws.
 */
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/MidiValues.h"

#include "platform/AtomicFile.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

using namespace Velmora::JuceVelmoraLib;
using Config = MidiAssignmentConfig;

namespace
{
// The instance is fetched anew on each call, so the first call after ReleaseInstance works on a
// new manager. References to configurations obtained earlier must not be used past that point.
BasicMidiAssignmentManager& Manager()
{
    return *BasicMidiAssignmentManager::GetInstance();
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line endings as they are, so comparisons with the golden file are byte for
    // byte. A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name)
{
    return nrv::test::DataRoot().getChildFile(name).getFullPathName().toStdString();
}

std::string WriteConfigFile(const std::string& body)
{
    // The same file name is used each time, so a call overwrites the body written by the one
    // before.
    const std::string path = TempPath("midi.xml");
    nrv::test::WriteFile(juce::File(path), "<rootnode>" + body + "</rootnode>");
    return path;
}

// The three configurations of the golden file, Beta current.
void FillGoldenConfigurations()
{
    Config alpha;
    alpha.SetName("Alpha");
    alpha.Assign(7, 0, 12);
    // Controller 129 on channel 15 is the last cell of the table, so the golden file covers its
    // far corner. This cell also carries a range, the relative flag and a takeover mode.
    alpha.Assign(129, 15, 3);
    alpha.SetMinMax(129, 15, 0.5f, 1.0f);
    alpha.SetRelative(129, 15, true);
    alpha.SetTakeover(129, 15, Config::kTakeoverHook);
    Config beta;
    beta.SetName("Beta");
    beta.Assign(1, 2, 5);
    // A parameter id of -1 stands for no assignment; after a save and an import the cell reads as
    // unassigned.
    beta.Assign(3, 0, -1);
    Config gamma;
    gamma.SetName("Gamma");
    Manager().SetMidiConfig("Alpha", alpha);
    Manager().SetMidiConfig("Beta", beta);
    Manager().SetMidiConfig("Gamma", gamma);
    Manager().SelectMidiConfig("Beta");
}
} // namespace

TEST(MidiAssignments, AssigningAndRemoving)
{
    nrv::test::CapturedLogLines log("internal assert\n");
    // The parameter id comes first here, then controller and channel, whereas the configuration's
    // own methods start with the controller. With no configuration present, the call creates one
    // under the empty name.
    EXPECT_TRUE(Manager().SetMIDICCAssigned(12, 7, 0));
    EXPECT_EQ(Manager().GetMidiConfigNb(), 1);
    EXPECT_EQ(Manager().GetCurrentMidiConfigName(), "");
    const Config& stored = Manager().GetCurrentMidiConfig();
    EXPECT_TRUE(stored.IsAssigned(7, 0));
    EXPECT_EQ(stored.GetParamId(7, 0), 12);
    EXPECT_EQ(stored.GetMin(7, 0), 0.0f);
    EXPECT_EQ(MidiValueFromNormalized(stored.GetMax(7, 0)), 127);
    int controller = 0;
    int channel = 0;
    Manager().FindParamAssignment(12, controller, channel);
    EXPECT_EQ(controller, 7);
    EXPECT_EQ(channel, 0);

    // Another controller for the same parameter: the first stays and is found first.
    EXPECT_TRUE(Manager().SetMIDICCAssigned(12, 9, 3));
    EXPECT_TRUE(Manager().GetCurrentMidiConfig().IsAssigned(7, 0));
    // A controller of -1 removes one assignment of the parameter, the first found, whatever
    // channel is passed: 7 on channel 0 goes although 15 is given. The next call takes 9 on
    // channel 3, and the third has nothing left and returns false.
    EXPECT_TRUE(Manager().SetMIDICCAssigned(12, -1, 15));
    EXPECT_FALSE(Manager().GetCurrentMidiConfig().IsAssigned(7, 0));
    EXPECT_TRUE(Manager().SetMIDICCAssigned(12, -1, 0));
    EXPECT_FALSE(Manager().SetMIDICCAssigned(12, -1, 0));

    // 129 and 15 are the highest valid controller and channel. One step past either, or a negative
    // channel, is refused with false.
    EXPECT_TRUE(Manager().SetMIDICCAssigned(4, 129, 15));
    EXPECT_FALSE(Manager().SetMIDICCAssigned(4, 130, 0));
    EXPECT_FALSE(Manager().SetMIDICCAssigned(4, 5, 16));
    EXPECT_FALSE(Manager().SetMIDICCAssigned(4, 5, -1));
    EXPECT_EQ(log.Count("MidiConfigManager::SetMIDICCAssigned [CC 5,Ch16]"), 0);

    // Out of the table under both log settings: refused, nothing written outside it.
    {
        nrv::test::CapturedLogLines throwing("internal except\n");
        // The call that just returned false now throws, because the log settings name "internal
        // except" instead of "internal assert". Reading outside the table throws as well.
        EXPECT_THROW(Manager().SetMIDICCAssigned(4, 130, 0), std::logic_error);
        EXPECT_THROW(Manager().GetCurrentMidiConfig().IsAssigned(0, 16), std::logic_error);
    }

    int id = 0;
    float minimum = 0;
    float maximum = 0;
    // The flag and the takeover start at values the call has to replace, so a result left
    // unwritten would show.
    bool relative = true;
    int takeover = 5;
    // With the third argument false, an unassigned cell reports the defaults: no parameter, full
    // range, absolute, no takeover. With true, the same cell is answered from the fallback file
    // loaded below.
    Manager().GetAssignmentInfo(1, 1, false, id, minimum, maximum, relative, takeover);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(maximum, 1.0f);
    EXPECT_FALSE(relative);
    EXPECT_EQ(takeover, 0);
    const std::string path = TempPath("fallback.xml");
    nrv::test::WriteFile(juce::File(path), R"(<rootnode><defaultmidiconfig name="Host"/><midiconfig name="Host">
        <assignment controller="1" channel="1" paramid="77" takeover="scale" min="0.5"/></midiconfig></rootnode>)");
    ASSERT_TRUE(Manager().LoadFallbackMIDIConfigs(path, nullptr));
    Manager().GetAssignmentInfo(1, 1, true, id, minimum, maximum, relative, takeover);
    EXPECT_EQ(id, 77);
    // 0.5 times 127 is 63.5, which rounds up to 64.
    EXPECT_EQ(MidiValueFromNormalized(minimum), 64);
    EXPECT_EQ(takeover, Config::kTakeoverScale);
}

TEST(MidiAssignments, SavesTheGoldenFileAndReadsItBack)
{
    FillGoldenConfigurations();
    const std::string golden = ReadFile(std::string(NRV_UI_FIXTURES_DIR) + "/MidiConfigs.xml");
    const std::string path = TempPath("configs.xml");
    // An empty name saves all configurations; a name saves just that one.
    ASSERT_TRUE(Manager().SaveMIDIConfigs(path, ""));
    EXPECT_EQ(ReadFile(path), golden);

    ASSERT_TRUE(Manager().SaveMIDIConfigs(path, "Alpha"));
    const std::string one = ReadFile(path);
    // The current configuration's name is written even when that configuration is left out of the
    // file: Beta is named as default while only Alpha is saved.
    EXPECT_NE(one.find("<defaultmidiconfig name=\"Beta\"/>"), std::string::npos);
    EXPECT_NE(one.find("name=\"Alpha\""), std::string::npos);
    EXPECT_EQ(one.find("name=\"Gamma\""), std::string::npos);

    // Without this release the checks below could pass on the configurations still in memory
    // instead of those read from the file.
    BasicMidiAssignmentManager::ReleaseInstance();
    ASSERT_TRUE(Manager().ImportMIDIConfigs(std::string(NRV_UI_FIXTURES_DIR) + "/MidiConfigs.xml"));
    EXPECT_EQ(Manager().GetMidiConfigNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(Manager().GetCurrentMidiConfigName(), "Beta");
    const Config& alpha = Manager().GetMidiConfig("Alpha");
    EXPECT_EQ(alpha.GetParamId(129, 15), 3);
    EXPECT_TRUE(alpha.IsRelative(129, 15));
    EXPECT_EQ(MidiValueFromNormalized(alpha.GetMin(129, 15)), 64);
    // The hook mode set in FillGoldenConfigurations does not survive the trip through the file for
    // this relative assignment; the relative flag does.
    EXPECT_EQ(alpha.GetTakeover(129, 15), Config::kTakeoverNone);
    EXPECT_FALSE(Manager().GetMidiConfig("Beta").IsAssigned(3, 0));

    // A failed write leaves the file that was there.
    nrv::test::CapturedLogLines log("midi error\n");
    // The fault strikes at the rename, the step that would put the new content in place, so `path`
    // still holds the save of Alpha alone. The setting is process-wide and is switched back before
    // anything else is checked.
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::Rename);
    EXPECT_FALSE(Manager().SaveMIDIConfigs(path, ""));
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
    EXPECT_EQ(ReadFile(path), one);
    EXPECT_EQ(log.Count(" Failed to save midi config pref on file " + path), 1);
}

// A user's locale whose decimal mark is a comma neither changes the file written nor how it reads.
TEST(MidiAssignments, SavesAndReadsTheSameWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    // The locale must be in force before the save and stay so through the import, so that both
    // number formatting and number parsing run under it.
    const nrv::test::ProcessLocale locale(comma);
    FillGoldenConfigurations();
    const std::string path = TempPath("configs.xml");
    ASSERT_TRUE(Manager().SaveMIDIConfigs(path, ""));
    EXPECT_EQ(ReadFile(path), ReadFile(std::string(NRV_UI_FIXTURES_DIR) + "/MidiConfigs.xml"));

    BasicMidiAssignmentManager::ReleaseInstance();
    ASSERT_TRUE(Manager().ImportMIDIConfigs(path));
    const Config& alpha = Manager().GetMidiConfig("Alpha");
    // A parser that followed the locale would stop at the point in "0.5" and read 0, giving 0 here
    // instead of 64.
    EXPECT_EQ(MidiValueFromNormalized(alpha.GetMin(129, 15)), 64);
    EXPECT_EQ(MidiValueFromNormalized(alpha.GetMax(129, 15)), 127);
}

TEST(MidiAssignments, ReadingFiles)
{
    const IMidiAssignmentManager::ParameterNameConverter converter = [](const std::string& name)
    { return name == "Cutoff" ? 40 : -1; };
    const struct
    {
        const char* body;
        bool withConverter;
        bool loaded;
        // Null means that no log line is checked for the case, not that none is written.
        const char* line;
    } cases[] = {
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="1" channel="0" paramid="2" min="-0.5" max="2"/></midiconfig>)",
         false, true, nullptr},
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="1" channel="0" param="Cutoff"/></midiconfig>)",
         true, true, nullptr},
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="1" channel="0" param="Cutoff"/></midiconfig>)",
         false, false, " Can't use a param name in that context. Please use paramid instead."},
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="1" channel="0" param="Cutoff" paramid="3"/></midiconfig>)",
         true, false, " Can't have both 'param' and 'paramid' attributes."},
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="1" channel="0" paramid="2" takeover="grab"/></midiconfig>)",
         false, false, " Unknown takeover mode : grab"},
        {R"(<defaultmidiconfig name="A"/><midiconfig><assignment controller="1" channel="0" paramid="2"/></midiconfig>)",
         false, false, nullptr},
        {R"(<midiconfig name="A"><assignment controller="1" channel="0" paramid="2"/></midiconfig>)", false, false,
         "[XML] Error on parse midi config file "},
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="x" channel="0"/></midiconfig>)",
         false, false, "[XML] Error on parse midi config file "},
        {R"(<defaultmidiconfig name="A"/><midiconfig name="A"><assignment controller="200" channel="0" paramid="2"/><assignment controller="1" channel="99" paramid="2"/></midiconfig>)",
         false, true, " Assignment out of table : controller 200 channel 0"},
    };
    for (const auto& c : cases)
    {
        // Each case begins with an empty manager, so a configuration stored by the previous one
        // cannot influence the result.
        BasicMidiAssignmentManager::ReleaseInstance();
        nrv::test::CapturedLogLines log("midi error\ndescription error\ninternal assert\n");
        Manager().SelectMidiConfig("Kept");
        const std::string path = WriteConfigFile(c.body);
        EXPECT_EQ(Manager().LoadMIDIConfigs(path, false, c.withConverter ? converter : nullptr), c.loaded) << c.body;
        if (c.line != nullptr)
        {
            EXPECT_EQ(log.Count(c.line), 1) << c.body;
        }
    }
    // The first: limits and rounding; the out-of-table one: only the good entries.
    BasicMidiAssignmentManager::ReleaseInstance();
    ASSERT_TRUE(Manager().LoadMIDIConfigs(WriteConfigFile(cases[0].body), false, nullptr));
    // The file asks for -0.5 to 2. MidiValueFromNormalized does not clamp, as it turns -0.5 into
    // -64, so getting 0 and 127 shows that the limits were clamped to 0 and 1 while reading.
    EXPECT_EQ(MidiValueFromNormalized(Manager().GetCurrentMidiConfig().GetMin(1, 0)), 0);
    EXPECT_EQ(MidiValueFromNormalized(Manager().GetCurrentMidiConfig().GetMax(1, 0)), 127);

    // Without "defaultmidiconfig": stored, false, the name kept.
    BasicMidiAssignmentManager::ReleaseInstance();
    Manager().SelectMidiConfig("");
    // A false result does not mean that nothing was taken from the file: configuration A is there
    // afterwards, though it is not made current.
    EXPECT_FALSE(Manager().LoadMIDIConfigs(WriteConfigFile(cases[6].body), false, nullptr));
    EXPECT_TRUE(Manager().MidiConfigExists("A"));
    EXPECT_EQ(Manager().GetCurrentMidiConfigName(), "");

    // An out-of-table entry when assertions throw ends the read.
    nrv::test::CapturedLogLines throwing("internal except\ndescription error\n");
    // In the loop above the same body loaded with true and the bad entry was only logged. Here the
    // exception it raises is turned into a parse error and a false result.
    EXPECT_FALSE(Manager().LoadMIDIConfigs(WriteConfigFile(cases[8].body), false, nullptr));
    EXPECT_EQ(throwing.Count("[XML] Error on parse midi config file "), 1);
    EXPECT_FALSE(Manager().LoadMIDIConfigs(TempPath("missing.xml"), false, nullptr));
}

TEST(MidiAssignments, Takeover)
{
    // ApplyTakeover takes the control's new position and the parameter value, which it may change
    // in place; the result says whether the movement takes effect. The last position is remembered
    // between calls, so their order matters, and each group of modes uses its own controller
    // number to stay apart from the others.
    auto& m = Manager();
    float value = 0.5f;
    // Hook: ignored until the control passes the parameter, then followed.
    EXPECT_FALSE(m.ApplyTakeover(1, 0, Config::kTakeoverHook, 0.2f, value));
    EXPECT_EQ(value, 0.5f);
    // The control goes from 0.2 to 0.7 and so passes the parameter at 0.5; from then on the
    // parameter follows it.
    EXPECT_TRUE(m.ApplyTakeover(1, 0, Config::kTakeoverHook, 0.7f, value));
    EXPECT_EQ(value, 0.7f);
    EXPECT_TRUE(m.ApplyTakeover(1, 0, Config::kTakeoverHook, 0.9f, value));
    EXPECT_EQ(value, 0.9f);
    // Changed elsewhere: released.
    value = 0.1f;
    // Moving from 0.9 to 0.95 does not pass the new value 0.1, so the control has to catch the
    // parameter again.
    EXPECT_FALSE(m.ApplyTakeover(1, 0, Config::kTakeoverHook, 0.95f, value));
    EXPECT_EQ(value, 0.1f);

    // Scale: from 0.5 to 0.6 with the parameter at 0.2 moves it by 0.2.
    value = 0.2f;
    // The first movement only gives the mode a starting position; there is nothing to scale yet,
    // so the parameter stays at 0.2.
    m.ApplyTakeover(2, 0, Config::kTakeoverScale, 0.5f, value);
    EXPECT_EQ(value, 0.2f);
    EXPECT_TRUE(m.ApplyTakeover(2, 0, Config::kTakeoverScale, 0.6f, value));
    EXPECT_NEAR(value, 0.4f, 1e-6f);

    // In MIDI steps the first four rows map 0 to 64, 64 to 64, 127 to 1 and 32 to 96, where 0.25
    // times 127 is 31.75 and rounds to 32. Huge and infinite input acts like 127, and a NaN like
    // 0.
    const struct
    {
        float x;
        float value;
    } relative[] = {{0.0f, 64.0f / 127},
                    {0.5f, 64.0f / 127},
                    {1.0f, 1.0f / 127},
                    {0.25f, 96.0f / 127},
                    // Values no controller sends convert like the nearest ones it does.
                    {1e30f, 1.0f / 127},
                    {std::numeric_limits<float>::infinity(), 1.0f / 127},
                    {std::numeric_limits<float>::quiet_NaN(), 64.0f / 127}};
    for (const auto& c : relative)
    {
        // The parameter starts at 0.3 in each row, which appears in no expected result: this mode
        // derives the value from the control alone.
        float v = 0.3f;
        EXPECT_TRUE(m.ApplyTakeover(3, 0, Config::kTakeoverLegacyRelative, c.x, v));
        EXPECT_FLOAT_EQ(v, c.value) << c.x;
    }
    value = 0.3f;
    // Without takeover the call agrees to the movement but leaves the value to the caller: it
    // stays 0.3 and does not become 0.9.
    EXPECT_TRUE(m.ApplyTakeover(3, 0, Config::kTakeoverNone, 0.9f, value));
    EXPECT_EQ(value, 0.3f);
}

TEST(MidiAssignments, DeletingAndSelecting)
{
    for (const char* name : {"A", "B", "C"})
    {
        Config config;
        config.SetName(name);
        Manager().SetMidiConfig(name, config);
    }
    Manager().SelectMidiConfig("B");
    // Deleting the current configuration makes the next one current, here C.
    Manager().DeleteMidiConfig("B");
    EXPECT_EQ(Manager().GetCurrentMidiConfigName(), "C");
    Manager().DeleteMidiConfig("C");
    // With nothing after C to move to, the name stays although the configuration is gone. Reading
    // the current configuration then yields the same object as asking for an unknown name, which
    // the address comparison below shows.
    EXPECT_EQ(Manager().GetCurrentMidiConfigName(), "C");
    EXPECT_EQ(&Manager().GetCurrentMidiConfig(), &Manager().GetMidiConfig("nothing"));
    Manager().SelectMidiConfig("missing");
    EXPECT_EQ(Manager().GetCurrentMidiConfigName(), "");

    Config longName;
    longName.SetName(std::string(200, 'x'));
    // Names are cut to 127 characters.
    EXPECT_EQ(longName.GetName().size(), 127u);
    // The channel count comes first here, before the controller count.
    EXPECT_TRUE(Manager().CheckMidiConfigDimensions(16, 130));
    EXPECT_EQ(Manager().GetLearnModeParamId(), -1);
}

TEST(MidiAssignments, ValueFunctions)
{
    EXPECT_EQ(MidiValueFromNormalized(0.0f), 0);
    EXPECT_EQ(MidiValueFromNormalized(0.5f), 64);
    EXPECT_EQ(MidiValueFromNormalized(1.0f), 127);
    // Halves round away from zero in both directions, and negative input is not clamped.
    EXPECT_EQ(MidiValueFromNormalized(-0.5f), -64);
    // Each of the 128 MIDI values must survive the trip to a float and back, so a stored limit
    // does not drift by a step.
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(MidiValueFromNormalized(NormalizedFromMidiValue(v)), v);
    EXPECT_EQ(SixteenthsFromValue(0.5f), 8);
    // The higher bits are ignored: 0x108 counts as 8, and 8 sixteenths are 0.5.
    EXPECT_EQ(ValueFromSixteenths(0x108), 0.5f);
    // The shift is unsigned, so the set top bit is not copied downwards.
    EXPECT_EQ(DropLowByte(0x80FF1234u), 0x0080FF12u);
    // Each input is masked to its MIDI width: note 0xC5 becomes 0x45, channel 0x13 becomes 3 and
    // velocity 0xFF becomes 0x7F. Status 0x93 is the lowest byte, then note and velocity, giving
    // 0x7F4593. The note-off changes only the status to 0x83 and keeps the velocity.
    const std::uint32_t on = MakeNoteMessage(0xC5, 0x13, 0xFF, true);
    EXPECT_EQ(on, 0x7F4593u);
    EXPECT_EQ(MakeNoteOff(on), 0x7F4583u);
    EXPECT_EQ(GetMessageChannel(on), 3);
    EXPECT_EQ(GetMessageStatus(on), 0x93);
    EXPECT_EQ(GetMessageData1(on), 0x45);
    EXPECT_EQ(GetMessageData2(on), 0x7F);
    EXPECT_FLOAT_EQ(NoteToFrequency(69), 440.0f);
    EXPECT_FLOAT_EQ(NoteToFrequency(81), 880.0f);
    // Notes beyond 127 give 0 rather than a frequency; -1 passed as unsigned is a huge number and
    // falls under the same rule.
    EXPECT_EQ(NoteToFrequency(128), 0.0f);
    EXPECT_EQ(NoteToFrequency(static_cast<unsigned>(-1)), 0.0f);
}
