#pragma once

#include "app/editor/FieldButton.h"
#include "app/editor/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

namespace nrv
{
// One field edited bit by bit: a row of toggle buttons, button i showing bit i of the value.
// Labels starting with "dis_" make disabled buttons (a bit the device reserves); "dis_" alone
// keeps the bit's place without showing a button.
class BitEditorComponent : public juce::Component, public FieldHolder, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void BitEditorValueChanged(BitEditorComponent* editor) = 0;
    };

    // The bit buttons' colours: text off, button, text on, button on; then two spare ones.
    static const juce::Colour kColours[6];

    // One button per label of `labels` (separated by blanks, tabs or line ends; a text in double
    // quotes is one label).
    BitEditorComponent(const Item* item, const Field* field, const juce::String& labels);
    ~BitEditorComponent() override;

    // The labels as the editor splits them: every separator ends a label, so two separators in a
    // row give an empty one; quotes keep separators inside a label (with the quotes).
    static juce::StringArray SplitLabels(const juce::String& labels);

    void AddListener(Listener* listener) { mListeners.insert(listener); }
    // The bits shown; a click changes one bit of the stored value (this copy only when the store
    // holds no value for the field) and shows the result.
    int GetValue() const { return mValue; }
    void SetValue(int value, juce::NotificationType notification);
    int GetBitCount() const { return static_cast<int>(mButtons.size()); }
    FieldButton* GetBitButton(int index) const;

    void buttonClicked(juce::Button* button) override;
    void resized() override;

private:
    std::set<Listener*> mListeners;
    int mValue = 0;
    std::vector<FieldButton*> mButtons;

    JUCE_DECLARE_NON_COPYABLE(BitEditorComponent)
};
} // namespace nrv
