// Recall and store through the communication controller: the shipped dialect-2 pad description
// loaded for real, its simulated device on the virtual ports, the views in a window on the
// desktop and every error window answered by the scripted modal seam.
#include "tests/app/midi/MidiTestSupport.h"
#include "tests/support/SimulatedVelmoraDevice.h"

#include "app/console/MidiConsole.h"
#include "app/console/MidiTextLayout.h"
#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/midi/CommunicationController.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Editor.h"
#include "app/model/ProtocolFactory.h"
#include "app/shell/EmbeddedImages.h"
#include "app/shell/StatusBar.h"
#include "platform/ScriptedModal.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/VelmoraPersonality.h"

using namespace nrv;
using namespace nrv::test;
using devicesim::SimulatedDevice;

namespace
{
using Clock = std::chrono::steady_clock;

// First in the command chain: counts the internal command and hands everything else on.
class InternalCommandCounter : public juce::ApplicationCommandTarget
{
public:
    // The next target is held by reference and has to outlive the counter. The fixture ensures
    // this by declaring mCounter after mController.
    explicit InternalCommandCounter(juce::ApplicationCommandTarget& next)
        : mNext(next)
    {
    }
    // With this link a search for a command that the counter does not list goes on to the
    // controller, which is how the console commands are found in the last test.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return &mNext; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override { commands.add(CommandIds::kInternal); }
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        if (id == CommandIds::kInternal)
            info.setInfo("Internal", {}, "Device", 0);
    }
    bool perform(const InvocationInfo& info) override
    {
        if (info.commandID != CommandIds::kInternal)
            return false;
        ++performed;
        return true;
    }
    int performed = 0;

private:
    juce::ApplicationCommandTarget& mNext;
};

// A protocol whose single-field operations fail at a chosen call, for the list transfers.
class ListProtocol : public RecordingProtocol
{
public:
    // Reads and writes share one count through Next, so a test has to set calls back to 0 between
    // two transfers.
    juce::Result ReadItem(int, const Item*, const Field*) override { return Next(); }
    juce::Result WriteItem(int, const Item*, const Field*) override { return Next(); }
    void SendStoreMessage(int) override { ++storeMessages; }
    void SendRecallMessage(int) override { ++recallMessages; }
    void UpdateAllMessageKeys() override { ++keyUpdates; }

    // Counted from 1, so 2 lets the first field pass and fails the second. The count never reaches
    // -1, which therefore means no failure.
    int failAtCall = 2;
    int calls = 0;
    int storeMessages = 0;
    int recallMessages = 0;
    int keyUpdates = 0;

private:
    juce::Result Next()
    {
        ++calls;
        return calls == failAtCall ? juce::Result::fail("The second field was not read.") : juce::Result::ok();
    }
};

// What the views and the ports looked like while a transfer let the message loop run.
struct DuringTransfer
{
    // Each starting value is the opposite of what a running transfer should show, so a look that
    // never took place cannot pass for a good one.
    bool seen = false;
    bool busy = false;
    bool portsOpen = false;
    bool probeEnabled = true;
    bool statusBarEnabled = false;
    bool progressShown = false;
};

class CommunicationControllerTest : public testing::Test
{
protected:
    CommunicationControllerTest()
    {
        // The virtual ports are chosen before Connect creates MidiCommunication, so that it finds
        // these and not the machine's own.
        platform::SelectMidiBackend(mBackend);
        mWindow.setSize(700, 500);
        mWindow.addAndMakeVisible(mProbe);
        mWindow.addAndMakeVisible(mStatusBar);
        mWindow.addAndMakeVisible(mPanel);
        mWindow.addAndMakeVisible(mConsole);
        mProbe.setBounds(0, 0, 100, 30);
        mPanel.setBounds(0, 40, 300, 200);
        mConsole.setBounds(310, 40, 380, 400);
        mStatusBar.setBounds(0, 470, 700, 30);
        mWindow.addToDesktop(0);
        mWindow.setVisible(true);
        mController.SetViews(&mWindow, &mStatusBar, &mPanel, &mConsole);
        // The counter goes in front of the controller, so it receives the internal command that a
        // transfer invokes at its end.
        Commands::GetInstance()->setFirstCommandTarget(&mCounter);
    }

    ~CommunicationControllerTest() override
    {
        // Asks for an existing instance so that the teardown does not create one. The ports are
        // closed while the simulated device and its backend are still there.
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        {
            midi->RemoveListener(&mController);
            midi->CloseDevice();
        }
        // Commands is shared by the whole process and would otherwise keep a pointer to the
        // counter after the fixture is gone.
        Commands::GetInstance()->setFirstCommandTarget(nullptr);
        mWindow.removeFromDesktop();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        // The device is plugged into the virtual backend, so it goes before that backend is
        // deselected.
        mDevice.reset();
        platform::SelectMidiBackend(nullptr);
    }

    // The pad description (dialect 2, eight memories, memory 0 the working memory) with its
    // simulated device plugged in, holding every value in memories 0 and 3; ports closed.
    void Connect()
    {
        ASSERT_NO_FATAL_FAILURE(LoadShippedDescription("TorranPad.json"));
        Device& device = *Device::GetInstance();
        mProtocol = dynamic_cast<VelmoraProtocol*>(device.GetProtocol());
        ASSERT_NE(mProtocol, nullptr);

        auto personality = MakeVelmoraValues(device, {0, 3}, PatternValue);
        // The pointer is taken before ownership moves to the simulated device. It stays good as
        // long as mDevice lives, which lets tests count requests and set faults.
        mPersonality = personality.get();
        mDevice = PlugSimulatedDevice(mBackend, device, std::move(personality));
        MidiCommunication::GetInstance();
    }

    // Looks at the views and ports the first time the transfer runs the message loop.
    void ProbeDuringTransfer(std::function<void()> alsoRun = {})
    {
        // The lambda is queued and runs when messages are next handled. Called just before a
        // transfer, it therefore runs inside that transfer. alsoRun is copied into it, since this
        // method has returned by then.
        juce::MessageManager::callAsync([this, alsoRun] {
            mDuring.seen = true;
            mDuring.busy = BusyState::IsBusy();
            mDuring.portsOpen = MidiCommunication::GetInstance()->IsOpen();
            mDuring.probeEnabled = mProbe.isEnabled();
            mDuring.statusBarEnabled = mStatusBar.isEnabled();
            mDuring.progressShown = mStatusBar.HasProgressBar();
            if (alsoRun)
                alsoRun();
        });
    }

    juce::String Status() { return mStatusBar.GetMessageLabel().getText(); }

    bool ReceivedMessage(const juce::String& hex) const
    {
        // Compares lower-case hexadecimal without spaces, so the text passed in must have that
        // form. The whole list is searched, whatever step of the test a message came from.
        for (const auto& message : mDevice->GetReceivedMessages())
            if (juce::String::toHexString(message.getRawData(), message.getRawDataSize(), 0) == hex)
                return true;
        return false;
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<SimulatedDevice> mDevice;
    devicesim::VelmoraPersonality* mPersonality = nullptr;
    VelmoraProtocol* mProtocol = nullptr;

    platform::ScriptedModal mModal;
    // Declared after mModal so that it is destroyed first, while the modal it refers to still
    // exists.
    platform::ScopedModal mScopedModal{mModal};
    juce::Component mWindow{"Main Component"};
    juce::TextButton mProbe{"Probe"};
    StatusBar mStatusBar;
    DevicePanel mPanel{nullptr, nullptr};
    MidiConsole mConsole;
    // Declared after the views it is given pointers to, so it is destroyed before them.
    CommunicationController mController;
    InternalCommandCounter mCounter{mController};
    DuringTransfer mDuring;
};
} // namespace

TEST_F(CommunicationControllerTest, RecallFillsTheStoreAndLeavesThePortsAsFound)
{
    Connect();
    struct Case
    {
        int memory;
        bool synchronised;
        const char* status;
    };
    // Memory 0 first: recalling memory 3 loads it into the working memory.
    for (const Case& c : {Case{0, true, "Device configuration recalled."}, Case{3, false, "Memory 3 recalled."}})
    {
        SCOPED_TRACE(c.memory);
        MidiCommunication* midi = MidiCommunication::GetInstance();
        // The two cases start with the ports open and closed. The recall must leave them that way,
        // which is checked after it with IsOpen.
        if (c.synchronised)
            ASSERT_EQ(midi->OpenDevice(false, false), "");
        else
            midi->CloseDevice();
        Device::GetInstance()->SetSynchronised(c.synchronised);
        // Clears the values first, so that those left by the case before cannot be taken for
        // recalled ones.
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
            Editor::GetInstance()->SetValue(entry.second, 0);
        const int requestsBefore = mPersonality->GetRequestCount();
        const int countBefore = mCounter.performed;
        // Resets the record to its failing start values before each transfer, so one case cannot
        // pass on what the other saw.
        mDuring = {};
        ProbeDuringTransfer();

        const juce::Result result = mController.RecallMemory(c.memory);

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        const auto [matching, total] = BulkKeysMatching(c.memory);
        // Comparing the two counts alone would also pass with no keys at all, so a lower bound is
        // set on the total.
        EXPECT_GT(total, 100);
        EXPECT_EQ(matching, total);
        // Only a numbered memory is asked to load first; the template values that no bulk
        // operation carries are asked one by one, and read as well.
        const int operations = static_cast<int>(Device::GetInstance()->GetBulkOperations().size());
        const std::vector<ValueKey> alone = TemplateKeysOutsideBulk();
        EXPECT_FALSE(alone.empty());
        for (const ValueKey& key : alone)
            EXPECT_EQ(Editor::GetInstance()->GetValue(key), PatternValue(key, c.memory)) << key.ToString();
        // One request per bulk operation and one per value outside them. Memory 3 adds one more to
        // load it into the working memory, so its count is one above that of memory 0.
        EXPECT_EQ(mPersonality->GetRequestCount() - requestsBefore,
                  operations + static_cast<int>(alone.size()) + (c.memory != 0 ? 1 : 0));
        EXPECT_EQ(Status(), c.status);
        EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);
        EXPECT_TRUE(mModal.Records().empty());

        ASSERT_TRUE(mDuring.seen);
        EXPECT_TRUE(mDuring.busy);
        EXPECT_TRUE(mDuring.portsOpen);
        EXPECT_FALSE(mDuring.probeEnabled);
        EXPECT_TRUE(mDuring.statusBarEnabled);
        EXPECT_TRUE(mDuring.progressShown);

        EXPECT_EQ(midi->IsOpen(), c.synchronised);
        EXPECT_TRUE(mProbe.isEnabled());
        EXPECT_FALSE(BusyState::IsBusy());
        // The bar is taken away and the internal command arrives through the message loop after
        // RecallMemory has returned, so both are waited for. One more command than before shows
        // that it was invoked once.
        EXPECT_TRUE(PumpUntil([&] { return !mStatusBar.HasProgressBar(); }));
        EXPECT_TRUE(PumpUntil([&] { return mCounter.performed == countBefore + 1; }));
    }
}

// Loading the description stops the log thread; the lines of the recall after it must still
// reach the log file without waiting for a warning or the end of the program.
TEST_F(CommunicationControllerTest, ARecallsNoticeReachesTheLogFileAfterTheLoadStoppedTheLogThread)
{
    const juce::File logFile = DataRoot().getChildFile("norvane.log");
    const juce::File conf = DataRoot().getChildFile("log.conf");
    WriteFile(conf, "OutputFile " + logFile.getFullPathName().toStdString() + "\nExtendedFilename 0\nmidi notice\n");
    // The configuration is read before Connect, so that the load already writes to this file. The
    // flush line checked next shows that the log thread was stopped before the recall begins.
    CSingleton<CLog>::GetInstance()->ReadConfiguration(conf.getFullPathName().toStdString(), "");
    Connect();
    ASSERT_NE(ReadFile(logFile).find("LOG FLUSH DONE"), std::string::npos);

    ASSERT_TRUE(mController.RecallMemory(0).wasOk());
    const std::string line = "| midi            | notice | Recall Memory #0 in Torran Pad\n";
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(logFile).find(line) != std::string::npos; })) << ReadFile(logFile);
}

TEST_F(CommunicationControllerTest, StoreSendsTheStoreMessageUnlessToTheWorkingMemory)
{
    Connect();
    struct Case
    {
        int memory;
        bool workingMemory;
        bool storeMessage;
        const char* status;
    };
    // The choice depends on both fields: memory 0 gets no store message while it is the working
    // memory, but is stored like the others when it is not. Nothing clears the received messages
    // between cases, so the case that expects no message for memory 0 must come before the one
    // that sends it.
    for (const Case& c : {Case{5, true, true, "Configuration stored to memory 5."},
                          Case{0, true, false, "Configuration sent to device."},
                          Case{0, false, true, "Configuration stored to memory 0."}})
    {
        SCOPED_TRACE(juce::String(c.memory) + (c.workingMemory ? " working" : ""));
        Device::GetInstance()->is_working_memory = c.workingMemory;
        Editor* editor = Editor::GetInstance();
        // The pattern of memory 6 differs from what the device was given for memories 0 and 3, so
        // finding it on the device later shows that these values were sent.
        for (const auto& entry : editor->GetValueKeys())
            editor->SetValue(entry.second, PatternValue(entry.second, 6));
        const juce::String storeHex = mProtocol->GetDialect().BuildStoreMessage(c.memory).text;
        ASSERT_TRUE(storeHex.isNotEmpty());
        const int countBefore = mCounter.performed;
        mDuring = {};
        ProbeDuringTransfer();

        mController.StoreMemory(c.memory);

        EXPECT_TRUE(mModal.Records().empty());
        EXPECT_EQ(Status(), c.status);
        EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);
        ASSERT_TRUE(mDuring.seen);
        EXPECT_TRUE(mDuring.portsOpen && mDuring.busy && !mDuring.probeEnabled);
        // Gives a late message time to arrive. Without the wait the case that expects none could
        // pass too early.
        Pump(100);
        EXPECT_EQ(ReceivedMessage(storeHex), c.storeMessage);
        if (c.memory == 5)
        {
            // The store message copied the sent values into memory 5.
            std::optional<ValueKey> sent;
            // Takes the first key that a bulk operation carries, as one sample of the values sent.
            for (const auto& entry : editor->GetValueKeys())
                if (!sent && InBulk(entry.second))
                    sent = entry.second;
            ASSERT_TRUE(sent.has_value());
            // The device works on the store message after StoreMemory has returned, so its memory
            // is polled rather than read once.
            EXPECT_TRUE(PumpUntil(
                [&] {
                    return mPersonality->GetValue(5, sent->itemId, sent->paramId, sent->subItemIds) ==
                           PatternValue(*sent, 6);
                }));
        }
        EXPECT_FALSE(MidiCommunication::GetInstance()->IsOpen());
        EXPECT_TRUE(mProbe.isEnabled());
        EXPECT_TRUE(PumpUntil([&] { return !mStatusBar.HasProgressBar(); }));
        EXPECT_TRUE(PumpUntil([&] { return mCounter.performed == countBefore + 1; }));
    }
}

TEST_F(CommunicationControllerTest, InvalidMemoryOnlyLogsAndInvokesTheInternalCommand)
{
    Connect();
    LogLines log;
    const int memories = Device::GetInstance()->memories;
    // The values just outside the range: with the eight memories of this description, -1 and 9.
    for (int memory : {-1, memories + 1})
    {
        SCOPED_TRACE(memory);
        const int countBefore = mCounter.performed;
        const juce::Result recalled = mController.RecallMemory(memory);
        EXPECT_EQ(recalled.getErrorMessage(), CommunicationController::kBadMemory);
        mController.StoreMemory(memory);
        EXPECT_TRUE(mModal.Records().empty());
        EXPECT_EQ(Status(), "");
        // Holds on both rounds, so neither the recalls nor the stores reached the device, and the
        // empty status shows that no transfer was announced.
        EXPECT_EQ(mPersonality->GetRequestCount(), 0);
        // The recall and the store each invoke the internal command even though they were turned
        // away, hence 2.
        EXPECT_TRUE(PumpUntil([&] { return mCounter.performed == countBefore + 2; }));
    }
    EXPECT_EQ(log.Count("Recall Memory #-1 in Torran Pad"), 1);
    EXPECT_EQ(log.Count("Store Memory #" + std::to_string(memories + 1) + " in Torran Pad"), 1);
}

TEST_F(CommunicationControllerTest, PortsThatDoNotOpenAreReportedAndNothingIsSent)
{
    Connect();
    // The simulated device stays plugged in; the program merely takes it for disconnected, and
    // that alone keeps the ports from opening.
    Device::GetInstance()->SetConnected(false, -1);
    for (bool recall : {true, false})
    {
        SCOPED_TRACE(recall ? "recall" : "store");
        const int countBefore = mCounter.performed;
        if (recall)
            EXPECT_EQ(mController.RecallMemory(2).getErrorMessage(), "Device not connected.");
        else
            mController.StoreMemory(2);
        ASSERT_FALSE(mModal.Records().empty());
        EXPECT_EQ(mModal.Records().back().title, "Error");
        EXPECT_EQ(mModal.Records().back().text, "Device not connected.");
        // Covers the identity request as well: nothing at all goes out when the ports do not open.
        EXPECT_TRUE(mDevice->GetReceivedMessages().empty());
        EXPECT_TRUE(mProbe.isEnabled());
        EXPECT_TRUE(PumpUntil([&] { return mCounter.performed == countBefore + 1; }));
    }
}

TEST_F(CommunicationControllerTest, AFailureInAListSkipsTheRestAndShowsItsText)
{
    Device& device = *Device::GetInstance();
    device.name = "Lists";
    device.memories = 4;
    device.SetSynchronised(true);
    auto owned = std::make_unique<ListProtocol>();
    // Kept for reading the counts after the device has taken ownership of the protocol.
    ListProtocol* protocol = owned.get();
    device.SetProtocol(std::move(owned));
    // Three entries with null item and field. That works because ListProtocol never looks at them
    // and only counts its calls.
    const CommunicationController::ItemList three(3, {nullptr, nullptr});

    const juce::Result recalled = mController.RecallMemory(2, three);
    EXPECT_EQ(recalled.getErrorMessage(), "The second field was not read.");
    // The first field is read, the second fails and the third is not tried. The recall message had
    // gone out before the reading, and the message keys are updated despite the failure.
    EXPECT_EQ(protocol->calls, 2);
    EXPECT_EQ(protocol->recallMessages, 1);
    EXPECT_EQ(protocol->keyUpdates, 1);
    EXPECT_EQ(Status(), CommunicationController::kRecallFailed);

    protocol->calls = 0;
    mController.StoreMemory(2, three);
    EXPECT_EQ(protocol->calls, 2);
    // The store message must not follow a failed write, or the device would keep a half-sent
    // configuration in that memory.
    EXPECT_EQ(protocol->storeMessages, 0);
    EXPECT_EQ(Status(), CommunicationController::kStoreFailed);

    // One box for the recall and one for the store, both with the text of the failed call, while
    // the status bar shows the general message.
    ASSERT_EQ(mModal.Records().size(), 2u);
    for (const auto& record : mModal.Records())
    {
        EXPECT_EQ(record.title, "Error");
        EXPECT_EQ(record.text, "The second field was not read.");
    }
    EXPECT_TRUE(mProbe.isEnabled());
    EXPECT_TRUE(PumpUntil([&] { return !mStatusBar.HasProgressBar(); }));

    // The whole list read: the recall succeeds.
    protocol->calls = 0;
    protocol->failAtCall = -1;
    EXPECT_TRUE(mController.RecallMemory(0, three).wasOk());
    EXPECT_EQ(protocol->calls, 3);
    // Still 1 from the first recall, so recalling memory 0 sent no recall message.
    EXPECT_EQ(protocol->recallMessages, 1);
}

TEST_F(CommunicationControllerTest, ADeviceLostMidRecallGivesABoundedFailure)
{
    Connect();
    struct Case
    {
        const char* name;
        devicesim::VelmoraFaults velmora;
        devicesim::Faults device;
    };
    // Two ways of losing the device in the middle of a transfer: one stays plugged in but stops
    // answering after 40 messages, the other vanishes from the ports after 40 replies.
    devicesim::VelmoraFaults silent;
    silent.stopAfterMessages = 40;
    devicesim::Faults unplugged;
    unplugged.unplugAfterReplies = 40;
    for (const Case& c : {Case{"silent", silent, {}}, Case{"unplugged", {}, unplugged}})
    {
        SCOPED_TRACE(c.name);
        mPersonality->SetFaults(c.velmora);
        mDevice->SetFaults(c.device);
        const std::size_t shownBefore = mModal.Records().size();
        const auto start = Clock::now();

        const juce::Result result = mController.RecallMemory(3);

        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        ASSERT_TRUE(result.failed());
        // One step's waits (13 of 25 ms) and the identity exchange, with room for a loaded machine.
        EXPECT_LT(elapsed, 5000);
        EXPECT_LT(*mProtocol->GetProgress(), 1.0);
        // One box per lost device, however many requests were still to come.
        ASSERT_EQ(mModal.Records().size(), shownBefore + 1);
        EXPECT_EQ(mModal.Records().back().text, result.getErrorMessage());
        EXPECT_FALSE(Status().endsWith("recalled."));
        EXPECT_FALSE(MidiCommunication::GetInstance()->IsOpen());
        EXPECT_TRUE(mProbe.isEnabled());
        EXPECT_FALSE(BusyState::IsBusy());
        // Clears the faults so that they do not carry over into the next case.
        mPersonality->SetFaults({});
        mDevice->SetFaults({});
        if (!mDevice->IsPlugged())
        {
            mDevice->Plug();
            // Connect is not called again in the loop, so a device plugged back in also has to be
            // reported as connected here.
            Device::GetInstance()->SetConnected(true, mDevice->GetConfig().usb.productId);
        }
    }
}

TEST_F(CommunicationControllerTest, NoTransferStartsDuringAnother)
{
    Connect();
    juce::Result nested = juce::Result::ok();
    int requestsBeforeNested = -1, requestsAfterNested = -1;
    // Runs while the outer recall handles messages. The two counts are taken right around the
    // nested calls because the outer recall sends messages of its own before and after them.
    ProbeDuringTransfer([&] {
        requestsBeforeNested = static_cast<int>(mDevice->GetReceivedMessages().size());
        nested = mController.RecallMemory(2);
        mController.StoreMemory(2);
        requestsAfterNested = static_cast<int>(mDevice->GetReceivedMessages().size());
    });

    const juce::Result outer = mController.RecallMemory(3);

    ASSERT_TRUE(mDuring.seen);
    // The nested recall returns the busy text and leaves the outer one undisturbed: it still
    // finishes with its own status, and no error box is shown.
    EXPECT_EQ(nested.getErrorMessage(), CommunicationController::kBusy);
    EXPECT_EQ(requestsAfterNested, requestsBeforeNested);
    ASSERT_TRUE(outer.wasOk()) << outer.getErrorMessage();
    EXPECT_EQ(Status(), "Memory 3 recalled.");
    EXPECT_TRUE(mModal.Records().empty());
    // Once the transfer has ended the next one runs.
    EXPECT_TRUE(mController.RecallMemory(0).wasOk());
}

TEST_F(CommunicationControllerTest, TrafficFlashesTheIndicatorsAndReachesTheConsoleWithItsDirection)
{
    Connect();
    // The traffic reaches the controller, and through it the console, because it is a listener.
    // The fixture's destructor removes it again.
    MidiCommunication::GetInstance()->AddListener(&mController);
    ASSERT_TRUE(mController.RecallMemory(3).wasOk());
    // Messages are handed to listeners through the message loop, so the last ones need a moment
    // before the console is read.
    Pump(50);

    const MidiConsole::MidiTextBuffer& buffer = mConsole.GetLayout().GetBuffer();
    int in = 0, out = 0;
    for (int row = 0; row < buffer.GetLineCount(); ++row)
    {
        const MidiConsole::MidiTextLine& line = buffer.GetLine(row);
        // A message can take up several rows in the console. Counting first rows alone counts each
        // message once.
        if (!line.mIsFirstRow)
            continue;
        const juce::String text = line.GetText(true);
        (line.mIsInput ? in : out) += 1;
        EXPECT_TRUE(text.startsWith(line.mIsInput ? " In:" : "Out:")) << text;
    }
    // The identity request, the recall and one request per operation went out; replies came back.
    EXPECT_GE(out, static_cast<int>(Device::GetInstance()->GetBulkOperations().size()) + 2);
    EXPECT_GT(in, out);

    // One notice each way, delivered directly, lights each indicator. (Checked at once: a light
    // goes out a moment after the last message, and a loaded machine can stall past that.)
    mConsole.Clear();
    // The second argument gives the direction, 1 for in and 0 for out, as the two buffer lines
    // checked below confirm.
    mController.handleMessage(MidiCommunication::MidiComMessage(juce::MidiMessage::noteOn(1, 60, 0.5f), 1));
    mController.handleMessage(MidiCommunication::MidiComMessage(juce::MidiMessage::controllerEvent(1, 7, 3), 0));
    EXPECT_EQ(mPanel.GetMidiInIndicator().getImage(), GetEmbeddedImage(7));
    EXPECT_EQ(mPanel.GetMidiOutIndicator().getImage(), GetEmbeddedImage(9));
    ASSERT_EQ(buffer.GetLineCount(), 2);
    EXPECT_TRUE(buffer.GetLine(0).mIsInput);
    EXPECT_FALSE(buffer.GetLine(1).mIsInput);

    // A controller that is gone is no longer posted to.
    {
        // Registered and destroyed at once, which leaves it to the controller's destruction to end
        // the registration.
        CommunicationController gone;
        MidiCommunication::GetInstance()->AddListener(&gone);
    }
    MidiCommunication::GetInstance()->PostToListeners(juce::MidiMessage::noteOn(1, 61, 0.5f), 1);
    Pump(30);
    // The count goes from 2 to 3. The one new line comes from mController, which has been a
    // listener since the start of this test.
    EXPECT_EQ(buffer.GetLineCount(), 3);
}

TEST_F(CommunicationControllerTest, ConsoleCommandsFollowTheConsole)
{
    Commands& commands = *Commands::GetInstance();
    // Asks the controller for the command's current state each time, so the same lambda follows
    // changes to the console.
    auto active = [&](juce::CommandID id) {
        juce::ApplicationCommandInfo info(id);
        mController.getCommandInfo(id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };
    auto ticked = [&](juce::CommandID id) {
        juce::ApplicationCommandInfo info(id);
        mController.getCommandInfo(id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    };

    juce::Array<juce::CommandID> listed;
    mController.getAllCommands(listed);
    ASSERT_EQ(listed.size(), 9);
    // The nine ids must be consecutive from kConsoleCopy on; the loop over the display commands
    // below relies on this too.
    for (int index = 0; index < listed.size(); ++index)
        EXPECT_EQ(listed[index], CommandIds::kConsoleCopy + index);
    juce::ApplicationCommandInfo found(0);
    // The search starts at the counter, which does not know the command, and reaches the
    // controller through the chain.
    EXPECT_EQ(commands.getTargetForCommand(CommandIds::kConsoleClear, found), &mController);

    // Hidden: only the display commands are active.
    mConsole.setVisible(false);
    EXPECT_FALSE(active(CommandIds::kConsoleCopy));
    EXPECT_FALSE(active(CommandIds::kConsoleSelectAll));
    for (juce::CommandID id = CommandIds::kConsoleShowInput; id <= CommandIds::kConsoleClear; ++id)
        EXPECT_TRUE(active(id)) << id;

    // Visible with something selected: Copy too.
    mConsole.setVisible(true);
    // Puts one line into the console. Select All then has something to work on, while Copy stays
    // off until something is selected.
    mController.handleMessage(MidiCommunication::MidiComMessage(juce::MidiMessage::noteOn(1, 60, 0.5f), 1));
    EXPECT_FALSE(active(CommandIds::kConsoleCopy));
    EXPECT_TRUE(active(CommandIds::kConsoleSelectAll));
    // The false makes the call synchronous, so the selection is there when the next line asks for
    // Copy.
    ASSERT_TRUE(commands.invokeDirectly(CommandIds::kConsoleSelectAll, false));
    EXPECT_TRUE(active(CommandIds::kConsoleCopy));

    // A filter command twice comes back to where it started.
    const bool showing = ticked(CommandIds::kConsoleShowInput);
    ASSERT_TRUE(commands.invokeDirectly(CommandIds::kConsoleShowInput, false));
    EXPECT_EQ(mConsole.IsShowingInput(), !showing);
    EXPECT_EQ(ticked(CommandIds::kConsoleShowInput), !showing);
    ASSERT_TRUE(commands.invokeDirectly(CommandIds::kConsoleShowInput, false));
    EXPECT_EQ(mConsole.IsShowingInput(), showing);

    ASSERT_TRUE(commands.invokeDirectly(CommandIds::kConsoleClear, false));
    EXPECT_EQ(mConsole.GetLayout().GetBuffer().GetLineCount(), 0);
}
