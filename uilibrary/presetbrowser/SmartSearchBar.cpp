/*
 * Turns typing in the text box's editor into a delayed search signal. Each key press restarts the
 * timer, and the timer stops itself when it fires, so a burst of typing ends in one emission. A
 * text change reported by the base class emits directly and leaves a running timer alone.
 */
#include "uilibrary/presetbrowser/SmartSearchBar.h"

#include "basictools/NumberReaders.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr int kMaxSearchLength = 21;
constexpr const char* kSearchCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
} // namespace

SmartSearchBar::SmartSearchBar(const std::string& name, const STextBoxAttributes& attributes)
    : TextBox(name, attributes)
{
    RegisterSignal("SearchChanged", 0, &mSearchChanged);
    GetEditor().addKeyListener(this);
    GetEditor().setInputRestrictions(kMaxSearchLength, kSearchCharacters);
}

SmartSearchBar::~SmartSearchBar()
{
    // Timer and key listener go first, so neither can call into the bar while its signal is taken
    // down.
    stopTimer();
    GetEditor().removeKeyListener(this);
    mSearchChanged.disconnect_all_slots();
}

SmartSearchBar* SmartSearchBar::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    STextBoxAttributes record = GetTextBoxAttribute(element, context);
    record.mEditable = true;
    auto* bar = new SmartSearchBar(name, record);
    if (const auto* delay = element->first_attribute("refresh-delay"))
        bar->SetRefreshDelay(Numbers::Atoi(std::string(delay->value(), delay->value_size()).c_str()));
    return bar;
}

bool SmartSearchBar::keyPressed(const juce::KeyPress&, juce::Component*)
{
    if (isTimerRunning())
        stopTimer();
    // The timer runs at least 1 ms, whatever the delay.
    startTimer(mRefreshDelay);
    // False leaves the key unconsumed, so the editor still gets it.
    return false;
}

void SmartSearchBar::timerCallback()
{
    stopTimer();
    mSearchChanged();
}

void SmartSearchBar::OnTextChanged()
{
    mSearchChanged();
}
} // namespace Velmora::JuceVelmoraLib
