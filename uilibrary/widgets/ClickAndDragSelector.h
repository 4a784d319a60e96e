#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Lets one press and a drag "paint" over a group of buttons or sliders: every button passed over
// takes the state of the first one, every slider passed over jumps to the pointer.
class ClickAndDragSelector : public DeclarativeUI::ISmartComponentListener
{
public:
    ClickAndDragSelector(const std::string& name, DeclarativeUI::SmartComponent* parent);
    ~ClickAndDragSelector() override;

    // The action "click_and_drag_selector". Throws Velmora::CException.
    static ClickAndDragSelector* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                        DeclarativeUI::SmartComponentAttributes& context);

    // The component must trigger on mouse down. Throws Velmora::CException.
    void AddChild(DeclarativeUI::SmartComponent* component);

    const std::vector<DeclarativeUI::SmartComponent*>& GetChildren() const { return mChildren; }
    float GetValue() const { return mValue; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

private:
    DeclarativeUI::SmartComponent* mParent = nullptr;
    std::vector<DeclarativeUI::SmartComponent*> mChildren;
    bool mDragging = false;
    float mValue = -1.0f;
};
} // namespace Velmora::JuceVelmoraLib
