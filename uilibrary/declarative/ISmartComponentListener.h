#pragma once

#include <string>

namespace juce
{
class MouseEvent;
}

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class SmartComponent;

// What a smart component tells the objects that listen to it. Every operation but the click does
// nothing by default; a visibility request is granted by default.
class ISmartComponentListener
{
public:
    explicit ISmartComponentListener(std::string name)
        : mListenerName(std::move(name))
    {
    }
    virtual ~ISmartComponentListener() = default;

    virtual void onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent& event) = 0;
    virtual void OnComponentDoubleClicked(SmartComponent*, const juce::MouseEvent&) {}
    virtual void OnComponentMouseEnter(SmartComponent*, const juce::MouseEvent&) {}
    virtual void OnComponentMouseExit(SmartComponent*, const juce::MouseEvent&) {}
    virtual void OnComponentMouseDown(SmartComponent*, const juce::MouseEvent&) {}
    virtual void OnComponentMouseUp(SmartComponent*, const juce::MouseEvent&) {}
    virtual void OnComponentDragged(SmartComponent*, const juce::MouseEvent&) {}
    // Sent by widgets that forward the pointer's moves.
    virtual void OnComponentMouseMove(SmartComponent*, const juce::MouseEvent&) {}
    virtual void OnComponentStateChanged(SmartComponent*) {}
    // Widgets' own one-value notices.
    virtual void OnValueNotified(float) {}
    virtual void OnTextNotified(const std::string&) {}
    virtual void OnComponentResized(SmartComponent*) {}
    virtual void OnIndexNotified(int) {}
    virtual void OnComponentMoved(SmartComponent*) {}
    // Asked before a visibility change; false keeps the component as it is.
    virtual bool OnComponentVisibilityRequest(SmartComponent*, bool) { return true; }
    virtual void OnComponentShowingChanged(SmartComponent*, bool) {}
    virtual void OnComponentDeleted(SmartComponent*) {}
    // A text box's accepted text changed; an edit of it ended with Return or Escape.
    virtual void OnComponentTextChanged(SmartComponent*) {}
    virtual void OnComponentEditEnded(SmartComponent*) {}
    // The whole view has been built.
    virtual void OnUIBuilt() {}

    const std::string& GetListenerName() const { return mListenerName; }
    // The listener's name, "img-path" and the index.
    std::string GetImagePathKey(int index) const { return mListenerName + "img-path" + std::to_string(index); }

private:
    std::string mListenerName;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
