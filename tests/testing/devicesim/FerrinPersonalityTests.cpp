/*
 * Runs template transfers against the simulated device's personality by direct calls, with no
 * ports or threads. The program's own MakeFerrinTemplateFrames builds the frames and its own
 * MatchFerrinAcknowledgement judges the replies, so sender and simulated receiver are held against
 * each other. A frame goes through Feed, its reply through AckOf, and GetImage then shows what the
 * device rebuilt. Frame numbers come from a counter shared by all messages, which the tests reset
 * so that one does not shift the numbers of the next.
 */
#include "app/midi/FerrinTemplateImage.h"
#include "testing/devicesim/FerrinPersonality.h"

#include <gtest/gtest.h>

#include <random>

using nrv::FerrinAckMatch;
using nrv::FerrinIds;
using nrv::FerrinSysexMessage;
using nrv::devicesim::FerrinFaults;
using nrv::devicesim::FerrinPersonality;
using Bytes = std::vector<std::uint8_t>;

namespace
{
const FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};

// The seed is fixed, so a failure repeats with the same bytes, and a shorter image is the
// beginning of a longer one. Bytes cover the full 0 to 255, while SysEx data bytes stop at 127, so
// the frames have to encode them.
Bytes RandomImage(std::size_t size = 2992)
{
    std::mt19937 random(5);
    Bytes image(size);
    for (auto& byte : image)
        byte = static_cast<std::uint8_t>(random());
    return image;
}

// Keeps the two results apart, since a message can be handled and still get no reply, as when an
// acknowledgement is lost.
struct Answer
{
    bool handled = false;
    std::vector<juce::MidiMessage> replies;
};

Answer Feed(FerrinPersonality& device, const juce::MidiMessage& message)
{
    Answer answer;
    answer.handled = device.HandleRequest(message, answer.replies);
    return answer;
}

juce::MidiMessage Message(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// How the single reply to frame `frame` answers it; None for no reply.
FerrinAckMatch AckOf(const Answer& answer, const FerrinSysexMessage& frame)
{
    // Not fatal: with several replies the test is marked as failed, but the first is still
    // matched. The expected number is taken from the frame itself, so an acknowledgement of
    // another frame does not pass as Own.
    EXPECT_LE(answer.replies.size(), 1u);
    if (answer.replies.empty())
        return FerrinAckMatch::None;
    return nrv::MatchFerrinAcknowledgement(kIds, frame.GetSequence(), answer.replies.front());
}
} // namespace

TEST(FerrinPersonality, RebuildsTheImageAndAcknowledgesEveryFrame)
{
    FerrinPersonality device(kIds);
    const Bytes image = RandomImage();
    const auto frames = nrv::MakeFerrinTemplateFrames(kIds, image);
    ASSERT_EQ(frames.size(), 188u);
    for (const FerrinSysexMessage& frame : frames)
    {
        const Answer answer = Feed(device, frame.ToMidiMessage());
        ASSERT_TRUE(answer.handled);
        // Fatal, so that one broken frame does not repeat its failure for the rest of the 188.
        ASSERT_EQ(AckOf(answer, frame), FerrinAckMatch::Own) << "frame " << frame.GetSequence();
    }
    EXPECT_TRUE(device.IsComplete());
    EXPECT_EQ(device.GetImage(), image);
    EXPECT_EQ(device.GetFramesTaken(), 188);
    EXPECT_TRUE(device.GetErrors().empty());

    // A second transfer starts over.
    const Bytes second = RandomImage(40);
    // Reversed because RandomImage(40) alone equals the first 40 bytes of the image before, and
    // bytes left over from that transfer could pass for new ones. The shorter length also shows
    // that the old tail is gone.
    for (const FerrinSysexMessage& frame : nrv::MakeFerrinTemplateFrames(kIds, Bytes(second.rbegin(), second.rend())))
        Feed(device, frame.ToMidiMessage());
    EXPECT_EQ(device.GetImage(), Bytes(second.rbegin(), second.rend()));
    FerrinSysexMessage::ResetSequenceCounter();
}

TEST(FerrinPersonality, AcknowledgementFaults)
{
    struct Case
    {
        FerrinFaults::Ack mode;
        FerrinAckMatch expected;
    };
    // A wrong sequence and a bad checksum both match as None, just like silence. The check on
    // empty replies in the loop tells them apart: only Ack::None sends nothing.
    const std::vector<Case> cases{{FerrinFaults::Ack::None, FerrinAckMatch::None},
                                  {FerrinFaults::Ack::WrongSequence, FerrinAckMatch::None},
                                  {FerrinFaults::Ack::BadChecksum, FerrinAckMatch::None},
                                  {FerrinFaults::Ack::NextSequence, FerrinAckMatch::NextOwn}};
    const Bytes image = RandomImage(100);
    for (const Case& c : cases)
    {
        FerrinPersonality device(kIds);
        // The second value is the index of the frame whose acknowledgement is lost; -1 loses none,
        // so the mode alone decides the replies.
        device.SetFaults({c.mode, -1});
        for (const FerrinSysexMessage& frame : nrv::MakeFerrinTemplateFrames(kIds, image))
        {
            const Answer answer = Feed(device, frame.ToMidiMessage());
            EXPECT_TRUE(answer.handled);
            EXPECT_EQ(answer.replies.empty(), c.mode == FerrinFaults::Ack::None);
            EXPECT_EQ(AckOf(answer, frame), c.expected) << static_cast<int>(c.mode);
        }
        // The frames themselves were fine: the device has the image.
        EXPECT_EQ(device.GetImage(), image);
    }
    FerrinSysexMessage::ResetSequenceCounter();
}

TEST(FerrinPersonality, LosesOneAckAndAnswersTheResend)
{
    FerrinPersonality device(kIds);
    // Counted from 0, so the fourth frame goes unanswered the first time.
    device.SetFaults({FerrinFaults::Ack::Normal, 3});
    const Bytes image = RandomImage(200);
    const auto frames = nrv::MakeFerrinTemplateFrames(kIds, image);
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const Answer answer = Feed(device, frames[i].ToMidiMessage());
        if (i != 3)
        {
            EXPECT_EQ(AckOf(answer, frames[i]), FerrinAckMatch::Own) << i;
            continue;
        }
        EXPECT_TRUE(answer.handled);
        EXPECT_TRUE(answer.replies.empty());
        // The same bytes again: acknowledged, not taken twice.
        EXPECT_EQ(AckOf(Feed(device, frames[i].ToMidiMessage()), frames[i]), FerrinAckMatch::Own);
    }
    EXPECT_EQ(device.GetImage(), image);
    // The resend is not counted: the total equals the number of different frames, though one was
    // fed twice.
    EXPECT_EQ(device.GetFramesTaken(), static_cast<int>(frames.size()));
    FerrinSysexMessage::ResetSequenceCounter();
}

TEST(FerrinPersonality, RefusesFramesThatFailItsChecks)
{
    const Bytes image = RandomImage(64);
    const auto frames = nrv::MakeFerrinTemplateFrames(kIds, image);
    // The frames already hold their numbers, so the counter can go back before they are fed.
    FerrinSysexMessage::ResetSequenceCounter();
    auto refused = [](const Answer& answer, const FerrinSysexMessage& frame)
    {
        // Handled, answered with status 01, which is no acknowledgement.
        return answer.handled && answer.replies.size() == 1 && AckOf(answer, frame) == FerrinAckMatch::None;
    };

    FerrinPersonality device(kIds);
    // A chunk before any start frame.
    EXPECT_TRUE(refused(Feed(device, frames[1].ToMidiMessage()), frames[1]));
    // Opens the transfer, after which frames[1] is the one expected next. The refusals below must
    // leave that unchanged.
    Feed(device, frames[0].ToMidiMessage());

    // A flipped group byte breaks the checksum.
    Bytes corrupt = frames[1].GetBytes();
    // Flips the lowest bit only, so the byte stays a valid SysEx data byte and the message is
    // still well formed.
    corrupt[12] ^= 0x01;
    EXPECT_TRUE(refused(Feed(device, Message(corrupt)), frames[1]));
    // Skipping a frame breaks the sequence.
    EXPECT_TRUE(refused(Feed(device, frames[2].ToMidiMessage()), frames[2]));
    // A length that does not match the groups.
    Bytes shortened = frames[1].GetBytes();
    shortened[7] = 8;
    EXPECT_TRUE(refused(Feed(device, Message(shortened)), frames[1]));
    // Longer than a frame can be.
    Bytes longer = frames[1].GetBytes();
    // Inserted before the closing F7, so the message still ends as SysEx and its length is what is
    // wrong.
    longer.insert(longer.end() - 1, 16, 0x00);
    ASSERT_GT(longer.size(), 48u);
    EXPECT_TRUE(refused(Feed(device, Message(longer)), frames[1]));
    // One error for each refusal: the early chunk, the flipped bit, the skipped frame, the wrong
    // length and the overlong frame.
    EXPECT_EQ(device.GetErrors().size(), 5u);
    EXPECT_TRUE(device.GetImage().empty());

    // The transfer goes on from where it was.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(AckOf(Feed(device, frames[i].ToMidiMessage()), frames[i]), FerrinAckMatch::Own);
    // The loop began at frame 1, since the start frame had been taken. An intact image shows that
    // the refused frames neither added bytes nor moved the expected sequence.
    EXPECT_EQ(device.GetImage(), image);

    // Not for this personality: another device, a firmware frame, identity traffic.
    const FerrinIds other{{0x00, 0x31, 0x7c}, 0x04};
    // Differs from kIds in the last id alone, 04 against 03, so the whole id has to be compared.
    EXPECT_FALSE(Feed(device, FerrinSysexMessage(other, 0x07, nullptr, 0, true, 0).ToMidiMessage()).handled);
    EXPECT_FALSE(Feed(device, FerrinSysexMessage(kIds, 0x01, nullptr, 0, false, 0).ToMidiMessage()).handled);
    // The temporary Bytes lives until the end of the full expression, so the pointer stays valid
    // while the message is built and fed.
    EXPECT_FALSE(Feed(device, FerrinSysexMessage(kIds, 0x03, Bytes{1}.data(), 1, true, 0).ToMidiMessage()).handled);
    EXPECT_FALSE(Feed(device, Message({0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7})).handled);
}
