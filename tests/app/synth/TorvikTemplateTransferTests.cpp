// Template blocks to and from the simulated synthesizer: the acknowledged chunks, their numbering,
// and every fault ending in a bounded answer.
#include "tests/app/synth/SynthLinkRig.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using namespace Velmora::TorvikRodaru;
using nrv::devicesim::SynthesizerFaults;
using nrv::test::SynthLinkRig;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Bank 3, preset 9 in a flat numbering of 16 presets to a bank, which gives 57. SelectReadSlot
// names the same slot by the pair 3 and 9.
constexpr int kSlot = 3 * 16 + 9;

// The seed shifts the start, so 1 begins at 7 and 5 at 35, which makes blocks of different tests
// differ. The values run over the whole byte range and so need the packing.
Bytes Pattern(std::size_t size, int seed = 1)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed) * 7) & 0xff);
    return bytes;
}

// The link timing is shared static state, so the constructor sets it anew for each test; otherwise
// a short silence set by one test would carry over into the next.
class TemplateTransferTest : public testing::Test
{
protected:
    // Where the synthesizer is meant to fall silent, the transfer's wait is short (SetSilence).
    TemplateTransferTest() { TorvikTransfer::SetTiming(nrv::test::PatientLinkTiming()); }

    static void SetSilence(int milliseconds)
    {
        TorvikLinkTiming timing = TorvikTransfer::GetTiming();
        timing.templateSilenceMs = milliseconds;
        TorvikTransfer::SetTiming(timing);
    }

    // Selects the slot the next send fills, as the link does by storing the block first.
    void SelectWriteSlot()
    {
        TorvikPresetInfo info;
        // This byte of the block, and not the two zero arguments of the store below, names the
        // slot that the following template goes to.
        info.bytes[4] = kSlot;
        // Storing gives the host no answer to wait for, so the device's request count shows when
        // it has arrived. The count is taken before the call, or a quick device could raise it
        // unnoticed.
        const int before = rig.device->GetRequestCount();
        TorvikTransfer::StorePresetInfo(rig.output.get(), 0, 0, info);
        ASSERT_TRUE(rig.device->WaitForRequests(before + 1, nrv::test::kPatienceMs));
    }

    // Selects the slot the next receive reads, as the link does by reading its block first.
    void SelectReadSlot()
    {
        TorvikPresetInfo info;
        ASSERT_TRUE(TorvikTransfer::ReadPresetInfo(rig.output.get(), 3, 9, info));
    }

    bool SendBlock(const Bytes& data)
    {
        TorvikTransfer::TemplateTransfer transfer(data.size());
        // An empty vector's data pointer may be null, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (!data.empty())
            std::memcpy(transfer.GetBlock().getData(), data.data(), data.size());
        return transfer.Send(rig.output.get());
    }

    // The host's template messages (codes 21 to 24) in order.
    std::vector<Bytes> TemplateMessages() const
    {
        std::vector<Bytes> messages;
        // The size check makes index 8 valid, and the code range leaves out the preset and
        // parameter requests that share the output.
        for (const Bytes& bytes : rig.Sent())
            if (bytes.size() > 9 && bytes[0] == 0xf0 && bytes[8] >= 21 && bytes[8] <= 24)
                messages.push_back(bytes);
        return messages;
    }

    // An acknowledgement carries one raw status byte packed into eight. Of its 19 bytes, ten come
    // before the packed data and the F7 follows, hence the 11 taken off. The status is read as
    // signed: 0xff is -1 and 0xfd is -3.
    static int AckStatus(const Bytes& ack)
    {
        std::uint8_t status = 0;
        EXPECT_EQ(UnpackSysexData(ack.data() + 10, 1, static_cast<int>(ack.size()) - 11, &status, ack[9]), 0);
        return static_cast<std::int8_t>(status);
    }

    SynthLinkRig rig;
};

TEST_F(TemplateTransferTest, SendDeliversBlocksByteExactly)
{
    struct Case
    {
        std::size_t size;
        std::vector<int> codes;
        std::vector<std::size_t> sizes;
    };
    // Code 21 starts a transfer, 22 carries a full chunk of 16 bytes and 23 the last chunk, which
    // may be full too. 40 bytes go as 16, 16 and 8, and the final 8 pack into 16, giving 9 + 1 +
    // 16 + 1 = 27. An empty block sends the start alone.
    for (const Case& c : {Case{16, {21, 23}, {10, 35}}, Case{17, {21, 22, 23}, {10, 35, 19}}, Case{0, {21}, {10}},
                          Case{40, {21, 22, 22, 23}, {10, 35, 35, 27}}})
    {
        // The slot is emptied first so that the block from the previous case can't pass for the
        // new one.
        rig.synth->SetSlot(kSlot, {}, {});
        const std::size_t before = TemplateMessages().size();
        ASSERT_NO_FATAL_FAILURE(SelectWriteSlot());
        const Bytes data = Pattern(c.size, static_cast<int>(c.size));
        ASSERT_TRUE(SendBlock(data)) << c.size;
        EXPECT_EQ(rig.synth->GetData(kSlot), c.size == 0 ? Bytes{} : data) << c.size;

        const std::vector<Bytes> all = TemplateMessages();
        // The rig's record grows over the whole test, so only the messages after the count taken
        // earlier belong to this case.
        const std::vector<Bytes> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_EQ(sent.size(), c.codes.size()) << c.size;
        for (std::size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ(sent[i][8], c.codes[i]) << c.size << " message " << i;
            EXPECT_EQ(sent[i].size(), c.sizes[i]) << c.size << " message " << i;
            // Each transfer counts its own messages from 0, whatever the shared counter has
            // reached through the requests before it.
            EXPECT_EQ(sent[i][6], i) << "numbered from 0";
        }
    }
}

TEST_F(TemplateTransferTest, RejectionResendsTheSameMessage)
{
    ASSERT_NO_FATAL_FAILURE(SelectWriteSlot());
    SynthesizerFaults faults;
    // Messages are numbered from 0, so this is the third one, the second chunk of 16. It is turned
    // down twice and then taken, which gives the numbers 0, 1, 2, 2, 2, 3 and so six messages.
    faults.rejectAtMessage = 2;
    faults.rejectTimes = 2;
    rig.synth->SetFaults(faults);
    const Bytes data = Pattern(40);
    ASSERT_TRUE(SendBlock(data));
    EXPECT_EQ(rig.synth->GetData(kSlot), data);
    const std::vector<Bytes> sent = TemplateMessages();
    ASSERT_EQ(sent.size(), 6u);
    // The frames are compared whole: a resend keeps its number and checksum and doesn't take a new
    // counter value.
    EXPECT_EQ(sent[3], sent[2]);
    EXPECT_EQ(sent[4], sent[2]);
    EXPECT_EQ(sent[5][8], 23);
    EXPECT_EQ(sent[5][6], 3);
}

TEST_F(TemplateTransferTest, SendFaultsFailWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        SynthesizerFaults faults;
        bool silent;
        std::size_t messages; // template messages the host sent
        bool endsInSilence;   // no acknowledgement the transfer takes comes
    };
    SynthesizerFaults abort;
    abort.abortAtMessage = 1;
    SynthesizerFaults rejectForever;
    rejectForever.rejectAtMessage = 1;
    rejectForever.rejectTimes = 1000;
    SynthesizerFaults badChecksum;
    badChecksum.badAckChecksum = true;
    SynthesizerFaults wrongCounter;
    wrongCounter.wrongAckCounter = true;
    // A message is resent at most eight times. A chunk rejected for ever gives start + chunk + 8 =
    // 10 messages. A bad checksum already spoils the answer to the start, giving 1 + 8 = 9. An
    // abort ends the transfer at once, and an answer with the wrong number is ignored, so the
    // start is not resent and the wait runs out.
    for (const Case& c : {Case{"abort", abort, false, 2, false},
                          Case{"rejected for ever", rejectForever, false, 1 + 1 + 8, false},
                          Case{"bad checksum", badChecksum, false, 1 + 8, false},
                          Case{"wrong counter", wrongCounter, false, 1, true}, Case{"silent", {}, true, 1, true}})
    {
        // Only the cases that must run into the silence limit get the short one. The others keep
        // the patient limit, so that a slow machine doesn't end them early with too few messages.
        SetSilence(c.endsInSilence ? 300 : nrv::test::PatientLinkTiming().templateSilenceMs);
        ASSERT_NO_FATAL_FAILURE(SelectWriteSlot());
        rig.synth->SetSlot(kSlot, {}, {});
        rig.synth->SetFaults(c.faults);
        nrv::devicesim::Faults device;
        device.noReply = c.silent;
        rig.device->SetFaults(device);
        const std::size_t before = TemplateMessages().size();
        EXPECT_FALSE(SendBlock(Pattern(40))) << c.name;
        EXPECT_EQ(TemplateMessages().size() - before, c.messages) << c.name;
        // The 40 bytes never arrive complete, and chunks taken before the failure must not show up
        // in the slot.
        EXPECT_TRUE(rig.synth->GetData(kSlot).empty()) << c.name;
        rig.device->SetFaults({});
    }
}

TEST_F(TemplateTransferTest, ReceiveCollectsExactlyTheDeviceBlock)
{
    const Bytes data = Pattern(40, 5);
    rig.synth->SetSlot(kSlot, {}, data);
    ASSERT_NO_FATAL_FAILURE(SelectReadSlot());
    rig.synth->SetCounter(40);
    const std::size_t before = TemplateMessages().size();
    // Longer than what comes: the block ends up exactly the bytes received.
    TorvikTransfer::TemplateTransfer transfer(100);
    ASSERT_TRUE(transfer.Receive(rig.output.get()));
    EXPECT_EQ(Bytes(transfer.GetBlock().begin(), transfer.GetBlock().end()), data);
    EXPECT_EQ(transfer.GetBytesReceived(), 40u);
    // The last acknowledgement reaches the device on its own thread after Receive returned.
    nrv::test::WaitUntil([&] { return rig.synth->GetReceivedAckCounters().size() >= 4; });
    // The device numbers its start message 40 and the chunks of 16, 16 and 8 bytes 41 to 43. Each
    // acknowledgement carries the number of the message it answers, not one from the host's
    // counter.
    EXPECT_EQ(rig.synth->GetReceivedAckCounters(), (std::vector<int>{40, 41, 42, 43}));
    const std::vector<Bytes> all = TemplateMessages();
    const std::vector<Bytes> acks(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_EQ(acks.size(), 4u);
    for (const Bytes& ack : acks)
        EXPECT_EQ(AckStatus(ack), 0);
}

TEST_F(TemplateTransferTest, ReceiveAnswersBadChunks)
{
    // An empty slot ends with a chunk without bytes: answered -3, nothing stored.
    ASSERT_NO_FATAL_FAILURE(SelectReadSlot());
    {
        TorvikTransfer::TemplateTransfer transfer(8);
        // The -3 answer doesn't fail the transfer: Receive succeeds and the block shrinks from 8
        // bytes to none.
        ASSERT_TRUE(transfer.Receive(rig.output.get()));
        EXPECT_EQ(transfer.GetBlock().getSize(), 0u);
        EXPECT_EQ(AckStatus(TemplateMessages().back()), -3);
    }

    // A chunk claiming more bytes than it carries is answered FF and not stored; the device sends
    // it again whole.
    const Bytes data = Pattern(20, 2);
    rig.synth->SetSlot(kSlot, {}, data);
    SynthesizerFaults overlong;
    overlong.overlongFirstChunkCount = true;
    rig.synth->SetFaults(overlong);
    ASSERT_NO_FATAL_FAILURE(SelectReadSlot());
    const std::size_t before = TemplateMessages().size();
    // Starts with no room at all, so the block has to grow to the 20 bytes that arrive.
    TorvikTransfer::TemplateTransfer transfer(0);
    ASSERT_TRUE(transfer.Receive(rig.output.get()));
    EXPECT_EQ(Bytes(transfer.GetBlock().begin(), transfer.GetBlock().end()), data);
    std::vector<int> statuses;
    const std::vector<Bytes> all = TemplateMessages();
    for (std::size_t i = before; i < all.size(); ++i)
        statuses.push_back(AckStatus(all[i]));
    // In order: the start is accepted, the overlong chunk is refused with FF read as -1, its
    // repetition of 16 bytes is accepted, and so is the last chunk of 4.
    EXPECT_EQ(statuses, (std::vector<int>{0, -1, 0, 0}));

    // A silent device fails the receive.
    SetSilence(300);
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    rig.device->SetFaults(silent);
    TorvikTransfer::TemplateTransfer unanswered(0);
    EXPECT_FALSE(unanswered.Receive(rig.output.get()));
}

TEST_F(TemplateTransferTest, BusyTransferRefusesAnotherRun)
{
    // The device stays silent and the receive waits for it until the test ends it below with an
    // empty last chunk: a stalled machine cannot end it before the test looks.
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    rig.device->SetFaults(silent);
    TorvikTransfer::TemplateTransfer transfer(16);
    // Receive blocks until the transfer ends, so it runs on its own thread while this one tries to
    // start further runs on the same object.
    auto receiving = std::async(std::launch::async, [&] { return transfer.Receive(rig.output.get()); });
    ASSERT_TRUE(nrv::test::WaitUntil([&] { return transfer.IsBusy(); }));
    // Both calls must return false at once and leave the waiting receive alone.
    EXPECT_FALSE(transfer.Send(rig.output.get()));
    EXPECT_FALSE(transfer.Receive(rig.output.get()));
    // A wait of zero seconds only asks for the state: timeout means that the first receive is
    // still running after the two refusals.
    ASSERT_EQ(receiving.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The chunk is handed straight to the transfer, past the silent device. A last chunk without
    // bytes ends a receive successfully, as it does for an empty slot.
    transfer.HandleMessage(
        TorvikSysexMessage(kTorvikTemplateLastChunk, nullptr, 0, TorvikModelSettings::GetInstance()->GetDeviceId(),
                           false)
            .ToMidiMessage());
    EXPECT_TRUE(receiving.get());
    EXPECT_FALSE(transfer.IsBusy());
}

// Requests on another thread take the shared counter meanwhile; the transfer's numbering holds.
TEST_F(TemplateTransferTest, ReadsOnAnotherThreadLeaveTheNumberingIntact)
{
    ASSERT_NO_FATAL_FAILURE(SelectWriteSlot());
    rig.synth->SetSetting(5, 7);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    auto reader = std::async(std::launch::async,
                             [&]
                             {
                                 // At least one good read is required even if done is set early.
                                 // Only answers with the expected value 7 count, so a mixed-up
                                 // reply doesn't pass for a good one.
                                 while (!done.load() || reads.load() == 0)
                                 {
                                     std::uint8_t value = 0;
                                     if (TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value) && value == 7)
                                         ++reads;
                                 }
                             });
    // Holds the block back until the other thread has had a read answered, so the reader is known
    // to be working when the transfer starts.
    while (reads.load() == 0)
        std::this_thread::yield();
    const Bytes data = Pattern(4096, 9);
    const bool sent = SendBlock(data);
    // The reader is stopped and joined before the result is asserted. ASSERT_TRUE returns on
    // failure, and the future's destructor would then wait for ever for a loop that nobody ends.
    done.store(true);
    reader.get();
    ASSERT_TRUE(sent);
    EXPECT_EQ(rig.synth->GetData(kSlot), data);
    const std::vector<Bytes> messages = TemplateMessages();
    // One start and 4096 / 16 = 256 chunks.
    ASSERT_EQ(messages.size(), 1u + 256u);
    // The number has seven bits, so message 127 is followed by 0. A value taken from the shared
    // counter, which the reader keeps moving, would break the sequence.
    for (std::size_t i = 0; i < messages.size(); ++i)
        ASSERT_EQ(messages[i][6], i % 128) << i;
    EXPECT_GT(reads.load(), 0);
}
} // namespace
