/*
 * Runs a preset toolbar: its buttons, its menus, and the loading, saving, importing and exporting
 * behind them. Load requests leave a path and a slot in the pending members; timerCallback reads
 * the file, polls until the preset manager has preloaded it, loads it and raises the signals. In
 * the other direction, the manager's notifications refresh the shown names and the browser's
 * selection. Toolbar slot 0 stands for the whole preset, a higher one for a single child of it.
 * UpdateAfterChildrenLoading must have found the buttons, and InitAfterAllGUILoaded the browser
 * and save popup, before clicks can do their work.
 */
#include "uilibrary/presetbrowser/BrowserToolbarPreset.h"

#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/presetbrowser/PresetSavePopup.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/UserFolders.h"
#include "basictools/LocatedLog.h"
#include "platform/Modal.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetbrowser/PlaylistComponent.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/PresetSavePopup.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonControlled.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

namespace
{
constexpr const char* kPreset = "preset";
constexpr const char* kTypeButton = "Toolbar_Preset_Type";
constexpr const char* kPresetButton = "Toolbar_Preset_Preset";
constexpr const char* kSettingsButton = "Toolbar_Settings_Button";
constexpr const char* kPreviousButton = "Toolbar_Preset_Previous";
constexpr const char* kNextButton = "Toolbar_Preset_Next";
constexpr const char* kLibButton = "Toolbar_Preset_Lib";
constexpr const char* kAllTypes = "ALL TYPES";
constexpr const char* kFilter = "FILTER";
// kMultiHost is compared with instrument ids, kSingle and kMulti with preset modes. kMultiHost and
// kMulti are both 1 but are not interchangeable.
constexpr int kMultiHost = 1;
constexpr int kSingle = 0;
constexpr int kMulti = 1;
// The icon font's library glyph, U+E96F.
constexpr const char* kLibIcon = "\xEE\xA5\xAF";
// Alpha is 0, so text drawn in this colour does not show; the multi-instrument layout hides the
// preset button's text with it.
const juce::Colour kNoColour(0x00FFFFFFu);

CLog& BrowserToolbarPresetLog()
{
    return *CSingleton<CLog>::GetInstance();
}

juce::String Utf8(const std::string& text)
{
    return nrv::text::TextFromBytes(text);
}

SmartComponent* FindInView(SmartComponent* root, DeclarativeUI::UIBuilder* builder, const std::string& name)
{
    // The builder is asked first; without a hit there, the root itself is compared and then the
    // components below it. Null means that none of the three knows the name.
    if (builder != nullptr)
        if (SmartComponent* found = builder->FindComponent(name))
            return found;
    if (root == nullptr)
        return nullptr;
    if (root->getName().toStdString() == name)
        return root;
    return root->GetChildComponent(name, true);
}

std::unique_ptr<juce::Drawable> Copy(const juce::Drawable* icon)
{
    // A menu item takes ownership of its icon, so each menu gets copies and the toolbar's own
    // pointers stay usable for the next opening. A null icon gives an item without a picture.
    return icon != nullptr ? icon->createCopy() : nullptr;
}

bool SameSlotInstruments(const PresetData& first, const PresetData& second)
{
    // Only two pairs can be equal, and their order counts: instruments 3 and 5 differ from 5 and
    // 3. A preset with another number of children is treated as different.
    if (first.children.size() != 2 || second.children.size() != 2)
        return false;
    return first.children[0].instrument == second.children[0].instrument &&
           first.children[1].instrument == second.children[1].instrument;
}

bool HasSelection(SmartComponent& browser, const char* name)
{
    // A filter that the view does not contain, or that is no filter list, counts as having nothing
    // selected.
    const auto* list = dynamic_cast<const IPresetFilterList*>(browser.GetChildComponent(name, true));
    return list != nullptr && !list->GetSelectedNames().empty();
}
} // namespace

BrowserToolbarPreset* BrowserToolbarPreset::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                   IPresetManager* presetManager,
                                                   DeclarativeUI::SmartComponentAttributes& context,
                                                   DeclarativeUI::UIBuilder* builder)
{
    std::string extension;
    // Without the attribute the extension stays empty, and FilePatterns then lets the file dialogs
    // show all files.
    if (const DeclarativeUI::XmlAttribute* attribute = element->first_attribute("extension"))
        extension = DeclarativeUI::ReplaceAliases(xml_tools::Text(attribute), context.mConstants);
    // The builder option becomes the toolbar's slot, which decides whether this toolbar stands for
    // the whole preset or for one child.
    auto toolbar =
        std::make_unique<BrowserToolbarPreset>(name, presetManager, std::move(extension), context.mBuilderOption);
    // The height may be an expression over the view's variables; the cast drops any fraction, so
    // 24.9 becomes 24. It is turned into a ratio once the toolbar's own height is known.
    if (const DeclarativeUI::XmlAttribute* attribute = element->first_attribute("popup-item-height"))
        toolbar->mPopupItemHeight =
            static_cast<int>(Velmora::ArithmeticExpression::Evaluate(xml_tools::Text(attribute), context.mVariables));
    // Set before the toolbar is handed out, because InitAfterAllGUILoaded searches through the
    // builder and the settings menu takes its resolutions from it.
    toolbar->mBuilder = builder;
    return toolbar.release();
}

BrowserToolbarPreset::BrowserToolbarPreset(const std::string& name, IPresetManager* presetManager,
                                           std::string extension, int slot)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mPresetManager(presetManager)
    , mToolbarSlot(slot)
    , mExtension(std::move(extension))
    , mTypePopup(presetManager, 2)
{
    // Registered before the children exist, so notifications can arrive early. That is why the
    // handlers test the preset button and the browser for null.
    if (mPresetManager != nullptr)
        mPresetManager->AddListener(this);

    // Other components connect to these signals and slots by their names, so a changed name here
    // needs the same change wherever it is connected.
    RegisterSignal("LoadPreset", 0, &mLoadPreset);
    RegisterSignal("LoadPresetMulti", 0, &mLoadPresetMulti);
    RegisterSignal("StartLoadingSingleVantelOnAnotherInstrument", 0, &mStartLoadingSingleOnAnotherInstrument);
    RegisterSignal("ChangeCurrentPresetName", 4, &mChangeCurrentPresetName);
    RegisterSignal("ChangeCurrentPresetMultiName", 4, &mChangeCurrentPresetMultiName);
    RegisterSignal("ChangeCurrentInstrumentName", 4, &mChangeCurrentInstrumentName);
    RegisterSignal("StartLoadPresetMulti", 0, &mStartLoadPresetMulti);
    RegisterSignal("StopLoadPresetMulti", 0, &mStopLoadPresetMulti);
    RegisterSignal("StartLoadPreset", 0, &mStartLoadPreset);
    RegisterSignal("StopLoadPreset", 0, &mStopLoadPreset);
    RegisterSignal("SlotX_PresetNameChanged", 6, &mSlotPresetNameChanged);
    RegisterSignal("SlotX_InstrumentNameChanged", 6, &mSlotInstrumentNameChanged);
    RegisterSignal("OpenAudioSettings", 0, &mOpenAudioSettings);
    RegisterSignal("OpenAbout", 0, &mOpenAbout);

    using DeclarativeUI::SlotFunction;
    // Only values above 0 step. A parameter that goes to 1 and back to 0 thus moves on by one
    // preset, not two; GetPrevious follows the same rule.
    RegisterSlot<double>("GetNext", 7,
                         SlotFunction<double>(
                             [this](double value)
                             {
                                 if (value <= 0)
                                     return;
                                 BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice,
                                                               "Load Next Preset - val:", value);
                                 LoadNext();
                             }));
    RegisterSlot<double>("GetPrevious", 7,
                         SlotFunction<double>(
                             [this](double value)
                             {
                                 if (value <= 0)
                                     return;
                                 BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice,
                                                               "Load Previous Preset - val:", value);
                                 LoadPrevious();
                             }));
    RegisterSlot<const std::string&, int>(
        "NewPresetToLoad", 6,
        SlotFunction<const std::string&, int>([this](const std::string& path, int slot)
                                              { NewPresetToLoad(path, slot); }));
    RegisterSlot<>("ConvertSingleToMulti", 0,
                   SlotFunction<>(
                       [this]
                       {
                           if (mPresetManager != nullptr)
                               mPresetManager->ConvertSingleToMulti();
                       }));
    RegisterSlot<>("ConvertSingleToMultiUsingSlots", 0, SlotFunction<>([this] { ConvertSingleToMultiUsingSlots(); }));
    RegisterSlot<>("ResultListChanged", 0, SlotFunction<>([this] { UpdateTypeButtonText(); }));
    RegisterSlot<int>("ResetSlot", 1, SlotFunction<int>([this](int slot) { ResetSlot(slot); }));
    // Both SaveSlot and SaveAs ask for a new preset, which makes Save go to the popup; they differ
    // only in the slot.
    RegisterSlot<int>("SaveSlot", 1, SlotFunction<int>([this](int slot) { Save(true, slot); }));
    RegisterSlot<>("SaveAs", 0, SlotFunction<>([this] { Save(true, 0); }));
    RegisterSlot<int>("SetSlotEdited", 1,
                      SlotFunction<int>(
                          [this](int slot)
                          {
                              if (mPresetManager != nullptr)
                                  mPresetManager->SetCurrentSlot(slot);
                          }));
    RegisterSlot<int>("SetAudioSettingsEnabled", 1,
                      SlotFunction<int>([this](int value) { mAudioSettingsEnabled = value > 0; }));
    RegisterSlot<const std::string&, int>("SetPresetName", 6,
                                          SlotFunction<const std::string&, int>(
                                              [this](const std::string& name, int slot)
                                              {
                                                  if (mPresetManager != nullptr)
                                                      mPresetManager->RenameSlotPreset(name, slot);
                                              }));
}

BrowserToolbarPreset::~BrowserToolbarPreset()
{
    // The timer goes first, so that no callback can start while the toolbar is being taken apart.
    stopTimer();
    // The flag is set only after all five buttons were found and listened to, so the pointers need
    // no null test here.
    if (mButtonsListened)
        for (Button* button : {mTypeButton, mPresetButton, mSettingsButton, mNextButton, mPreviousButton})
            button->RemoveListener(this);
    // The manager holds a pointer to this listener, so it has to outlive the toolbar and be told
    // to forget it.
    if (mPresetManager != nullptr)
        mPresetManager->RemoveListener(this);
}

// ---- building

void BrowserToolbarPreset::UpdateAfterChildrenLoading()
{
    // A component of another class gives null just like a missing one, so both cases end in the
    // check below.
    mTypeButton = dynamic_cast<Button*>(GetChildComponent(kTypeButton, true));
    mPresetButton = dynamic_cast<Button*>(GetChildComponent(kPresetButton, true));
    mSettingsButton = dynamic_cast<Button*>(GetChildComponent(kSettingsButton, true));
    mPreviousButton = dynamic_cast<Button*>(GetChildComponent(kPreviousButton, true));
    mNextButton = dynamic_cast<Button*>(GetChildComponent(kNextButton, true));
    // With a button missing nothing is wired: mButtonsListened stays false, and OnComponentMouseUp
    // then ignores clicks.
    if (!IsMandatoryButtonsDefined())
        return;

    // When both step buttons are controlled by a parameter, their value changes reach the GetNext
    // and GetPrevious slots. One controlled button alone is not connected.
    auto* next = dynamic_cast<ButtonControlled*>(mNextButton);
    auto* previous = dynamic_cast<ButtonControlled*>(mPreviousButton);
    if (next != nullptr && previous != nullptr)
    {
        const std::string signal = "ParameterValueChanged";
        if (!DeclarativeUI::SignalConnector(next, this).Connect(signal, "GetNext"))
            NRV_THROW("Cannot connect signal " + signal + " from ButtonControlled Next to slot GetNext" +
                      " from BrowserToolbarPreset");
        if (!DeclarativeUI::SignalConnector(previous, this).Connect(signal, "GetPrevious"))
            NRV_THROW("Cannot connect signal " + signal + " from ButtonControlled Previous to slot GetPrevious" +
                      " from BrowserToolbarPreset");
    }

    for (Button* button : {mTypeButton, mPresetButton, mSettingsButton, mNextButton, mPreviousButton})
        button->AddListener(this);
    // Set last, as it vouches for both the pointers and the listeners; the destructor and the
    // click handler rely on it.
    mButtonsListened = true;

    mTypeButton->SetText(kAllTypes);
    mTypeButton->repaint();
    // Kept as a ratio so that menu items grow with the toolbar: 24 in a toolbar 60 high is 0.4,
    // and at height 90 ItemHeight gives 36. A height of 0 is kept out of the division.
    mPopupItemRatio = getHeight() > 0 ? static_cast<float>(mPopupItemHeight) / static_cast<float>(getHeight()) : 0.0f;

    LoadMenuIcons();
    // mSaveIcon is set only when the whole icon set was found, so the multi-instrument layout is
    // applied only with a complete set.
    if (mSaveIcon != nullptr && GetCurrentInstrumentId() == kMultiHost)
        ApplyMultiInstrumentLayout();
}

bool BrowserToolbarPreset::IsMandatoryButtonsDefined() const
{
    if (mTypeButton != nullptr && mPresetButton != nullptr && mSettingsButton != nullptr && mNextButton != nullptr &&
        mPreviousButton != nullptr)
        return true;
    BrowserToolbarPresetLog().Log("internal", CLog::kError, "Missing mandatory button in toolbar. ",
                                  LogFileBaseName(__FILE__), ":", __LINE__, " [ ",
                                  "Velmora::JuceVelmoraLib::BrowserToolbarPreset::IsMandatoryButtonsDefined", " ] ");
    return false;
}

void BrowserToolbarPreset::LoadMenuIcons()
{
    VelmoraImageManager& images = *VelmoraImageManager::GetInstance();
    // The order is that of the assignments at the end of the method: the first id gives the save
    // icon, the second the save-as icon, and so on. Moving an entry swaps icons.
    const int ids[] = {6, 7, 3, 4, 5, 8, 9};
    std::vector<std::string> paths;
    for (const int id : ids)
    {
        // One path that is missing or does not resolve ends the method before any drawable is
        // requested.
        const std::string path = images.GetPredefinedImagePath(id);
        if (path.empty() || images.ResolveImagePath(path).empty())
            return;
        paths.push_back(path);
    }
    // Collected in a local array first, so a drawable that cannot be had leaves all the icon
    // members as they were instead of a partly filled set.
    juce::Drawable* icons[7] = {};
    for (std::size_t i = 0; i < paths.size(); ++i)
        if ((icons[i] = images.GetDrawable(paths[i])) == nullptr)
            return;
    mSaveIcon = icons[0];
    mSaveAsIcon = icons[1];
    mExportIcon = icons[2];
    mImportIcon = icons[3];
    mAboutIcon = icons[4];
    mAudioSettingsIcon = icons[5];
    mResizeIcon = icons[6];
}

void BrowserToolbarPreset::ApplyMultiInstrumentLayout()
{
    mTypeButton->Close("");
    const juce::Rectangle<int> type = mTypeButton->getBounds();
    const juce::Rectangle<int> preset = mPresetButton->getBounds();
    // Closing the type button leaves a gap, which the others fill by moving left. With the type
    // button at x 10 and the preset button at 110 the shift is 100: the preset button goes to 10,
    // and a previous button at 300 goes to 200.
    const int shift = preset.getX() - type.getX();
    const auto place = [](Button& button, juce::Rectangle<int> bounds)
    {
        // The new bounds go into the parent's relative bounds as well as to the button, so that
        // the two agree.
        if (auto* parent = dynamic_cast<SmartComponent*>(button.getParentComponent()))
            parent->SetChildRelativeBounds(&button, bounds.getX(), bounds.getY(), bounds.getWidth(),
                                           bounds.getHeight());
        button.setBounds(bounds);
    };
    place(*mPresetButton, preset.withX(type.getX()));
    place(*mPreviousButton, mPreviousButton->getBounds().translated(-shift, 0));
    place(*mNextButton, mNextButton->getBounds().translated(-shift, 0));

    mPresetButton->setEnabled(false);
    // Read before the colours are overwritten below; PaintOverChildrenComponent needs the original
    // colour for the marks it draws on this button.
    mMarkColour = mPresetButton->GetTextColourInactive();
    mPresetButton->SetTextColour(kNoColour);
    mPresetButton->SetTextColourInactive(kNoColour);
    mPresetButton->SetTextColourActive(kNoColour);
    mPresetButton->SetTextColourHover(kNoColour);
    mPresetButton->SetBackgroundColour(mPresetButton->GetBackgroundColourInactive());

    // This button is optional: a view without it simply skips the relabelling.
    if (auto* lib = dynamic_cast<Button*>(GetChildComponent(kLibButton, true)))
    {
        lib->SetIconText(kLibIcon);
        lib->SetText("Studio View");
    }
}

void BrowserToolbarPreset::InitAfterAllGUILoaded(SmartComponent* root)
{
    // Runs after the whole view is built, since the browser and the popup lie outside this
    // toolbar's own children. Either one missing is an error of the view and throws.
    mPresetBrowser = dynamic_cast<PresetBrowser*>(FindInView(root, mBuilder, "Smart_preset_browser"));
    if (mPresetBrowser == nullptr)
        throw std::runtime_error("Mandatory component preset browser not found in BrowserToolbarPreset");
    // Controller() throws without a preset manager, so the dereference on the next line is reached
    // only when there is one.
    PresetBrowserController& controller = Controller();
    controller.SetFactoryEditing(mPresetManager->IsSoundDesignMode());
    mSavePopup = dynamic_cast<ISavePopup*>(FindInView(root, mBuilder, "PresetSavePopup"));
    if (mSavePopup == nullptr)
        throw std::runtime_error("Mandatory component preset save popup not found in BrowserToolbarPreset");
    // PresetManagerChanged does nothing until the browser is known, so this call catches up with
    // the state that earlier notifications could not show.
    PresetManagerChanged();
}

PresetBrowser& BrowserToolbarPreset::Browser() const
{
    // Throws instead of returning null, so callers can use the result directly; for a click,
    // OnComponentMouseUp turns the exception into a log line.
    if (mPresetBrowser == nullptr)
        throw std::runtime_error("Mandatory component preset browser not found in BrowserToolbarPreset");
    return *mPresetBrowser;
}

PresetBrowserController& BrowserToolbarPreset::Controller() const
{
    if (mPresetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return GetBrowserController(*mPresetManager);
}

// ---- clicks

void BrowserToolbarPreset::OnComponentMouseUp(SmartComponent* component, const juce::MouseEvent&)
{
    // Once mButtonsListened is true all five pointers are set, so the comparisons below cannot
    // match a null button.
    if (component == nullptr || !mButtonsListened)
        return;
    // A missing controller or browser ends the operation, never the program.
    try
    {
        if (component == mSettingsButton)
        {
            // The menu opens only if the click left the button toggled on; a click that toggles it
            // off ends here.
            if (mSettingsButton->GetToggleState())
                ShowSettingsMenu();
        }
        else if (component == mNextButton)
        {
            BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice, "Load Next Preset - val:", 1);
            LoadNext();
        }
        else if (component == mPreviousButton)
        {
            BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice, "Load Previous Preset - val:", 1);
            LoadPrevious();
        }
        else if (component == mTypeButton)
            ShowTypePopup();
        else if (component == mPresetButton)
        {
            // The menu runs until the user chooses, so the button is shown as pressed for just
            // that time.
            mPresetButton->SetToggleState(true);
            ShowPresetListPopup();
            mPresetButton->SetToggleState(false);
        }
    }
    catch (const std::exception& error)
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kError, error.what());
    }
}

// ---- previous, next and the reload timer

void BrowserToolbarPreset::RestartTimer(int milliseconds)
{
    // Starting anew replaces a wait already running, so the delay counts from the latest request.
    stopTimer();
    startTimer(milliseconds);
}

// Reached from button signals too: without the browser of a whole view there is nothing to step.
void BrowserToolbarPreset::LoadNext()
{
    if (mPresetBrowser != nullptr && mPresetBrowser->LoadNextPreset())
        OnReloadTimer();
}

void BrowserToolbarPreset::LoadPrevious()
{
    if (mPresetBrowser != nullptr && mPresetBrowser->LoadPreviousPreset())
        OnReloadTimer();
}

void BrowserToolbarPreset::OnReloadTimer()
{
    // Stepping only records what to load. Each step overwrites the path and restarts the delay, so
    // three quick clicks within it lead to one timerCallback, not three loads. The browser or
    // controller must already have moved its current preset, because the path is read from there.
    const PresetDatabase& database = Controller().GetDatabase();
    mPendingPath = database.mCurrentPresetPath;
    mPendingSlot = 0;
    BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice,
                                  "PreviousNextReloadTimer Selected : ", database.mCurrentPreset.name, ",",
                                  database.mCurrentPreset.pack);
    if (mPresetButton != nullptr)
    {
        // The new name is shown at once, before the file has been read, so the user can follow
        // fast stepping.
        mPresetButton->SetText(database.mCurrentPreset.name);
        mPresetButton->repaint();
    }
    RestartTimer(kReloadDelay);
}

// ---- load requests

void BrowserToolbarPreset::NewPresetToLoad(const std::string& path, int slot)
{
    // Slot 0 replaces the whole preset, which only the main toolbar may do: a toolbar for slot 2
    // drops a request for slot 0 but accepts one for slot 2.
    if (slot == 0 && mToolbarSlot != 0)
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kWarning,
                                      "Cannot load a preset on slot 0 in other toolbar than the main ones");
        return;
    }
    // Loading would replace the preset whose information was just edited, so the request is
    // dropped, not postponed.
    if (mPresetManager != nullptr && mPresetManager->IsInfoEdited())
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kWarning,
                                      "Do not load the preset when we changed its info through the info panel");
        return;
    }
    // An earlier preset still waiting for its preload is discarded; if it stayed valid,
    // timerCallback would load it and never read the new path.
    mPendingPreset = PresetData();
    mPendingPath = path;
    mPendingSlot = slot;
    // Called directly, so there is no delay before the file is read; if the preload is not ready,
    // the call itself starts the timer and returns.
    timerCallback();
}

void BrowserToolbarPreset::ResetSlot(int slot)
{
    // An empty path with a slot above 0 is the request to empty that slot: timerCallback lets it
    // through, and ResolvePendingPreset finds no file and takes the current preset without the
    // slot. For slot 0 it looks like no request at all, and nothing is loaded.
    mPendingPreset = PresetData();
    mPendingPath.clear();
    mPendingSlot = slot;
    timerCallback();
}

void BrowserToolbarPreset::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    // With nothing pending, the delayed run only resets the step buttons and checks the database.
    // A load that is pending simply waits for this delay instead of its own.
    RestartTimer(kVisibilityDelay);
}

void BrowserToolbarPreset::timerCallback()
{
    // A juce::Timer repeats until stopped. Each run is a single shot, and the preload wait below
    // starts it again when needed, so the modal dialog is not entered a second time by the timer.
    stopTimer();
    if (mNextButton != nullptr)
        mNextButton->SetToggleState(false);
    if (mPreviousButton != nullptr)
        mPreviousButton->SetToggleState(false);
    if (mPresetManager == nullptr)
        return;
    try
    {
        // Controller() may throw. The exception is logged here and the method carries on, so a
        // failed check does not cancel a pending load.
        if (isVisible() && !Controller().GetDatabase().GetDatabase().IsLoaded())
        {
            // Kept as the product has it: the user is told at every run while the toolbar shows.
            ErrorMessageDialog dialog("Some critical files are corrupted. Please reinstall your plugin.");
            dialog.ShowModal();
        }
    }
    catch (const std::exception& error)
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kError, error.what());
    }

    // Slot 0 without a path means that nothing is requested. An empty path with another slot goes
    // on, since that is how ResetSlot asks for removal.
    if (mPendingSlot == 0 && mPendingPath.empty())
        return;

    // A valid pending preset was resolved by an earlier run and is only waiting for its preload.
    // Skipping this block then keeps the file from being read, and the start signal from being
    // raised, at every poll.
    if (!mPendingPreset.id.IsValid())
    {
        mPresetManager->SetCurrentSlot(0);
        if (!mPendingPath.empty())
        {
            // A path not found as given is tried below the presets folder, so "Bank/Lead" works as
            // a relative path. Appending an absolute path yields that path itself, so a missing
            // absolute file stays missing. The error_code form keeps exists from throwing.
            std::error_code error;
            if (!std::filesystem::exists(mPendingPath, error))
                mPendingPath = (std::filesystem::path(GetPresetsFolder()) / mPendingPath).string();
            // Compared after the path has been completed, so the relative and the full spelling of
            // the loaded file are recognised as the same.
            if (mPendingPath == mCurrentPresetPath)
            {
                BrowserToolbarPresetLog().Log(kPreset, CLog::kWarning, "Preset already loaded : ", mPendingPath);
                return;
            }
        }
        ResolvePendingPreset(mPendingPath, mPendingSlot, GetCurrentInstrumentId());
    }

    // mLoading is true only while the load below is under way. A run entered during that time does
    // not wait for the preload again.
    if (!mLoading)
    {
        // Counts the runs for one load. If the limit were 10, runs 1 to 9 could each wait another
        // poll period, and run 10 would log the error and load anyway.
        ++mPreloadAttempts;
        if (mPreloadAttempts < kMaxPreloadAttempts)
        {
            if (!mPresetManager->IsPresetPreloaded(mPendingPreset, mPendingSlot))
            {
                // Returning here leaves the pending preset, path and slot in place; the next run
                // picks them up and continues from this check.
                RestartTimer(mPollPeriod);
                BrowserToolbarPresetLog().Log(kPreset, CLog::kInfo, "Waiting for preload to succeed");
                return;
            }
        }
        else
            BrowserToolbarPresetLog().Log(kPreset, CLog::kError, "Preload takes too much time to succeed");
    }
    else if (mPreloadAttempts >= kMaxPreloadAttempts)
        BrowserToolbarPresetLog().Log(kPreset, CLog::kError, "Preload takes too much time to succeed");

    // Reset for the next load, which must start with its full number of attempts.
    mPreloadAttempts = 0;
    mLoading = true;
    mPresetManager->LoadPreset(mPendingPreset, mPendingSlot);
    // The stop signal follows the mode of the preset that was loaded, as the start signal did, so
    // the two form a pair.
    if (mPendingPreset.id.mode == kMulti)
        mStopLoadPresetMulti();
    else
        mStopLoadPreset();
    SetStepButtonsEnabled(true);
    // This signal follows what the toolbar shows, which may differ from what was loaded: for a
    // slot toolbar in a multi preset it is the mode of the child on that slot.
    if (ShownPreset().mode == kMulti)
        mLoadPresetMulti();
    else
        mLoadPreset();
    UpdateNames();
    // The request is cleared only after the signals and names are done. Left in place, it would
    // count as a load still to be made, and ConvertSingleToMultiUsingSlots would refuse to work.
    mPendingPreset = PresetData();
    mPendingPath.clear();
    mPendingSlot = 0;
    mLoading = false;
}

void BrowserToolbarPreset::ResolvePendingPreset(const std::string& path, int slot, int instrumentId)
{
    // Only looked for here: opening a pipe to look would wait for ever; the reader refuses it.
    if (std::error_code missing; !std::filesystem::exists(path, missing))
    {
        // No file means empty content: slot 0 gets a blank preset, any other slot gives the
        // current preset with just that slot removed. No start signal is raised on this way out.
        if (slot == 0)
            mPendingPreset = PresetData();
        else
        {
            mPendingPreset = mPresetManager->GetState().preset;
            mPendingPreset.RemoveSlot(slot);
        }
        return;
    }
    // Starts from a blank preset, so that nothing of an earlier request mixes with what the file
    // holds.
    mPendingPreset = PresetData();
    LoadPresetFile(path, mPendingPreset, true);
    mPendingSlot = slot;
    // A preset meant for one slot is placed there and the result is treated as a multi.
    // mCurrentPresetPath stays as it is, because the preset as a whole does not come from this
    // file.
    if (slot != 0)
        mPendingPreset.LoadPresetOnSlot(slot, kMulti);
    else
    {
        // The multi host cannot take another instrument's preset as it stands, so that preset goes
        // on slot 1 and keeps its own mode. A preset saved for the host itself is used unchanged.
        if (instrumentId == kMultiHost && mPendingPreset.id.instrument != kMultiHost)
            mPendingPreset.LoadPresetOnSlot(1, mPendingPreset.id.mode);
        // Remembered for slot 0 only; timerCallback compares later requests with it to avoid
        // loading the same file twice.
        mCurrentPresetPath = path;
    }
    if (mPendingPreset.id.mode == kMulti)
        mStartLoadPresetMulti();
    else
        mStartLoadPreset();
    // Has to be compared before the load, while the manager's state still holds the previous
    // preset. Afterwards both sides would be the same.
    if (instrumentId == kMultiHost && !SameSlotInstruments(mPresetManager->GetState().preset, mPendingPreset))
        mStartLoadingSingleOnAnotherInstrument();
    // The buttons follow the toolbar's own state during the wait; timerCallback enables both once
    // the load is done.
    SetStepButtonsEnabled(isEnabled());
}

void BrowserToolbarPreset::SetStepButtonsEnabled(bool enabled)
{
    if (mNextButton != nullptr)
        mNextButton->setEnabled(enabled);
    if (mPreviousButton != nullptr)
        mPreviousButton->setEnabled(enabled);
}

// ---- notifications and names

PresetDataId BrowserToolbarPreset::ShownPreset() const
{
    // Without a manager the answer is a default identity, so callers need no test of their own.
    if (mPresetManager == nullptr)
        return PresetDataId();
    const PresetData& current = mPresetManager->GetState().preset;
    // Slots count from 1 and children from 0: slot 2 of a preset with two children is children[1].
    // Slot 3 of the same preset has no child, and the whole preset's identity is returned.
    if (mToolbarSlot > 0 && current.children.size() >= static_cast<std::size_t>(mToolbarSlot))
        return current.children[static_cast<std::size_t>(mToolbarSlot - 1)];
    return current.id;
}

void BrowserToolbarPreset::PresetManagerChanged()
{
    // Before InitAfterAllGUILoaded has found the browser there is nothing complete to refresh;
    // that method calls this one again when it is ready.
    if (mPresetBrowser == nullptr)
        return;
    repaint();
    SecondNotification();
}

void BrowserToolbarPreset::CurrentPresetChanged()
{
    SecondNotification();
}

void BrowserToolbarPreset::SecondNotification()
{
    if (mPresetManager == nullptr)
        return;
    const PresetDataId shown = ShownPreset();
    if (mPresetButton != nullptr)
    {
        // The manager's marker for unsaved changes is appended to the displayed text only; the
        // name in the identity is untouched.
        mPresetButton->SetText(shown.name + mPresetManager->GetModifiedMarker());
        mPresetButton->repaint();
    }
    // Only the main toolbar moves the browser's selection. A slot toolbar would otherwise pull it
    // away to its own child.
    if (mToolbarSlot == 0 && mPresetBrowser != nullptr)
    {
        const PresetData& current = mPresetManager->GetState().preset;
        PresetDataId select = current.id;
        // A single preset inside the multi host is selected under its first child: with the host's
        // id on the outside and instrument 5 in the child, the browser is asked for the instrument
        // 5 entry.
        if (select.instrument == kMultiHost && !current.children.empty() && select.mode == kSingle)
            select = current.children.front();
        mPresetBrowser->ShowLoadedPreset(select);
    }
    if (shown.mode == kMulti)
        mLoadPresetMulti();
    else
        mLoadPreset();
    UpdateNames();
    // A notification means that a preset is there to work with, so the toolbar is enabled again
    // whatever disabled it.
    setEnabled(true);
}

void BrowserToolbarPreset::PresetIdChanged(const PresetDataId& id, bool isSlot)
{
    if (mPresetManager == nullptr)
        return;
    if (mPresetButton != nullptr)
    {
        // For a slot change the name comes from what this toolbar shows and not from the id passed
        // in, which may belong to another slot.
        const std::string text = (isSlot ? ShownPreset().name : id.name) + mPresetManager->GetModifiedMarker();
        SetPresetButtonText(text);
    }
    UpdateNames();
}

void BrowserToolbarPreset::SetPresetButtonText(const std::string& text)
{
    // The caller has already checked that the button exists. An unchanged text returns early,
    // which saves a repaint when notifications repeat.
    if (mPresetButton->GetText() == text)
        return;
    mPresetButton->SetText(text);
    mPresetButton->repaint();
}

void BrowserToolbarPreset::UpdateNames()
{
    if (mPresetManager == nullptr)
        return;
    const PresetDataId shown = ShownPreset();
    const std::string text = shown.name + mPresetManager->GetModifiedMarker();
    // One of two signals is raised, depending on the mode, so listeners for single and multi names
    // each hear only their own kind.
    if (shown.mode == kMulti)
        mChangeCurrentPresetMultiName(text);
    else
        mChangeCurrentPresetName(text);
    // The signals below describe the whole preset, so the main toolbar alone sends them; slot
    // toolbars would repeat the same values.
    if (mToolbarSlot != 0)
        return;
    const PresetData& current = mPresetManager->GetState().preset;
    if (current.id.mode == kMulti)
    {
        for (std::size_t i = 0; i < current.children.size(); ++i)
        {
            // The signals number slots from 0, unlike mToolbarSlot and the slot given to Save,
            // which count from 1. The first child is therefore announced as slot 0.
            const int slot = static_cast<int>(i);
            mSlotPresetNameChanged(current.children[i].name, slot);
            mSlotInstrumentNameChanged(mPresetManager->GetInstrumentName(current.children[i].instrument), slot);
        }
    }
    else
        mChangeCurrentInstrumentName(mPresetManager->GetInstrumentName(current.GetFirstChildInstrument()));
}

// ---- menus

int BrowserToolbarPreset::ItemHeight() const
{
    // Rounded to the nearest whole pixel: a ratio of 0.4 in a toolbar 63 high gives 25.2, so 25.
    // PopupMenu takes 0 as no fixed height.
    return static_cast<int>(std::lround(static_cast<float>(getHeight()) * mPopupItemRatio));
}

juce::String BrowserToolbarPreset::FilePatterns() const
{
    // The extension is expected without its dot: "abc" becomes "*.abc".
    return mExtension.empty() ? juce::String("*") : "*." + Utf8(mExtension);
}

juce::File BrowserToolbarPreset::ProposedExportFile(const std::string& kind, const std::string& name) const
{
    const PresetData& current = mPresetManager->GetState().preset;
    const std::string instrument = mPresetManager->GetInstrumentName(current.GetFirstChildInstrument());
    // Instrument, kind and name come first, as in "Keys_Preset_Lead_", followed by the day and the
    // time to the minute, so exports made in different minutes get different proposals.
    const juce::String file = Utf8(instrument + "_" + kind + "_" + name + "_") + mClock().formatted("%Y%m%d_%Hh%M");
    const juce::File documents = nrv::DocumentsFolder();
    // Without a documents folder an empty file is returned, and the dialog opens without a
    // proposal.
    return documents == juce::File() ? juce::File() : documents.getChildFile(file);
}

void BrowserToolbarPreset::ShowSettingsMenu()
{
    // Tested here for all the menu's actions: Import and the two exports use the manager without
    // asking again.
    if (mPresetManager == nullptr || mSettingsButton == nullptr)
        return;
    PresetBrowserController& controller = Controller();
    const PresetData& current = mPresetManager->GetState().preset;
    const int selector =
        controller.IsFactoryEditing() ? PresetBrowserController::kAllPacks : PresetBrowserController::kUserPacks;
    // The multi host has presets of many instruments, so the list of packs is not narrowed to one;
    // for another instrument only its own packs are offered.
    const int instrument =
        current.id.instrument == kMultiHost ? PresetBrowserController::kAnyInstrument : current.id.instrument;
    const std::vector<std::string> packs =
        controller.ListPacks(selector, PresetBrowserController::kAnyMode, instrument);
    // Without a builder the list is empty, so no resolution item can be chosen and the
    // SetResolution call at the end is not reached with a null builder.
    const std::vector<DeclarativeUI::Resolution> resolutions =
        mBuilder != nullptr ? mBuilder->GetResolutions() : std::vector<DeclarativeUI::Resolution>();
    const std::string currentResolution = mBuilder != nullptr ? mBuilder->GetCurrentResolutionName() : "";

    juce::PopupMenu menu;
    menu.addItem(kSave, mPresetManager->IsSoundDesignMode() ? "Save (SD)" : "Save", true, false, Copy(mSaveIcon));
    menu.addItem(kSaveAs, "Save As...", true, false, Copy(mSaveAsIcon));
    menu.addItem(kImport, "Import...", true, false, Copy(mImportIcon));
    menu.addItem(kExportPreset, "Export Preset...", true, false, Copy(mExportIcon));
    juce::PopupMenu banks;
    // A bank's id is kFirstBank plus its row, so packs[2] has kFirstBank + 2. The local list is
    // not changed while the menu is open, and the same subtraction finds the pack again
    // afterwards.
    for (std::size_t i = 0; i < packs.size(); ++i)
        banks.addItem(kFirstBank + static_cast<int>(i), Utf8(packs[i]));
    menu.addSubMenu("Export Bank", std::move(banks), true, Copy(mExportIcon));
    juce::PopupMenu sizes;
    for (std::size_t i = 0; i < resolutions.size(); ++i)
        sizes.addItem(kFirstResolution + static_cast<int>(i), Utf8(resolutions[i].name), true,
                      resolutions[i].name == currentResolution);
    menu.addSubMenu("Resize Window", std::move(sizes), true, Copy(mResizeIcon));
    if (mAudioSettingsEnabled)
        menu.addItem(kAudioSettings, "Audio Settings", true, false, Copy(mAudioSettingsIcon));
    menu.addItem(kAbout, "About", true, false, Copy(mAboutIcon));

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(mSettingsButton)
                             .withMinimumWidth(mSettingsButton->getWidth())
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(ItemHeight());
    // Set by hand around the blocking call, so the button looks pressed for as long as its menu is
    // open.
    mSettingsButton->SetToggleState(true);
    const int chosen = nrv::platform::GetModal().ShowMenu(menu, options);
    mSettingsButton->SetToggleState(false);

    // Fixed ids are compared first, then the two numbered ranges, banks before resolutions. The
    // size test is what separates them: an id past the last bank falls through to the resolutions.
    if (chosen == kSave)
        Save(false, 0);
    else if (chosen == kSaveAs)
        Save(true, 0);
    else if (chosen == kImport)
        Import();
    else if (chosen == kExportPreset)
        ExportPreset();
    else if (chosen == kAudioSettings)
        mOpenAudioSettings();
    else if (chosen == kAbout)
        mOpenAbout();
    else if (chosen >= kFirstBank && static_cast<std::size_t>(chosen - kFirstBank) < packs.size())
        ExportBank(packs[static_cast<std::size_t>(chosen - kFirstBank)], selector);
    else if (chosen >= kFirstResolution && static_cast<std::size_t>(chosen - kFirstResolution) < resolutions.size())
        mBuilder->SetResolution(resolutions[static_cast<std::size_t>(chosen - kFirstResolution)].name);
}

void BrowserToolbarPreset::Import()
{
    nrv::platform::FileRequest request;
    request.title = "Import Presets";
    request.patterns = FilePatterns();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // Cancelling the dialog gives an empty array, and nothing is changed.
    const juce::Array<juce::File> files = nrv::platform::GetModal().ChooseFiles(request);
    if (files.isEmpty())
        return;
    mPresetManager->ImportPresets(files.getFirst().getFullPathName().toStdString());
    // The results are refreshed before selecting, so that the imported presets are listed and the
    // previous selection is made in the new list.
    Browser().RefreshResults(true);
    const PresetDatabase& database = Controller().GetDatabase();
    // Copies: the selection rewrites the controller's current preset.
    const PresetDataId current = database.mCurrentPreset;
    const std::string path = database.mCurrentPresetPath;
    Browser().SelectLoadedPreset(current, path);
}

void BrowserToolbarPreset::ExportPreset()
{
    // A copy and not a reference: the state may change while the dialog is open, and the preset
    // exported must be the one named in its title.
    const PresetData current = mPresetManager->GetState().preset;
    nrv::platform::FileRequest request;
    request.title = Utf8("Export Preset " + std::string(current.id.factory ? "Factory" : "User") + "/" +
                         current.id.pack + "/" + current.id.name);
    request.initial = ProposedExportFile("Preset", current.id.name);
    request.patterns = FilePatterns();
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;
    const juce::Array<juce::File> files = nrv::platform::GetModal().ChooseFiles(request);
    if (files.isEmpty())
        return;
    // The manager takes a list, so a single preset goes as a list of one, by the same call as a
    // whole bank.
    mPresetManager->ExportPresets(files.getFirst().getFullPathName().toStdString(), {current});
}

void BrowserToolbarPreset::ExportBank(const std::string& pack, int selector)
{
    const PresetData& current = mPresetManager->GetState().preset;
    nrv::platform::FileRequest request;
    // The selector comes from the menu that listed the pack, so the presets gathered below are
    // searched for among the same packs the user saw.
    request.title = Utf8("Export Bank " + std::string(current.id.factory ? "Factory" : "User") + "/" + pack);
    request.initial = ProposedExportFile("Bank", pack);
    request.patterns = FilePatterns();
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;
    const juce::Array<juce::File> files = nrv::platform::GetModal().ChooseFiles(request);
    if (files.isEmpty())
        return;
    // The same widening as in ShowSettingsMenu: from the multi host the bank is exported with the
    // presets of all instruments, otherwise with those of the current one.
    const int instrument =
        current.id.instrument == kMultiHost ? PresetBrowserController::kAnyInstrument : current.id.instrument;
    std::vector<PresetData> presets;
    for (const PresetDataId& id :
         Controller().ListPresetsByTypeAndPack(PresetBrowserController::kAnyMode, pack, selector, "", instrument))
    {
        // An indexed preset whose file cannot be read would go into the bank as an empty entry.
        PresetData preset;
        if (mPresetManager->LoadPresetById(id, preset))
            presets.push_back(std::move(preset));
        else
            BrowserToolbarPresetLog().Log(kPreset, CLog::kError, "Export Bank : could not read the preset ",
                                          id.ToString());
    }
    mPresetManager->ExportPresets(files.getFirst().getFullPathName().toStdString(), presets);
}

void BrowserToolbarPreset::ShowTypePopup()
{
    if (mTypeButton == nullptr)
        return;
    // The popup object is kept between openings, so its owner, width and item height are set each
    // time to follow a toolbar that has been resized or moved.
    mTypePopup.SetOwner(mTypeButton);
    mTypePopup.SetMinimumWidth(mTypeButton->getWidth());
    mTypePopup.SetItemHeight(ItemHeight());
    mTypePopup.SetShowFilterMenu(true);
    mTypeButton->SetToggleState(true);
    const int chosen = mTypePopup.ShowMenu(1, true);
    mTypeButton->SetToggleState(false);
    // Nothing was chosen, so the filters, the button's text and the current preset stay as they
    // are.
    if (chosen <= 0)
        return;
    PresetBrowser& browser = Browser();
    PresetBrowserController& controller = Controller();
    const PresetDataId chosenId = mTypePopup.GetSelectedPresetId();
    // The popup numbers its items in three runs: filter results, then all types, then the entries
    // under single types. With 3 filter items and 10 for all types, 2 is a filter result, 8 lies
    // in all types and 15 under a type. A filter result changes neither the filters nor the
    // button's text.
    const int filterEnd = mTypePopup.GetFilterCount();
    const int allTypesEnd = filterEnd + mTypePopup.GetAllTypesCount();
    if (chosen > filterEnd && chosen <= allTypesEnd)
    {
        mTypeButton->SetText(kAllTypes);
        mTypeButton->repaint();
        browser.ResetSearch(true);
    }
    else if (chosen > allTypesEnd)
    {
        // The old playlist and search are dropped before the chosen type is set, and the refresh
        // comes after it, so that the results are built from the new type alone.
        browser.ClearPlaylistSelection();
        browser.ResetSearch(true);
        if (IPresetFilterList* types = controller.GetTypesFilter())
            types->SetSelectedNames({chosenId.type});
        browser.RefreshResults(true);
        mTypeButton->SetText(chosenId.type);
        mTypeButton->repaint();
    }
    const std::string path = controller.GetPresetFilePath(chosenId);
    // Selecting comes before OnReloadTimer, which reads the path to load from the controller's
    // current preset.
    browser.SelectLoadedPreset(chosenId, path);
    OnReloadTimer();
}

void BrowserToolbarPreset::ShowPresetListPopup()
{
    if (mPresetButton == nullptr)
        return;
    PresetBrowserController& controller = Controller();
    // Each item remembers its row's key: the menu runs a modal loop in which the controller may
    // replace its results, so the row is looked up again once the user has chosen.
    std::vector<std::int32_t> keys;
    juce::PopupMenu menu;
    const std::vector<ResultRecord>& results = controller.GetResults();
    for (std::size_t row = 0; row < results.size(); ++row)
    {
        // The key is stored for unnamed rows too, though they get no menu item. For rows "A",
        // unnamed and "C" the ids are 1 and 3, and id 3 still leads to keys[2].
        keys.push_back(results[row].key);
        if (!results[row].id.name.empty())
            menu.addItem(static_cast<int>(row) + 1, Utf8(results[row].id.name));
    }
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(mPresetButton)
                             .withMinimumWidth(mPresetButton->getWidth())
                             .withStandardItemHeight(ItemHeight());
    const int chosen = nrv::platform::GetModal().ShowMenu(menu, options);
    if (chosen <= 0 || static_cast<std::size_t>(chosen) > keys.size())
        return;
    const std::int32_t key = keys[static_cast<std::size_t>(chosen - 1)];
    // Fetched again after the menu has closed, and searched by key, because the row numbers from
    // before may now belong to other presets.
    const std::vector<ResultRecord>& now = controller.GetResults();
    for (std::size_t row = 0; row < now.size(); ++row)
        if (now[row].key == key)
        {
            // SelectResult makes the row the controller's current preset, and OnReloadTimer then
            // schedules the load from there; the order cannot be swapped.
            controller.SelectResult(static_cast<std::int32_t>(row));
            OnReloadTimer();
            return;
        }
    BrowserToolbarPresetLog().Log(kPreset, CLog::kWarning, "The chosen preset is no longer in the results");
}

void BrowserToolbarPreset::UpdateTypeButtonText()
{
    if (mTypeButton == nullptr || mPresetBrowser == nullptr)
        return;
    PresetBrowserController& controller = Controller();
    // The label goes by precedence: a selected playlist's name, then FILTER when more than one
    // type or any other criterion is active, then the single type, else ALL TYPES. "Bass" alone
    // shows "Bass", but "Bass" with a search text shows FILTER.
    std::string text = kAllTypes;
    auto* playlists = dynamic_cast<PlaylistComponent*>(controller.GetPlaylistsFilter());
    const IPresetFilterList* types = controller.GetTypesFilter();
    const std::vector<std::string> selectedTypes =
        types != nullptr ? types->GetSelectedNames() : std::vector<std::string>();
    // -1 stands for no selected playlist. A playlists filter of another class gives null in the
    // cast and is treated the same way.
    if (playlists != nullptr && playlists->GetSelectedPlaylist() != -1)
        text = playlists->GetSelectedPlaylistName();
    else if (selectedTypes.size() > 1 || !mPresetBrowser->GetSearchText().empty() ||
             HasSelection(*mPresetBrowser, "Factory Packs Filter") ||
             HasSelection(*mPresetBrowser, "User Packs Filter") ||
             HasSelection(*mPresetBrowser, "Characteristics Filter") ||
             HasSelection(*mPresetBrowser, "Instruments Filter"))
        text = kFilter;
    else if (selectedTypes.size() == 1)
        text = selectedTypes.front();
    mTypeButton->SetText(text);
    mTypeButton->repaint();
}

// ---- conversions and saving

void BrowserToolbarPreset::ConvertSingleToMultiUsingSlots()
{
    // A pending preset with a name and a pack has been read but not loaded yet. Converting now
    // would be undone as soon as that load goes through.
    if (!mPendingPreset.id.name.empty() && !mPendingPreset.id.pack.empty())
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kWarning, "Cannot convert to multi during a preset load");
        return;
    }
    mPresetManager->ConvertSingleOnSlot1ToMulti();
    // The converted preset is no longer the one in the selected row, so the row is deselected.
    if (mPresetBrowser != nullptr)
        mPresetBrowser->SetResultSelection(-1);
    // Forgotten on purpose: the state no longer matches the file, and timerCallback would
    // otherwise refuse to load that file again as already loaded.
    mCurrentPresetPath.clear();
}

void BrowserToolbarPreset::Save(bool asNew, int slot)
{
    if (mPresetManager == nullptr)
        return;
    const PresetData& current = mPresetManager->GetState().preset;
    // Outside the multi host the slot is always 0, whatever was asked for. Inside it, a multi uses
    // the requested slot and a single always uses 1, where its only instrument sits.
    int savingSlot = 0;
    if (GetCurrentInstrumentId() == kMultiHost)
        savingSlot = current.id.mode == kMulti ? slot : 1;
    // Slot 2 of a preset with two children takes children[1]; slot 0, or a slot beyond the
    // children, takes the identity of the whole preset.
    PresetDataId identity = savingSlot >= 1 && current.children.size() >= static_cast<std::size_t>(savingSlot)
                                ? current.children[static_cast<std::size_t>(savingSlot - 1)]
                                : current.id;
    // Kept in a member because the popup answers later through OnSave, which receives the identity
    // but not the slot.
    mSavingSlot = savingSlot;

    // The popup is needed for an explicit save-as and for a preset still called "New Multi". The
    // tests below add factory presets outside sound design mode and identities without a name or
    // pack.
    bool needsPopup = asNew || identity.name == "New Multi";
    if (!needsPopup && identity.factory && !mPresetManager->IsSoundDesignMode())
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice, "can t save factory preset, use save as instead");
        needsPopup = true;
    }
    if (!needsPopup && (identity.name.empty() || identity.pack.empty()))
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kNotice,
                                      "can t save preset with no name or bank or type, use save as instead p b t ",
                                      identity.ToString());
        needsPopup = true;
    }
    // Set before the paths part, so that the popup and the direct save both get the instrument's
    // current version.
    identity.instrumentVersion = mPresetManager->GetInstrumentVersion(identity.instrument);

    if (needsPopup && mSavePopup != nullptr)
    {
        // The identity fills the popup, and this toolbar is passed along so that the popup can
        // report back to it. Nothing is saved in this call.
        mSavePopup->Open(identity, this);
        if (auto* popup = dynamic_cast<SmartComponent*>(mSavePopup))
            popup->Open("");
        return;
    }
    // Whole seconds: 5999 ms becomes 5. Only the direct save is stamped here.
    identity.timeStamp = static_cast<std::uint64_t>(mClock().toMilliseconds() / 1000);
    OnSave(identity);
}

void BrowserToolbarPreset::OnSave(const PresetDataId& identity)
{
    if (mPresetManager == nullptr)
        return;
    // The changes are made on a copy, so a save that is refused or fails leaves the loaded preset
    // as it was.
    PresetData copy = mPresetManager->GetState().preset;
    // Slot 0 renames the whole preset and leaves its children's identities alone.
    if (mSavingSlot == 0)
        copy.id = identity;
    else if (copy.children.size() >= static_cast<std::size_t>(mSavingSlot))
    {
        copy.children[static_cast<std::size_t>(mSavingSlot - 1)] = identity;
        // A single in the multi host carries its name twice. Saving it as "Lead" for instrument 5
        // makes the child "Lead" with instrument 5 and the whole preset "Lead" as well, but with
        // the host as its instrument.
        if (copy.id.mode == kSingle)
        {
            copy.id = identity;
            copy.id.instrument = kMultiHost;
            copy.id.mode = kSingle;
        }
    }
    // Done for all children and not just the saved one, as the file written holds them all.
    for (PresetDataId& child : copy.children)
        child.instrumentVersion = mPresetManager->GetInstrumentVersion(child.instrument);
    // An identity that is not valid ends the save before anything is written, and without a log
    // entry.
    if (!copy.id.IsValid())
        return;
    if (!mPresetManager->SavePreset(copy, mSavingSlot))
    {
        BrowserToolbarPresetLog().Log(kPreset, CLog::kError, "could not save preset ... ", copy.ToString());
        return;
    }
    if (mPresetBrowser == nullptr)
        return;
    // The saved preset may be new, so the results are refreshed before its path is asked for.
    // After the filters are updated they are refreshed once more, and the selection comes last, on
    // the final list.
    mPresetBrowser->RefreshResults(true);
    // Read again from the manager instead of using the copy, so the selection follows what the
    // manager holds after saving.
    const PresetData& saved = mPresetManager->GetState().preset;
    PresetDataId select = saved.id;
    // The browser looks for the preset under the instrument of the saved slot, not under the one
    // that the whole preset carries.
    select.instrument = saved.GetSlotInstrument(mSavingSlot);
    PresetBrowserController& controller = Controller();
    const std::string path = controller.GetPresetFilePath(select);
    controller.UpdateFilters();
    mPresetBrowser->RefreshResults(true);
    mPresetBrowser->SelectLoadedPreset(select, path);
}

// ---- marks

std::vector<juce::Rectangle<float>> BrowserToolbarPreset::GetMarkBounds() const
{
    std::vector<juce::Rectangle<float>> marks;
    // The marks tell single from multi, which has a meaning only in the multi host; for other
    // instruments the list is empty and nothing is drawn.
    if (mPresetButton == nullptr || GetCurrentInstrumentId() != kMultiHost)
        return marks;
    // The button's bounds are relative to its own parent, which need not be this toolbar, so they
    // are converted before use.
    const juce::Rectangle<int> bounds = getLocalArea(mPresetButton->getParentComponent(), mPresetButton->getBounds());
    // All in whole pixels. For a button at 100, 10 that is 200 wide and 40 high, the size is 8 and
    // half of it 4, so the mark lies at x 100 + 200 - 4 - 8 = 288 and y 10 + 20 - 4 = 26.
    const int size = bounds.getHeight() / 5;
    const int half = size / 2;
    const int x = bounds.getX() + bounds.getWidth() - half - size;
    const int y = bounds.getY() + bounds.getHeight() / 2 - half;
    marks.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(size),
                       static_cast<float>(size));
    // A multi gets a second circle half a size further left, at 284 in the same example, so that
    // the two overlap.
    if (mPresetManager != nullptr && mPresetManager->GetState().preset.id.mode == kMulti)
        marks.emplace_back(static_cast<float>(x - half), static_cast<float>(y), static_cast<float>(size),
                           static_cast<float>(size));
    return marks;
}

void BrowserToolbarPreset::PaintOverChildrenComponent(juce::Graphics& g)
{
    // The colour is taken from the button, so without one there is nothing to draw with or on.
    if (mPresetButton == nullptr)
        return;
    // The button's own text colours are cleared in the multi-instrument layout.
    g.setColour(mMarkColour.value_or(mPresetButton->GetTextColourInactive()));
    for (const juce::Rectangle<float>& mark : GetMarkBounds())
        g.drawEllipse(mark, 1.5f);
}
} // namespace Velmora::JuceVelmoraLib
