#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Passes the mouse presses, releases and drags of a component lying over others (the mask) on to
// target components: right-button events to the "right_click" targets, left-button ones to the rest.
class MouseDispatcher : public DeclarativeUI::ISmartComponentListener
{
public:
    struct Target
    {
        juce::Component::SafePointer<DeclarativeUI::SmartComponent> component;
        // 0 right-button target, 1 left-button target.
        int kind = 1;
    };

    static MouseDispatcher* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                   DeclarativeUI::SmartComponentAttributes& context);
    static void GetDispatcherTargets(DeclarativeUI::XmlNode* element, DeclarativeUI::SmartComponentAttributes& context,
                                     MouseDispatcher& action);

    MouseDispatcher(const std::string& title, DeclarativeUI::SmartComponent* mask);
    ~MouseDispatcher() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

    const std::vector<Target>& GetTargets() const { return mTargets; }

private:
    template <typename Call> void Dispatch(const juce::MouseEvent& event, Call&& call);

    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mMask;
    std::vector<Target> mTargets;
};
} // namespace Velmora::JuceVelmoraLib
