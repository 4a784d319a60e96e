// Arbitrary bytes as the body of a view description (shared components, components, actions)
// inside a fixed root whose view already holds a few named smart components, built through the
// real builder over the test fixture's parameters with the library's elements registered.
// False and a log line, or a view; never a crash or a leak.
#include "platform/ScriptedModal.h"
#include "tests/support/FuzzScratchFolder.h"
#include "tests/uilibrary/support/HarnessViewBuilder.h"
#include "tests/uilibrary/support/TestSavePopup.h"
#include "uilibrary/preset/MidiConfigManager.h"
#include "uilibrary/preset/components/ParamMidiAssignDialog.h"
#include "uilibrary/preset/components/PresetMultiLoaderComponent.h"
#include "uilibrary/preset/components/VelmoraToolbarMidiConfig.h"
#include "uilibrary/widgets/Button.h"

#include <boost/any.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// A host that names two fixture parameters as its assignment-changed (1) and learn-mode (2) ones,
// so their notifications reach the MIDI-learn dialog.
class FuzzMidiManager : public MidiConfigManager
{
public:
    bool IsAftertouchController(int controller) override { return controller == 128; }
    bool IsPitchBendController(int) override { return false; }
    bool CheckMidiConfigDimensions(int, int) override { return true; }
    bool IsHostQueryEnabled() override { return false; }
    int GetLearnModeParamId() override { return 2; }
    int GetAssignmentChangedParamId() override { return 1; }
    std::string GetParamDisplayName(int) override { return "P"; }
};

// Drives the MIDI-learn dialogs and configuration toolbars the view made.
void PokeMidiComponents(juce::Component& root, MidiConfigManager& manager)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    for (juce::Component* child : root.getChildren())
        if (auto* dialog = dynamic_cast<ParamMidiAssignDialog*>(child))
        {
            dialog->SetParamId(4);
            manager.SetMIDICCAssigned(4, 128, 3);
            dialog->UpdateAssignmentDisplay();
            dialog->GetMinSlider().setValue(0.5, juce::sendNotificationSync);
            dialog->PlaceNextToComponent(root.getChildComponent(0));
            juce::Image image(juce::Image::ARGB, 310, 120, true);
            juce::Graphics g(image);
            dialog->paint(g);
        }
    std::vector<juce::Component*> pending{&root};
    while (!pending.empty())
    {
        juce::Component* component = pending.back();
        pending.pop_back();
        for (juce::Component* child : component->getChildren())
            pending.push_back(child);
        // Unanswered, every menu is dismissed.
        if (auto* toolbar = dynamic_cast<VelmoraToolbarMidiConfig*>(component))
            toolbar->ShowMidiMenu();
    }
}

// Calls the slots of the copiers, linked dispatchers and group managers the view made, as connected
// signals would.
void PokeActionSlots(DeclarativeUI::UIBuilder& builder)
{
    using DeclarativeUI::SlotFunction;
    for (const auto& [title, action] : builder.GetAttributes().mListeners)
    {
        auto* slots = dynamic_cast<DeclarativeUI::Slots*>(action);
        if (slots == nullptr)
            continue;
        DeclarativeUI::SignalSlotEntry entry;
        for (const char* name : {"Copy", "Paste", "EditGroup1"})
            if (slots->HasSlot(name) && slots->GetSlot(name, entry) && entry.type == 0)
                boost::any_cast<SlotFunction<>>(entry.value)();
        if (slots->HasSlot("LinkedComponentParamDispatcherStatus") &&
            slots->GetSlot("LinkedComponentParamDispatcherStatus", entry) && entry.type == 2)
        {
            const auto status = boost::any_cast<SlotFunction<int, int>>(entry.value);
            status(1, 1);
            status(2, 1);
            status(0, 3);
            status(7, 3);
        }
        if (slots->HasSlot("lcpdParamChanged") && slots->GetSlot("lcpdParamChanged", entry) && entry.type == 3)
            for (const int id : {1, 2, 100})
                boost::any_cast<SlotFunction<int, float>>(entry.value)(id, 0.7f);
    }
}

// Drives a modulation panel titled "Mod", as the view's signals would.
void PokePanelSlots(DeclarativeUI::UIBuilder& builder)
{
    using DeclarativeUI::SlotFunction;
    DeclarativeUI::SmartComponent* panel = builder.FindComponent("Mod");
    if (panel == nullptr)
        return;
    DeclarativeUI::SignalSlotEntry entry;
    const auto call = [&](const char* name, int value)
    {
        if (panel->GetSlot(name, entry) && entry.type == 1)
            boost::any_cast<SlotFunction<int>>(entry.value)(value);
    };
    const auto notify = [&](int index, int state)
    {
        if (panel->GetSlot("Parameter_NotifyIdx", entry) && entry.type == 2)
            boost::any_cast<SlotFunction<int, int>>(entry.value)(index, state);
    };
    call("ReloadFromDestIdx", 2);
    call("MIDILearn_ModeChange", 1);
    call("MIDILearn_ModeChange", 0);
    notify(1, 1);
    call("OneSourceChanged", 0);
    notify(0, -1);
    call("ReloadFromDestIdx", 1);
    call("OneDestinationChanged", 0);
}
// Steps, clicks and saves every group of the multi-loaders the view made; menus are dismissed.
void PokeMultiLoaders(juce::Component& root)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    std::vector<juce::Component*> pending{&root};
    while (!pending.empty())
    {
        juce::Component* component = pending.back();
        pending.pop_back();
        for (juce::Component* child : component->getChildren())
            pending.push_back(child);
        auto* multi = dynamic_cast<PresetMultiLoaderComponent*>(component);
        if (multi == nullptr)
            continue;
        multi->EditGroup(1);
        multi->EditGroup(-1);
        const juce::Point<float> position(1.0f, 1.0f);
        const juce::Time now = juce::Time::getCurrentTime();
        for (const PresetMultiLoaderComponent::Group& group : std::vector(multi->GetGroups()))
            for (DeclarativeUI::SmartComponent* part :
                 {static_cast<DeclarativeUI::SmartComponent*>(group.next),
                  static_cast<DeclarativeUI::SmartComponent*>(group.previous),
                  static_cast<DeclarativeUI::SmartComponent*>(group.single),
                  static_cast<DeclarativeUI::SmartComponent*>(group.save), group.label})
                if (part != nullptr)
                    multi->onSmartComponentClicked(
                        part, juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                                               juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, part, part, now,
                                               position, now, 1, false));
        PresetDataId saved;
        saved.name = "Fuzz";
        saved.pack = "Fuzz";
        try
        {
            multi->OnSave(saved);
        }
        catch (const std::exception&)
        {
            // The basic manager has no parameter wrapper to build the group's preset with.
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::test::RegisterViewElements();
    nrv::test::RegisterTestSavePopup();
    static const bool loaded =
        BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_UI_FIXTURES_DIR) + "/TestRizazi.xml");
    (void)loaded;
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("viewelements");
    const std::string path = (folder / "view.xml").string();
    // The multi-loaders' saves go below the basic manager's folder, the working directory unless set.
    BasicPresetManager::GetInstance()->SetBaseFolder((folder / "presets").string());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << "<rootnode>";
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        file << "</rootnode>";
    }
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    for (const char* name : {"Mask", "Left", "Right"})
    {
        auto* child = new DeclarativeUI::SmartComponent(name);
        child->setBounds(0, 0, 100, 100);
        root->addAndMakeVisible(child);
        root->AddChildComponent(child);
    }
    static FuzzMidiManager manager;
    {
        nrv::test::HarnessViewBuilder builder(root.get(), &manager);
        if (builder.BuildUI(path, ""))
        {
            // Run what the view connected: the discrete parameter's notifications.
            BasicParametersDescriptors::GetInstance()->SetValue(1, 0.5f, true);
            BasicParametersDescriptors::GetInstance()->SetValue(2, -0.3f, true);
            // A data source and a selector at 1.0 for the dispatchers and copiers, then their slots.
            BasicParametersDescriptors::GetInstance()->SetValue(4, 1.0f, true);
            BasicParametersDescriptors::GetInstance()->SetData(11, "0123456789ab", true);
            try
            {
                PokeActionSlots(builder);
                PokeMidiComponents(*root, manager);
                PokePanelSlots(builder);
                PokeMultiLoaders(*root);
            }
            catch (const std::exception&)
            {
            }
        }
        // The view deletes its root before its builder.
        root.reset();
    }
    BasicParametersDescriptors::GetInstance()->ClearAllListeners();
    return 0;
}
