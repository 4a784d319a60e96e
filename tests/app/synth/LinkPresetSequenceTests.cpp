// The link manager's device presets and step sequences against the simulated synthesizer: preset
// blocks and data between files and slots, sequence files with their MIDI files, and the reset.
#include "tests/app/synth/LinkManagerRig.h"
#include "tests/support/FileShapes.h"
#include "tests/support/TestEnvironment.h"

#include "app/librarian/record/PresetFile.h"
#include "platform/ScriptedModal.h"

#include <gtest/gtest.h>

#include <optional>

using namespace nrv::test;
using Velmora::TorvikRodaru::Preset;
using Steps = SynthesizerPersonality::Steps;

namespace
{
// Adds to the link fixture what the preset and sequence tests share: connecting to a given model,
// building step arrays, loading a sequence file while collecting what reached the synthesizer, and
// boxes answered from a script. A test queues its button presses before the call that opens the
// box.
class LinkPresetTest : public LinkTest
{
protected:
    // Plugs the synthesizer before the link looks for it and gives both the same model. The
    // returned pointer belongs to the device and ends with it.
    SynthesizerPersonality* ConnectTo(const std::string& model)
    {
        SynthesizerPersonality* synth = PlugSynthesizer(model);
        MakeLink(model);
        Connect();
        return synth;
    }

    // The steps not given stay 0, and a 0 ends a sequence, so the list is also the sequence's
    // length. It must not hold more values than Steps has room for.
    static Steps MakeSteps(std::initializer_list<std::uint8_t> values)
    {
        Steps steps{};
        std::copy(values.begin(), values.end(), steps.begin());
        return steps;
    }

    juce::File File(const std::string& name) const { return DataRoot().getChildFile(name); }

    using Writes = std::vector<std::array<int, 3>>; // index, first step, steps

    // Loads `text` as a sequence file and gives the data messages the synthesizer took from it. A
    // file of one step for the model's last sequence follows it: once that has arrived, everything
    // sent before it has too.
    Writes Load(SynthesizerPersonality& synth, const std::string& text)
    {
        // Writes pile up over all loads of a test, so this count marks where the new ones begin.
        const std::size_t before = synth.GetSequenceWrites().size();
        const juce::File file = File("load.ovseq");
        WriteFile(file, text);
        link->LoadSequencesFromFile(file);
        // Files count sequences from 1 and messages from 0. With six sequences the marker's line
        // is "6:100" and its write is {5, 0, 1}.
        const int last = TorvikModelSettings::GetInstance()->GetSequenceCount();
        const juce::File marker = File("marker.ovseq");
        WriteFile(marker, std::to_string(last) + ":100");
        link->LoadSequencesFromFile(marker);
        const std::array<int, 3> markerWrite{last - 1, 0, 1};
        // The count has to grow as well, because the last write may already be a marker, left by
        // the Load before.
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                const Writes all = synth.GetSequenceWrites();
                return all.size() > before && all.back() == markerWrite;
            }));
        const Writes all = synth.GetSequenceWrites();
        // Cuts off the earlier writes in front and the marker at the end. A refused file leaves an
        // empty list, since the marker is sent all the same.
        return Writes(all.begin() + static_cast<long>(before), all.end() - 1);
    }

    // Declared before `scoped`, which refers to it: members are destroyed in reverse order, so the
    // scope ends while the modal still exists.
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
};

// Steps of 5 from 1, cut to a byte: 1, 6, 11 and on to 251, then 0 at index 51. As 5 is odd, every
// byte value turns up within 256 bytes, those of 0x80 and above included, which SysEx cannot carry
// as they are.
std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 5 + 1) & 0xFF);
    return data;
}
} // namespace

TEST(LinkBanks, HardwareBankNamesCountFromOne)
{
    EXPECT_EQ(MidiManager::GetHardwareBankName(0), "HW BANK B1");
    EXPECT_EQ(MidiManager::GetHardwareBankName(15), "HW BANK B16");
}

// SysEx carries no byte of 0x80 or above (a MIDI cable would end the message there): a name beyond
// ASCII arrives with "?" for each such character, cut at 22 characters; a name the synthesizer holds
// with such bytes reaches the preset file as ASCII.
TEST_F(LinkPresetTest, NamesBeyondAsciiTravelAsQuestionMarks)
{
    SynthesizerPersonality* synth = ConnectTo("Quandor");
    // The cut counts characters, not bytes: after 21 letters the two-byte character becomes the
    // 22nd as one "?", and the "b" behind it is dropped.
    const struct
    {
        const char* what;
        std::string name;
        std::string arrives;
    } cases[] = {
        {"umlauts", "l\xC3\xA4nge", "l?nge"},
        {"a character across the cut", std::string(21, 'a') + "\xC3\xA4" + "b", std::string(21, 'a') + "?"},
    };
    // Each case writes to a slot of its own in bank 3. The synthesizer numbers slots through, 16
    // to a bank, so case 1 is at 3 × 16 + 1 = 49.
    int slot = 0;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        Preset preset;
        preset.name = test.name;
        preset.data = std::make_shared<const Preset::Data>(Pattern(40));
        preset.dataSize = 40;
        const juce::File file = File("presets/" + std::to_string(slot) + ".ovp");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(file.getFullPathName().toStdString(), preset));
        ASSERT_TRUE(link->SendPresetFileToSlot(3, slot, file.getFullPathName().toStdString()));
        // The name starts at byte 9 of the 32-byte block and is read up to its zero. The data is
        // checked too, since replacing characters in the name must not touch it.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(synth->GetInfo(3 * 16 + slot).data()) + 9), test.arrives);
        EXPECT_EQ(synth->GetData(3 * 16 + slot), Pattern(40));
        ++slot;
    }

    // Held raw, cut inside a character, as an older program sent it.
    std::array<std::uint8_t, 32> info{};
    // Ends with the first byte of a two-byte character. These 22 bytes fill 9 to 30 of the block,
    // so byte 31 stays the closing zero.
    const std::string held = std::string(21, 'a') + "\xC3";
    std::copy(held.begin(), held.end(), info.begin() + 9);
    synth->SetSlot(5 * 16, info, Pattern(40));
    const juce::File saved = File("presets/saved.ovp");
    ASSERT_TRUE(link->SaveDevicePresetToFile(5, 0, saved.getFullPathName().toStdString()));
    Preset read;
    ASSERT_TRUE(Velmora::TorvikRodaru::ReadPreset(saved.getFullPathName().toStdString(), read));
    // The half character counts as one and becomes a single "?".
    EXPECT_EQ(read.name, std::string(21, 'a') + "?");
    link->Quit();
}

TEST_F(LinkPresetTest, PresetsTravelBetweenFilesAndSlotsByteForByte)
{
    SynthesizerPersonality* synth = ConnectTo("Quandor");
    std::array<std::uint8_t, 32> info{};
    const std::string name = "Deep Bass";
    std::copy(name.begin(), name.end(), info.begin() + 9);
    // Byte 6 is read back as the preset's type and byte 0 as its characteristics: 0x05 sets bits 0
    // and 2, which gives 5.
    info[6] = 3;
    info[8] = 16;
    info[0] = 0x05;
    synth->SetSlot(1 * 16 + 4, info, Pattern(512));

    const std::optional<Preset> read = link->ReadDevicePreset(1, 4);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->name, name);
    EXPECT_EQ(read->type, 3);
    EXPECT_EQ(read->characteristics.to_ulong(), 5u);

    const juce::File file = File("presets/deep.ovp");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(link->SaveDevicePresetToFile(1, 4, file.getFullPathName().toStdString()));
    // The preset goes through the file to another bank and slot, so anything the file loses would
    // show in the target slot.
    ASSERT_TRUE(link->SendPresetFileToSlot(2, 5, file.getFullPathName().toStdString()));
    EXPECT_EQ(synth->GetData(2 * 16 + 5), Pattern(512));
    const std::array<std::uint8_t, 32> sent = synth->GetInfo(2 * 16 + 5);
    // The block sent names its target: 2 × 16 + 5 = 37. The preset was read from slot 1 × 16 + 4 =
    // 20, so the number is set on sending and not taken over from the source.
    EXPECT_EQ(sent[4], 37);
    EXPECT_EQ(sent[5], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data()) + 9), name);

    // A long name goes out as its first 22 characters and a zero.
    Preset longName;
    longName.name = std::string(30, 'n');
    const juce::File longFile = File("presets/long.ovp");
    ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(longFile.getFullPathName().toStdString(), longName));
    ASSERT_TRUE(link->SendPresetFileToSlot(0, 1, longFile.getFullPathName().toStdString()));
    const std::array<std::uint8_t, 32> cut = synth->GetInfo(1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.data()) + 9), std::string(22, 'n'));
    // 9 + 22 = 31, so the zero takes the very last byte of the block.
    EXPECT_EQ(cut[31], 0);

    PresetTransferFault fault = PresetTransferFault::None;
    // An unreadable file has its own fault, kept apart from a silent synthesizer and a missing
    // connection.
    EXPECT_FALSE(link->SendPresetFileToSlot(0, 2, File("presets/absent.ovp").getFullPathName().toStdString(), &fault));
    EXPECT_EQ(fault, PresetTransferFault::FileUnreadable);
    link->Quit();
}

TEST_F(LinkPresetTest, ASilentSynthesizerOrNoPortLeavesEveryFileAndAnswersFalse)
{
    SynthesizerPersonality* synth = ConnectTo("Quandor");
    synth->SetSlot(3, {}, Pattern(100));
    const juce::File target = File("presets/kept.ovp");
    ASSERT_TRUE(target.getParentDirectory().createDirectory());
    Preset kept;
    kept.name = "Kept";
    kept.data = std::make_shared<const Preset::Data>(Pattern(40));
    kept.dataSize = 40;
    ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(target.getFullPathName().toStdString(), kept));
    // Taken as bytes, so that even rewriting the file with the same preset in another form would
    // show.
    const std::string before = ReadFile(target);

    nrv::devicesim::Faults silent;
    silent.noReply = true;
    devices[0]->SetFaults(silent);
    {
        // Each says that the synthesizer did not answer.
        ShortWaits silence;
        PresetTransferFault received = PresetTransferFault::None;
        PresetTransferFault sent = PresetTransferFault::None;
        EXPECT_FALSE(link->ReadDevicePreset(0, 3).has_value());
        // The target already holds a preset. The save may touch it only once the synthesizer's
        // answers are there, or a silent device would cost the user the old file.
        EXPECT_FALSE(link->SaveDevicePresetToFile(0, 3, target.getFullPathName().toStdString(), &received));
        EXPECT_FALSE(link->SendPresetFileToSlot(0, 4, target.getFullPathName().toStdString(), &sent));
        EXPECT_EQ(received, PresetTransferFault::NoAnswer);
        EXPECT_EQ(sent, PresetTransferFault::NoAnswer);
    }
    EXPECT_EQ(ReadFile(target), before);

    devices[0]->SetFaults({});
    // The same link reads again without reconnecting, so requests that went unanswered do not
    // break it.
    EXPECT_TRUE(link->ReadDevicePreset(0, 3).has_value());

    link->Quit();
    {
        // And now that no port is left, that it is not connected.
        ShortWaits noPort;
        PresetTransferFault received = PresetTransferFault::None;
        PresetTransferFault sent = PresetTransferFault::None;
        EXPECT_FALSE(link->ReadDevicePreset(0, 3).has_value());
        EXPECT_FALSE(link->SaveDevicePresetToFile(0, 3, target.getFullPathName().toStdString(), &received));
        EXPECT_FALSE(link->SendPresetFileToSlot(0, 4, target.getFullPathName().toStdString(), &sent));
        EXPECT_EQ(received, PresetTransferFault::NotConnected);
        EXPECT_EQ(sent, PresetTransferFault::NotConnected);
    }
    // A save without a connection has to leave the target alone just as one without an answer
    // does.
    EXPECT_EQ(ReadFile(target), before);
}

TEST_F(LinkPresetTest, ResetSendsTheFactoryPatternsOfTheModel)
{
    for (const std::string model : {"Oskel", "Quandor"})
    {
        SCOPED_TRACE(model);
        // The device of the previous turn goes first, so that the link meets only the model of
        // this turn.
        devices.clear();
        SynthesizerPersonality* synth = ConnectTo(model);
        link->ResetAllSequences();
        const std::size_t count = model == "Oskel" ? 6 : 8;
        // A message carries at most 32 steps, so a pattern of 64 takes two. One of the first six
        // patterns is that long and two of the eight are, which makes 7 and 10 messages.
        ASSERT_TRUE(PumpUntil([&] { return synth->GetSequenceWrites().size() >= count + (count == 6 ? 1 : 2); }));
        std::vector<int> lengths;
        for (const auto& write : synth->GetSequenceWrites())
            lengths.push_back(write[2]);
        const std::vector<int> expected = count == 6 ? std::vector<int>{16, 16, 32, 32, 32, 32, 32}
                                                     : std::vector<int>{16, 16, 32, 32, 32, 32, 32, 32, 32, 32};
        EXPECT_EQ(lengths, expected);
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::vector<std::uint8_t>& pattern = TorvikTransfer::FactorySequencePatterns[i];
            const Steps stored = synth->GetSequence(static_cast<int>(i));
            EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), stored.begin())) << "sequence " << i + 1;
            // A pattern shorter than 64 steps must be followed by the 0 that ends it. A full one
            // has no such step, and reading index 64 would be out of range.
            EXPECT_EQ(pattern.size() < 64 ? stored[pattern.size()] : 0, 0);
        }
        link->Quit();
    }
}

TEST_F(LinkPresetTest, SavedSequencesWriteTheirLinesAndMidiFilesAndLoadBack)
{
    SynthesizerPersonality* synth = ConnectTo("Quandor");
    // 127 is a rest and is written as "x". The 0 ends the sequence, so the 70 behind it must not
    // reach the file.
    synth->SetSequence(0, MakeSteps({60, 127, 62, 0, 70}));
    Steps full{};
    // Even steps are rests and odd ones the notes 2 to 64, so no step is 0 and the sequence fills
    // all 64.
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 127 : 1 + i);
    synth->SetSequence(1, full);
    synth->SetSequence(4, MakeSteps({126, 5}));
    // Duty first, then step size: 3 and 4 give the ticks worked out below.
    synth->SetSequenceTiming(3, 4);

    const juce::File file = File("seq.ovseq");
    // Answers the question whether MIDI files should be written as well. "Cancel" there would save
    // the sequence file alone.
    modal.PressButton("OK");
    ASSERT_TRUE(link->SaveSequencesToFile(file));
    const std::string text = ReadFile(file);
    juce::StringArray lines;
    lines.addTokens(juce::String(text), "\n", "");
    ASSERT_EQ(lines.size(), 8);
    // Eight lines have seven line breaks of two characters, 14 in all. The last line ends without
    // one, which is why "8:" below has no "\r".
    EXPECT_EQ(juce::String(text).removeCharacters("\r\n").length(), static_cast<int>(text.size()) - 14);
    EXPECT_EQ(lines[0], "1:60 x 62\r");
    EXPECT_EQ(lines[2], "3:\r");
    EXPECT_EQ(lines[4], "5:126 5\r");
    EXPECT_EQ(lines[7], "8:");
    juce::StringArray fullSteps;
    fullSteps.addTokens(lines[1].trimEnd().fromFirstOccurrenceOf(":", false, false), " ", "");
    EXPECT_EQ(fullSteps.size(), 64);

    // A step lasts 768 / 4 = 192 ticks, a note ends 192 / 4 × 3 = 144 ticks after its start.
    juce::FileInputStream stream(File("seq.ovseq_1.mid"));
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(stream));
    EXPECT_EQ(midi.getTimeFormat(), 192);
    ASSERT_EQ(midi.getNumTracks(), 1);
    std::vector<std::pair<int, int>> ons;
    std::vector<std::pair<int, int>> offs;
    for (const auto* event : *midi.getTrack(0))
    {
        if (event->message.isNoteOn())
            ons.emplace_back(static_cast<int>(event->message.getTimeStamp()), event->message.getNoteNumber());
        else if (event->message.isNoteOff())
            offs.emplace_back(static_cast<int>(event->message.getTimeStamp()), event->message.getNoteNumber());
    }
    EXPECT_EQ(ons, (std::vector<std::pair<int, int>>{{0, 60}, {384, 62}}));
    // The rest in the second step starts no note but still has its note-off: 192 + 144 = 336, with
    // number 127.
    EXPECT_EQ(offs, (std::vector<std::pair<int, int>>{{144, 60}, {336, 127}, {528, 62}}));
    // Sequence 8 is empty and still gets its MIDI file.
    EXPECT_TRUE(File("seq.ovseq_8.mid").existsAsFile());

    // Every saved file loads back to the same device data, empty sequences included.
    for (int i = 0; i < 8; ++i)
        synth->SetSequence(i, MakeSteps({99, 99, 99}));
    link->LoadSequencesFromFile(file);
    // Sequence 8 is the last line of the file. Its first step was just set to 99, so a 0 there
    // shows that its message and all before it have arrived.
    ASSERT_TRUE(PumpUntil([&] { return synth->GetSequence(7)[0] == 0; }));
    // Comes back without the 70, which stood behind the end of the sequence and was not saved.
    EXPECT_EQ(synth->GetSequence(0), MakeSteps({60, 127, 62}));
    EXPECT_EQ(synth->GetSequence(1), full);
    EXPECT_EQ(synth->GetSequence(2)[0], 0);
    EXPECT_EQ(synth->GetSequence(4), MakeSteps({126, 5}));
    EXPECT_TRUE(modal.Problems().isEmpty());
    link->Quit();
}

TEST_F(LinkPresetTest, MidiFileTicksFollowTheStepSizeAndDuty)
{
    struct Case
    {
        std::uint8_t stepSize;
        std::uint8_t duty;
        std::vector<std::pair<int, int>> ons;
        std::vector<std::pair<int, int>> offs;
    };
    // A step lasts 768 / step size ticks and a note a quarter of that times the duty. Step size 8
    // with duty 2 gives steps of 96 and notes of 48, so the third step runs from 192 to 240. With
    // duty 4 a note fills its step: at size 16 the rest's note-off falls on tick 96, together with
    // the next note-on.
    const Case cases[] = {
        {4, 3, {{0, 60}, {384, 62}}, {{144, 60}, {336, 127}, {528, 62}}},
        {8, 2, {{0, 60}, {192, 62}}, {{48, 60}, {144, 127}, {240, 62}}},
        {3, 1, {{0, 60}, {512, 62}}, {{64, 60}, {320, 127}, {576, 62}}},
        {16, 4, {{0, 60}, {96, 62}}, {{48, 60}, {96, 127}, {144, 62}}},
    };
    SynthesizerPersonality* synth = ConnectTo("Oskel");
    synth->SetSequence(0, MakeSteps({60, 127, 62}));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.stepSize) + " " + std::to_string(c.duty));
        // The arguments are duty, then step size, the other way round from the fields of Case.
        synth->SetSequenceTiming(c.duty, c.stepSize);
        // Every turn saves over the same name, so the MIDI file read below has to be replaced by
        // each save.
        const juce::File file = File("ticks.ovseq");
        modal.PressButton("OK");
        ASSERT_TRUE(link->SaveSequencesToFile(file));
        juce::FileInputStream stream(File("ticks.ovseq_1.mid"));
        juce::MidiFile midi;
        ASSERT_TRUE(midi.readFrom(stream));
        std::vector<std::pair<int, int>> ons;
        std::vector<std::pair<int, int>> offs;
        for (const auto* event : *midi.getTrack(0))
        {
            const auto at = static_cast<int>(event->message.getTimeStamp());
            if (event->message.isNoteOn())
                ons.emplace_back(at, event->message.getNoteNumber());
            else if (event->message.isNoteOff())
                offs.emplace_back(at, event->message.getNoteNumber());
        }
        EXPECT_EQ(ons, c.ons);
        EXPECT_EQ(offs, c.offs);
        // Oskel has six sequences, so there is a sixth MIDI file and no seventh.
        EXPECT_TRUE(File("ticks.ovseq_6.mid").existsAsFile());
        EXPECT_FALSE(File("ticks.ovseq_7.mid").existsAsFile());
    }
    link->Quit();
}

TEST_F(LinkPresetTest, AFailedOrCancelledSaveKeepsWhatWasThere)
{
    struct Case
    {
        const char* name;
        nrv::devicesim::SynthesizerFaults faults;
        std::uint8_t stepSize;
        const char* answer;
        bool saved;
        bool midiFiles;
    };
    nrv::devicesim::SynthesizerFaults silentDuty;
    silentDuty.silentDuty = true;
    nrv::devicesim::SynthesizerFaults silentStepSize;
    silentStepSize.silentStepSize = true;
    nrv::devicesim::SynthesizerFaults silentHalf;
    // The fault applies to the half that starts at step 32. A sequence is read in two halves, and
    // the first one alone must not be saved as if it were complete.
    silentHalf.silentSequenceHalf = 32;
    // A step size of 0 gives no step length, as 768 is divided by it: the sequence file is saved
    // but no MIDI file is written.
    const Case cases[] = {
        {"silent duty", silentDuty, 4, "OK", false, false},
        {"silent step size", silentStepSize, 4, "OK", false, false},
        {"silent second half", silentHalf, 4, "OK", false, false},
        {"step size 0", {}, 0, "OK", true, false},
        {"no MIDI files wanted", {}, 4, "Cancel", true, false},
    };
    SynthesizerPersonality* synth = ConnectTo("Oskel");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only a synthesizer that stays silent meets short waits.
        std::optional<ShortWaits> silence;
        if (!c.saved)
            silence.emplace();
        const juce::File file = File(std::string(c.name) + ".ovseq");
        WriteFile(file, "old");
        // Replaces the faults of the case before, so they do not add up.
        synth->SetFaults(c.faults);
        synth->SetSequenceTiming(2, c.stepSize);
        // The first press answers the question about MIDI files. A failing save opens a second box
        // and needs a second press.
        modal.PressButton(c.answer);
        if (!c.saved)
            modal.PressButton("OK");
        EXPECT_EQ(link->SaveSequencesToFile(file), c.saved);
        // A file that still says "old" was not opened for writing, so the synthesizer's answers
        // must be complete before the save begins.
        EXPECT_EQ(ReadFile(file) == "old", !c.saved);
        EXPECT_EQ(juce::File(file.getFullPathName() + "_1.mid").existsAsFile(), c.midiFiles);
        if (!c.saved)
        {
            // Records of all cases add up in one list, so the box of this case is the last.
            ASSERT_FALSE(modal.Records().empty());
            EXPECT_EQ(modal.Records().back().title, "Save Sequences");
            EXPECT_EQ(modal.Records().back().text, "The synthesizer did not answer; nothing was saved.");
        }
    }
    EXPECT_TRUE(modal.Problems().isEmpty());
    link->Quit();
}

// A save the disk refuses, MIDI files and all, says so once, naming the sequence file and why.
TEST_F(LinkPresetTest, ASaveTheDiskRefusesSaysWhichFileAndWhyOnce)
{
    SynthesizerPersonality* synth = ConnectTo("Oskel");
    synth->SetSequenceTiming(2, 4);
    // A file where the folder should be refuses every write, whoever the program runs as.
    const juce::File blocker = File("blocker");
    // Writing below a plain file fails for every user, while a folder without write permission
    // would still let an administrator in.
    WriteFile(blocker, "not a folder");
    const juce::File file = blocker.getChildFile("seq.ovseq");
    const std::size_t records = modal.Records().size();
    // One press for the question about MIDI files and one for the failure box.
    modal.PressButton("OK");
    modal.PressButton("OK");
    EXPECT_FALSE(link->SaveSequencesToFile(file));
    // Exactly two boxes: the sequence file and the MIDI files all fail to be written, yet the
    // failure is reported only once.
    ASSERT_EQ(modal.Records().size(), records + 2);
    EXPECT_EQ(modal.Records().back().title, "Save Sequences");
    const std::string text = modal.Records().back().text.toStdString();
    EXPECT_NE(text.find("\"" + file.getFullPathName().toStdString() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(blocker), "not a folder");
    EXPECT_TRUE(modal.Problems().isEmpty());
    link->Quit();
}

// The whole file is judged before anything goes out: a file refused on any line sends nothing, the
// lines before the bad one included.
TEST_F(LinkPresetTest, LoadingSendsEveryLineOfAGoodFileAndNothingOfARefusedOne)
{
    struct Case
    {
        const char* name;
        std::string text;
        Writes writes;
        const char* box;
    };
    std::string long33 = "1:";
    std::string long65 = "1:";
    for (int i = 0; i < 65; ++i)
    {
        // Holds the 33 notes 40 to 72, one more than a message carries. The other line gets 65
        // steps, one more than a sequence holds.
        if (i < 33)
            long33 += (i > 0 ? " " : "") + std::to_string(40 + i);
        long65 += (i > 0 ? " " : "") + std::string("60");
    }
    // 33 steps travel as 32 and 1, and an empty sequence as a write of no steps. Only "x" gives a
    // rest: 127 as a number is refused. "9:60" goes beyond Oskel's six sequences and ends the
    // loading without a box, so "1:60" behind it is not sent either. The text with \x80 is split
    // into two literals because the escape would otherwise take the digits 61 into itself.
    const Case cases[] = {
        {"two steps", "1:60 61", {{0, 0, 2}}, nullptr},
        {"33 steps", long33, {{0, 0, 32}, {0, 32, 1}}, nullptr},
        {"65 steps", long65, {}, "Sequence number: 1 is longer than 64"},
        {"65 steps after a good line", "1:60\r\n2" + long65.substr(1), {}, "Sequence number: 2 is longer than 64"},
        {"a zero step", "2:60 0 61", {}, "Bad file format on line: 1 token: 2"},
        {"upper-case X", "1:60 X", {}, "Bad file format on line: 1 token: 2"},
        {"a byte that is no text",
         "1:60 \x80"
         "61 62",
         {},
         "Bad file format on line: 1 token: 2"},
        {"beyond the model's sequences", "9:60\n1:60", {}, nullptr},
        {"an empty sequence then more", "1:\r\n2:60", {{0, 0, 0}, {1, 0, 1}}, nullptr},
        {"127 refused after a good line", "1:126 x\r\n2:127", {}, "Bad file format on line: 2 token: 1"},
        {"a rest and the highest note", "1:126 x", {{0, 0, 2}}, nullptr},
    };
    SynthesizerPersonality* synth = ConnectTo("Oskel");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t boxes = modal.Records().size();
        if (c.box != nullptr)
            modal.PressButton("OK");
        // A fresh log for each case, so the count covers this load and its marker. A sequence is
        // logged once even when it takes two messages, hence only writes that start at step 0 are
        // counted.
        OrderedLog log;
        EXPECT_EQ(Load(*synth, c.text), c.writes);
        // The marker's message is logged too.
        EXPECT_EQ(log.Count("[Out] "), 1 + static_cast<int>(std::count_if(c.writes.begin(), c.writes.end(),
                                                                          [](const auto& w) { return w[1] == 0; })));
        if (c.box != nullptr)
        {
            // Exactly one box, however many lines the refused file has.
            ASSERT_EQ(modal.Records().size(), boxes + 1u);
            EXPECT_EQ(modal.Records().back().title, "Sequence file parsing error");
            EXPECT_EQ(modal.Records().back().text, c.box);
        }
        else
        {
            EXPECT_EQ(modal.Records().size(), boxes);
        }
    }
    // Left by the last case: the rest "x" is stored as 127, right above 126, the highest note.
    EXPECT_EQ(synth->GetSequence(0)[0], 126);
    EXPECT_EQ(synth->GetSequence(0)[1], 127);
    EXPECT_TRUE(modal.Problems().isEmpty());
    link->Quit();
}

// A step is "x" or a note as its decimal digits alone, 1 to 126: every other token, wherever it
// stands in the file, refuses the whole file naming its line and token, and the synthesizer takes
// nothing of it. Leading zeros are digits like any other.
TEST_F(LinkPresetTest, EveryTokenThatIsNoWholeStepInRangeRefusesTheWholeFile)
{
    // "1e400" is beyond a double, and 4294967356 is 2^32 + 60, which would pass as 60 if it were
    // cut to 32 bits. The empty token puts two blanks in a row.
    const struct
    {
        const char* what;
        std::vector<std::string> tokens;
    } shapes[] = {
        {"a number that only starts the token", {"6e1", "1e400", "64.9", "60abc", "+5", "0x10"}},
        {"a sign", {"-5", "-0"}},
        {"two blanks in a row", {""}},
        {"out of range, by one and by wrapping", {"0", "127", "00", "4294967356"}},
        {"other rests", {"5x", "xx", "X", " x"}},
        {"60 in Arabic-Indic and in full-width digits", {"\xD9\xA6\xD9\xA0", "\xEF\xBC\x96\xEF\xBC\x90"}},
        {"other separators, a byte that is no text", {"60\t61", "60,", "6\r0", "\x80"}},
    };
    SynthesizerPersonality* synth = ConnectTo("Quandor");
    for (const auto& group : shapes)
        for (const std::string& shape : group.tokens)
            for (const int bad : {1, 2, 3})
            {
                SCOPED_TRACE(std::string(group.what) + ": \"" + shape + "\" on line " + std::to_string(bad));
                // The shape replaces the second step of its line, between two good ones, so the
                // box names token 2 each time and only the line changes.
                std::string text;
                for (int line = 1; line <= 3; ++line)
                    text += std::to_string(line) + ":60 " + (line == bad ? shape : std::string("61")) + " 62" +
                            (line < 3 ? "\r\n" : "");
                const std::size_t boxes = modal.Records().size();
                modal.PressButton("OK");
                // The marker inside Load is still sent after the refusal, so this also shows that
                // the link goes on working.
                EXPECT_EQ(Load(*synth, text), Writes{});
                ASSERT_EQ(modal.Records().size(), boxes + 1u);
                EXPECT_EQ(modal.Records().back().title, "Sequence file parsing error");
                EXPECT_EQ(modal.Records().back().text, "Bad file format on line: " + juce::String(bad) + " token: 2");
            }

    // What a step may be.
    EXPECT_EQ(Load(*synth, "1:060 1 126 x 0000000007\r\n2:x"), (Writes{{0, 0, 5}, {1, 0, 1}}));
    // Leading zeros do not change a number: "060" is 60 and "0000000007" is 7.
    EXPECT_EQ(synth->GetSequence(0), MakeSteps({60, 1, 126, 127, 7}));
    EXPECT_EQ(synth->GetSequence(1), MakeSteps({127}));
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");
    link->Quit();
}

// A file the loading cannot read (larger than any sequence file, a pipe, a device, a folder, a link
// to one) sends nothing and says why in one box naming it; a file at the bound is read (its zeros
// hold no sequence number, so it ends without a word). The largest file a save writes is far
// within the bound.
TEST_F(LinkPresetTest, LoadingAFileItCannotReadSaysWhyAndSendsNothing)
{
    using Velmora::TorvikRodaru::TorvikTransfer::kSequenceFileBound;
    SynthesizerPersonality* synth = ConnectTo("Pirrel");
    Steps full{};
    // 126 is the highest note and has three digits, so 64 of them in each of eight sequences make
    // the longest file a save can write.
    full.fill(126);
    for (int i = 0; i < 8; ++i)
        synth->SetSequence(i, full);
    const juce::File saved = File("largest.ovseq");
    modal.PressButton("Cancel");
    ASSERT_TRUE(link->SaveSequencesToFile(saved));
    // A line has 2 + 64 × 3 + 63 = 257 characters. Eight of them with seven line breaks of two
    // make 2070 bytes, so the bound compared next must be at least 41400.
    EXPECT_GT(saved.getSize(), 2000);
    EXPECT_LE(static_cast<std::size_t>(saved.getSize()) * 20, kSequenceFileBound);

    const juce::File folder = File("shapes");
    ASSERT_TRUE(folder.createDirectory());
    int index = 0;
    // Each shape makes one kind of file and tells the reason to expect in the box. A shape without
    // a reason is one that can be read.
    for (const FileShape& shape : FileShapes(kSequenceFileBound))
    {
        SCOPED_TRACE(shape.name);
        const juce::File file = folder.getChildFile("s" + juce::String(index++) + ".ovseq");
        ASSERT_TRUE(shape.make(file.getFullPathName().toStdString()));
        const std::size_t writes = synth->GetSequenceWrites().size();
        const std::size_t boxes = modal.Records().size();
        // Only a refused file opens a box. A press left over from a readable one would answer the
        // box of a later shape.
        if (!shape.why.empty())
            modal.PressButton("OK");
        link->LoadSequencesFromFile(file);
        // Checked without a marker: the count must be the same as before as soon as the load
        // returns.
        EXPECT_EQ(synth->GetSequenceWrites().size(), writes);
        if (shape.why.empty())
        {
            EXPECT_EQ(modal.Records().size(), boxes);
            continue;
        }
        ASSERT_EQ(modal.Records().size(), boxes + 1);
        EXPECT_EQ(modal.Records().back().title, "Load Sequences");
        EXPECT_EQ(modal.Records().back().text.toStdString(),
                  "The sequence file \"" + file.getFullPathName().toStdString() + "\" was not loaded (" + shape.why +
                      "). Nothing was sent.");
    }
    // Covers all boxes of the test at once: none came without its scripted answer.
    EXPECT_TRUE(modal.Problems().isEmpty());
    link->Quit();
}
