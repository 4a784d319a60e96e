/*
 * Lays out, draws and plays a piano keyboard whose keys are bound to consecutive parameters.
 * Create reads the XML attributes and checks the images, and resized computes one horizontal span
 * per key, which both hit testing and painting use. Mouse input only writes parameter values; the
 * pressed look changes when OnParameterChanged reports them, so a key played from elsewhere looks
 * the same. At most one key is held by the mouse at a time, remembered in mCurrentKey.
 */
#include "uilibrary/widgets/SoftKeyboard.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <algorithm>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Where a black key starts, in black-key widths from the left edge of the white key above it.
float BlackKeyFactor(int whiteNote)
{
    // Adding 12 before the second modulo keeps negative notes in range: -1 becomes 11. A result of
    // 0 means no black key lies directly below this white one. With a black key 10 wide and a
    // white key starting at 100, -0.6 makes the black key start at 94.
    switch (((whiteNote % 12) + 12) % 12)
    {
    case 2:
    case 7:
        return -0.6f;
    case 4:
    case 11:
        return -0.4f;
    case 9:
        return -0.5f;
    default:
        return 0.0f;
    }
}
} // namespace

// The ids must be consecutive and as many as keyCount, because OnParameterChanged finds a key by
// subtracting the first id.
SoftKeyboard::SoftKeyboard(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds, const std::string& whitePressed,
                           const std::string& whiteReleased, const std::string& blackPressed,
                           const std::string& blackReleased, int firstNote, int firstActiveNote, int keyCount,
                           int whiteMargin)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mFirstNote(firstNote)
    , mFirstActiveNote(firstActiveNote)
    , mWhiteMargin(whiteMargin)
{
    SetImage("WhitePressed", whitePressed, true);
    SetImage("WhiteReleased", whiteReleased, true);
    SetImage("BlackPressed", blackPressed, true);
    SetImage("BlackReleased", blackReleased, true);
    for (int note = firstNote; note < firstNote + keyCount; ++note)
        ++(IsWhiteKey(note) ? mWhiteKeys : mBlackKeys);
    // A negative key count is treated as an empty keyboard.
    mPressed.assign(static_cast<std::size_t>(std::max(keyCount, 0)), false);
    mSpans.assign(static_cast<std::size_t>(std::max(keyCount, 0)), {0, 0});
}

SoftKeyboard::~SoftKeyboard() = default;

SoftKeyboard* SoftKeyboard::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::SmartComponentAttributes& context,
                                   DeclarativeUI::IParameterControllerGenerator* generator)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    const DeclarativeUI::StyledElement styled(element, context);
    // Returns whether the attribute was found; if not, `value` keeps what it held.
    const auto text = [&](const char* attribute, bool required, std::string& value)
    {
        const DeclarativeUI::XmlAttribute* found =
            required ? styled.Required(attribute, __FILE__, __LINE__) : styled.Find(attribute);
        if (found != nullptr)
            value.assign(found->value(), found->value_size());
        return found != nullptr;
    };
    const auto number = [&](const char* attribute, bool required, int fallback)
    {
        std::string value;
        if (!text(attribute, required, value))
            return fallback;
        try
        {
            return Numbers::ToInt(value);
        }
        catch (const std::exception& error)
        {
            NRV_THROW(std::string(error.what()));
        }
    };
    const int keyCount = number("nb-keys", true, 0);
    const int firstNote = number("first-midi-note", true, 0);
    // Defaults to the first note, which makes all keys active, and cannot lie below it: first note
    // 36 with an attribute of 24 gives 36.
    const int firstActive = std::max(number("first-active-midi-note", false, firstNote), firstNote);
    std::string images[4];
    const char* const names[4] = {"white-pressed", "white-released", "black-pressed", "black-released"};
    for (int i = 0; i < 4; ++i)
    {
        text(names[i], true, images[i]);
        images[i] = DeclarativeUI::ReplaceAliases(images[i], context.mConstants);
        std::string path;
        // Checked here because painting silently skips an image it cannot find.
        if (!VelmoraImageManager::GetInstance()->FindImageFile(images[i], path, false, true))
            NRV_THROW("Can't find image " + images[i] + " for soft-keyboard " + name);
    }
    const int margin = number("white-margin", true, 0);
    std::vector<int> ids;
    // One id per key, counted up from the main parameter: id 100 with three keys gives 100, 101
    // and 102.
    for (int i = 0; i < keyCount; ++i)
        ids.push_back(parameters.mMainParameter.mParameterId + i);
    return new SoftKeyboard(name, generator, ids, images[0], images[1], images[2], images[3], firstNote, firstActive,
                            keyCount, margin);
}

bool SoftKeyboard::IsWhiteKey(int note)
{
    switch (((note % 12) + 12) % 12)
    {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return false;
    default:
        return true;
    }
}

bool SoftKeyboard::IsKeyActive(int index) const
{
    // The bounds test also rejects -1, the "no key" result of KeyAt.
    return index >= 0 && index < static_cast<int>(mParameterIds.size()) && mFirstNote + index >= mFirstActiveNote;
}

void SoftKeyboard::UpdateAfterChildrenLoading()
{
    // Fixes the width for which the margin was specified. A margin of 2 loaded at width 512
    // becomes 2 / 512 * 1024 = 4 when the width doubles. Before this the scale is 1, which
    // multiplies the margin by the full width, so the layout has to be run again.
    mWidthScale = getWidth() > 0 ? 1.0f / static_cast<float>(getWidth()) : 1.0f;
    resized();
}

void SoftKeyboard::resized()
{
    SmartComponent::resized();
    const juce::Image* white = FindImage("WhiteReleased");
    const juce::Image* black = FindImage("BlackReleased");
    // Without usable images or white keys there is nothing to divide by; the previous spans stay
    // in place.
    if (white == nullptr || black == nullptr || white->getWidth() == 0 || white->getHeight() == 0 || mWhiteKeys == 0)
        return;
    const int width = getWidth();
    const int height = getHeight();
    const int margin = static_cast<int>(static_cast<float>(mWhiteMargin) * mWidthScale * static_cast<float>(width));
    const float whiteWidth = static_cast<float>(width) / static_cast<float>(mWhiteKeys);
    // Black keys keep their size relative to the white image: images 12 and 20 wide with white
    // keys of 30 give 18. The height below follows the same rule.
    const int blackWidth = static_cast<int>(black->getWidth() * whiteWidth / white->getWidth());
    mBlackKeyHeight = black->getHeight() * height / white->getHeight();
    const auto placeBlackBefore = [&](std::size_t index, int whiteNote, int left)
    {
        const float factor = BlackKeyFactor(whiteNote);
        // Leaving here protects the neighbour: the key before such a note is white itself, and its
        // span must not be overwritten.
        if (factor == 0.0f)
            return;
        const int start = left + static_cast<int>(static_cast<float>(blackWidth) * factor);
        mSpans[index] = {start, std::min(start + blackWidth, width)};
    };
    const int count = static_cast<int>(mSpans.size());
    int k = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!IsWhiteKey(mFirstNote + i))
            continue;
        // Computed from the unrounded width each time so that rounding does not add up: seven
        // white keys in 100 pixels start at 0, 14, 28, 42, 57, 71 and 85.
        const int left = static_cast<int>(static_cast<float>(k) * whiteWidth);
        ++k;
        const int right = std::min(static_cast<int>(static_cast<float>(k) * whiteWidth) - margin, width);
        mSpans[static_cast<std::size_t>(i)] = {left, right};
        // A black key is placed when the white key after it is reached, since its position depends
        // on that key's left edge.
        if (i >= 1)
            placeBlackBefore(static_cast<std::size_t>(i - 1), mFirstNote + i, left);
    }
    // A last black key has no white key above it: lay it across the right edge of the last white
    // key as that white key would, so it can be seen and played.
    if (count >= 1 && !IsWhiteKey(mFirstNote + count - 1))
        placeBlackBefore(static_cast<std::size_t>(count - 1), mFirstNote + count,
                         static_cast<int>(static_cast<float>(k) * whiteWidth));
}

// Both ends of a span count as inside, so where two white keys touch the lower one wins. A point
// in the margin between white keys gives -1.
int SoftKeyboard::KeyAt(int x, int y) const
{
    if (x < 0 || x > getWidth() || y < 0 || y > getHeight())
        return -1;
    const int count = static_cast<int>(mSpans.size());
    // Black keys lie over the white ones: look at them first.
    if (y <= mBlackKeyHeight)
        for (int i = 0; i < count; ++i)
        {
            const auto& span = mSpans[static_cast<std::size_t>(i)];
            if (!IsWhiteKey(mFirstNote + i) && span.first <= x && x <= span.second && span.first < span.second)
                return i;
        }
    for (int i = 0; i < count; ++i)
    {
        const auto& span = mSpans[static_cast<std::size_t>(i)];
        if (IsWhiteKey(mFirstNote + i) && span.first <= x && x <= span.second)
            return i;
    }
    return -1;
}

void SoftKeyboard::Press(int index, float y)
{
    if (!IsKeyActive(index))
        return;
    mCurrentKey = index;
    // Maps the height to 1 at the top and 127 at the bottom: y 50 of 100 gives 63 + 1 = 64, sent
    // as 64 / 127. Starting at 1 keeps a soft press distinct from the 0 of a release.
    const int velocity = static_cast<int>(y * 126.0 / getHeight() + 1.0);
    SetValue(mParameterIds[static_cast<std::size_t>(index)], static_cast<float>(velocity) / 127.0f, true);
}

void SoftKeyboard::ReleaseCurrent()
{
    // With no key held this does nothing, so a release after a press on an inactive key is
    // harmless.
    if (mCurrentKey < 0 || mCurrentKey >= static_cast<int>(mParameterIds.size()))
        return;
    SetValue(mParameterIds[static_cast<std::size_t>(mCurrentKey)], 0.0f, true);
    mCurrentKey = -1;
}

void SoftKeyboard::mouseDown(const juce::MouseEvent& event)
{
    Press(KeyAt(event.getPosition().x, event.getPosition().y), event.position.y);
}

void SoftKeyboard::mouseDrag(const juce::MouseEvent& event)
{
    const int index = KeyAt(event.getPosition().x, event.getPosition().y);
    // The old key is released before the new one is pressed, so sliding across the keys plays them
    // one after another. Leaving the keyboard releases without a new press.
    if (mCurrentKey >= 0 && index != mCurrentKey)
        ReleaseCurrent();
    // Moving within the held key does not send a new velocity. This also covers -1 on both sides,
    // when the mouse is outside and nothing is held.
    if (index == mCurrentKey)
        return;
    Press(index, event.position.y);
}

void SoftKeyboard::mouseUp(const juce::MouseEvent&)
{
    ReleaseCurrent();
}

void SoftKeyboard::OnParameterChanged(int parameterId)
{
    if (mParameterIds.empty())
        return;
    const int index = parameterId - mParameterIds.front();
    if (index < 0 || index >= static_cast<int>(mPressed.size()))
        return;
    const bool on = std::clamp(GetParameterController(parameterId)->GetValue(), 0.0f, 1.0f) > 0.0f;
    // Only a change between zero and above zero needs a repaint; a different velocity looks the
    // same.
    if (on == mPressed[static_cast<std::size_t>(index)])
        return;
    mPressed[static_cast<std::size_t>(index)] = on;
    repaint();
}

void SoftKeyboard::PaintComponent(juce::Graphics& g)
{
    DrawBackground(g, false, juce::Colours::transparentWhite);
    const int height = getHeight();
    const int count = static_cast<int>(mSpans.size());
    const auto draw = [&](const char* key, const std::pair<int, int>& span, int bottom)
    {
        if (const juce::Image* image = FindImage(key))
            g.drawImage(*image, juce::Rectangle<float>(static_cast<float>(span.first), 0.0f,
                                                       static_cast<float>(span.second - span.first),
                                                       static_cast<float>(bottom)));
    };
    // White keys, then the shading, then black keys: the black ones overlap their neighbours and
    // must come last.
    for (int i = 0; i < count; ++i)
        if (IsWhiteKey(mFirstNote + i))
            draw(mPressed[static_cast<std::size_t>(i)] ? "WhitePressed" : "WhiteReleased",
                 mSpans[static_cast<std::size_t>(i)], height);
    if (mFirstActiveNote > mFirstNote && count > 0)
    {
        int edge = 0;
        // Finds the right edge of the last inactive white key. With first note 36 and first active
        // note 40, keys 36 and 38 are shaded, up to the edge of 38.
        for (int i = 0; i < count && mFirstNote + i < mFirstActiveNote; ++i)
            if (IsWhiteKey(mFirstNote + i))
                edge = mSpans[static_cast<std::size_t>(i)].second;
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.fillRect(juce::Rectangle<int>(mSpans.front().first, 0, edge - mSpans.front().first, height));
        // Images are drawn with the current colour's opacity: the black keys stay unshaded.
        g.setOpacity(1.0f);
    }
    for (int i = 0; i < count; ++i)
        if (!IsWhiteKey(mFirstNote + i))
            draw(mPressed[static_cast<std::size_t>(i)] ? "BlackPressed" : "BlackReleased",
                 mSpans[static_cast<std::size_t>(i)], mBlackKeyHeight);
}
} // namespace Velmora::JuceVelmoraLib
