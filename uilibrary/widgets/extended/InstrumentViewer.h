#pragma once

#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::JuceVelmoraLib
{
// Shows one of its own children, named in the view, inside a scrollable viewport, and keeps that
// child as large as the bounding box of its visible children so that the scroll area follows the
// parts of the panel that are shown.
class InstrumentViewer : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    InstrumentViewer(const std::string& name, const std::string& attachedName, bool fitInstrument);
    ~InstrumentViewer() override;

    // "instrument-viewer". Throws Velmora::CException for a flag other than "0" or "1".
    static InstrumentViewer* Create(DeclarativeUI::XmlNode* element, const std::string& name);

    void UpdateAfterChildrenLoading() override;
    void resized() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentResized(DeclarativeUI::SmartComponent* component) override;
    // Refits with the component counted when it is about to show; the change is always allowed.
    bool OnComponentVisibilityRequest(DeclarativeUI::SmartComponent* component, bool visible) override;

    // Resizes the attached component to the bounding box of its visible children and `extra`.
    void FitContent(DeclarativeUI::SmartComponent* extra);

    juce::Viewport& GetViewport() { return mViewport; }
    const std::string& GetAttachedName() const { return mAttachedName; }
    DeclarativeUI::SmartComponent* GetAttachedComponent() const { return mAttached; }
    bool GetFitInstrument() const { return mFitInstrument; }

private:
    juce::Viewport mViewport{"Viewport"};
    std::string mAttachedName;
    DeclarativeUI::SmartComponent* mAttached = nullptr;
    bool mFitInstrument = true;
    // Resizing the attached component re-lays its children, whose notices come back here.
    bool mFitting = false;
};
} // namespace Velmora::JuceVelmoraLib
