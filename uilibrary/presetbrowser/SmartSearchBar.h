#pragma once

#include "uilibrary/widgets/TextBox.h"

#include <juce_events/juce_events.h>

namespace Velmora::JuceVelmoraLib
{
// The browser's search field: "SearchChanged" at once when the committed text changes (and on
// Escape), and once more the refresh delay after the last key press.
class SmartSearchBar : public TextBox, public juce::Timer, public juce::KeyListener
{
public:
    SmartSearchBar(const std::string& name, const STextBoxAttributes& attributes);
    ~SmartSearchBar() override;

    // Always editable; "refresh-delay" in milliseconds (default 250). Throws Velmora::CException.
    static SmartSearchBar* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::SmartComponentAttributes& context);

    void SetRefreshDelay(int milliseconds) { mRefreshDelay = milliseconds; }
    int GetRefreshDelay() const { return mRefreshDelay; }

    using TextBox::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void timerCallback() override;
    void OnTextChanged() override;

private:
    int mRefreshDelay = 250;
    DeclarativeUI::Signal<> mSearchChanged;
};
} // namespace Velmora::JuceVelmoraLib
