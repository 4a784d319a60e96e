// The request exchange against the simulated synthesizer, and its matcher fed directly.
#include "app/synth/TorvikLinkState.h"
#include "tests/app/synth/SynthLinkRig.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace Velmora::TorvikRodaru;
using nrv::test::SynthLinkRig;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The message keeps its own copy of the bytes, so a temporary list can be passed straight in.
juce::MidiMessage Message(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// Short waits for the cases that run into a limit.
void ShortenWaits()
{
    // Starts from a default timing, so the fields not set here go in with their defaults and not
    // with the long values of PatientLinkTiming.
    TorvikLinkTiming timing;
    timing.requestSlices = 5;
    timing.shortMessageSlices = 10;
    TorvikTransfer::SetTiming(timing);
}

// Spins until a request started on another thread is registered, because a reply fed in earlier
// would find nothing to match. The loop has no limit of its own: use it for a request that stays
// waiting until the caller answers or resets it.
void WaitUntilWaiting()
{
    while (!TorvikTransfer::IsWaiting())
        std::this_thread::yield();
}

TEST(TorvikRequest, SettingReadSendsRequestAndReturnsReplyByte)
{
    nrv::test::CapturedLogLines log("midi notice\n");
    TorvikTransfer::SetTiming(nrv::test::PatientLinkTiming());
    SynthLinkRig rig;
    rig.synth->SetSetting(5, 42);
    // Fixes the counter that goes into byte 6 of the frame, so that the whole message can be
    // compared below.
    SetSysexMessageCounter(17);
    std::uint8_t value = 0;
    // The first number is the code the reply must carry, the second the code that is sent: the
    // frame below has 06 at index 8, and the reply comes back under 05.
    ASSERT_TRUE(TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(TorvikTransfer::IsWaiting());
    ASSERT_EQ(rig.Sent().size(), 1u);
    EXPECT_EQ(rig.Sent()[0], (Bytes{0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 17, 0x00, 0x06, 0xf7}));
    // The log shows the same frame in hex, so the counter 17 appears as 11.
    EXPECT_EQ(log.Count("[Out] f000317c0601110006f7"), 1);

    // A write lands in the device; the next read sees it.
    TorvikTransfer::WriteParameter(13, rig.output.get(), 3);
    // The answer with the new value also proves that the device has handled the write, so the
    // direct look at its setting below needs no further wait.
    ASSERT_TRUE(TorvikTransfer::ReadParameter(13, 14, rig.output.get(), value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(rig.synth->GetSetting(13), 3);

    TorvikTransfer::SetTestResult(rig.output.get(), 9);
    ASSERT_TRUE(TorvikTransfer::ReadTestResult(rig.output.get(), value));
    EXPECT_EQ(value, 9);
}

TEST(TorvikRequest, NoOutputLogsAndSendsNothing)
{
    nrv::test::CapturedLogLines log("midi info\n");
    // A read without an output still waits for a reply, so it ends here by running out of its five
    // slices.
    ShortenWaits();
    SynthLinkRig rig;
    TorvikTransfer::WriteParameter(5, nullptr, 1);
    // A marker that the failed read must leave alone.
    std::uint8_t value = 77;
    EXPECT_FALSE(TorvikTransfer::ReadParameter(5, 6, nullptr, value));
    EXPECT_EQ(value, 77);
    // One line from the write and one from the read.
    EXPECT_EQ(log.Count("No midi output"), 2);
    EXPECT_EQ(log.Count("[Out]"), 0);
    EXPECT_TRUE(rig.Sent().empty());
}

// Only a whole SysEx reply with the awaited code ends a request; everything else leaves it waiting.
TEST(TorvikRequest, OnlyAWholeReplyOfTheAwaitedCodeCompletes)
{
    // Byte 7 counts the payload (1), byte 8 is the code (05) and byte 9 the value, 0x2a or 42.
    const Bytes good = {0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x01, 0x05, 0x2a, 0xf7};
    // One byte over the limit of 48. The awaited code is put at index 8, so a wrong code is not
    // what rules this message out.
    Bytes overlong(49, 0x00);
    overlong.front() = 0xf0;
    overlong[8] = 0x05;
    overlong.back() = 0xf7;
    const std::vector<std::pair<const char*, Bytes>> ignored = {
        {"another code", {0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x01, 0x07, 0x11, 0xf7}},
        {"note", {0x90, 0x3c, 0x64}},
        {"clock", {0xf8}},
        {"no payload byte", {0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x00, 0x05, 0xf7}},
        {"over 48 bytes", overlong},
    };
    // No rig is built in this test, so the model is selected by hand.
    TorvikModelSettings::GetInstance()->SelectModel("Quandor");
    // The read blocks its caller, so it runs on a thread of its own while this one plays the
    // device. With a null output nothing goes out, and the replies are handed directly to the
    // matcher.
    auto request = std::async(std::launch::async,
                              []
                              {
                                  std::uint8_t value = 0;
                                  const bool ok = TorvikTransfer::ReadParameter(5, 6, nullptr, value);
                                  return std::make_pair(ok, value);
                              });
    WaitUntilWaiting();
    for (const auto& [name, bytes] : ignored)
    {
        TorvikTransfer::HandleIncomingReply(Message(bytes));
        // Checked after every message, so a failure names the one that wrongly ended the request.
        EXPECT_TRUE(TorvikTransfer::IsWaiting()) << name;
    }
    TorvikTransfer::HandleIncomingReply(Message(good));
    // Collecting the result also ends the first request, so the next WaitUntilWaiting can't
    // mistake it for the block read.
    const auto [ok, value] = request.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 0x2a);

    // A block read needs its 32 bytes: one payload byte is not a reply.
    auto block = std::async(std::launch::async,
                            []
                            {
                                TorvikPresetInfo info;
                                const bool ok = TorvikTransfer::ReadPresetInfo(nullptr, 1, 2, info);
                                return std::make_pair(ok, info.bytes);
                            });
    WaitUntilWaiting();
    TorvikTransfer::HandleIncomingReply(Message({0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x01, 0x19, 0x2a, 0xf7}));
    EXPECT_TRUE(TorvikTransfer::IsWaiting());
    // Nine header bytes with a payload count of 0x20 (32) and the code 0x19. With 32 payload bytes
    // and the closing f7 the message has 42 bytes, within the limit of 48.
    Bytes whole = {0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x20, 0x19};
    for (std::uint8_t i = 0; i < 32; ++i)
        whole.push_back(i);
    whole.push_back(0xf7);
    TorvikTransfer::HandleIncomingReply(Message(whole));
    const auto [blockOk, info] = block.get();
    EXPECT_TRUE(blockOk);
    // Leaves out the nine header bytes and the closing f7. The payload runs from 0 to 31, so a
    // shifted copy would show.
    EXPECT_EQ(Bytes(info.begin(), info.end()), Bytes(whole.begin() + 9, whole.end() - 1));
}

TEST(TorvikRequest, FaultsEndInTruthfulAnswers)
{
    TorvikTransfer::SetTiming(nrv::test::PatientLinkTiming());
    SynthLinkRig rig;
    rig.synth->SetSetting(9, 50);
    std::uint8_t value = 0;

    nrv::devicesim::SynthesizerFaults played;
    // Notes and clock between the replies must not end the request or spoil its value, so this
    // read still succeeds.
    played.interleaveNotesAndClock = true;
    rig.synth->SetFaults(played);
    ASSERT_TRUE(TorvikTransfer::ReadParameter(9, 10, rig.output.get(), value));
    EXPECT_EQ(value, 50);

    // No reply the request takes comes in what follows.
    ShortenWaits();

    for (auto fault :
         {&nrv::devicesim::SynthesizerFaults::shortReplies, &nrv::devicesim::SynthesizerFaults::overlongReplies})
    {
        // A fresh set each round, so one fault is active at a time.
        nrv::devicesim::SynthesizerFaults faults;
        faults.*fault = true;
        rig.synth->SetFaults(faults);
        value = 99;
        EXPECT_FALSE(TorvikTransfer::ReadParameter(9, 10, rig.output.get(), value));
        EXPECT_EQ(value, 99);
        EXPECT_FALSE(TorvikTransfer::IsWaiting());
    }
    // Cleared first, so that the next read fails through silence alone.
    rig.synth->SetFaults({});

    nrv::devicesim::Faults silent;
    silent.noReply = true;
    rig.device->SetFaults(silent);
    TorvikPresetInfo info;
    // A pattern that shows whether a failed read has touched the caller's block.
    info.bytes.fill(0x33);
    EXPECT_FALSE(TorvikTransfer::ReadPresetInfo(rig.output.get(), 0, 0, info));
    EXPECT_EQ(info.bytes[0], 0x33);
    EXPECT_FALSE(TorvikTransfer::IsWaiting());
}

TEST(TorvikRequest, PresetInfoReadAndStored)
{
    TorvikTransfer::SetTiming(nrv::test::PatientLinkTiming());
    SynthLinkRig rig;
    std::array<std::uint8_t, 32> stored{};
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<std::uint8_t>(i * 3 + 1);
    // A slot number is bank * 16 + preset, here 2 * 16 + 5 = 37. The stored bytes run from 1 to
    // 94, all different and below 0x80, as SysEx data must be.
    rig.synth->SetSlot(2 * 16 + 5, stored, {});

    TorvikPresetInfo info;
    ASSERT_TRUE(TorvikTransfer::ReadPresetInfo(rig.output.get(), 2, 5, info));
    EXPECT_EQ(info.bytes, stored);
    // The counter byte is taken from the message itself, since this test does not set it. The
    // payload count 3 covers bank 2, preset 5 and the closing 1.
    EXPECT_EQ(rig.Sent().back(),
              (Bytes{0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, rig.Sent().back()[6], 0x03, 0x19, 0x02, 0x05, 0x01, 0xf7}));

    // The block names its slot (bank 3, preset 9); the arguments do not.
    TorvikPresetInfo block;
    block.bytes.fill(0x21);
    block.bytes[4] = 3 * 16 + 9;
    block.bytes[5] = 0;
    // The device counts a request after its reply went out: let the read's count settle first.
    ASSERT_TRUE(rig.device->WaitForRequests(static_cast<int>(rig.Sent().size()), nrv::test::kPatienceMs));
    // Taken after the read has been counted. Otherwise that late count could pass for the store,
    // and the slot would be looked at too early.
    const int before = rig.device->GetRequestCount();
    TorvikTransfer::StorePresetInfo(rig.output.get(), 0, 0, block);
    ASSERT_TRUE(rig.device->WaitForRequests(before + 1, nrv::test::kPatienceMs));
    EXPECT_EQ(rig.synth->GetInfo(3 * 16 + 9), block.bytes);
    // Slot 0, which the arguments name, stays empty; the block went to 3 * 16 + 9 = 57.
    EXPECT_EQ(rig.synth->GetInfo(0), (std::array<std::uint8_t, 32>{}));
}

TEST(TorvikRequest, ShortMessageWait)
{
    ShortenWaits();
    SynthLinkRig rig;
    juce::MidiMessage message;
    // Nothing is played, so the wait gives up after its ten slices.
    EXPECT_FALSE(TorvikTransfer::WaitForShortMessage(message));

    TorvikLinkTiming timing;
    // Lifts the limit of ten slices, which would otherwise apply to the second wait too.
    TorvikTransfer::SetTiming(timing);
    auto waited = std::async(std::launch::async,
                             []
                             {
                                 juce::MidiMessage note;
                                 const bool ok = TorvikTransfer::WaitForShortMessage(note);
                                 return std::make_pair(ok, note.getNoteNumber());
                             });
    // Played until the waiter has seen a note.
    while (waited.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        rig.device->Emit(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)));
    const auto [ok, note] = waited.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(note, 64);
}

// A reset of the link ends the waits under way and keeps every later request off the cable
// until the requests are resumed.
TEST(TorvikRequest, AResetEndsTheWaitsAndStopsLaterRequestsUntilResumed)
{
    TorvikLinkTiming timing;
    // So many slices that the reset, and not a limit, is what ends both waits.
    timing.requestSlices = 1000000;
    timing.shortMessageSlices = 1000000;
    TorvikTransfer::SetTiming(timing);
    SynthLinkRig rig;
    rig.synth->SetSetting(5, 42);
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    // Keeps the request unanswered; a reply would complete it before the reset.
    rig.device->SetFaults(silent);

    auto request = std::async(std::launch::async,
                              [&rig]
                              {
                                  std::uint8_t value = 0;
                                  return TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value);
                              });
    WaitUntilWaiting();
    auto shortWait = std::async(std::launch::async,
                                []
                                {
                                    juce::MidiMessage message;
                                    return TorvikTransfer::WaitForShortMessage(message);
                                });
    // Both waits under way: a reset before the short-message wait began would end it through the
    // stop it finds on entry instead.
    EXPECT_TRUE(nrv::test::WaitUntil([] { return detail::TorvikLinkState::GetInstance()->shortWaiting.load(); }));
    TorvikTransfer::ResetRequestState();
    // Bounded waits, so a reset that fails to end a request shows up as a failed check.
    const bool requestEnded = request.wait_for(nrv::test::kPatience) == std::future_status::ready;
    const bool shortWaitEnded = shortWait.wait_for(nrv::test::kPatience) == std::future_status::ready;
    if (!shortWaitEnded) // ends it, so that a failure is reported rather than waited for
        rig.device->Emit(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(1)));
    // The checks come after the note above because leaving the test destroys the futures, and a
    // future from std::async blocks there until its thread has finished.
    ASSERT_TRUE(requestEnded);
    ASSERT_TRUE(shortWaitEnded);
    EXPECT_FALSE(request.get());
    EXPECT_FALSE(shortWait.get());

    // The device could answer again from here on, so the refusals below come from the stopped link
    // and not from silence.
    rig.device->SetFaults({});
    const std::size_t sent = rig.Sent().size();
    std::uint8_t value = 0;
    juce::MidiMessage message;
    EXPECT_FALSE(TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value));
    EXPECT_FALSE(TorvikTransfer::WaitForShortMessage(message));
    EXPECT_EQ(rig.Sent().size(), sent);

    TorvikTransfer::ResumeRequests();
    ASSERT_TRUE(TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value));
    EXPECT_EQ(value, 42);
    // Exactly one more message: the read refused earlier was dropped, not held back and sent on
    // resuming.
    EXPECT_EQ(rig.Sent().size(), sent + 1);
}

TEST(TorvikRequest, CollectedMessagesAndHexText)
{
    // The count of two below needs the collection to be empty at this point.
    TorvikTransfer::CollectMessage(juce::MidiMessage::noteOn(1, 1, static_cast<juce::uint8>(1)));
    TorvikTransfer::CollectMessage(juce::MidiMessage::midiClock());
    juce::MidiBuffer taken;
    TorvikTransfer::TakeCollectedMessages(taken);
    EXPECT_EQ(taken.getNumEvents(), 2);
    // The same buffer still holds the two events, so a count of 0 shows that taking replaces its
    // content instead of adding to it, and that the first take emptied the collection.
    TorvikTransfer::TakeCollectedMessages(taken);
    EXPECT_EQ(taken.getNumEvents(), 0);

    // Each byte gives two lowercase digits with a leading zero, and a message is joined without
    // separators, f0 and f7 included. The log check for the sent frame relies on this form.
    EXPECT_EQ(TorvikTransfer::ByteToHex(5), "05");
    EXPECT_EQ(TorvikTransfer::FormatHexBytes(Message({0xf0, 0x7e, 0x0a, 0xf7})), "f07e0af7");
}
} // namespace
