#include "app/Application.h"

#include "app/core/Commands.h"
#include "app/core/JuceLogLines.h"
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Utilities.h"
#include "app/firmware/UpdaterRunner.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/FerrinProtocol.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/OkvarProtocol.h"
#include "app/midi/UsbMidiDeviceManager.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/TemplateList.h"
#include "app/model/UnsavedChanges.h"
#include "app/shell/ModalDialogs.h"
#include "app/shell/main/MainWindow.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopWindowRequests.h"
#include "platform/DisplayEventPump.h"
#include "platform/Modal.h"
#include "platform/QuitSignal.h"
#include "platform/Utf8.h"
#include "testing/devicesim/DescribedDevices.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <cctype>
#include <csignal>
#include <string>

namespace nrv
{
namespace
{
constexpr const char* kQuitAfterBurnNote = "Norvane closes once the firmware update has ended.";
// How often a quit asked during a write looks again whether the write has ended.
constexpr int kQuitAfterWritesPollMs = 50;

std::string SignalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}
} // namespace

void ReportUnansweredQuit(platform::QuitWatchNote note, const platform::UnansweredQuit& quit)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    const std::string bound = std::to_string(platform::kQuitSignalBoundMs) + " ms";
    const std::string name = SignalName(quit.signal);
    // The names come from the program's own writes, never from outside input.
    const bool several = quit.writes.find(" and ") != std::string::npos;
    if (note == platform::QuitWatchNote::waitingForWrite)
    {
        log->LogWarning("exit", name, " not taken within ", bound, ": ", quit.writes, several ? " run" : " runs",
                        ", and Norvane ends only after ", several ? "them." : "it.");
        return;
    }
    if (note == platform::QuitWatchNote::writesEnded)
    {
        std::string ended = quit.writes;
        ended[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ended[0])));
        log->LogWarning("exit", ended, several ? " have" : " has", " ended: Norvane takes ", name, " now.");
        return;
    }
    // Held, the message thread can neither ask about unsaved changes nor save them where the
    // user would say: they are not written.
    const std::string lost = HasUnsavedTemplateChanges()
                                 ? " The template's unsaved changes are lost: Norvane could not ask whether to save them."
                                 : " No unsaved changes are lost.";
    if (quit.shutDownHeld)
        log->LogWarning("exit", "The shut-down after ", name, " made no step within ", bound,
                        ": Norvane is held and ends now.", lost);
    else if (quit.further != 0)
        log->LogWarning("exit", SignalName(quit.further), " came while ", name,
                        " was not yet taken: Norvane is held and ends now, without its shut-down.", lost);
    else
        log->LogWarning("exit", name, " not taken within ", bound,
                        ": Norvane is held and ends now, without its shut-down.", lost);
}

UnifiedNorvaneApplication::UnifiedNorvaneApplication() = default;

UnifiedNorvaneApplication::~UnifiedNorvaneApplication()
{
    // Windows left over (when shutdown never ran) go before the controller they point to.
    mTooltipWindow.reset();
    mMainWindow.reset();
}

const juce::String UnifiedNorvaneApplication::getApplicationName()
{
    return "Norvane";
}

const juce::String UnifiedNorvaneApplication::getApplicationVersion()
{
    return GetApplicationVersionText();
}

bool UnifiedNorvaneApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void UnifiedNorvaneApplication::initialise(const juce::String&)
{
    // Named, or the program would not have come this far (see StartRefusal).
    const platform::FolderLookup data = platform::LookUpKnownFolder(platform::KnownFolder::ProgramData);
    // As an installer would: the shipped resources land in the product folder before anything
    // there is read.
    platform::HoldSyncsFromEnvironment();
    juce::String installFailure;
    InstallShippedResources(ShippedResourcesDir(), kResourcesDir(), &installFailure);
    InstallFactoryTemplates(ShippedFactoryTemplatesDir(ShippedResourcesDir()), kTemplatesDir(), &installFailure);

    const std::string configuration = kResourcesDir().getChildFile("log.conf").getFullPathName().toStdString();
    CLog* log = CSingleton<CLog>::GetInstance();
    log->ReadConfiguration(configuration, "");
    log->LogNotice("init", "Norvane started.");
    for (const std::string& note : data.notes)
        log->LogWarning("init", note);
    // A run ended in a save (killed, or the power gone) leaves its temporary file beside the file.
    if (const int removed =
            platform::RemoveLeftTemporaryFiles(kProductDataDir().getFullPathName().toStdString());
        removed > 0)
        log->LogNotice("init", "Removed ", removed, " temporary file", removed == 1 ? "" : "s",
                       " an ended run left in Norvane's data folder.");
    PassJuceLogLinesToLog();
    if (installFailure.isNotEmpty())
        log->LogError("init", installFailure);

    // Before anything reaches the MIDI backend or the device catalogue.
    if (devicesim::SelectSimulatedDevicesFromEnvironment() > 0)
    {
        // A simulated device answers from the program's own threads, which a loaded machine holds
        // back as much as the program's: the synthesizer link and the controllers' protocols wait
        // up to 30 s for an answer, not the fraction of a second they give a real device. A wait
        // ends as soon as its answer is there.
        constexpr int kSimulatedAnswerWaitMs = 30000;
        Velmora::TorvikRodaru::TorvikLinkTiming timing = Velmora::TorvikRodaru::TorvikTransfer::GetTiming();
        timing.requestSlices = kSimulatedAnswerWaitMs / timing.requestSliceMs;
        timing.templateSilenceMs = kSimulatedAnswerWaitMs;
        Velmora::TorvikRodaru::TorvikTransfer::SetTiming(timing);
        ProtocolBase::SetLongestAnswerWaitMs(kSimulatedAnswerWaitMs);
    }
    // Family protocols register by hand: the linker may drop static registration objects.
    RegisterOkvarProtocol();
    RegisterVelmoraProtocols();
    RegisterFerrinProtocol();
    // The UI library's elements reach the builder through its tables; a preset manager asked for
    // a browser controller gets one on the preset index.
    Velmora::JuceVelmoraLib::RegisterAllElements();
    Velmora::JuceVelmoraLib::RegisterPresetDatabase();

    mDisplayEventPump = std::make_unique<platform::DisplayEventPump>();
    // Before the first window: a window manager frames each one only at its own size.
    mDesktopWindowRequests = std::make_unique<platform::DesktopWindowRequests>();
    mTooltipWindow = std::make_unique<juce::TooltipWindow>(nullptr, 700);
    mMainWindow = std::make_unique<MainWindow>(mController);
    // The start's boxes come once the main window is there: shown before it, a box was framed
    // without the window requests and could end up behind the main window, without the focus.
    if (const std::string problem = log->GetConfigurationProblem(); !problem.empty())
        platform::GetModal().ShowAlertAsync(std::make_unique<ErrorWindow>("Error", nrv::text::TextFromBytes(problem)),
                                            nullptr);
    // One box for the descriptions the device list leaves out: without it a device would be missing
    // without a word.
    if (const std::vector<juce::String>& leftOut = DevicesInfo::GetInstance()->GetLeftOut(); !leftOut.empty())
    {
        const juce::String folder = kResourcesDir().getFullPathName();
        juce::String text = leftOut.size() == 1
                                ? "This device description in " + folder + " is left out of the device list:"
                                : "These device descriptions in " + folder + " are left out of the device list:";
        for (const juce::String& line : leftOut)
            text << "\n" << line;
        platform::GetModal().ShowAlertAsync(std::make_unique<ErrorWindow>("Error", text), nullptr);
    }
    // One box for the whole installation; the files left out are copied at the next start.
    if (installFailure.isNotEmpty())
        platform::GetModal().ShowAlertAsync(std::make_unique<ErrorWindow>("Error", installFailure), nullptr);
    mController.CheckApplicationUpdate();
    log->LogNotice("init", "Norvane init OK.");
}

void UnifiedNorvaneApplication::shutdown()
{
    // After a quit signal each step must come within the watch's bound.
    platform::QuitWatchStep();
    // Quitting never waits for the update service.
    mController.StopServiceRequests();
    Device::GetInstance()->Clear();
    platform::QuitWatchStep();
    // A fading bubble leaves a desktop stand-in that JUCE would otherwise free after the display is closed.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
    mMainWindow.reset();
    platform::QuitWatchStep();
    mTooltipWindow.reset();
    mDesktopWindowRequests.reset();
    mDisplayEventPump.reset();
    platform::QuitWatchStep();

    // Only an existing MIDI object has ports to close; none is made just for that.
    if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        midi->CloseDevice();
    Commands::DeleteInstance();
    // The USB manager goes before the catalogue, which stays one of its listeners.
    UsbMidiDeviceManager::DeleteInstance();
    MidiCommunication::DeleteInstance();
    platform::QuitWatchStep();
    DevicesInfo::ReleaseInstance();
    TemplateList::ReleaseInstance();
    Editor::ReleaseInstance();
    Device::ReleaseInstance();
    devicesim::ReleaseSimulatedDevices();
    // The UI library's look holds fonts, pictures and JUCE colours: released while JUCE still runs.
    Velmora::JuceVelmoraLib::ALookAndFeel::ReleaseInstance();
    Velmora::JuceVelmoraLib::AColour::ReleaseInstance();
    Velmora::JuceVelmoraLib::AFont::ReleaseInstance();
    Velmora::JuceVelmoraLib::VelmoraImageManager::ReleaseInstance();

    // The watch reports into the log: it ends before the log closes.
    platform::StopQuitWatch();
    CLog* log = CSingleton<CLog>::GetInstance();
    log->LogNotice("exit", "Norvane closed.");
    log->StopThread();
    CLog::SetClosedForProcessExit(true);
}

void UnifiedNorvaneApplication::anotherInstanceStarted(const juce::String&) {}

void UnifiedNorvaneApplication::systemRequestedQuit()
{
    // A quit that waited for a write is the same request.
    if (!mQuitAfterWrites)
        CSingleton<CLog>::GetInstance()->LogNotice("exit", "Quit requested.");
    // Once the quit has been posted no message is handled any more: a burn's progress window
    // would wait for good, and a burn cut short can leave the device in its boot loader. The
    // quit comes back once the burn has ended and its result has been shown.
    const auto askAgain = [this] { systemRequestedQuit(); };
    if (WhenFirmwareBurnEnds(kQuitAfterBurnNote, askAgain))
    {
        CSingleton<CLog>::GetInstance()->LogNotice("exit", "A firmware burn is running: the quit waits for its end.");
        return;
    }
    // A transfer or save that runs the message loop while it waits (a controller's transfer) would
    // be cut by the question or the quit: the quit waits for its end.
    if (platform::WritesOnThisThread())
    {
        if (!mQuitAfterWrites)
            CSingleton<CLog>::GetInstance()->LogNotice("exit", "The quit waits for the end of ",
                                                       platform::NameWritesInProgress(), ".");
        mQuitAfterWrites = true;
        juce::Timer::callAfterDelay(kQuitAfterWritesPollMs, askAgain);
        return;
    }
    mQuitAfterWrites = false;
    // Once the burn has ended, or could not start, the box telling so only informs: the quit
    // closes it, then asks with the screen clear, once, also for a quit that waited for the burn.
    if (CloseFirmwareBurnReport(askAgain))
    {
        CSingleton<CLog>::GetInstance()->LogNotice("exit", "No firmware burn runs: the quit closes its report.");
        return;
    }
    // A request made while the question is open is that same quit: only the question's answer
    // cancels it.
    const bool asking = mController.IsAskingToLeave();
    if (!mController.AskToLeave())
    {
        // The user stays: a later quit by the window's button is not held to a signal's bound.
        if (!asking)
            platform::QuitCancelled();
        return;
    }
    quit();
    // The question's loop may have left the message loop asleep with the quit flag set.
    platform::WakeMessageLoop();
}

juce::ApplicationCommandTarget* UnifiedNorvaneApplication::getNextCommandTarget()
{
    return &mController;
}

StartRefusal::StartRefusal(juce::String message)
    : mMessage(std::move(message))
{
}

const juce::String StartRefusal::getApplicationName()
{
    return "Norvane";
}

const juce::String StartRefusal::getApplicationVersion()
{
    return GetApplicationVersionText();
}

bool StartRefusal::moreThanOneInstanceAllowed()
{
    return true;
}

juce::String StartRefusal::MessageFor(const platform::FolderLookup& data)
{
    if (data.path)
        return {};
    juce::String message = "The folder for Norvane's data cannot be named. " +
                           nrv::text::TextFromBytes(data.problem) +
                           ": Norvane cannot start without it, and has written nothing.";
    for (const std::string& note : data.notes)
        message << "\n" << nrv::text::TextFromBytes(note) << ".";
    return message << "\nSet it to a folder's absolute path, then start Norvane again.";
}

void StartRefusal::initialise(const juce::String&)
{
    // No log file: its configuration lies in the folder that cannot be named.
    CSingleton<CLog>::GetInstance()->LogError("init", mMessage.replace("\n", " ").toStdString());
    // The box's only way out is a key or a click: neither may wait in Xlib's queue.
    mDisplayEventPump = std::make_unique<platform::DisplayEventPump>();
    platform::GetModal().ShowAlertAsync(std::make_unique<ErrorWindow>(kTitle, mMessage),
                                        [this](int) { systemRequestedQuit(); });
}

void StartRefusal::shutdown()
{
    mDisplayEventPump.reset();
    platform::StopQuitWatch();
    CLog* log = CSingleton<CLog>::GetInstance();
    log->StopThread();
    CLog::SetClosedForProcessExit(true);
}

void StartRefusal::systemRequestedQuit()
{
    setApplicationReturnValue(1);
    quit();
}
} // namespace nrv
