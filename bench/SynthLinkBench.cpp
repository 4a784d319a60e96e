// The synthesizer link against the simulated synthesizer answering at once: 200 setting reads, then
// a 4 KiB block stored and read back; beside a plain loop that sends the very same messages over
// the same virtual ports and waits on a condition variable for each answer.
// Then a 256 KiB firmware image through the transfer runner to the simulated synthesizer in update
// mode, beside a plain loop exchanging the very same chunks and acknowledgements.
// Then the link manager saving the 16 presets of one bank to files and then the 8 sequences, each
// beside a plain loop exchanging the same messages and writing the same files.
// Then the link manager reading 60 parameters and the information of every preset slot (state 4 to
// 5) from the simulated synthesizer, beside a plain loop sending the same requests over the same
// virtual ports.
// Rounds alternate the two; the ratio printed is the median of the rounds' ratios.
// Usage: synth_link_bench [rounds (21)]
#include "bench/QuickRun.h"

#include "tests/app/synth/RunnerRig.h"
#include "tests/app/synth/SynthLinkRig.h"

#include "app/synth/MidiManager.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/ScriptedModal.h"
#include "testing/support/HeadlessApplication.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using namespace Velmora::TorvikRodaru;
using Clock = std::chrono::steady_clock;

constexpr int kReads = 200;
constexpr std::size_t kBlock = 4096;
// The flat slot number of bank 2, preset 5, with 16 presets to a bank: 2 * 16 + 5 = 37. It must
// agree with the 2 and 5 that RunLink passes.
constexpr int kSlot = 2 * 16 + 5;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The link's way: requests and transfers through the matcher and the dispatch.
bool RunLink(nrv::test::SynthLinkRig& rig)
{
    // The setting is given a known value so that RunLink can check every read against it.
    rig.synth->SetSetting(5, 42);
    for (int i = 0; i < kReads; ++i)
    {
        // Starts from 0 in each pass, so a 42 left by the previous read cannot pass for a new
        // answer.
        std::uint8_t value = 0;
        if (!TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value) || value != 42)
            return false;
    }
    TorvikPresetInfo info;
    info.bytes[4] = kSlot;
    TorvikTransfer::StorePresetInfo(rig.output.get(), 2, 5, info);
    TorvikTransfer::TemplateTransfer out(kBlock);
    // Multiplying by 7 modulo 256 gives 256 different values before the pattern repeats, for
    // example index 37 gives 259 - 256 = 3. A shifted chunk therefore shows up in the comparison
    // below.
    for (std::size_t i = 0; i < kBlock; ++i)
        static_cast<std::uint8_t*>(out.GetBlock().getData())[i] = static_cast<std::uint8_t>(i * 7);
    if (!out.Send(rig.output.get()) || !TorvikTransfer::ReadPresetInfo(rig.output.get(), 2, 5, info))
        return false;
    // Starts empty, so the comparison holds only if both the length and the bytes came from the
    // transfer.
    TorvikTransfer::TemplateTransfer in(0);
    return in.Receive(rig.output.get()) && in.GetBlock() == out.GetBlock();
}

// The plain way: the same host messages, each followed by a wait for one incoming message when the
// device answers it.
class PlainLoop final : public nrv::platform::MidiInputReceiver
{
public:
    // The rig's constructor takes the receiver, so the loop has to exist first and learns of the
    // rig afterwards. Call this before Run, which uses mRig without a check.
    void Attach(nrv::test::SynthLinkRig& rig) { mRig = &rig; }

    // Counts every incoming message and ignores its content. Run therefore shows that an answer
    // came, not that it was the right one.
    void HandleIncomingMidi(const juce::MidiMessage&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mArrived;
        mChanged.notify_all();
    }

    // Sends the messages in order and waits after each one that the device answers. Each message
    // needs at least nine bytes, because byte 8 holds the command that decides whether to wait.
    // Returns false as soon as one answer fails to come.
    bool Run(const std::vector<std::vector<std::uint8_t>>& messages)
    {
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            const std::vector<std::uint8_t>& bytes = messages[i];
            // The acknowledgement of a received block's last chunk is the last of its run.
            const bool lastAck = bytes[8] == kTorvikTemplateAck &&
                                 (i + 1 == messages.size() || messages[i + 1][8] != kTorvikTemplateAck);
            // With three template acknowledgements in a row, the first two each bring another
            // chunk and are waited for, while the third ends the block and brings nothing. Waiting
            // after it, or after a store command, would run into the timeout.
            const bool answered = bytes[8] != kTorvikStorePreset && !lastAck;
            int expected = 0;
            {
                // The target is fixed before sending, so an answer that arrives before the wait
                // begins still counts. The lock is let go before Send, since the receiver takes
                // the same mutex and would block if the answer came in during that call.
                std::lock_guard<std::mutex> lock(mMutex);
                expected = mArrived + 1;
            }
            mRig->output->Send(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
            if (!answered)
                continue;
            std::unique_lock<std::mutex> lock(mMutex);
            // The condition is tested before sleeping and after each wake-up, so an early answer
            // or a spurious wake-up does no harm. Five seconds without the answer fail the run.
            if (!mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mArrived >= expected; }))
                return false;
        }
        return true;
    }

private:
    nrv::test::SynthLinkRig* mRig = nullptr;
    std::mutex mMutex;
    std::condition_variable mChanged;
    // Guarded by mMutex and never reset. Run counts from its current value, which lets one object
    // play several message lists in turn, as the saving rounds do.
    int mArrived = 0;
};

constexpr std::size_t kImage = 256 * 1024;

// Every message but the last (the end of the update) is answered by one acknowledgement.
class PlainFirmwareLoop final : public nrv::platform::MidiInputReceiver
{
public:
    // May come in while Run is between sending and waiting, so the count is kept under the mutex
    // and not just signalled.
    void HandleIncomingMidi(const juce::MidiMessage&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mArrived;
        mChanged.notify_all();
    }

    // Takes the output port as an argument, so unlike PlainLoop it needs no rig attached first.
    bool Run(nrv::platform::MidiOutputPort& output, const std::vector<std::vector<std::uint8_t>>& messages)
    {
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            int expected = 0;
            {
                // Read before sending, for the same reason as in PlainLoop: an acknowledgement
                // that beats the wait must not be missed.
                std::lock_guard<std::mutex> lock(mMutex);
                expected = mArrived + 1;
            }
            output.Send(juce::MidiMessage(messages[i].data(), static_cast<int>(messages[i].size())));
            // Leaves before the wait, since nothing answers the last message and waiting for it
            // would fail the run after five seconds.
            if (i + 1 == messages.size())
                break;
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mArrived >= expected; }))
                return false;
        }
        return true;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mArrived = 0;
};

// The firmware rounds; false when a run failed.
bool RunFirmwareRounds(int rounds)
{
    // A repeating but uneven pattern, starting 1, 14, 27, lets the comparison with the boot
    // loader's image catch chunks that were lost or misplaced.
    std::vector<std::uint8_t> image(kImage);
    for (std::size_t i = 0; i < kImage; ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + 1);
    std::vector<double> ratios;
    // Larger than any real round, so the first measured time replaces it.
    double best = 1e9;
    double bestPlain = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        // Filled by the runner's half and replayed by the plain half, so the runner has to go
        // first in each round.
        std::vector<std::vector<std::uint8_t>> sent;
        double runnerSeconds = 0;
        {
            nrv::test::RunnerRig rig(5000);
            // The clock starts once the rig is built. The image comparison falls inside the timed
            // part, here and in the plain half alike, so it weighs on both.
            const Clock::time_point start = Clock::now();
            if (rig.Run(image) != LPC23XXUpdater::Result::kCompleted || rig.bootLoader->GetImage() != image)
            {
                std::fprintf(stderr, "the runner failed\n");
                return false;
            }
            runnerSeconds = Seconds(Clock::now() - start);
            best = std::min(best, runnerSeconds);
            sent = rig.Sent();
        }
        {
            // Declared before the rig, which is given its address, so that it is destroyed after
            // the rig.
            PlainFirmwareLoop plain;
            nrv::test::RunnerRig rig(5000, &plain);
            const Clock::time_point start = Clock::now();
            if (!plain.Run(*rig.output, sent) || rig.bootLoader->GetImage() != image)
            {
                std::fprintf(stderr, "the plain firmware loop failed\n");
                return false;
            }
            const double plainSeconds = Seconds(Clock::now() - start);
            bestPlain = std::min(bestPlain, plainSeconds);
            // Dividing times from the same round lets a slow spell of the machine weigh on both
            // sides. The two best times may come from different rounds, so their quotient need not
            // match the median ratio.
            ratios.push_back(runnerSeconds / plainSeconds);
        }
        // Comes after both blocks have closed, when the rigs that might still use the singletons
        // are gone.
        nrv::ReleaseAllSingletons();
    }
    // The element at size / 2 is the middle one for an odd count and the upper of the two middle
    // ones for an even count. With 7 rounds it is index 3. The list must not be empty, which main
    // ensures by asking for at least three rounds.
    std::sort(ratios.begin(), ratios.end());
    std::printf("firmware runner: %zu-byte image: best %.4f s; plain loop: best %.4f s; median ratio %.2f "
                "(goal <= 1.2)\n",
                kImage, best, bestPlain, ratios[ratios.size() / 2]);
    return true;
}

constexpr int kParameters = 60;

// A librarian of 60 continuous parameters named by set commands of the table.
class BenchController final : public ILinkController, public Velmora::JuceVelmoraLib::IParameterListener
{
public:
    BenchController()
    {
        // The ids run from 100 to 159 and must match the paramid values that LoadBenchParameters
        // writes.
        for (int i = 0; i < kParameters; ++i)
        {
            mControllers.push_back(std::make_unique<Velmora::JuceVelmoraLib::BasicParameterController>(100 + i, this));
            // The entry holds a plain pointer to a controller owned by mControllers. It stays
            // valid when that vector grows, because only the unique_ptr moves and not the
            // controller itself.
            mEntries.push_back({100 + i, mControllers.back().get()});
        }
    }
    // Values are neither kept nor produced here, so the controller adds next to nothing to the
    // time measured for the link.
    float GetParameterValue(int) override { return 0.0f; }
    void SetParameterValue(int, float) override {}
    void NotifyTransferRunning() override {}
    void NotifyTransferEnded() override {}
    // Hands out a copy of the list, but the pointers in it are good only while this controller
    // lives.
    std::vector<LinkedParameter> GetParameterControllers() override { return mEntries; }
    void OnParameterChanged(int) override {}
    std::string GetValueText(int) override { return {}; }

private:
    std::vector<std::unique_ptr<Velmora::JuceVelmoraLib::BasicParameterController>> mControllers;
    std::vector<LinkedParameter> mEntries;
};

bool LoadBenchParameters()
{
    // There are 19 commands for 60 parameters, so the names repeat while the ids stay distinct.
    // Parameter 19 uses command 5 again, and parameter 59 uses entry 59 % 19 = 2, command 9.
    const int setCommands[] = {5, 7, 9, 11, 13, 15, 17, 19, 37, 42, 44, 46, 48, 50, 52, 60, 62, 64, 66};
    std::string text = "<rootnode>";
    for (int i = 0; i < kParameters; ++i)
        text += std::string("<param name=\"") +
                TorvikSysexCommandNames[static_cast<std::size_t>(
                    setCommands[i % static_cast<int>(std::size(setCommands))])] +
                "\" paramid=\"" + std::to_string(100 + i) + "\" mapping-min=\"0\" mapping-max=\"127\"/>";
    text += "</rootnode>";
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("LinkBenchRizazi.xml");
    file.replaceWithText(text);
    // The result is kept so that the temporary file is deleted whether or not it loaded.
    const bool loaded = Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->LoadFile(
        file.getFullPathName().toStdString());
    file.deleteFile();
    return loaded;
}

// The state once it is one of the two.
int WaitForState(MidiManager& link, int state, int failure)
{
    // Polls until one of the two states is seen and has no time limit of its own. Pass states in
    // which the link comes to rest, since one it merely passes through could be missed between two
    // polls.
    int now = link.GetState();
    while (now != state && now != failure)
    {
        std::this_thread::yield();
        now = link.GetState();
    }
    return now;
}

// The reading rounds; false when a run failed.
bool RunParameterReadRounds(int rounds)
{
    // Kept outside the loop for the report, which shows the count from the last round.
    int presetInfoRequests = 0;
    std::vector<double> ratios;
    double best = 1e9;
    double bestPlain = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        // Done before any clock starts, so parsing the file is not part of the measured reading.
        if (!LoadBenchParameters())
        {
            std::fprintf(stderr, "the parameter file did not load\n");
            return false;
        }
        std::vector<std::vector<std::uint8_t>> sent;
        int parameterRequests = 0;
        int infoRequests = 0;
        double linkSeconds = 0;
        {
            auto backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
            // The virtual backend is selected before the link is made and before the device is
            // plugged in, so that both meet on the same ports.
            nrv::platform::SelectMidiBackend(backend);
            nrv::devicesim::SimulatedDevice::Config config;
            config.name = "Quandor";
            config.identity = *nrv::devicesim::SynthesizerPersonality::IdentityOf("Quandor", {1, 2, 0, 0});
            nrv::devicesim::SimulatedDevice device(backend, config);
            device.AddPersonality(std::make_unique<nrv::devicesim::SynthesizerPersonality>(
                *nrv::devicesim::SynthesizerPersonality::ProductByteOf("Quandor")));
            device.Plug();
            // Declared before the link, which holds its address, so that it outlives the link.
            BenchController controller;
            MidiManager link(&controller);
            link.SetDevice("Quandor");
            link.StartDetection();
            // Detection has to succeed before the reading can start, and it is left out of the
            // timing.
            if (WaitForState(link, MidiManager::kFound, MidiManager::kNotFound) != MidiManager::kFound)
            {
                std::fprintf(stderr, "the link did not find the synthesizer\n");
                return false;
            }
            // Marks where detection traffic ends, so that only messages from the reading itself
            // are replayed by the plain loop.
            const std::size_t before = device.GetReceivedMessages().size();
            const Clock::time_point start = Clock::now();
            link.ReadAllParameters();
            // The same state is given twice because only one outcome is awaited here.
            WaitForState(link, MidiManager::kRead, MidiManager::kRead);
            linkSeconds = Seconds(Clock::now() - start);
            best = std::min(best, linkSeconds);
            const std::vector<juce::MidiMessage> received = device.GetReceivedMessages();
            // The reading also asks for every preset slot's information (command 25): the plain
            // loop sends those requests too.
            for (std::size_t i = before; i < received.size(); ++i)
            {
                sent.emplace_back(received[i].getRawData(), received[i].getRawData() + received[i].getRawDataSize());
                // The length is tested before byte 8 is read. A shorter message is counted as a
                // parameter request and so makes the check on the total below fail.
                if (received[i].getRawDataSize() > 8 && received[i].getRawData()[8] == 25)
                    ++infoRequests;
                else
                    ++parameterRequests;
            }
            // The link is stopped while its controller, device and backend still exist, and only
            // then is the backend deselected.
            link.Quit();
            nrv::platform::SelectMidiBackend(nullptr);
        }
        presetInfoRequests = infoRequests;
        // The comparison means something only if the link sent exactly one request per parameter.
        // A repeated or missing request ends the benchmark instead of distorting the ratio.
        if (parameterRequests != kParameters)
        {
            std::fprintf(stderr, "the link read %d parameters\n", parameterRequests);
            return false;
        }
        {
            PlainLoop plain;
            nrv::test::SynthLinkRig rig("Quandor", &plain);
            plain.Attach(rig);
            const Clock::time_point start = Clock::now();
            // The recorded requests go out in the order the device received them, with preset
            // information requests included, so both sides exchange the same messages.
            if (!plain.Run(sent))
            {
                std::fprintf(stderr, "the plain read loop failed\n");
                return false;
            }
            const double plainSeconds = Seconds(Clock::now() - start);
            bestPlain = std::min(bestPlain, plainSeconds);
            ratios.push_back(linkSeconds / plainSeconds);
        }
        nrv::ReleaseAllSingletons();
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("link manager: reading %d parameters and %d preset slots' information: best %.4f s; plain loop: "
                "best %.4f s; median ratio %.2f (goal <= 1.2)\n",
                kParameters, presetInfoRequests, best, bestPlain, ratios[ratios.size() / 2]);
    return true;
}

constexpr int kBankPresets = 16;
constexpr std::size_t kPresetData = 512;

// Returns the raw bytes of the messages from index from onwards. Pass the message count taken
// before the step of interest: with 3 before and 10 now, the result is messages 3 to 9. If nothing
// was added, it is empty.
std::vector<std::vector<std::uint8_t>> ReceivedSince(const nrv::devicesim::SimulatedDevice& device, std::size_t from)
{
    std::vector<std::vector<std::uint8_t>> messages;
    const std::vector<juce::MidiMessage> received = device.GetReceivedMessages();
    for (std::size_t i = from; i < received.size(); ++i)
        messages.emplace_back(received[i].getRawData(), received[i].getRawData() + received[i].getRawDataSize());
    return messages;
}

// Writes the same bytes as the link's file, plainly.
void CopyFile(const juce::File& from, const juce::File& to)
{
    // Reading the link's file counts towards the plain loop's time as well as writing the copy.
    // The stream closes when the function returns, so flushing it is timed too.
    juce::MemoryBlock bytes;
    from.loadFileAsData(bytes);
    std::ofstream stream(to.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    stream.write(static_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getSize()));
}

// The preset and sequence saving rounds; false when a run failed.
bool RunDeviceSaveRounds(int rounds)
{
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("synth_link_bench_saves");
    // Clears files left by a run that ended early, then creates the folder that both halves write
    // to.
    folder.deleteRecursively();
    folder.createDirectory();
    std::vector<double> presetRatios;
    std::vector<double> sequenceRatios;
    double bestPresets = 1e9;
    double bestSequences = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::vector<std::uint8_t>> presetMessages;
        std::vector<std::vector<std::uint8_t>> sequenceMessages;
        double linkPresets = 0;
        double linkSequences = 0;
        {
            auto backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
            nrv::platform::SelectMidiBackend(backend);
            nrv::devicesim::SimulatedDevice::Config config;
            config.name = "Quandor";
            config.identity = *nrv::devicesim::SynthesizerPersonality::IdentityOf("Quandor", {1, 2, 0, 0});
            nrv::devicesim::SimulatedDevice device(backend, config);
            auto personality = std::make_unique<nrv::devicesim::SynthesizerPersonality>(
                *nrv::devicesim::SynthesizerPersonality::ProductByteOf("Quandor"));
            for (int slot = 0; slot < kBankPresets; ++slot)
            {
                // Byte 9 differs from slot to slot, running from 'A' for slot 0 to 'P' for slot
                // 15.
                std::array<std::uint8_t, 32> info{};
                info[9] = static_cast<std::uint8_t>('A' + slot);
                // Fills slots 0 to 15, the ones that the save below addresses as bank 0. Each
                // block is filled with its own slot number.
                personality->SetSlot(slot, info,
                                     std::vector<std::uint8_t>(kPresetData, static_cast<std::uint8_t>(slot)));
            }
            for (int sequence = 0; sequence < 8; ++sequence)
            {
                nrv::devicesim::SynthesizerPersonality::Steps steps{};
                steps.fill(static_cast<std::uint8_t>(40 + sequence));
                personality->SetSequence(sequence, steps);
            }
            // The slots and sequences have to be set before this line, because the move leaves
            // personality empty.
            device.AddPersonality(std::move(personality));
            device.Plug();
            BenchController controller;
            MidiManager link(&controller);
            link.SetDevice("Quandor");
            link.StartDetection();
            if (WaitForState(link, MidiManager::kFound, MidiManager::kNotFound) != MidiManager::kFound)
            {
                std::fprintf(stderr, "the link did not find the synthesizer\n");
                return false;
            }
            const std::size_t before = device.GetReceivedMessages().size();
            Clock::time_point start = Clock::now();
            for (int slot = 0; slot < kBankPresets; ++slot)
            {
                // The plain half reads these files back as the source of its copies, so the folder
                // has to last until that half is done.
                const juce::File file = folder.getChildFile("link" + juce::String(slot) + ".ovp");
                if (!link.SaveDevicePresetToFile(0, slot, file.getFullPathName().toStdString()))
                {
                    std::fprintf(stderr, "the link did not save preset %d\n", slot);
                    return false;
                }
            }
            linkPresets = Seconds(Clock::now() - start);
            presetMessages = ReceivedSince(device, before);
            // Separates the sequence traffic from the preset traffic, so that each can be replayed
            // and timed by itself.
            const std::size_t middle = device.GetReceivedMessages().size();
            nrv::platform::ScriptedModal modal;
            nrv::platform::ScopedModal scoped(modal);
            // The answer is lined up before the save asks its question, and outside the timed
            // part. Cancel turns down the extra MIDI files, so the .ovseq file is the one to copy
            // later.
            modal.PressButton("Cancel");
            start = Clock::now();
            if (!link.SaveSequencesToFile(folder.getChildFile("link.ovseq")))
            {
                std::fprintf(stderr, "the link did not save the sequences\n");
                return false;
            }
            linkSequences = Seconds(Clock::now() - start);
            sequenceMessages = ReceivedSince(device, middle);
            link.Quit();
            nrv::platform::SelectMidiBackend(nullptr);
        }
        {
            PlainLoop plain;
            nrv::test::SynthLinkRig rig("Quandor", &plain);
            plain.Attach(rig);
            // The block length has to equal the link's, because the replayed acknowledgements fit
            // the number of chunks of a 512-byte block. The preset information may stay zero, as
            // PlainLoop does not look at what the answers contain.
            for (int slot = 0; slot < kBankPresets; ++slot)
                rig.synth->SetSlot(slot, {}, std::vector<std::uint8_t>(kPresetData, static_cast<std::uint8_t>(slot)));
            Clock::time_point start = Clock::now();
            if (!plain.Run(presetMessages))
            {
                std::fprintf(stderr, "the plain preset loop failed\n");
                return false;
            }
            // The copies are written after all the exchanges, while the link writes a file per
            // preset. The total work is the same, and both are inside the timed span.
            for (int slot = 0; slot < kBankPresets; ++slot)
                CopyFile(folder.getChildFile("link" + juce::String(slot) + ".ovp"),
                         folder.getChildFile("plain" + juce::String(slot) + ".ovp"));
            const double plainPresets = Seconds(Clock::now() - start);
            // The same box as the link's save, through the same seam.
            nrv::platform::ScriptedModal modal;
            nrv::platform::ScopedModal scoped(modal);
            modal.PressButton("Cancel");
            start = Clock::now();
            // The answer is not used. The box is shown only so that its cost is in both times.
            ModalWindowHandler::AskOkCancel("Generate MidiFiles?", "You are about to save your sequences as a .ovseq "
                                                                   "file.\nWould you like to generate separate "
                                                                   "MidiFiles too?");
            if (!plain.Run(sequenceMessages))
            {
                std::fprintf(stderr, "the plain sequence loop failed\n");
                return false;
            }
            CopyFile(folder.getChildFile("link.ovseq"), folder.getChildFile("plain.ovseq"));
            const double plainSequences = Seconds(Clock::now() - start);
            bestPresets = std::min(bestPresets, linkPresets);
            bestSequences = std::min(bestSequences, linkSequences);
            presetRatios.push_back(linkPresets / plainPresets);
            sequenceRatios.push_back(linkSequences / plainSequences);
        }
        nrv::ReleaseAllSingletons();
    }
    folder.deleteRecursively();
    // Presets and sequences are sorted apart, so each median belongs to one kind of saving and
    // they may come from different rounds.
    std::sort(presetRatios.begin(), presetRatios.end());
    std::sort(sequenceRatios.begin(), sequenceRatios.end());
    std::printf("link manager: saving %d presets of %zu bytes: best %.4f s, median ratio %.2f (goal <= 1.3); "
                "saving 8 sequences (with the box): best %.4f s, median ratio %.2f (goal <= 1.3)\n",
                kBankPresets, kPresetData, bestPresets, presetRatios[presetRatios.size() / 2], bestSequences,
                sequenceRatios[sequenceRatios.size() / 2]);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // An argument of 0, a negative number or text that is no number becomes 1, so the lists of
    // ratios are never empty when a median is taken.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : nrv::bench::Scaled(21);
    std::vector<double> ratios;
    double best = 1e9;
    double bestPlain = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        // Holds what the link sent in this round, for the plain loop to send again.
        std::vector<std::vector<std::uint8_t>> sent;
        double linkSeconds = 0;
        {
            nrv::test::SynthLinkRig rig;
            const Clock::time_point start = Clock::now();
            if (!RunLink(rig))
            {
                std::fprintf(stderr, "the link run failed\n");
                return 1;
            }
            linkSeconds = Seconds(Clock::now() - start);
            best = std::min(best, linkSeconds);
            // Copied after the time is taken, so recording the messages for the replay is not
            // charged to the link.
            sent = rig.Sent();
        }
        {
            PlainLoop plain;
            nrv::test::SynthLinkRig rig("Quandor", &plain);
            plain.Attach(rig);
            const Clock::time_point start = Clock::now();
            if (!plain.Run(sent))
            {
                std::fprintf(stderr, "the plain run failed\n");
                return 1;
            }
            const double plainSeconds = Seconds(Clock::now() - start);
            bestPlain = std::min(bestPlain, plainSeconds);
            ratios.push_back(linkSeconds / plainSeconds);
        }
        nrv::ReleaseAllSingletons();
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("synth link: %d reads, %zu-byte send and receive: best %.4f s; plain loop: best %.4f s; "
                "median ratio %.2f (goal <= 1.2)\n",
                kReads, kBlock, best, bestPlain, ratios[ratios.size() / 2]);
    // Firmware gets a third of the rounds but no fewer than three: 21 gives 7, and 5 gives 3. A
    // failed part ends the program with status 1, and the later parts do not run.
    if (!RunFirmwareRounds(std::max(3, rounds / 3)))
        return 1;
    if (!RunParameterReadRounds(rounds))
        return 1;
    // The save asks whether to write MIDI files in a box, answered by the scripted seam.
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    // The application factory has to be set before JUCE starts up here. The initialiser stays in
    // place until the saving rounds have finished, since the return value is worked out before it
    // is destroyed.
    const juce::ScopedJuceInitialiser_GUI gui;
    // The exit status tells only whether the runs worked. A ratio above its goal is printed but
    // does not change the status.
    return RunDeviceSaveRounds(rounds) ? 0 : 1;
}
