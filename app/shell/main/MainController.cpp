#include "app/shell/main/MainController.h"

#include "app/console/MidiConsole.h"
#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Resources.h"
#include "app/core/ShownText.h"
#include "app/core/Utilities.h"
#include "app/editor/DeviceImageComponent.h"
#include "app/editor/roll/StepEditors.h"
#include "app/firmware/FirmwareUpdateFlow.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/OkvarProtocol.h"
#include "app/midi/ProtocolBase.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/shell/Look.h"
#include "app/shell/ModalDialogs.h"
#include "app/shell/main/ApplicationUpdateCheck.h"
#include "app/shell/main/MainComponent.h"
#include "app/shell/main/MainWindow.h"
#include "app/shell/main/Menu.h"
#include "app/shell/main/RodaruPanel.h"
#include "app/synth/MidiManager.h"
#include "app/testmode/TestPanel.h"
#include "platform/Modal.h"
#include "platform/Shell.h"
#include "platform/QuitSignal.h"
#include "updatemanager/Transport.h"
#include "updatemanager/UpdateManager.h"

#include <memory>

namespace nrv
{
namespace
{
constexpr int kSyncAction = 2;

CLog* MainControllerLog()
{
    return CSingleton<CLog>::GetInstance();
}

void LogDescription(const std::string& text)
{
    MainControllerLog()->Log("description", CLog::kNotice, text);
}

MidiCommunication* Midi()
{
    return MidiCommunication::GetInstance();
}

Device* TheDevice()
{
    return Device::GetInstance();
}

// Why the device's test mode cannot be used; empty when it can.
juce::String TestModeUnavailableText(const Device& device)
{
    const juce::Result& test = device.GetTestDescriptionResult();
    if (test.wasOk())
        return {};
    return "Test mode is unavailable for " + device.GetName() + ": its test description " +
           Device::StripExtension(device.descriptionFileName) + "Test.json was not loaded.\n\n" +
           test.getErrorMessage();
}

// What is said of the pictures the device view could not show; empty when it showed them all.
juce::String PicturesNotShownText(const Device& device, const std::vector<juce::String>& notShown)
{
    if (notShown.empty())
        return {};
    juce::String text = notShown.size() == 1 ? "This picture of the " + device.GetName() + " is not shown:"
                                             : "These pictures of the " + device.GetName() + " are not shown:";
    for (const juce::String& line : notShown)
        text << "\n" << line;
    return text;
}

juce::String WithSeparator(const juce::File& folder)
{
    return folder.getFullPathName() + juce::File::getSeparatorString();
}
} // namespace

MainController::MainController()
{
    // A fresh installation checks for updates until the user turns it off. A default that cannot be
    // saved is said once the program runs: the log and the windows are not set up yet.
    juce::String notSaved;
    if (ReadSetting(kAutoUpdateKey).isEmpty() && !WriteSetting(kAutoUpdateKey, kAutoUpdateEnabled, &notSaved))
        juce::MessageManager::callAsync(
            [notSaved]
            { platform::GetModal().ShowAlertAsync(std::make_unique<ErrorWindow>("Error", notSaved), nullptr); });

    Menu::InstallFactory();
    // Sequencer items show their steps in the roll editors.
    InstallStepEditors();
    // The device panel holds the library's memory group, reporting to the template controller.
    DevicePanel::SetMemoryGroupFactory([](PresetController* controller)
                                       { return std::make_unique<MemoryGroup>(controller); });
    Commands::GetInstance()->registerAllCommandsForTarget(this);
    Editor::GetInstance()->addChangeListener(this);

    mFirmwareVersionCheck.onAnswer = [this](bool available, const juce::String& version)
    {
        if (mDevicePanel != nullptr)
            mDevicePanel->SetUpdateAvailable(available, version.toStdString());
    };
    mFirmwareVersionCheck.onFirmwareUpgrade = [this](bool useLatest) { FirmwareUpgrade(useLatest); };

    mFieldController.SetCommunicationController(&mCommunicationController);
    // The field controller itself shows a template newly modified in the template tree.
    mFieldController.SetPresetController(&mTemplateTreeLink);
    mNavigationController.SetFieldController(&mFieldController);
    mPresetController.SetCommunicationController(&mPresetTransfers);
    mPresetController.SetFieldController(&mPresetViews);
}

MainController::~MainController()
{
    *mAlive = false;
    mConnectionPoll.stopTimer();
    StopServiceRequests();
    // A running check reads the update manager: it ends before the manager goes.
    mFirmwareVersionCheck.CancelAndWait();
    mUpdateManager.reset();

    Device* device = TheDevice();
    if (IProtocol* protocol = device->GetProtocol())
    {
        protocol->removeChangeListener(&mNavigationController);
        // The protocol may outlive the librarian it reads through.
        if (auto* okvar = dynamic_cast<OkvarProtocol*>(protocol))
            okvar->SetLibrarian(nullptr);
    }
    mLibrarianLink.Follow(nullptr);
    mLibrarianController.reset();
    mRetiredLibrarian.reset();
    Editor::GetInstance()->removeChangeListener(this);

    CSingleton<CLog>::ReleaseInstance();
}

std::function<void()> MainController::Guarded(std::function<void()> work)
{
    std::weak_ptr<bool> alive = mAlive;
    return [alive, work = std::move(work)]
    {
        const auto flag = alive.lock();
        if (flag != nullptr && *flag)
            work();
    };
}

void MainController::SetViews(MainComponent* mainComponent, DevicePanel* devicePanel, juce::Component* aboutPanel,
                              MidiConsole* midiConsole, TestPanel* testPanel)
{
    mMainComponent = mainComponent;
    mDevicePanel = devicePanel;
    mAboutPanel = aboutPanel;
    mMidiConsole = midiConsole;
    mTestPanel = testPanel;
}

void MainController::SetMainWindow(MainWindow* mainWindow)
{
    mMainWindow = mainWindow;
    mCommunicationController.SetMainWindow(mainWindow);
}

bool MainController::IsTestPanelVisible() const
{
    return mTestPanel != nullptr && mTestPanel->isVisible();
}

void MainController::FlashMidiIn()
{
    if (mDevicePanel != nullptr)
        mDevicePanel->FlashMidiIn();
}

void MainController::FlashMidiOut()
{
    if (mDevicePanel != nullptr)
        mDevicePanel->FlashMidiOut();
}

void MainController::RefreshFirmwareLabel()
{
    if (mDevicePanel != nullptr)
        mDevicePanel->UpdateFirmwareLabel();
}

void MainController::SetStatusMessage(const juce::String& text, juce::Colour colour)
{
    if (mMainComponent != nullptr)
        mMainComponent->GetStatusBar().SetMessage(text, colour);
}

// ---------------------------------------------------------------------------------------------
// Device update sequence

void MainController::comboBoxChanged(juce::ComboBox* comboBoxThatHasChanged)
{
    if (comboBoxThatHasChanged == nullptr)
        return;
    const juce::String name = comboBoxThatHasChanged->getText();
    LogDescription("Update device " + name.toStdString());
    KeepLibrarianEdits();

    bool proceed = true;
    if (mLastViewDeviceId != 0)
    {
        if (mDevicePanel != nullptr)
            mDevicePanel->SelectDeviceById(mLastViewDeviceId, true);
        proceed = mPresetController.AskToSaveChanges(false, false);
    }
    if (!proceed)
    {
        // Cancelled at the question: the device stays as it was, and nothing a switch starts runs.
        LogDescription("Update device cancelled");
        return;
    }

    LogDescription("Desynchronizing...");
    Device* device = TheDevice();
    if (device->IsSynchronised())
        Sync(true);

    LogDescription("Selecting device...");
    if (mDevicePanel != nullptr)
        mDevicePanel->SelectDeviceByName(name, true);
    Midi()->CloseDevice();

    LogDescription("Get device info from json...");
    const DevicesInfo::DeviceEntry* entry = DevicesInfo::GetInstance()->FindByName(name);
    if (entry == nullptr)
    {
        // Only catalogue names reach the selector; anything else leaves the current device.
        MainControllerLog()->LogWarning("description", "No installed description for device ", name.toStdString());
        RestoreSelection();
        return;
    }
    const bool entryConnected = entry->connected;
    const int productId = entry->connectedProductId;
    // The pages show controls of the description about to be replaced: let go of them first,
    // so that no layout in between reaches a deleted control.
    mFieldController.ShowItems({}, nullptr);
    const juce::Result loaded = device->SetDevice(entry->fileName);
    if (loaded.failed())
    {
        // The previous description is still loaded: keep it, and its selection, in view.
        if (device->GetName().isNotEmpty() && !device->UsesOkvarProtocol())
            mNavigationController.LoadDeviceView();
        ErrorWindow::Show("Error", loaded.getErrorMessage());
        RestoreSelection();
        return;
    }
    device->SetConnected(entryConnected, productId);

    if (device->UsesOkvarProtocol())
    {
        // The librarian is kept while it still updates the synthesizer's firmware.
        const bool keepLibrarian =
            mFirmwareUpdateRunning && mLibrarianController != nullptr && !mLibrarianLink.IsFirmwareUpdateFinished();
        if (!keepLibrarian)
            ShowLibrarian();
    }
    else
    {
        ShowFieldViews(entryConnected);
    }

    FinishDeviceUpdate();
    if (mMainComponent != nullptr && !device->UsesOkvarProtocol())
        if (const juce::String notShown = PicturesNotShownText(
                *device, mMainComponent->GetRodaruPanel().GetDeviceImageComponent().GetPicturesNotShown());
            notShown.isNotEmpty())
            ErrorWindow::Show("Error", notShown);
    if (const juce::String unavailable = TestModeUnavailableText(*device); unavailable.isNotEmpty())
        ErrorWindow::Show("Error", unavailable);

    LogDescription("Update device OK");

    // Clears the offer and closes its popup; a new check starts unless a firmware update runs.
    StartFirmwareCheck();

    if (IsTestPanelVisible())
    {
        mTestPanel->Exit();
        if (TheDevice()->IsConnected())
        {
            MainControllerLog()->Log("midi", CLog::kNotice, "[TEST] a new device is connected - start new test");
            mTestPanel->buttonClicked(&mTestPanel->GetStartButton());
        }
    }
}

void MainController::KeepLibrarianEdits()
{
    if (mLibrarianController != nullptr)
        mLibrarianController->KeepTypedEdits();
}

bool MainController::AskToLeave()
{
    if (mAskingToLeave)
    {
        mQuitHeld = true;
        return false;
    }
    const juce::ScopedValueSetter<bool> asking(mAskingToLeave, true);
    KeepLibrarianEdits();
    return mPresetController.AskToSaveChanges(true, false);
}

namespace
{
// Asks the quit held during the hand-over's question, after the box its failure shows has gone:
// an answered box is no longer modal while its loop still runs and shows it.
void AskHeldQuit()
{
    if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return;
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 || platform::IsModalLoopRunning())
    {
        juce::Timer::callAfterDelay(100, AskHeldQuit);
        return;
    }
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
} // namespace

bool MainController::AskToHandOver()
{
    mQuitHeld = false;
    const bool leaving = AskToLeave();
    if (mQuitHeld)
        // Posted: the hand-over runs first, and ends the program when it happens.
        juce::MessageManager::callAsync(AskHeldQuit);
    mQuitHeld = false;
    return leaving;
}

void MainController::RestoreSelection()
{
    if (mDevicePanel != nullptr)
        mDevicePanel->SelectDeviceById(mLastViewDeviceId, true);
}

void MainController::ShowFieldViews(bool entryConnected)
{
    Device* device = TheDevice();
    if (mMainComponent != nullptr)
    {
        mMainComponent->ShowLibrary(true);
        mMainComponent->GetRodaruPanel().SetTabsVisible(true);
    }
    if (mLibrarianController != nullptr)
    {
        DeleteLibrarian();
        if (mMainComponent != nullptr)
            mMainComponent->SetDefaultSize();
    }

    if (entryConnected && device->GetProtocol() != nullptr)
    {
        // The identity exchange leaves the firmware revision in the protocol.
        LogDescription("Get firmware revision...");
        Midi()->OpenDevice(true, false);
        Midi()->CloseDevice();
    }

    LogDescription("Set view...");
    mNavigationController.LoadDeviceView();
    mFieldController.RebuildGlobalPanel();
    mPresetController.UpdateForDevice(IsTestPanelVisible());
    // The picture's editors were made before the template's values were loaded.
    mFieldController.RefreshViews();
    if (mTestPanel != nullptr)
        mTestPanel->BuildSuiteButtons();
    RecallDeviceGlobalParameters();
    if (mDevicePanel != nullptr)
        mLastViewDeviceId = mDevicePanel->GetSelectedDeviceId();
    if (mMainComponent != nullptr)
        mMainComponent->ReturnFreedMemoryAfterNextPaint();
}

void MainController::ShowLibrarian()
{
    // A librarian let go of during a firmware update goes first: two librarians share the
    // parameter registry and the look.
    if (mRetiredLibrarian != nullptr)
    {
        if (BusyState::IsBusy())
        {
            BusyState::RunWhenIdle(Guarded(
                [this]
                {
                    if (TheDevice()->UsesOkvarProtocol() && mLibrarianController == nullptr)
                        ShowLibrarian();
                }));
            return;
        }
        // The flow has ended: the earlier librarian goes now.
        mLibrarianLink.Follow(nullptr);
        mRetiredLibrarian.reset();
    }

    Device* device = TheDevice();
    CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(
        WithSeparator(kResourcesDir().getChildFile("okvar")).toStdString());

    auto* okvar = dynamic_cast<OkvarProtocol*>(device->GetProtocol());
    if (okvar != nullptr)
        okvar->SetLibrarian(nullptr);
    DeleteLibrarian();
    mLibrarianController = std::make_unique<Velmora::TorvikRodaru::TorvikRodaruController>(&mLibrarianLink);
    const juce::String name = device->GetName();
    const bool initialised =
        mLibrarianController->Init(name.toStdString(), WithSeparator(kTemplatesDir()).toStdString());
    mLibrarianLink.Follow(mLibrarianController.get());

    if (mMainComponent != nullptr)
    {
        mMainComponent->ShowLibrary(false);
        RodaruPanel& centre = mMainComponent->GetRodaruPanel();
        centre.SetTabsVisible(false);
        auto* view = mLibrarianController->GetView();
        if (initialised && view != nullptr)
        {
            centre.addAndMakeVisible(view);
            mMainComponent->setSize(view->getWidth() + 228, view->getHeight() + 6);
        }
        else
        {
            mMainComponent->SetDefaultSize();
        }
    }
    if (!initialised)
        ErrorWindow::Show("Librarian", "The librarian for " + nrv::text::Shown(name) +
                                           " could not be opened. See the log for details.");

    if (okvar != nullptr)
        okvar->SetLibrarian(&mLibrarianLink);
    // Even a librarian that failed to build can still update the synthesizer's firmware.
    if (auto* link = mLibrarianController->GetMidiManager())
        link->StartConnection();
    if (mTestPanel != nullptr)
        mTestPanel->BuildSuiteButtons();
}

void MainController::DeleteLibrarian()
{
    if (mLibrarianController == nullptr)
        return;
    // The view leaves the centre panel at once.
    if (auto* view = mLibrarianController->GetView())
        if (auto* parent = view->getParentComponent())
            parent->removeChildComponent(view);
    if (mFirmwareUpdateRunning)
    {
        // The flow's worker may still ask the link: the librarian goes once the flow has ended.
        mRetiredLibrarian = std::move(mLibrarianController);
        BusyState::RunWhenIdle(Guarded(
            [this]
            {
                if (mLibrarianController == nullptr)
                    mLibrarianLink.Follow(nullptr);
                mRetiredLibrarian.reset();
            }));
        return;
    }
    mLibrarianLink.Follow(nullptr);
    mLibrarianController.reset();
}

void MainController::FinishDeviceUpdate()
{
    Device* device = TheDevice();
    mCommunicationController.ClearConsole();
    Commands::GetInstance()->commandStatusChanged();
    if (IProtocol* protocol = device->GetProtocol())
        protocol->addChangeListener(&mNavigationController);
    RefreshFirmwareLabel();

    if (device->GetProtocol() == nullptr)
        SetStatusMessage(kTransfersUnsupportedMessage, StatusBar::DefaultColour());
    else if (device->IsConnected() && !device->IsSynchronised() && device->IsActionSupported(kSyncAction))
    {
        juce::Colour colour = juce::Colour(0xffff8000);
        if (mMainComponent != nullptr)
            colour = mMainComponent->findColour(Look::notSynchronisedColourId);
        SetStatusMessage(kNotSynchronisedMessage, colour.withAlpha(1.0f));
    }
    else
        SetStatusMessage({}, StatusBar::DefaultColour());
}

// ---------------------------------------------------------------------------------------------
// Catalogue and value store

void MainController::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (dynamic_cast<DevicesInfo*>(source) != nullptr)
    {
        // A removal in the middle of a transfer is handled once the transfer has ended.
        BusyState::RunWhenIdle(Guarded([this] { ReactToCatalogue(); }));
        return;
    }
    if (source == Editor::GetInstance())
        UpdateWindowTitle();
}

void MainController::UpdateWindowTitle()
{
    if (mMainWindow == nullptr)
        return;
    const Editor* editor = Editor::GetInstance();
    juce::String title = "Norvane - " + editor->GetTemplateName();
    if (editor->IsModified())
        title += "*";
    mMainWindow->setName(title);
}

void MainController::ReactToCatalogue()
{
    Device* device = TheDevice();
    bool reselect = true;
    if (const DevicesInfo::DeviceEntry* entry = DevicesInfo::GetInstance()->FindByName(device->GetName()))
    {
        const bool wasConnected = device->IsConnected();
        if (device->UsesOkvarProtocol())
            reselect = ReselectsSynthesizer(wasConnected, entry->connected);
        device->SetConnected(entry->connected, entry->connectedProductId);
        if (wasConnected && !entry->connected)
        {
            if (auto* protocol = dynamic_cast<ProtocolBase*>(device->GetProtocol()))
                protocol->ResetDeviceInfo();
            if (device->IsSynchronised())
                Sync(true);
            else
                Midi()->CloseDevice();
        }
        else if (!wasConnected && entry->connected && device->GetProtocol() != nullptr)
        {
            StartConnectionPoll();
        }
    }
    Commands::GetInstance()->commandStatusChanged();
    if (mDevicePanel != nullptr)
    {
        mDevicePanel->RefreshDeviceList(reselect);
        if (device->GetProtocol() != nullptr)
            mDevicePanel->UpdateFirmwareLabel();
    }
    mPresetController.UpdateMemoryGroup();
}

bool MainController::ReselectsSynthesizer(bool wasConnected, bool connected) const
{
    // A selection rebuilds the librarian, whose link then reads every preset again: it is redone
    // only when it changes something. A synthesizer restarting after its update goes and comes
    // back, in one change or in two: its new librarian is built once, when it is there.
    const bool follows = mLibrarianController != nullptr && mLibrarianLink.FollowsSynthesizer();
    if (!connected)
        return !wasConnected || follows;
    return !wasConnected || !follows;
}

// ---------------------------------------------------------------------------------------------
// Connection poll

void MainController::StartConnectionPoll()
{
    mConnectionPollCount = 0;
    mConnectionPoll.startTimer(kConnectionPollMs);
}

void MainController::StopConnectionPoll()
{
    mConnectionPollCount = 0;
    mConnectionPoll.stopTimer();
}

void MainController::ConnectionPollTick()
{
    if (!BusyState::IsBusy())
    {
        ConnectionPollStep();
        return;
    }
    // No port is touched during a transfer: the tick waits for its end.
    mConnectionPoll.stopTimer();
    BusyState::RunWhenIdle(Guarded(
        [this]
        {
            ConnectionPollStep();
            if (mConnectionPollCount != 0 && !mConnectionPoll.isTimerRunning())
                mConnectionPoll.startTimer(kConnectionPollMs);
        }));
}

void MainController::ConnectionPollStep()
{
    Device* device = TheDevice();
    if (mFirmwareUpdateRunning)
        StopConnectionPoll();
    else if (++mConnectionPollCount > kConnectionPollAttempts)
        StopConnectionPoll();
    else if (Midi()->IsOpen())
        StopConnectionPoll();
    else if (device->GetProtocol() != nullptr)
    {
        if (Midi()->OpenDevice(true, false).isEmpty())
            StopConnectionPoll();
        Midi()->CloseDevice();
    }
    RefreshFirmwareLabel();
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

void MainController::Sync(bool recallWorkingMemory)
{
    Device* device = TheDevice();
    const bool wanted = !device->IsSynchronised();
    bool synchronised = false;
    if (wanted && mPresetController.AskToSaveChanges(false, true))
    {
        // A quit asked meanwhile waits for the Sync's end, and the log says so.
        platform::WriteInProgress syncing("a Sync with the device");
        const juce::String failure = Midi()->OpenDevice(false, false);
        if (failure.isEmpty())
        {
            device->SetSynchronised(true);
            synchronised = true;
            if (recallWorkingMemory && mPresetController.RecallMemoryToNewTemplate(0).isNotEmpty())
                synchronised = false;
        }
        else
        {
            // Nothing runs while the box is open: a quit then need not wait for its answer.
            syncing.Ended();
            ErrorWindow::Show("Error", failure);
        }
        if (!device->UsesOkvarProtocol())
            mFieldController.RefreshViews();
        // After a refused open the same refusal would only be shown a second time.
        if (failure.isEmpty())
            RecallDeviceGlobalParameters();
        // A failed recall must not leave the ports it was given open.
        if (!synchronised && Midi()->IsOpen())
            Midi()->CloseDevice();
    }
    else
    {
        mFieldController.Flush();
        Midi()->CloseDevice();
    }

    device->SetSynchronised(synchronised);
    if (mDevicePanel != nullptr)
    {
        mDevicePanel->UpdateFirmwareLabel();
        mPresetController.UpdateMemoryGroup();
    }
    Commands::GetInstance()->commandStatusChanged();
}

void MainController::RecallDeviceGlobalParameters()
{
    Device* device = TheDevice();
    if (mFirmwareUpdateRunning || !device->IsConnected() || device->GetProtocol() == nullptr)
        return;
    CommunicationController::ItemList fields;
    for (const Device::FieldGroup& group : device->GetGlobalFieldGroups())
        for (const Field* field : group.fields)
            if (field != nullptr && field->IsDeviceGlobalParameter())
                fields.emplace_back(nullptr, field);
    if (!fields.empty())
        mCommunicationController.RecallMemory(0, fields);
    mFieldController.RebuildGlobalPanel();
}

// ---------------------------------------------------------------------------------------------
// Updates

void MainController::CheckApplicationUpdate()
{
    // Makes the update manager that the firmware checks use, whatever the user's choice. A check
    // still reading a previous manager ends first.
    if (mUpdateManager != nullptr)
        mFirmwareVersionCheck.CancelAndWait();
    mApplicationUpdateCheck.reset();
    const std::string server = Velmora::UpdateManager::GetUpdateServerText();
    mUpdateManager = ApplicationUpdateCheck::CreateUpdateManager(server);
    mUpdateManager->SetRequestCancel(mServiceRequests);
    // The hand-over to the external updater ends the program: it asks what a quit asks.
    mApplicationUpdateCheck = std::make_unique<ApplicationUpdateCheck>(
        server, GetModulePath(), kResourcesDir().getFullPathName().toStdString(), [this] { return AskToHandOver(); });
}

void MainController::StopServiceRequests()
{
    mServiceRequests->Cancel();
    mApplicationUpdateCheck.reset();
}

bool MainController::IsApplicationUpdateCheckWaiting() const
{
    return mApplicationUpdateCheck != nullptr && mApplicationUpdateCheck->IsWaiting();
}

void MainController::FirmwareUpgrade(bool useLatestVersion)
{
    if (mFirmwareUpdateRunning)
        return;
    FirmwareUpdateFlow flow;
    flow.updateManager = mUpdateManager.get();
    flow.firmwareKey = mFirmwareVersionCheck.GetFirmwareKey();
    flow.firmwareUpdateAvailable = mFirmwareVersionCheck.IsFirmwareUpdateAvailable();
    flow.firmwareUpdateFile = mFirmwareVersionCheck.GetFirmwareUpdateFile();
    flow.firmwareUpdateRunning = &mFirmwareUpdateRunning;
    // The synthesizer's firmware goes through the open librarian's link.
    flow.okvarLink = mLibrarianLink.GetMidiManager() != nullptr ? &mLibrarianLink : nullptr;
    flow.lastBurnUpdater = &mLastBurnUpdater;
    flow.lookAndFeel = mMainWindow != nullptr ? &mMainWindow->getLookAndFeel() : nullptr;
    flow.refreshFirmwareLabel = [this] { RefreshFirmwareLabel(); };
    flow.Run(useLatestVersion);
}

void MainController::StartFirmwareCheck()
{
    if (TheDevice()->UsesOkvarProtocol())
    {
        // The synthesizer's version comes with its answer to the link, which looks for it after
        // the selection: the check waits for the link to find it (or give up).
        mFirmwareVersionCheck.OnDeviceSelected(
            FirmwareCheckInput::Capture(), mUpdateManager.get(), mFirmwareUpdateRunning,
            [this] { return mLibrarianLink.IsLookingForSynthesizer(); }, [] { return FirmwareCheckInput::Capture(); });
        return;
    }
    mFirmwareVersionCheck.OnDeviceSelected(FirmwareCheckInput::Capture(), mUpdateManager.get(), mFirmwareUpdateRunning);
}

// ---------------------------------------------------------------------------------------------
// Commands

juce::ApplicationCommandTarget* MainController::getNextCommandTarget()
{
    return &mPresetController;
}

void MainController::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    using namespace CommandIds;
    commands.addArray({kSync, kOpenManual, kAbout, kFirmwareUpgrade, kInternal, kAutoUpdate, kMidiConsole, kDiagnosis});
}

void MainController::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    using namespace CommandIds;
    const Device* device = TheDevice();
    const auto ctrl = juce::ModifierKeys::commandModifier;
    switch (commandID)
    {
    case kSync:
        result.setInfo("Sync", "Synchronize your device.", "Device", 0);
        result.addDefaultKeypress('y', ctrl);
        result.setActive(device->IsConnected() && device->IsActionSupported(kSyncAction) &&
                         device->GetProtocol() != nullptr && !BusyState::IsBusy());
        result.setTicked(device->IsSynchronised());
        break;
    case kAbout:
        result.setInfo("About Norvane", {}, "Help", 0);
        break;
    case kFirmwareUpgrade:
        result.setInfo("Firmware Upgrade...", {}, "Device", 0);
        result.setActive(device->GetName().isNotEmpty() && !BusyState::IsBusy());
        break;
    case kInternal:
        result.setInfo("Internal", {}, "Device", 0);
        break;
    case kAutoUpdate:
        result.setInfo("Auto-Update", {}, "Device", 0);
        result.setTicked(ReadSetting(kAutoUpdateKey) == kAutoUpdateEnabled);
        break;
    case kMidiConsole:
        result.setInfo("MIDI Console", "Show the MIDI Console.", "View", 0);
        result.addDefaultKeypress('m', ctrl);
        result.setTicked(mMidiConsole != nullptr && mMidiConsole->isVisible());
        break;
    case kOpenManual:
        result.setInfo("Open Manual", "Open the Norvane Manual", "Help", 0);
        break;
    case kDiagnosis:
        result.setInfo("Diagnosis", {}, "View", 0);
        result.addDefaultKeypress('t', ctrl);
        // Kept active when the test description failed, so that choosing it says why.
        result.setActive(!device->testSuites.empty() || device->GetTestDescriptionResult().failed());
        result.setTicked(IsTestPanelVisible());
        break;
    default:
        break;
    }
}

void MainController::OpenManual()
{
    static const juce::String manualName = "User_Guide.pdf";
    const juce::File manual = kResourcesDir().getChildFile(manualName);
    const juce::String path = manual.getFullPathName();
    if (!manual.existsAsFile())
    {
        MainControllerLog()->LogWarning("init", "Manual not found: ", path);
        ErrorWindow::Show("Error", "The manual \"" + nrv::text::Shown(path) + "\" was not found.");
        return;
    }
    const auto noViewer = [path]
    {
        MainControllerLog()->LogWarning("init", "No program could open the manual ", path);
        ErrorWindow::Show("Error", "No program could open the manual \"" + nrv::text::Shown(path) +
                                       "\".\nPlease install a PDF viewer or open the file yourself.");
    };
    if (!platform::GetShell().OpenFile(manual, noViewer))
        noViewer();
}

bool MainController::perform(const InvocationInfo& info)
{
    using namespace CommandIds;
    switch (info.commandID)
    {
    case kSync:
        Sync(true);
        return true;
    case kAbout:
        if (mAboutPanel != nullptr)
        {
            mAboutPanel->setWantsKeyboardFocus(true);
            mAboutPanel->setVisible(true);
            mAboutPanel->grabKeyboardFocus();
            mAboutPanel->setAlwaysOnTop(true);
        }
        return true;
    case kFirmwareUpgrade:
        FirmwareUpgrade(false);
        return true;
    case kInternal:
        RefreshFirmwareLabel();
        return true;
    case kAutoUpdate:
    {
        // The menu shows what the file holds, so a setting that could not be saved stays as it was.
        juce::String failure;
        if (!WriteSetting(kAutoUpdateKey, ReadSetting(kAutoUpdateKey) == kAutoUpdateEnabled ? kAutoUpdateDisabled
                                                                                            : kAutoUpdateEnabled,
                          &failure))
            ErrorWindow::Show("Error", failure);
        return true;
    }
    case kMidiConsole:
        if (mMidiConsole != nullptr)
            mMidiConsole->setVisible(!mMidiConsole->isVisible());
        if (mMainComponent != nullptr)
            mMainComponent->resized();
        return true;
    case kOpenManual:
        OpenManual();
        return true;
    case kDiagnosis:
        if (!IsTestPanelVisible())
            if (const juce::String unavailable = TestModeUnavailableText(*TheDevice()); unavailable.isNotEmpty())
            {
                ErrorWindow::Show("Error", unavailable);
                return true;
            }
        if (mTestPanel != nullptr)
        {
            mTestPanel->setVisible(!mTestPanel->isVisible());
            if (mTestPanel->isVisible() && mMainComponent != nullptr)
                mMainComponent->GetRodaruPanel().SelectControllerMapTabIfTestMode();
        }
        if (mMainComponent != nullptr)
            mMainComponent->resized();
        return true;
    default:
        return false;
    }
}
} // namespace nrv
