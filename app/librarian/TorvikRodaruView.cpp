/*
 * Builds the librarian's window content from a UI description and turns clicks on its buttons into
 * calls on the MIDI link and the controller. BuildView creates the root component and the builder,
 * lets the builder fill the root, and then has WireComponents look up the buttons by name and
 * listen to them. Clicks arrive in onSmartComponentClicked, which chooses the handler by comparing
 * pointers. Those pointers refer to widgets of the current build, so ReleaseView clears them
 * before it deletes that build.
 */
#include "app/librarian/TorvikRodaruView.h"

#include "app/core/Log.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "app/synth/MidiManager.h"
#include "app/synth/ModalWindowHandler.h"
#include "app/synth/TorvikModelSettings.h"
#include "platform/Modal.h"
#include "uilibrary/widgets/ButtonControlled.h"

namespace Velmora::TorvikRodaru
{
namespace
{
using JuceVelmoraLib::ButtonControlled;
using JuceVelmoraLib::DeclarativeUI::SmartComponent;

CLog* TorvikRodaruViewLog()
{
    return CSingleton<CLog>::GetInstance();
}

// A warning box with OK and Cancel; true for OK.
bool Confirm(const juce::String& title, const juce::String& text)
{
    return ModalWindowHandler::AskOkCancel(title, text);
}

// Shows the modal chooser for *.ovseq files and returns the first choice. An empty choice comes
// back as a default juce::File, which both callers test for before they touch the link.
juce::File ChooseSequenceFile(const juce::String& title, int flags)
{
    nrv::platform::FileRequest request;
    request.title = title;
    request.patterns = "*.ovseq";
    request.flags = flags;
    const juce::Array<juce::File> chosen = nrv::platform::GetModal().ChooseFiles(request);
    return chosen.isEmpty() ? juce::File() : chosen.getFirst();
}
} // namespace

TorvikRodaruViewComp::TorvikRodaruViewComp(TorvikRodaruView* view)
    : SmartComponent("Device View Component")
    , mView(view)
{
}

// Nothing is built here; BuildView has to run before there is anything to show or click.
TorvikRodaruView::TorvikRodaruView(TorvikRodaruController* owner)
    : SmartComponent("MAIN VIEW")
    , ISmartComponentListener("TorvikRodaruView_Listener")
    , mOwner(owner)
{
    TorvikRodaruViewLog()->LogInfo("gui", "TK Window Contruction.");
    // Without this flag, grabKeyboardFocus in BuildView could not give the focus to this component
    // itself.
    setWantsKeyboardFocus(true);
}

TorvikRodaruView::~TorvikRodaruView()
{
    TorvikRodaruViewLog()->LogInfo("gui", "TK Window Destruction.");
    // In a destructor a virtual call does not reach a derived class, so this class's own
    // ReleaseView runs.
    ReleaseView();
}

bool TorvikRodaruView::BuildView(const std::string& path, bool fit)
{
    TorvikRodaruViewLog()->LogInfo("gui", "TK Window Initialization.");
    // The previous build goes as a whole, its builder first, so nothing is left pointing into it.
    if (mBuilder || mViewComponent)
        ReleaseView();
    // The root comes first because the builder is handed a raw pointer to it.
    mViewComponent = std::make_unique<TorvikRodaruViewComp>(this);
    mBuilder = std::make_unique<TorvikUIBuilder>(mViewComponent.get(), mOwner);

    const bool isGuiValid = mBuilder->BuildUI(path, "");
    if (!isGuiValid)
    {
        NRV_CHECK(isGuiValid, "gui", "Build ui failed for file ", path);
        return false;
    }
    // Fitting comes before setBounds because the view takes its own size from the root's width and
    // height.
    if (fit)
        mBuilder->FitToScreen();
    // JUCE does not take ownership here; mViewComponent still owns the root.
    addAndMakeVisible(mViewComponent.get());
    setBounds(0, 0, mViewComponent->getWidth(), mViewComponent->getHeight());
    WireComponents();
    setVisible(true);
    grabKeyboardFocus();
    return true;
}

bool TorvikRodaruView::ReleaseView()
{
    // Listeners come off while the widgets still exist. Absent buttons are null and skipped, and
    // since the pointers are cleared afterwards, a second call, such as the destructor's after an
    // explicit release, finds nothing left to undo.
    for (SmartComponent* watched :
         {mResetButton, mLoadButton, mSaveButton, static_cast<SmartComponent*>(mPresetModeToggle),
          static_cast<SmartComponent*>(mSequenceModeToggle)})
        if (watched != nullptr)
            watched->RemoveListener(this);
    mResetButton = nullptr;
    mLoadButton = nullptr;
    mSaveButton = nullptr;
    mPresetModeToggle = nullptr;
    mSequenceModeToggle = nullptr;
    mBuilder.reset();
    mViewComponent.reset();
    return true;
}

void TorvikRodaruView::WireComponents()
{
    if (!mBuilder)
        return;
    // Component names start with the model name, with no separator: a model "X" gives "XReset
    // Sequences" and "XModePreset". The names in the UI description must match this exactly, or
    // the button is not found.
    const std::string model = TorvikModelSettings::GetInstance()->GetModelName();
    // Returns its argument, null included, so that a lookup can be registered and stored in one
    // expression.
    const auto watch = [this](SmartComponent* component)
    {
        if (component != nullptr)
            component->AddListener(this);
        return component;
    };
    mResetButton = watch(mBuilder->FindComponent(model + "Reset Sequences"));
    mLoadButton = watch(mBuilder->FindComponent(model + "Load Sequences"));
    mSaveButton = watch(mBuilder->FindComponent(model + "Save Sequences"));
    // A component of another class under this name gives null, just like a missing one, so the
    // toggles are watched only after the cast.
    mPresetModeToggle = dynamic_cast<ButtonControlled*>(mBuilder->FindComponent(model + "ModePreset"));
    mSequenceModeToggle = dynamic_cast<ButtonControlled*>(mBuilder->FindComponent(model + "ModeSequence"));
    watch(mPresetModeToggle);
    watch(mSequenceModeToggle);

    // Exactly two browsers, one per tree, are each other's partners for drops between the trees.
    std::vector<PresetBrowser*> browsers;
    for (const auto& [name, component] : mBuilder->GetComponents())
        if (auto* browser = dynamic_cast<PresetBrowser*>(component))
            browsers.push_back(browser);
    // With one browser, or with three or more, no partners are set.
    if (browsers.size() == 2)
    {
        browsers[0]->SetPartner(browsers[1]);
        browsers[1]->SetPartner(browsers[0]);
    }
}

void TorvikRodaruView::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    // The null test matters for the comparisons below: a missing button is stored as null, so a
    // null component would otherwise match it and start its action.
    if (!mViewComponent || component == nullptr)
        return;
    if (component == mResetButton)
        ResetSequences();
    else if (component == mLoadButton)
        LoadSequences();
    else if (component == mSaveButton)
        SaveSequences();
    else if (component == mPresetModeToggle || component == mSequenceModeToggle)
        OnModeToggleClicked(static_cast<ButtonControlled*>(component));
}

void TorvikRodaruView::ResetSequences()
{
    // Without a link (a start that failed early) there is nothing to reset.
    MidiManager* link = mOwner != nullptr ? mOwner->GetMidiManager() : nullptr;
    if (link == nullptr)
        return;
    if (Confirm("Reset All Sequences", "You are about to reset all the sequences to factory default.\nAre you sure?"))
        link->ResetAllSequences();
}

void TorvikRodaruView::LoadSequences()
{
    MidiManager* link = mOwner != nullptr ? mOwner->GetMidiManager() : nullptr;
    if (link == nullptr)
        return;
    const juce::File file = ChooseSequenceFile("Load Sequences", juce::FileBrowserComponent::openMode |
                                                                     juce::FileBrowserComponent::canSelectFiles);
    if (file != juce::File())
        link->LoadSequencesFromFile(file);
}

void TorvikRodaruView::SaveSequences()
{
    MidiManager* link = mOwner != nullptr ? mOwner->GetMidiManager() : nullptr;
    if (link == nullptr)
        return;
    const juce::File typed = ChooseSequenceFile("Save Sequences", juce::FileBrowserComponent::saveMode |
                                                                      juce::FileBrowserComponent::canSelectFiles |
                                                                      juce::FileBrowserComponent::warnAboutOverwriting);
    if (typed == juce::File())
        return;
    // The extension is replaced, or added if there is none: "set" and "set.txt" both become
    // "set.ovseq". A name typed as "set.ovseq" stays the same, so the second question below is
    // skipped.
    const juce::File file = typed.withFileExtension("ovseq");
    // The chooser asked about the typed name only; the added extension may name another file.
    if (file != typed && file.exists() &&
        !Confirm("Save Sequences", "The file " + file.getFileName() + " already exists.\nDo you want to replace it?"))
        return;
    link->SaveSequencesToFile(file);
}

// Keeps at least one mode on, then reports both states to the controller. If only the preset mode
// was on and a click turned it off, both read false, so the clicked toggle goes back on and the
// controller gets preset true, sequence false. An absent toggle counts as off.
void TorvikRodaruView::OnModeToggleClicked(ButtonControlled* clicked)
{
    const bool presetOn = mPresetModeToggle != nullptr && mPresetModeToggle->GetToggleState();
    const bool sequenceOn = mSequenceModeToggle != nullptr && mSequenceModeToggle->GetToggleState();
    // One mode is always selected; the button's own write keeps its parameter in step.
    if (!presetOn && !sequenceOn)
        clicked->SetToggleState(true);
    if (mOwner == nullptr)
        return;
    // The states are read again because the clicked toggle may just have been switched back on,
    // which leaves presetOn and sequenceOn out of date.
    if (mPresetModeToggle != nullptr)
        mOwner->SetPresetMode(mPresetModeToggle->GetToggleState());
    if (mSequenceModeToggle != nullptr)
        mOwner->SetSequenceMode(mSequenceModeToggle->GetToggleState());
}

bool TorvikRodaruView::IsPresetModeOn() const
{
    return mPresetModeToggle != nullptr && mPresetModeToggle->GetToggleState();
}

bool TorvikRodaruView::IsSequenceModeOn() const
{
    return mSequenceModeToggle != nullptr && mSequenceModeToggle->GetToggleState();
}
} // namespace Velmora::TorvikRodaru
