#pragma once

#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/DevicePresetTree.h"
#include "app/synth/ILinkController.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class BasicParameterController;
}

namespace Velmora::TorvikRodaru
{
class ILibrarianOwner;
class MidiManager;
class TorvikRodaruView;

// The librarian of one synthesizer: its parameter controllers, its preset trees and its link to the
// synthesizer, which it owns. Used on the message thread only.
class TorvikRodaruController : public ILinkController
{
public:
    // `owner` is not owned and may be null.
    explicit TorvikRodaruController(ILibrarianOwner* owner);
    ~TorvikRodaruController() override;

    TorvikRodaruController(const TorvikRodaruController&) = delete;
    TorvikRodaruController& operator=(const TorvikRodaruController&) = delete;

    // Loads the preset trees (for "Quandor"; projects whose files are incomplete are left out, and
    // one warning posted for the modal seam says which), makes a new link for the model and a new
    // view, loads the model's parameter file into the registry and builds the view from the model's
    // UI description. False, with a log line, when a step fails.
    bool Init(const std::string& model, const std::string& dataFolder);

    // Appends the controller under its parameter id; not owned. A null entry is kept but never found.
    void SetParameterController(JuceVelmoraLib::BasicParameterController* controller);
    // Removes every entry of this controller; nothing when it is not listed.
    void RemoveParameterController(JuceVelmoraLib::IParameterController* controller);

    float GetParameterValue(int id) override;
    void SetParameterValue(int id, float value) override;
    void NotifyTransferRunning() override;
    void NotifyTransferEnded() override;
    std::vector<LinkedParameter> GetParameterControllers() override;
    void ApplyDevicePresets(const std::vector<Preset>& presets) override;

    // Called by the parameter controllers after each value they store; virtual, so that a
    // controller built on this one can follow every stored value.
    virtual void OnParameterChanged(int id, float value);

    // What was typed into the view and not yet taken (a preset name without Return) goes where it
    // was typed, before a way out of the librarian (a quit, a device switch).
    void KeepTypedEdits();

    // Empties the registry's listener sets, stops the link, releases the view's build and forgets
    // the owner. Always true.
    bool ClearParameterData();

    // Null until `Init` made one.
    MidiManager* GetMidiManager() const { return mLink.get(); }
    // Null until `Init` made one.
    TorvikRodaruView* GetView() const { return mView.get(); }
    ComputerPresetTree& GetComputerTree() { return mComputerTree; }
    DevicePresetTree& GetDeviceTree() { return mDeviceTree; }
    ILibrarianOwner* GetOwner() const { return mOwner; }
    bool IsInitialised() const { return mInitialised; }

    bool IsPresetModeOn() const { return mPresetMode; }
    bool IsSequenceModeOn() const { return mSequenceMode; }
    void SetPresetMode(bool on) { mPresetMode = on; }
    void SetSequenceMode(bool on) { mSequenceMode = on; }

private:
    // One warning, through the modal seam and soon after the opening, for every project the
    // computer tree's load left out.
    void TellProjectsNotLoaded();
    // Once, for every preset file whose stored name the load refused.
    void TellNamesRefused();
    // Once, for every preset file the load could not read.
    void TellPresetsNotRead();
    // Once for the opening: the librarian's own files (the synthesizer's mirror, the pictures' frames)
    // that the disk did not take, each named with why.
    void TellFilesNotWritten();
    // The warning `title` of `lines` under the text `one` or `many`, when there are any; past
    // kListedLines, the rest are counted (the log names each).
    static constexpr std::size_t kListedLines = 10;
    void WarnOfEach(const std::string& title, const std::vector<std::string>& lines, const std::string& one,
                    const std::string& many, const std::string& closing);
    // A warning of the lines under the text, posted so it shows once the librarian is in its
    // window, after the warnings posted before it have closed, and only while it is still open.
    void WarnWhileOpen(const std::string& title, std::string text, const std::vector<std::string>& lines,
                       const std::string& closing);

    ILibrarianOwner* mOwner;
    // Declared first so it goes last: the trees, the list and the link go before it.
    std::unique_ptr<TorvikRodaruView> mView;
    std::unique_ptr<MidiManager> mLink;
    std::vector<LinkedParameter> mParameters;
    ComputerPresetTree mComputerTree;
    DevicePresetTree mDeviceTree;
    bool mInitialised = false;
    bool mPresetMode = true;
    bool mSequenceMode = true;
    // The id whose reported value `SetParameterValue` is applying; -1 when none.
    int mApplyingId = -1;
    // The warnings waiting to be shown, one at a time (a box's own loop would otherwise show the
    // next one over it), and whether their showing is posted. Lives as long as the controller:
    // what it posted to the message loop is dropped once it went.
    struct Warnings
    {
        std::deque<std::pair<std::string, std::string>> waiting; // title, text
        bool posted = false;
    };
    std::shared_ptr<Warnings> mWarnings = std::make_shared<Warnings>();
};
} // namespace Velmora::TorvikRodaru
