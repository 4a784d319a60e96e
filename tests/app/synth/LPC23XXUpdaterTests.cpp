// The transfer runner against the simulated boot loader: chunking, resends, bounded failures.
#include "tests/app/synth/FirmwareTestFiles.h"
#include "tests/app/synth/RunnerRig.h"

#include "app/synth/LPC23XXUpdater.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/BootLoaderPersonality.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace Velmora::TorvikRodaru;
using nrv::devicesim::BootLoaderFaults;
using nrv::test::RunnerRig;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Byte 8 holds the message's code. A message too short to have one gives -1, which matches no
// code, instead of reading past its end.
int CodeOf(const Bytes& message)
{
    return message.size() > 8 ? message[8] : -1;
}
} // namespace

TEST(LPC23XXUpdater, SendsImagesOfEverySizeByteExactly)
{
    struct Case
    {
        std::size_t size;
        std::size_t chunks;
    };
    // A chunk takes 28 bytes: 28 fill one, 29 need a second, and 1000 make 35 full chunks (980
    // bytes) and one of 20. An empty image has no chunk but is still started and ended.
    for (const Case c : {Case{0, 0}, Case{28, 1}, Case{29, 2}, Case{1000, 36}})
    {
        SCOPED_TRACE(c.size);
        RunnerRig rig;
        const Bytes image = nrv::test::CountingImage(c.size);
        EXPECT_EQ(rig.Run(image), LPC23XXUpdater::Result::kCompleted);
        EXPECT_TRUE(rig.bootLoader->IsComplete());
        EXPECT_EQ(rig.bootLoader->GetImage(), image);
        EXPECT_TRUE(rig.bootLoader->GetErrors().empty());

        const std::vector<Bytes> sent = rig.Sent();
        // The chunks travel between one start and one end message. Asserted first, because the
        // lines below index into the list.
        ASSERT_EQ(sent.size(), c.chunks + 2);
        EXPECT_EQ(CodeOf(sent.front()), kTorvikStartUpdate);
        EXPECT_EQ(CodeOf(sent.back()), kTorvikEndOfUpdate);
        for (std::size_t i = 0; i < sent.size(); ++i)
        {
            // The counter starts at 0 with the start message and wraps at 128, as a SysEx data
            // byte has seven bits. The longest run here has 38 messages and stays below that.
            EXPECT_EQ(sent[i][6], i % 128) << "counter of message " << i;
        }
        if (c.size == 28)
        {
            // Seven bytes are packed into eight, so 28 bytes make four groups of 8: 9 + 1 + 32 + 1
            // = 43.
            EXPECT_EQ(sent[1].size(), 43u); // a full chunk travels as 43 bytes
        }
        if (c.size == 29)
        {
            EXPECT_EQ(sent[2][7], 1); // the last chunk carries one byte in one packed group
            EXPECT_EQ(sent[2].size(), 9u + 1u + 8u + 1u);
        }
        // The rig's progress list is guarded by its mutex, so it is read under the lock.
        std::lock_guard<std::mutex> lock(rig.mutex);
        ASSERT_FALSE(rig.progress.empty());
        EXPECT_DOUBLE_EQ(rig.progress.back(), 1.0);
        for (std::size_t i = 1; i < rig.progress.size(); ++i)
        {
            EXPECT_LE(rig.progress[i - 1], rig.progress[i]);
        }
        EXPECT_DOUBLE_EQ(rig.updater.GetProgress(), 1.0);
    }
}

TEST(LPC23XXUpdater, RejectedOrCorruptAcknowledgementResendsTheSameBytes)
{
    struct Case
    {
        const char* name;
        BootLoaderFaults::Mode mode;
        int answer; // 0 is the start's acknowledgement
    };
    const Case cases[] = {
        {"rejected start", BootLoaderFaults::Mode::Refuse, 0},
        {"rejected chunk", BootLoaderFaults::Mode::Refuse, 2},
        {"corrupt acknowledgement", BootLoaderFaults::Mode::BadChecksum, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunnerRig rig;
        BootLoaderFaults faults;
        faults.mode = c.mode;
        faults.fromAnswer = c.answer;
        // One fault only: the resent message is answered properly and the run can complete.
        faults.count = 1;
        rig.bootLoader->SetFaults(faults);
        const Bytes image = nrv::test::CountingImage(100); // 4 chunks
        EXPECT_EQ(rig.Run(image), LPC23XXUpdater::Result::kCompleted);
        EXPECT_EQ(rig.bootLoader->GetImage(), image);
        const std::vector<Bytes> sent = rig.Sent();
        // Start, 4 chunks and end are six messages, and the resend makes seven.
        ASSERT_EQ(sent.size(), 4u + 2u + 1u);
        // Answer n belongs to message n, so the resend is the next entry. The whole messages are
        // compared, so the counter is repeated too and not advanced.
        EXPECT_EQ(sent[static_cast<std::size_t>(c.answer)], sent[static_cast<std::size_t>(c.answer) + 1]);
        std::lock_guard<std::mutex> lock(rig.mutex);
        // The answer to the resent message finds the progress where the rejection left it.
        EXPECT_DOUBLE_EQ(rig.progress[static_cast<std::size_t>(c.answer)],
                         rig.progress[static_cast<std::size_t>(c.answer) + 1]);
    }
}

TEST(LPC23XXUpdater, EndlessRejectionOrSilenceEndsWithAFailure)
{
    struct Case
    {
        BootLoaderFaults::Mode mode;
        LPC23XXUpdater::Result result;
        // A refused run sends the start, the first chunk and eight resends of it before giving up.
        // Silence causes no resend, so it ends with the start and one chunk.
        std::size_t sent;
    };
    for (const Case c : {Case{BootLoaderFaults::Mode::Refuse, LPC23XXUpdater::Result::kFailed, 2 + 8},
                         Case{BootLoaderFaults::Mode::Silence, LPC23XXUpdater::Result::kTimedOut, 2}})
    {
        // Silence has to run out the wait, so that is short. A refusal keeps the long one, so that
        // a slow machine does not turn the failure into a timeout.
        RunnerRig rig(c.mode == BootLoaderFaults::Mode::Silence ? 300 : 30000);
        BootLoaderFaults faults;
        faults.mode = c.mode;
        faults.fromAnswer = 1;
        rig.bootLoader->SetFaults(faults);
        EXPECT_EQ(rig.Run(nrv::test::CountingImage(100)), c.result);
        EXPECT_FALSE(rig.bootLoader->IsComplete());
        EXPECT_EQ(rig.Sent().size(), c.sent);
    }
}

TEST(LPC23XXUpdater, StopEndsTheRunAndASecondStartWaitsForTheFirst)
{
    RunnerRig rig;
    TorvikLinkTiming timing = TorvikTransfer::GetTiming();
    timing.runnerAckTimeoutMs = 600000; // only the stop ends this run
    TorvikTransfer::SetTiming(timing);
    BootLoaderFaults faults;
    faults.mode = BootLoaderFaults::Mode::Silence;
    rig.bootLoader->SetFaults(faults);
    const Bytes image = nrv::test::CountingImage(50);
    juce::MemoryInputStream stream(image.data(), image.size(), false);
    // The image and the stream are declared outside the run and stay alive until it has ended,
    // since the transfer goes on after StartTransfer returns.
    ASSERT_TRUE(rig.updater.StartTransfer(rig.output.get(), &stream));
    // While a run is active a second start is turned down and leaves the first one going.
    EXPECT_FALSE(rig.updater.StartTransfer(rig.output.get(), &stream));
    EXPECT_DOUBLE_EQ(rig.updater.GetProgress(), 0.0);
    rig.updater.RequestStop();
    // RequestStop only asks. The result is read once the runner has really ended.
    nrv::test::WaitUntil([&] { return !rig.updater.IsRunning(); });
    EXPECT_EQ(rig.updater.GetResult(), LPC23XXUpdater::Result::kStopped);

    // The same rig then completes a full transfer, which shows that an earlier stop does not carry
    // over into the next run.
    rig.bootLoader->SetFaults({});
    timing.runnerAckTimeoutMs = 30000;
    TorvikTransfer::SetTiming(timing);
    EXPECT_EQ(rig.Run(image), LPC23XXUpdater::Result::kCompleted);
    EXPECT_EQ(rig.bootLoader->GetImage(), image);
}
