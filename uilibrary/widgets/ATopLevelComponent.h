#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A panel that opens centred above everything else in its parent, with a transparent overlay over
// the whole parent that catches the clicks beside it; the overlay may darken the parent and close
// the panel, and Escape may close it.
class ATopLevelComponent : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    ATopLevelComponent(const std::string& name, bool closeOnClick, bool closeOnEscape);
    ~ATopLevelComponent() override;

    // "toplevel". Throws Velmora::CException for a flag other than "0" or "1".
    static ATopLevelComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                      DeclarativeUI::SmartComponentAttributes& context);

    // Black at half alpha, or transparent white.
    void SetDarkBackground(bool dark);

    // Attaches the overlay to the parent, which must be a smart component (else throws).
    void UpdateAfterChildrenLoading() override;
    void Open(const std::string& text) override;
    void Close(const std::string& text) override;
    // True when Escape closed the panel; every other key travels on.
    bool keyPressed(const juce::KeyPress& key) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;

    DeclarativeUI::SmartComponent& GetTransparentPanel() { return mTransparentPanel; }
    bool IsCloseOnClick() const { return mCloseOnClick; }
    bool IsCloseOnEscape() const { return mCloseOnEscape; }

private:
    DeclarativeUI::SmartComponent mTransparentPanel;
    DeclarativeUI::SmartComponent* mParent = nullptr;
    const bool mCloseOnClick;
    const bool mCloseOnEscape;
};
} // namespace Velmora::JuceVelmoraLib
