/*
 * Opens and closes the librarian, passes parameter values between its controllers and the
 * synthesizer link, and queues warnings about files. Init loads the trees, makes the link and the
 * view, loads the parameter descriptions and then builds the view, giving up when the link, a file
 * or the build fails. Values cross one list of controllers in both directions: SetParameterValue
 * applies a reported value, OnParameterChanged sends a stored one, and mApplyingId keeps the first
 * from setting off the second. Warnings gather in a shared queue that one posted callback empties.
 * ClearParameterData detaches the parts from each other before the members are destroyed.
 */
#include "app/librarian/TorvikRodaruController.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "app/librarian/EditPanel.h"
#include "app/librarian/ILibrarianOwner.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/synth/MidiManager.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/Utf8.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace Velmora::TorvikRodaru
{
namespace
{
CLog* TorvikRodaruControllerLog()
{
    return CSingleton<CLog>::GetInstance();
}

// The first listed controller of the id, or null.
JuceVelmoraLib::IParameterController* Find(const std::vector<LinkedParameter>& list, int id)
{
    // With two controllers under one id, the one registered earlier is found. Null entries are
    // passed over, even when -1 is asked for.
    for (const LinkedParameter& entry : list)
        if (entry.controller != nullptr && entry.id == id)
            return entry.controller;
    return nullptr;
}
} // namespace

TorvikRodaruController::TorvikRodaruController(ILibrarianOwner* owner)
    : mOwner(owner)
    , mComputerTree(this)
    , mDeviceTree(this)
{
}

TorvikRodaruController::~TorvikRodaruController()
{
    // Runs while the link and the view still exist, since it stops the one and releases the build
    // of the other.
    ClearParameterData();

    // The next librarian starts from fresh descriptions, pictures and look.
    JuceVelmoraLib::BasicParametersDescriptors::ReleaseInstance();
    JuceVelmoraLib::VelmoraImageManager::ReleaseInstance();
    // The main window lives on: nothing may keep drawing with the look about to go. A look that
    // was never made is not made now: without its fonts that would throw out of this destructor.
    if (JuceVelmoraLib::ALookAndFeel* look = JuceVelmoraLib::ALookAndFeel::GetExisting())
    {
        if (mView && &mView->getLookAndFeel() == look)
            mView->setLookAndFeel(nullptr);
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == look)
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        JuceVelmoraLib::ALookAndFeel::ReleaseInstance();
    }
    // The members go in reverse order: the trees, the list, the link, then the view.
}

bool TorvikRodaruController::Init(const std::string& model, const std::string& dataFolder)
{
    // Stays false if any step below fails, also when an earlier call had succeeded, and
    // OnParameterChanged then sends nothing.
    mInitialised = false;
    if (model == "Quandor")
    {
        std::string root;
        if (!dataFolder.empty())
        {
            // A data folder "data" and the model "Quandor" give "data/Quandor/Local" and
            // "data/Quandor/Device"; without a data folder both trees are given an empty path.
            root = dataFolder;
            if (root.back() != '/')
                root += '/';
            root += model + "/";
        }
        mComputerTree.Load(root.empty() ? root : root + "Local");
        mDeviceTree.Load(root.empty() ? root : root + "Device");
        // These read what the computer tree's load has just gathered, so they come after it; their
        // warnings appear in the order of these calls.
        TellProjectsNotLoaded();
        TellNamesRefused();
        TellPresetsNotRead();
    }

    // The old link is gone before the new one is made, so the two never exist side by side.
    mLink.reset();
    auto link = std::make_unique<MidiManager>(this);
    try
    {
        link->SetDevice(model);
    }
    catch (const std::exception& error)
    {
        // An unknown model leaves the librarian without a link rather than ending the program.
        TorvikRodaruControllerLog()->LogError("gui", error.what());
        return false;
    }
    // Handed to the member only after the model was accepted; after a refusal mLink stays null,
    // which the methods using it check for.
    mLink = std::move(link);
    // Assigning alone would construct the new view while the old one still lived; the reset makes
    // the old one go first.
    mView.reset();
    mView = std::make_unique<TorvikRodaruView>(this);

    const std::string name = model + "Rizazi.xml";
    std::string folder;
    if (!Resources::GetInstance()->FindConfigFile(name, folder, true))
    {
        TorvikRodaruControllerLog()->LogError("gui", "Unable to find the param XML file: ");
        return false;
    }
    const std::string path = folder + name;
    if (!JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->LoadFile(path))
    {
        TorvikRodaruControllerLog()->LogError("gui", "Cannot initialize param XML file: ", path);
        return false;
    }

    const std::string guiName = model + "Rodaru_gui.xml";
    std::string guiFolder;
    if (!Resources::GetInstance()->FindConfigFile(guiName, guiFolder, true))
    {
        TorvikRodaruControllerLog()->LogError("gui", "Unable to find the GUI XML file: ");
        return false;
    }
    const std::string guiPath = guiFolder + guiName;
    // A value that a parameter controller stores during the build is not sent to the synthesizer,
    // because mInitialised is still false.
    const bool built = mView->BuildView(guiPath, true);
    // Comes after the build but before its result is looked at, so files that were not written are
    // reported for a failed build too.
    TellFilesNotWritten();
    if (!built)
    {
        TorvikRodaruControllerLog()->LogError("gui", "Cannot initialize GUI XML file: ", guiPath);
        return false;
    }
    mInitialised = true;
    return true;
}

void TorvikRodaruController::TellFilesNotWritten()
{
    std::vector<std::string> lines = JuceVelmoraLib::DeclarativeUI::SmartComponent::TakeUnwrittenFrames();
    // The device tree's failure goes ahead of the frames' lines, and both share one warning.
    if (!mDeviceTree.GetFailure().empty())
        lines.insert(lines.begin(), mDeviceTree.GetFailure());
    if (!lines.empty())
        WarnWhileOpen("Files not written", "The librarian could not write its files; the disk did not take them:\n",
                      lines, "They are written again the next time the librarian opens.");
}

void TorvikRodaruController::TellProjectsNotLoaded()
{
    // Once, for all of them: their folders stay as they are, and the user must learn where their
    // presets went.
    WarnOfEach("Projects not loaded", mComputerTree.GetProjectsNotLoaded(),
               "This project was not loaded: its files are incomplete.\n",
               "These projects were not loaded: their files are incomplete.\n",
               "Once the files named are back as they were, the librarian lists the project again the next time it "
               "opens.");
}

void TorvikRodaruController::TellNamesRefused()
{
    WarnOfEach("Preset names refused", mComputerTree.GetNamesRefused(),
               "This preset file holds a name no preset can have:\n",
               "These preset files hold names no preset can have:\n",
               "Each such preset shows its file's name instead; its file is left as it is until the preset is saved.");
}

void TorvikRodaruController::TellPresetsNotRead()
{
    WarnOfEach("Presets not read", mComputerTree.GetPresetsNotRead(), "This preset file cannot be read:\n",
               "These preset files cannot be read:\n",
               "Each is shown marked, under its file's name, and left as it is: no edit, copy or export writes over "
               "it. Import a preset over it, or delete its project, to replace it.");
}

void TorvikRodaruController::WarnOfEach(const std::string& title, const std::vector<std::string>& lines,
                                        const std::string& one, const std::string& many, const std::string& closing)
{
    if (lines.empty())
        return;
    // With 13 lines, the first 10 are copied and the next step adds "and 3 more, which the log
    // names."
    std::vector<std::string> listed(lines.begin(),
                                    lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), kListedLines)));
    if (lines.size() > kListedLines)
        listed.push_back("and " + std::to_string(lines.size() - kListedLines) + " more, which the log names.");
    WarnWhileOpen(title, lines.size() == 1 ? one : many, listed, closing);
}

void TorvikRodaruController::WarnWhileOpen(const std::string& title, std::string text,
                                           const std::vector<std::string>& lines, const std::string& closing)
{
    // The text passed in ends with a line break of its own, so a blank line separates it from the
    // first entry.
    for (const std::string& line : lines)
        text += "\n" + line;
    text += "\n\n" + closing;
    mWarnings->waiting.emplace_back(title, text);
    // A callback already posted or running takes the new entry from the queue in its turn; a
    // second one could open a box over the first.
    if (mWarnings->posted)
        return;
    mWarnings->posted = true;
    // Said once the librarian is in its window and its connection has started (this runs while it
    // opens), each once the one before it has closed, and only while the librarian is still open.
    juce::MessageManager::callAsync(
        [pending = std::weak_ptr<Warnings>(mWarnings)]
        {
            for (;;)
            {
                // Locked anew on each round, because the controller, and the queue with it, may
                // have gone while the last box was open.
                std::shared_ptr<Warnings> warnings = pending.lock();
                if (warnings == nullptr)
                    return;
                if (warnings->waiting.empty())
                {
                    // Lets a warning queued later post a callback of its own; left true, it would
                    // wait in the queue unseen.
                    warnings->posted = false;
                    return;
                }
                // Copies, not references: the entry is popped next, and the texts must outlast the
                // queue while the box is open.
                const auto [shownTitle, shownText] = warnings->waiting.front();
                warnings->waiting.pop_front();
                // Not held while the box is open: the librarian may close meanwhile.
                warnings.reset();
                ModalWindowHandler::ShowWarning(nrv::text::TextFromBytes(shownTitle),
                                                nrv::text::TextFromBytes(shownText));
            }
        });
}

void TorvikRodaruController::SetParameterController(JuceVelmoraLib::BasicParameterController* controller)
{
    // The id is read once, here, and duplicates are accepted. A null controller is stored under
    // -1.
    mParameters.push_back({controller != nullptr ? controller->GetParameterId() : -1, controller});
}

void TorvikRodaruController::RemoveParameterController(JuceVelmoraLib::IParameterController* controller)
{
    if (controller == nullptr)
        return;
    // Compares pointers alone and never calls the controller, so this can run from the
    // controller's own destructor.
    mParameters.erase(std::remove_if(mParameters.begin(), mParameters.end(),
                                     [controller](const LinkedParameter& entry)
                                     { return entry.controller == controller; }),
                      mParameters.end());
}

float TorvikRodaruController::GetParameterValue(int id)
{
    JuceVelmoraLib::IParameterController* controller = Find(mParameters, id);
    // An id without a controller reads as 0, which the caller cannot tell from a stored 0.
    return controller != nullptr ? controller->GetValue() : 0.0f;
}

void TorvikRodaruController::SetParameterValue(int id, float value)
{
    JuceVelmoraLib::IParameterController* controller = Find(mParameters, id);
    if (controller == nullptr)
        return;
    // The value came from the synthesizer: sending it back would only echo it.
    const int previous = mApplyingId;
    // SetValue on a librarian controller leads straight to OnParameterChanged, which skips this id
    // but still sends any other parameter that changes as a result. The previous id is put back
    // rather than -1, so if applying 7 leads to applying 9, 7 is guarded again once 9 is done.
    mApplyingId = id;
    controller->SetValue(value, true);
    mApplyingId = previous;
}

void TorvikRodaruController::NotifyTransferRunning()
{
    // The owner is null when none was given and again after ClearParameterData, so a late notice
    // from the link ends here.
    if (mOwner != nullptr)
        mOwner->FlashMidiIn();
}

void TorvikRodaruController::NotifyTransferEnded()
{
    if (mOwner != nullptr)
        mOwner->RefreshFirmwareLabel();
}

std::vector<LinkedParameter> TorvikRodaruController::GetParameterControllers()
{
    // Returns a copy of the list, which stays iterable while controllers come and go; the pointers
    // in it are still not owned and do not outlive their controllers.
    return mParameters;
}

void TorvikRodaruController::ApplyDevicePresets(const std::vector<Preset>& presets)
{
    mDeviceTree.ApplyReadPresets(presets);
}

void TorvikRodaruController::OnParameterChanged(int id, float /*value*/)
{
    // Nothing goes out before Init has finished, without a link, while the link is busy, or for
    // the value just reported by the synthesizer.
    if (!mInitialised || !mLink || mLink->IsBusy() || id == mApplyingId)
        return;
    // Only traffic that really left is shown.
    if (mLink->SendParameterToDevice(id) && mOwner != nullptr)
        mOwner->FlashMidiOut();
}

void TorvikRodaruController::KeepTypedEdits()
{
    if (mView == nullptr)
        return;
    // The panels are wherever the view's description put them.
    std::vector<EditPanel*> panels;
    // Visits every component below the view, however deep, and only collects. The panels act after
    // the walk is over, so nothing they change can disturb the child lists being iterated.
    const std::function<void(juce::Component&)> find = [&](juce::Component& component)
    {
        if (auto* panel = dynamic_cast<EditPanel*>(&component))
            panels.push_back(panel);
        for (juce::Component* child : component.getChildren())
            find(*child);
    };
    find(*mView);
    for (EditPanel* panel : panels)
        panel->KeepTypedName();
}

bool TorvikRodaruController::ClearParameterData()
{
    // GetExisting, unlike GetInstance, does not create a registry merely to empty it when the
    // librarian closes before one was made.
    if (JuceVelmoraLib::BasicParametersDescriptors* registry =
            JuceVelmoraLib::BasicParametersDescriptors::GetExisting())
        registry->ClearAllListeners();
    if (mLink)
        mLink->Quit();
    // Releases what was built in the view, while the view object stays until the controller is
    // destroyed or Init replaces it.
    if (mView)
        mView->ReleaseView();
    // Cleared last, so the owner can still be reached while the link stops and the view is
    // released; from here on the notices to it do nothing.
    mOwner = nullptr;
    return true;
}
} // namespace Velmora::TorvikRodaru
