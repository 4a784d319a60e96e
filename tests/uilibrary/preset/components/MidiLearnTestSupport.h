#pragma once

#include "platform/ScriptedModal.h"
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/dialogs/VelmoraDialog.h"
#include "uilibrary/preset/MidiAssignmentConfig.h"
#include "uilibrary/preset/MidiConfigManager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv::test
{
// Parameter ids of the learn views: the manager's two, the toolbar's assign toggle, and two
// parameters to assign.
constexpr int kAssignmentChangedId = 900;
constexpr int kLearnModeId = 901;
constexpr int kShownId = 5;
constexpr int kOtherId = 6;

inline const char* const kLearnParameters = R"(
    <param name="AssignChanged" paramid="900" defaultvalnorm="0"/>
    <param name="LearnMode" paramid="901" defaultvalnorm="1"/>
    <param name="AssignOn" paramid="902" defaultvalnorm="0"/>
    <param name="Cutoff" paramid="5" defaultvalnorm="0"/>
    <param name="Resonance" paramid="6" defaultvalnorm="0"/>)";

// The configuration manager with a host that names real learn-mode and assignment-changed
// parameters and chosen aftertouch and pitch-bend controllers.
class LearnManager : public Velmora::JuceVelmoraLib::MidiConfigManager
{
public:
    bool IsAftertouchController(int controller) override { return controller == aftertouch; }
    bool IsPitchBendController(int controller) override { return controller == pitchBend; }
    bool CheckMidiConfigDimensions(int, int) override { return true; }
    bool IsHostQueryEnabled() override { return false; }
    int GetLearnModeParamId() override { return kLearnModeId; }
    int GetAssignmentChangedParamId() override { return kAssignmentChangedId; }
    std::string GetParamDisplayName(int parameterId) override { return "Param " + std::to_string(parameterId); }

    // Adds an empty configuration of that name.
    void Add(const std::string& name)
    {
        Velmora::JuceVelmoraLib::MidiAssignmentConfig config;
        config.SetName(name);
        SetMidiConfig(name, config);
    }

    int aftertouch = -1;
    int pitchBend = -1;
};

// The scripted seam, also keeping what the record leaves out: the menu itself with its options,
// the file requests, and the dialogs as they were when their run ended.
class RecordingModal : public nrv::platform::ScriptedModal
{
public:
    struct FormSnapshot
    {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        int width = 0;
        int height = 0;
        int padding = 0;
        int messageHeight = 0;
        std::string fieldText;
        int fieldHeight = 0;
        int fieldLength = 0;
    };

    using ScriptedModal::ChooseFiles;

    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        menus.push_back(menu);
        itemHeights.push_back(options.getStandardItemHeight());
        targets.push_back(options.getTargetComponent());
        const int answer = ScriptedModal::ShowMenu(menu, options);
        if (forcedMenuResult)
        {
            const int forced = *forcedMenuResult;
            forcedMenuResult.reset();
            return forced;
        }
        return answer;
    }

    juce::Array<juce::File> ChooseFiles(const nrv::platform::FileRequest& request) override
    {
        requests.push_back(request);
        return ScriptedModal::ChooseFiles(request);
    }

    int RunForm(nrv::platform::IModalForm& form) override
    {
        const int result = ScriptedModal::RunForm(form);
        FormSnapshot snapshot;
        if (auto* dialog = dynamic_cast<Velmora::JuceVelmoraLib::VelmoraDialog*>(&form))
        {
            snapshot.title = dialog->GetTitle();
            snapshot.message = dialog->GetMessageLabel().getText().toStdString();
            snapshot.messageHeight = dialog->GetMessageLabel().getHeight();
            for (int i = 0; i < dialog->GetButtonCount(); ++i)
                snapshot.buttons.push_back(dialog->GetButton(i)->getButtonText().toStdString());
            snapshot.width = dialog->getWidth();
            snapshot.height = dialog->getHeight();
            snapshot.padding = dialog->GetPaddingW();
            if (juce::TextEditor* field = dialog->GetTextField("midiconfig"))
            {
                snapshot.fieldText = field->getText().toStdString();
                snapshot.fieldHeight = field->getHeight();
                snapshot.fieldLength = dialog->GetEditLength();
            }
        }
        forms.push_back(snapshot);
        return result;
    }

    std::vector<juce::PopupMenu> menus;
    std::vector<int> itemHeights;
    std::vector<juce::Component*> targets;
    std::vector<nrv::platform::FileRequest> requests;
    std::vector<FormSnapshot> forms;
    // Returned instead of the scripted answer by the next menu (a disabled item, say).
    std::optional<int> forcedMenuResult;
};

// A learn view test: the registry holds the learn parameters and the builder the learn manager.
class LearnViewTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        LoadParameters(kLearnParameters);
        builder = std::make_unique<HarnessViewBuilder>(root.get(), &manager);
    }

    static float Value(int id) { return Registry().FindDescriptor(id)->mValue; }

    LearnManager manager;
    RecordingModal modal;
    nrv::platform::ScopedModal scopedModal{modal};
};
} // namespace nrv::test
