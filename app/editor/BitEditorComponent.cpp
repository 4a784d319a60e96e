#include "app/editor/BitEditorComponent.h"

#include "app/model/Editor.h"

#include <cstdint>

namespace nrv
{
namespace
{
bool IsSeparator(juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bit `bit` of the value, bits counted modulo 32.
std::uint32_t BitMask(int bit)
{
    return std::uint32_t{1} << (static_cast<unsigned>(bit) % 32u);
}
} // namespace

const juce::Colour BitEditorComponent::kColours[6] = {
    juce::Colour(42, 42, 42),    juce::Colour(224, 224, 224), juce::Colour(84, 84, 84),
    juce::Colour(155, 200, 224), juce::Colour(0, 0, 255),     juce::Colour(0, 0, 0),
};

juce::StringArray BitEditorComponent::SplitLabels(const juce::String& labels)
{
    juce::StringArray tokens;
    if (labels.isEmpty())
        return tokens;
    // Each token is copied once, from its first character to the separator after it.
    bool quoted = false;
    auto start = labels.getCharPointer();
    for (auto p = start; !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '"')
            quoted = !quoted;
        if (!quoted && IsSeparator(c))
        {
            tokens.add(juce::String(start, p));
            start = p + 1;
        }
    }
    tokens.add(juce::String(start));
    return tokens;
}

BitEditorComponent::BitEditorComponent(const Item* item, const Field* field, const juce::String& labels)
    : FieldHolder(item, field)
{
    const juce::StringArray tokens = SplitLabels(labels);
    for (int i = 0; i < tokens.size(); ++i)
    {
        auto* button = new FieldButton(item, field);
        juce::String text = tokens[i];
        if (text.startsWith("dis_"))
        {
            text = text.substring(4);
            button->setEnabled(false);
        }
        button->getProperties().set("bit", i);
        button->setButtonText(text);
        // A reserved bit without a label only keeps its place: there is nothing to read or press.
        if (text.isEmpty() && !button->isEnabled())
            addChildComponent(button);
        else
            addAndMakeVisible(button);
        button->SetToggleColours(kColours[0], kColours[1], kColours[2], kColours[3]);
        button->addListener(this);
        mButtons.push_back(button);
    }
}

BitEditorComponent::~BitEditorComponent()
{
    deleteAllChildren();
}

FieldButton* BitEditorComponent::GetBitButton(int index) const
{
    return index >= 0 && index < GetBitCount() ? mButtons[static_cast<size_t>(index)] : nullptr;
}

void BitEditorComponent::SetValue(int value, juce::NotificationType notification)
{
    mValue = value;
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < GetBitCount(); ++i)
        mButtons[static_cast<size_t>(i)]->setToggleState((bits & BitMask(i)) != 0, notification);
}

void BitEditorComponent::buttonClicked(juce::Button* button)
{
    const int bit = button->getProperties().getWithDefault("bit", -1);
    if (bit < 0)
        return;
    // The click changes one bit of the value the store holds now: the settings page or a recall
    // may have changed its other bits since this editor last showed them.
    const Editor& editor = *Editor::GetInstance();
    const bool stored = editor.HasFieldValue(GetItem(), GetField());
    auto bits = static_cast<std::uint32_t>(stored ? editor.GetFieldValue(GetItem(), GetField()) : mValue);
    if (button->getToggleState())
        bits |= BitMask(bit);
    else
        bits &= ~BitMask(bit);
    SetValue(static_cast<int>(bits), juce::dontSendNotification);
    // Copied: a listener may add listeners while it is told.
    const std::set<Listener*> listeners = mListeners;
    for (Listener* listener : listeners)
        listener->BitEditorValueChanged(this);
}

void BitEditorComponent::resized()
{
    const int count = getNumChildComponents();
    if (count == 0)
        return;
    const int width = getWidth() / count;
    for (int i = 0; i < count; ++i)
        getChildComponent(i)->setBounds(i * width, 0, width, getHeight());
}
} // namespace nrv
