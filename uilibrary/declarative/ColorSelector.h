#pragma once

#include "uilibrary/base/SignalsSlots.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A designer's window: edits a short list of named colours with JUCE's picker, steps through them
// with Backspace and Space, rewrites "color.txt" on the desktop and emits "ColorChanged" after
// every change.
class ColorSelector : public juce::DocumentWindow, public DeclarativeUI::Signals, public juce::ChangeListener
{
public:
    struct NamedColour
    {
        juce::Colour colour;
        std::string name;
    };

    ColorSelector();
    ~ColorSelector() override;

    // Replaces the list and selects its first entry (none when the list is empty).
    void SetColours(const std::vector<NamedColour>& colours);
    void Show();
    void UpdateSelection();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    bool keyPressed(const juce::KeyPress& key) override;
    // The close button hides the window; its owner deletes it.
    void closeButtonPressed() override;
    // Writes nothing when the desktop folder is unknown or the file cannot be opened.
    void WriteColorFile() const;

    juce::ColourSelector& GetPicker() { return mPicker; }
    const std::vector<NamedColour>& GetColours() const { return mColours; }
    int GetSelectedIndex() const { return mSelected; }

private:
    juce::ColourSelector mPicker;
    std::vector<NamedColour> mColours;
    int mSelected = -1;
    DeclarativeUI::Signal<> mColorChanged;
};
} // namespace Velmora::JuceVelmoraLib
