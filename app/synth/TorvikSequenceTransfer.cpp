// The step sequences: reading and sending them, the ".ovseq" files and the MIDI files beside them.
#include "app/core/Log.h"
#include "app/core/TextNumbers.h"
#include "app/synth/ModalWindowHandler.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "basictools/NumberReaders.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Velmora::TorvikRodaru::TorvikTransfer
{
namespace
{
// Command codes, by position in TorvikSysexCommandNames. A pattern is asked for with 59 and comes
// back as a 58, the same record that sets one, so requests to set and replies share a layout.
constexpr int kSeqDuty = 54;
constexpr int kSeqStepSize = 56;
constexpr int kSetSeqPattern = 58;
constexpr int kGetSeqPattern = 59;
// A sequence travels in two halves because a message holds at most 38 raw payload bytes. Index,
// first step, count and 32 steps make 35; with the header and F7 that is 45 of the 48 bytes.
constexpr int kHalf = 32;
constexpr int kPayload = 3 + kHalf;
// A reply holds the header, the index, the first step, the count and 32 steps.
constexpr int kPatternReplyLength = TorvikSysexMessage::kHeaderSize + kPayload + 1;
constexpr int kTicksPerQuarter = 192;
constexpr int kTicksPerBar = 4 * kTicksPerQuarter;
constexpr int kNoteVelocity = 64;

// Notes as decimal numbers, "x" for a rest. Where an entry is split over two literals, the first
// must end in a space, or its last step would fuse with the next one ("x48").
const char* const kFactoryTexts[8] = {
    "60 60 60 60 60 60 60 60 60 60 60 60 60 60 60 60",
    "60 60 60 48 60 60 60 72 60 60 60 48 60 60 72 48",
    "48 60 48 60 48 60 63 51 48 60 48 60 63 51 67 55 48 60 48 60 48 60 63 51 48 60 48 60 63 51 67 61",
    "60 48 x 72 60 x 72 x 60 48 x 72 60 x 72 x 60 48 x 72 60 x 72 x 63 51 x 63 51 x 65 x",
    "48 60 72 70 48 67 60 55 48 x 65 72 48 62 72 62 51 58 63 72 51 70 63 58 51 x 62 72 51 72 62 64",
    "48 x x 60 48 x 60 x 60 x x 72 60 x 60 x 48 x x 60 48 x 60 x 65 x x 65 x x 68 x "
    "48 x x 60 48 x 60 x 60 x x 72 60 x 60 x 48 x x 60 48 x 60 x 53 65 52 64 51 63 50 49",
    "60 72 48 60 60 x x 48 60 72 x 60 60 x x 73 48 72 60 61 60 x 72 84 72 48 79 82 48 77 81 70",
    "48 48 x x 72 60 48 48 x x 48 x 72 x 82 x 48 48 x x 72 60 48 48 x x 48 x 72 x 75 x "
    "48 48 x x 72 49 48 48 x x 60 x 72 x 82 x 48 48 x x x x 48 48 x 48 48 x x 48 x x",
};

std::array<std::vector<std::uint8_t>, 8> MakeFactoryPatterns()
{
    std::array<std::vector<std::uint8_t>, 8> patterns;
    for (std::size_t i = 0; i < patterns.size(); ++i)
    {
        juce::StringArray steps;
        steps.addTokens(kFactoryTexts[i], " ", "");
        for (const juce::String& step : steps)
            patterns[i].push_back(step == "x" ? kSequenceRest : static_cast<std::uint8_t>(step.getIntValue()));
    }
    return patterns;
}

// Sends the payload raw, so each of its bytes must stay below 0x80 to be legal inside a SysEx
// message. Each call takes a number from the shared message counter.
TorvikSysexMessage BuildSequenceMessage(int code, const std::uint8_t* payload, int length)
{
    return TorvikSysexMessage(code, payload, length, TorvikModelSettings::GetInstance()->GetDeviceId(), false);
}

// `count` must be 0 to 32, the room in the payload. The message has the same length for any count:
// unused steps stay 0, the value that SaveSequencesToFile takes as the end of a sequence.
TorvikSysexMessage PatternMessage(int index, int first, int count, const std::uint8_t* steps)
{
    std::uint8_t payload[kPayload] = {};
    payload[0] = static_cast<std::uint8_t>(index & 0x7f);
    payload[1] = static_cast<std::uint8_t>(first);
    payload[2] = static_cast<std::uint8_t>(count);
    std::copy(steps, steps + count, payload + 3);
    return BuildSequenceMessage(kSetSeqPattern, payload, kPayload);
}

void ShowSaveFailure()
{
    ModalWindowHandler::ShowWarning("Save Sequences", "The synthesizer did not answer; nothing was saved.");
}

// A step as a file holds it: "x" for a rest, or a note as its decimal digits alone (leading zeros
// allowed). Anything else (a sign, a point, an exponent, trailing letters, other digits) is no step,
// never read as its leading digits.
std::optional<std::uint8_t> ReadStep(std::string_view token)
{
    if (token == "x")
        return kSequenceRest;
    if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::int32_t> value = ParseWholeInt32(token);
    // 0 is refused because it marks the end of a sequence, and the rest's own value because a file
    // writes a rest only as "x".
    if (!value || *value < 1 || *value >= kSequenceRest)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

void ShowParsingError(const juce::String& message)
{
    ModalWindowHandler::ShowInformation("Sequence file parsing error", message);
}

// All or nothing: a reader sees the old file or the complete new one. The first file that fails
// is kept in `failed`, with why.
bool WriteWhole(const juce::File& file, const juce::MemoryOutputStream& bytes, std::string& failed)
{
    std::string why;
    if (nrv::platform::WriteFileAtomically(file.getFullPathName().toStdString(), bytes.getData(), bytes.getDataSize(),
                                           nrv::platform::ExistingTarget::Replace, &why,
                                           nrv::platform::AtomicWriteSync::NoSync))
        return true;
    if (failed.empty())
        failed = "\"" + file.getFullPathName().toStdString() + "\" cannot be written (" + why + ").";
    return false;
}
} // namespace

// Built during static initialization, so initializers in other source files cannot rely on it
// being filled.
const std::array<std::vector<std::uint8_t>, 8> FactorySequencePatterns = MakeFactoryPatterns();

// `steps` needs room for 64 bytes. Each half is asked for on its own, and its reply counts only if
// it is long enough and repeats the index and first step asked for. A half that fails leaves its
// 32 bytes untouched and the other is still tried; the result is true only when both arrived. The
// lock spans both requests.
bool ReadSequence(nrv::platform::MidiOutputPort* output, int index, std::uint8_t* steps)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    bool complete = true;
    for (int first : {0, kHalf})
    {
        const std::uint8_t request[3] = {static_cast<std::uint8_t>(index & 0x7f), static_cast<std::uint8_t>(first),
                                         kHalf};
        TorvikSysexMessage reply;
        const bool answered =
            RequestRecord(output, BuildSequenceMessage(kGetSeqPattern, request, 3), kSetSeqPattern, reply) &&
            reply.length >= kPatternReplyLength && reply.ByteAt(9) == (index & 0x7f) && reply.ByteAt(10) == first;
        if (!answered)
        {
            complete = false;
            continue;
        }
        const std::uint8_t* from = reply.bytes.data() + TorvikSysexMessage::kHeaderSize + 3;
        std::copy(from, from + kHalf, steps + first);
    }
    return complete;
}

// Splits the steps at 32: a count of 40 gives one message with steps 0 to 31 and one with first
// step 32, count 8 and 24 zeros. Up to 32 steps need the first message alone, which is built even
// for a count of 0. Counts out of range are clamped, but `steps` must hold as many bytes as the
// clamped count.
void SendSequence(nrv::platform::MidiOutputPort* output, int index, int count, const std::uint8_t* steps)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    count = std::clamp(count, 0, kSequenceSteps);
    SendLoggedMessage(output, PatternMessage(index, 0, std::min(count, kHalf), steps).ToMidiMessage());
    if (count > kHalf && output != nullptr)
        SendGuarded(output, PatternMessage(index, kHalf, count - kHalf, steps + kHalf).ToMidiMessage());
}

// Reads everything from the synthesizer before it writes a file, so a missing answer leaves the
// disk as it was. After that each file is written on its own: one failure makes the result false
// but does not stop or undo the others.
bool SaveSequencesToFile(nrv::platform::MidiOutputPort* output, const juce::File& file)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    // Cancel, which is also the answer when the link is stopped, drops only the MIDI files; the
    // save goes on.
    const bool withMidiFiles = ModalWindowHandler::AskOkCancel(
        "Generate MidiFiles?",
        "You are about to save your sequences as a .ovseq file.\nWould you like to generate separate MidiFiles too?");

    std::uint8_t duty = 0;
    std::uint8_t stepSize = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
        if (!RequestByte(output, BuildSequenceMessage(kSeqDuty, nullptr, 0), kSeqDuty + 1, duty) ||
            !RequestByte(output, BuildSequenceMessage(kSeqStepSize, nullptr, 0), kSeqStepSize + 1, stepSize))
        {
            ShowSaveFailure();
            return false;
        }
    }

    const int count = TorvikModelSettings::GetInstance()->GetSequenceCount();
    std::vector<std::array<std::uint8_t, kSequenceSteps>> sequences(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
    {
        sequences[static_cast<std::size_t>(n)].fill(0);
        if (!ReadSequence(output, n, sequences[static_cast<std::size_t>(n)].data()))
        {
            ShowSaveFailure();
            return false;
        }
    }

    const bool midiFiles = withMidiFiles && stepSize != 0;
    if (withMidiFiles && stepSize == 0)
        log->LogWarning("midi", "Sequence step size 0: no MidiFiles written");
    const int stepTicks = stepSize != 0 ? kTicksPerBar / stepSize : 0;
    // The step size divides a bar of 768 ticks, and the duty counts quarters of a step. Step size
    // 16 gives 48 ticks a step, and a duty of 2 gives notes of 48 / 4 * 2 = 24 ticks. Both
    // divisions drop the remainder.
    const int noteTicks = stepTicks / 4 * duty;

    juce::String text;
    bool written = true;
    std::string failed;
    for (int n = 1; n <= count; ++n)
    {
        const auto& steps = sequences[static_cast<std::size_t>(n - 1)];
        juce::MidiMessageSequence track;
        juce::String line = juce::String(n) + ":";
        // The first 0 ends the sequence. Steps 60, 48, rest, 0 in sequence 1 become "1:60 48 x"; a
        // sequence that starts with 0 becomes "1:", which loads again as one without steps.
        for (int j = 0; j < kSequenceSteps && steps[static_cast<std::size_t>(j)] != 0; ++j)
        {
            const int value = steps[static_cast<std::size_t>(j)] & 0x7f;
            if (j > 0)
                line << " ";
            line << (value == kSequenceRest ? juce::String("x") : juce::String(value));
            // Events with equal times keep the order in which they were added. With a duty of 4 a
            // note ends on the tick where the next begins, and its note-off, added one round
            // earlier, stays ahead of that note-on.
            track.addEvent(juce::MidiMessage::noteOff(1, value, static_cast<std::uint8_t>(kNoteVelocity)),
                           noteTicks + j * stepTicks);
            if (value != kSequenceRest)
                track.addEvent(juce::MidiMessage::noteOn(1, value, static_cast<std::uint8_t>(kNoteVelocity)),
                               j * stepTicks);
        }
        text << line;
        if (n < count)
            text << "\r\n";
        if (midiFiles)
        {
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote(kTicksPerQuarter);
            midi.addTrack(track);
            const juce::File midiFile(file.getFullPathName() + "_" + juce::String(n) + ".mid");
            juce::MemoryOutputStream bytes;
            // `written` stands last so that an earlier failure does not short-circuit this file's
            // write. The same holds for the sequence file below.
            written = midi.writeTo(bytes, 1) && WriteWhole(midiFile, bytes, failed) && written;
        }
    }
    juce::MemoryOutputStream bytes;
    // The null line ending leaves the CR LF pairs in the text as they are.
    bytes.writeText(text, false, false, nullptr);
    // The sequence file first: it is what the user named.
    std::string sequenceFailed;
    written = WriteWhole(file, bytes, sequenceFailed) && written;
    if (!written)
    {
        log->LogWarning("midi", "Could not write the sequence files of ", file.getFullPathName().toStdString());
        // Once for the save, however many of its files failed.
        const std::string why = !sequenceFailed.empty() ? sequenceFailed
                                : !failed.empty()       ? failed
                                                        : "A MIDI file could not be made.";
        ModalWindowHandler::ShowWarning("Save Sequences", nrv::text::TextFromBytes(why));
    }
    return written;
}

// Works in two passes: parse each line into `sequences`, then send them. A bad step or a 65th one
// shows its message and returns before the sending loop, so even the good lines above it are not
// sent.
void LoadSequencesFromFile(nrv::platform::MidiOutputPort* output, const juce::File& file)
{
    const int count = TorvikModelSettings::GetInstance()->GetSequenceCount();
    // Read as bytes: JUCE's text reading keeps bytes that are no UTF-8, which its later copies
    // measure one way and copy another.
    juce::MemoryBlock bytes;
    if (std::string why; !nrv::platform::ReadRegularFile(file, kSequenceFileBound, bytes, &why))
    {
        CSingleton<CLog>::GetInstance()->LogWarning(
            "midi", "Sequence file not loaded: ", file.getFullPathName().toStdString(), " (", why, ")");
        ModalWindowHandler::ShowWarning("Load Sequences", "The sequence file \"" + file.getFullPathName() +
                                                              "\" was not loaded (" + nrv::text::TextFromBytes(why) +
                                                              "). Nothing was sent.");
        return;
    }
    std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    // A UTF-8 byte order mark would otherwise become part of the first line's number.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    juce::StringArray lines;
    lines.addTokens(nrv::text::TextFromBytes(text), "\n", "\"");

    // The whole file is judged before anything goes out: a refused file leaves the synthesizer as
    // it was.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> sequences;
    for (int p = 1; p <= lines.size(); ++p)
    {
        // Files saved on any system: the CR of a CR LF and trailing blanks are not part of the line.
        const juce::String line = lines[p - 1].trimCharactersAtEnd("\r ");
        // A line without a colon is taken as a number alone and gives a sequence with no steps.
        const int colon = line.indexOfChar(':');
        const std::string number = (colon >= 0 ? line.substring(0, colon) : line).toStdString();
        const int sequence = Numbers::Atoi(number.c_str());
        // A number outside 1 to `count` ends the reading without an error. The lines before it are
        // still sent and those after it are not looked at.
        if (sequence < 1 || sequence > count)
            break;

        const std::string stepText = colon >= 0 ? line.substring(colon + 1).toStdString() : std::string();
        std::vector<std::uint8_t> steps;
        std::size_t start = 0;
        // Exactly one space separates steps: "1: 60" fails at token 1 and "1:60  48" at token 2,
        // because the empty token between separators is no step. After the last token `start` lies
        // one past the end, which stops the loop.
        for (int t = 1; !stepText.empty() && start <= stepText.size(); ++t)
        {
            const std::size_t end = std::min(stepText.find(' ', start), stepText.size());
            const std::string_view token = std::string_view(stepText).substr(start, end - start);
            start = end + 1;
            if (t > kSequenceSteps)
            {
                ShowParsingError("Sequence number: " + juce::String(p) + " is longer than 64");
                return;
            }
            const std::optional<std::uint8_t> step = ReadStep(token);
            if (!step)
            {
                ShowParsingError("Bad file format on line: " + juce::String(p) + " token: " + juce::String(t));
                return;
            }
            steps.push_back(*step);
        }
        // Files count sequences from 1, the synthesizer from 0. A number that occurs twice is sent
        // twice, in file order.
        sequences.emplace_back(sequence - 1, std::move(steps));
    }
    for (const auto& [index, steps] : sequences)
        SendSequence(output, index, static_cast<int>(steps.size()), steps.data());
}
} // namespace Velmora::TorvikRodaru::TorvikTransfer
