#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/additive/CablePhysics.h"
#include "uilibrary/widgets/additive/CableRope.h"
#include "uilibrary/widgets/extended/cables/CableInput.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class CableOutput;

// A patch panel: a container of numbered cable inputs and outputs, bound to one discrete parameter
// per input whose value index names the output the input is patched to (none at or below the none
// index). Every patch lives in the parameter values; the manager draws one simulated cable per
// patch and writes the values when the user patches by dragging or through the output's menu.
class CableManager : public DeclarativeUI::SmartComponent,
                     public DeclarativeUI::ISmartComponentListener,
                     public DeclarativeUI::IViewControlled,
                     public juce::Timer
{
public:
    // Throws Velmora::CException when the input count differs from the parameter count or a
    // parameter has no list of values.
    CableManager(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, int inputCount, int outputCount, int noneIndex,
                 const CablePhysicsSettings& settings);
    ~CableManager() override;

    // "cablemanager". Throws Velmora::CException, and the number readers' exceptions.
    static CableManager* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::IParameterControllerGenerator* generator,
                                DeclarativeUI::SmartComponentAttributes& context);

    // Throws Velmora::CException for a missing connector or a target that is no value text.
    void UpdateAfterChildrenLoading() override;
    void resized() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentShowingChanged(DeclarativeUI::SmartComponent* component, bool showing) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

    // Throws as ReadCableDisplayOrder.
    void AddInputSubMenu(const std::string& title, const std::string& displayOrder);
    // Lays the cable of one input slot between its connectors, or hides it.
    void UpdateCable(int slot);

    int GetDragState() const { return mDragState; }
    int GetNoneIndex() const { return mNoneIndex; }
    const CablePhysicsSettings& GetSettings() const { return mSettings; }
    const std::vector<CableInput*>& GetInputs() const { return mInputs; }
    const std::vector<CableOutput*>& GetOutputs() const { return mOutputs; }
    const std::vector<CableSubMenu>& GetInputSubMenus() const { return mInputSubMenus; }
    // nullptr for a slot whose input was not found.
    CableRope* GetCable(int slot) const;
    CableRope& GetCurrentCable() { return *mCurrentCable; }

private:
    IParameterController* SlotController(int slot);
    int ValueIndex(int slot);
    void WriteIndex(int slot, int index);
    std::vector<std::string> ValueTexts();
    int InputSlot(const DeclarativeUI::SmartComponent* component) const;
    int OutputPosition(const DeclarativeUI::SmartComponent* component) const;
    CableOutput* OutputAt(int position) const;
    juce::Point<double> Centre(const juce::Component& connector) const;
    juce::Point<int> PointerInManager(const DeclarativeUI::SmartComponent& component,
                                      const juce::MouseEvent& event) const;
    void SetBorders(bool inputs, bool outputs);
    void StopListening();

    std::vector<int> mParameterIds;
    int mInputCount;
    int mOutputCount;
    int mNoneIndex;
    int mDragSource;
    CablePhysicsSettings mSettings;
    std::vector<std::unique_ptr<CableRope>> mCables;
    std::unique_ptr<CableRope> mCurrentCable;
    std::vector<CableInput*> mInputs;
    std::vector<CableOutput*> mOutputs;
    int mDragState = 0;
    std::vector<CableSubMenu> mInputSubMenus;
    // Every connector the manager listens to, also those a later one replaced in the tables.
    std::vector<DeclarativeUI::SmartComponent*> mListened;
};
} // namespace Velmora::JuceVelmoraLib
