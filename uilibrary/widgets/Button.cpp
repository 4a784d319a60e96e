/*
 * Implements a button that can show images, text and a font-drawn icon, and that toggles or acts
 * momentarily. Create collects the XML attributes, with a predefined style as fallback, into plain
 * structs and applies them; UpdateAfterChildrenLoading then records the colours in force as the
 * inactive look. From there mouse handlers and slots change state through SetToggleState, which
 * swaps text and colours and fires the signals. LayOutIcon works out the icon and text areas after
 * each change of icon or size, and PaintComponent draws image, text and icon in that order.
 */
#include "uilibrary/widgets/Button.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <algorithm>
#include <iterator>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

// Stands for a colour that is not set. Comparisons are by exact value, so transparent black counts
// as a set colour.
const juce::Colour kButtonUnset = juce::Colours::transparentWhite;

using xml_tools::Text;

using xml_tools::Name;

// An element's attribute, else its predefined style's, with the view's constants substituted.
class StyledReader
{
public:
    // The style is looked up once here. The reader keeps a reference to the context and a pointer
    // to the element, so it must not outlive either.
    StyledReader(XmlNode* element, DeclarativeUI::SmartComponentAttributes& context)
        : mElement(element)
        , mContext(context)
        , mStyle(DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"),
                                                     context.mPredefinedStyles))
    {
    }

    const XmlAttribute* Find(const char* name) const
    {
        return DeclarativeUI::GetStyledAttribute(name, mElement, mStyle);
    }
    std::string Value(const XmlAttribute* attribute) const
    {
        return DeclarativeUI::ReplaceAliases(Text(attribute), mContext.mConstants);
    }
    // Unlike Value, this passes the attribute on without substituting constants first.
    bool Flag(const XmlAttribute* attribute) const { return xml_tools::GetBoolAttribute(attribute, Name(mElement)); }
    // Transparent white is the value of a colour that is not set, so a description cannot give it.
    juce::Colour Colour(const XmlAttribute* attribute, const char* name) const
    {
        const juce::Colour colour = AColour::ParseColourValue(attribute, mContext);
        if (colour == kButtonUnset)
            NRV_THROW(std::string("Cannot use transparentwhite colour for attribute ") + name + " on component " +
                      Name(mElement) + " as it is the default value");
        return colour;
    }
    // Constants are replaced in the text first, then the result is evaluated with the view's
    // variables, so a constant may itself hold part of an expression.
    float Expression(const XmlAttribute* attribute) const
    {
        return static_cast<float>(ArithmeticExpression::Evaluate(Value(attribute), mContext.mVariables));
    }

private:
    XmlNode* mElement;
    DeclarativeUI::SmartComponentAttributes& mContext;
    const XmlNode* mStyle;
};

// Cuts toward zero: 7.9 becomes 7 and -7.9 becomes -7.
int Truncated(float value)
{
    return static_cast<int>(value);
}
} // namespace

// Both tables are static and shared by all buttons. Their entries take the owner as an argument,
// so one table serves every instance; count is overwritten by each call and must be used before
// the next.
Button::Button(const std::string& name, bool toggleMode)
    : SmartComponent(name)
    , mToggleMode(toggleMode)
{
    std::size_t count = 0;
    const SharedSignal* signals = ButtonSignalTable(count);
    AddSharedSignals(signals, count);
    const SharedSlot* slots = ButtonSlotTable(count);
    AddSharedSlots(slots, count);
}

// Each entry wraps a pointer to the signal member in a boost::any, so a reader must cast to
// exactly that pointer type. The pointer leads into the button and is valid only while the button
// lives. The downcast holds because this class registers the table on itself.
const DeclarativeUI::Signals::SharedSignal* Button::ButtonSignalTable(std::size_t& count)
{
    static const SharedSignal table[] = {
        {"ToggleStateChanged", 1,
         [](Signals& owner) -> boost::any { return &static_cast<Button&>(owner).mToggleStateChanged; }},
        {"ToggleOn", 0, [](Signals& owner) -> boost::any { return &static_cast<Button&>(owner).mToggleOn; }},
        {"ToggleOff", 0, [](Signals& owner) -> boost::any { return &static_cast<Button&>(owner).mToggleOff; }},
        {"ToggleStatus", 1, [](Signals& owner) -> boost::any { return &static_cast<Button&>(owner).mToggleStatus; }},
    };
    count = std::size(table);
    return table;
}

namespace
{
using SlotText = const std::string&;

// A slot callable on the button that owns the registry.
template <typename... Args, typename Body> boost::any MakeButtonSlot(DeclarativeUI::Slots& owner, Body body)
{
    // The returned function keeps this raw pointer, so it must not be called after the button is
    // destroyed.
    Button* button = &static_cast<Button&>(owner);
    return DeclarativeUI::SlotFunction<Args...>([button, body](Args... values) { body(*button, values...); });
}
} // namespace

const DeclarativeUI::Slots::SharedSlot* Button::ButtonSlotTable(std::size_t& count)
{
    static const SharedSlot table[] = {
        {"SwitchOn", 0,
         [](Slots& owner) { return MakeButtonSlot<>(owner, [](Button& b) { b.SetToggleState(true); }); }},
        {"SwitchOff", 0,
         [](Slots& owner) { return MakeButtonSlot<>(owner, [](Button& b) { b.SetToggleState(false); }); }},
        {"InverseToggleState", 0,
         [](Slots& owner) { return MakeButtonSlot<>(owner, [](Button& b) { b.SetToggleState(!b.mToggleState); }); }},
        {"ChangeToggleState", 1,
         [](Slots& owner)
         { return MakeButtonSlot<int>(owner, [](Button& b, int state) { b.SetToggleState(state != 0); }); }},
        {"SetTextColorInactive", 4,
         [](Slots& owner)
         {
             // The colour is stored in either state but shown at once only while the button is
             // off; otherwise SetToggleState applies it at the next switch off.
             return MakeButtonSlot<SlotText>(owner,
                                             [](Button& b, SlotText text)
                                             {
                                                 b.mTextColourInactive = AColour::ParseColourOrDefault(text);
                                                 b.mTextColoursEnabled = true;
                                                 if (!b.mToggleState)
                                                     b.SetTextColour(b.mTextColourInactive);
                                                 b.repaint();
                                             });
         }},
        {"SetTextColorActive", 4,
         [](Slots& owner)
         {
             // Mirror of the inactive slot: shown at once only while the button is on.
             return MakeButtonSlot<SlotText>(owner,
                                             [](Button& b, SlotText text)
                                             {
                                                 b.mTextColourActive = AColour::ParseColourOrDefault(text);
                                                 b.mTextColoursEnabled = true;
                                                 if (b.mToggleState)
                                                     b.SetTextColour(b.mTextColourActive);
                                                 b.repaint();
                                             });
         }},
        {"SetBackgroundColorInactive", 4,
         [](Slots& owner)
         {
             return MakeButtonSlot<SlotText>(owner,
                                             [](Button& b, SlotText text)
                                             {
                                                 b.mBackgroundColourInactive = AColour::ParseColourOrDefault(text);
                                                 b.mBackgroundColoursEnabled = true;
                                                 b.repaint();
                                             });
         }},
    };
    count = std::size(table);
    return table;
}

Button::~Button()
{
    // The loop can take these two because they share a type; the two signals without an argument
    // are disconnected one by one.
    for (auto* signal : {&mToggleStateChanged, &mToggleStatus})
        signal->disconnect_all_slots();
    mToggleOn.disconnect_all_slots();
    mToggleOff.disconnect_all_slots();
}

// Later reads override earlier ones, from general to specific. An "img-path" of "Mute" gives
// MuteOn.png, MuteHoverOn.png, MuteOff.png and MuteHoverOff.png; adding "img-on" replaces both
// on-images, and "img-hover-on" then replaces just the hover one. Keep this order, or the broad
// attributes would wipe out the narrow ones.
SToggleAttributes Button::GetToggleAttribute(XmlNode* element, DeclarativeUI::SmartComponentAttributes& context)
{
    const StyledReader reader(element, context);
    SToggleAttributes toggle;
    if (const XmlAttribute* path = reader.Find("img-path"))
    {
        const std::string prefix = reader.Value(path);
        bool noHover = false;
        if (const XmlAttribute* attribute = reader.Find("no-hover-img"))
            noHover = reader.Flag(attribute);
        toggle.mImageOn = prefix + "On.png";
        toggle.mImageHoverOn = prefix + (noHover ? "On.png" : "HoverOn.png");
        toggle.mImageOff = prefix + "Off.png";
        toggle.mImageHoverOff = prefix + (noHover ? "Off.png" : "HoverOff.png");
    }
    if (const XmlAttribute* attribute = reader.Find("img-on"))
        toggle.mImageOn = toggle.mImageHoverOn = reader.Value(attribute);
    if (const XmlAttribute* attribute = reader.Find("img-off"))
        toggle.mImageOff = toggle.mImageHoverOff = reader.Value(attribute);
    if (const XmlAttribute* attribute = reader.Find("img-hover-off"))
        toggle.mImageHoverOff = reader.Value(attribute);
    if (const XmlAttribute* attribute = reader.Find("img-hover-on"))
        toggle.mImageHoverOn = reader.Value(attribute);
    // A momentary button reacts on press. A false value changes nothing, and "istrigonmousedown"
    // is read afterwards so that it can still override the trigger.
    if (const XmlAttribute* attribute = reader.Find("monostable"); attribute != nullptr && reader.Flag(attribute))
    {
        toggle.mToggleMode = false;
        toggle.mTriggerOnMouseDown = true;
    }
    if (const XmlAttribute* attribute = reader.Find("istrigonmousedown"))
        toggle.mTriggerOnMouseDown = reader.Flag(attribute);
    if (const XmlAttribute* attribute = reader.Find("text-active"))
        toggle.mActiveText = reader.Value(attribute);
    if (const XmlAttribute* attribute = reader.Find("text-color-active"))
        toggle.mTextColourActive = reader.Colour(attribute, "text-color-active");
    if (const XmlAttribute* attribute = reader.Find("text-color-hover"))
        toggle.mTextColourHover = reader.Colour(attribute, "text-color-hover");
    if (const XmlAttribute* attribute = reader.Find("bg-active-color"))
        toggle.mBackgroundColourActive = reader.Colour(attribute, "bg-active-color");
    return toggle;
}

SIconAttributes Button::GetIconAttribute(XmlNode* element, DeclarativeUI::SmartComponentAttributes& context)
{
    const StyledReader reader(element, context);
    SIconAttributes icon;
    icon.mHasIcon = true;
    if (const XmlAttribute* attribute = reader.Find("icon-text"))
        icon.mIconText = reader.Value(attribute);
    if (const XmlAttribute* attribute = reader.Find("icon-font"))
        icon.mIconFontName = reader.Value(attribute);
    if (const XmlAttribute* attribute = reader.Find("icon-fontsize"))
        icon.mFontSize = Numbers::ToFloat(reader.Value(attribute));

    const XmlAttribute* both = reader.Find("icon-margin");
    const XmlAttribute* before = reader.Find("icon-margin-before");
    const XmlAttribute* after = reader.Find("icon-margin-after");
    // Find also looks in the predefined style, so "icon-margin" from the style clashes with
    // "icon-margin-before" on the element as well.
    if (both != nullptr && (before != nullptr || after != nullptr))
        NRV_THROW(Name(element) + ": Can't set icon-margin if icon-margin-before or icon-margin-after is set.");
    if (both != nullptr)
    {
        // Margins are read in pixels; the cleared flag tells LayOutIcon to turn them into shares
        // of the width once that is known.
        icon.mMarginBefore = icon.mMarginAfter = reader.Expression(both);
        icon.mMarginsAreFractions = false;
    }
    if (before != nullptr)
    {
        icon.mMarginBefore = reader.Expression(before);
        icon.mMarginsAreFractions = false;
    }
    if (after != nullptr)
    {
        icon.mMarginAfter = reader.Expression(after);
        icon.mMarginsAreFractions = false;
    }
    if (const XmlAttribute* attribute = reader.Find("vertical-icon"))
        icon.mVerticalIcon = reader.Flag(attribute);
    if (const XmlAttribute* attribute = reader.Find("text-before-icon"))
        icon.mTextBeforeIcon = reader.Flag(attribute);
    return icon;
}

// The unique_ptr frees the button if a missing image or a bad icon attribute throws; on success
// the caller receives a raw pointer. Images are loaded before the icon attributes because they
// give the button its size, which LayOutIcon needs.
Button* Button::Create(XmlNode* element, const std::string& name, DeclarativeUI::SmartComponentAttributes& context)
{
    const SToggleAttributes toggle = GetToggleAttribute(element, context);
    auto button = std::make_unique<Button>(name, toggle.mToggleMode);
    button->LoadToggleImages(toggle, "button");
    button->ApplyToggleAttributes(toggle);
    if (Name(element) == "icon-button")
        button->SetIconAttributes(GetIconAttribute(element, context));
    return button.release();
}

void Button::LoadToggleImages(const SToggleAttributes& toggle, const std::string& kind)
{
    const std::pair<const char*, const std::string*> images[] = {{"img-on", &toggle.mImageOn},
                                                                 {"img-off", &toggle.mImageOff},
                                                                 {"img-hover-on", &toggle.mImageHoverOn},
                                                                 {"img-hover-off", &toggle.mImageHoverOff}};
    // An empty name means that no image was asked for and is skipped; a name that fails to load
    // throws.
    for (const auto& [key, file] : images)
        if (!file->empty() && !SetImage(key, *file, true))
            NRV_THROW("Can't find image for " + kind + " " + getName().toStdString());
    SetSizeFromImage("img-on");
}

// Sets just the active and hover looks. The inactive colours are taken from the button itself in
// UpdateAfterChildrenLoading, which also replaces active colours still unset.
void Button::ApplyToggleAttributes(const SToggleAttributes& toggle)
{
    SetClickOnMouseDown(toggle.mTriggerOnMouseDown);
    mTextColoursEnabled = true;
    mBackgroundColoursEnabled = true;
    mTextColourActive = toggle.mTextColourActive;
    mTextColourHover = toggle.mTextColourHover;
    mBackgroundColourActive = toggle.mBackgroundColourActive;
    mActiveText = toggle.mActiveText;
}

// Passing false leaves children out, so the pointer over a child component does not count as
// hovering.
bool Button::IsHovered() const
{
    return isMouseOver(false);
}

// JUCE sends the release to the component that was pressed even when the pointer has left it, so
// the position is converted to this button's coordinates and tested.
bool Button::IsOver(const juce::MouseEvent& event) const
{
    return getLocalBounds().contains(event.getEventRelativeTo(const_cast<Button*>(this)).getPosition());
}

// Text is swapped and signals about a change fire only when the state differs, while colours are
// applied and ToggleStatus fires on each call. Two calls with true on a button that is off give
// ToggleStateChanged(1), ToggleOn and ToggleStatus(1), then ToggleStatus(1) alone.
void Button::SetToggleState(bool on)
{
    // Compares with the old state, so this has to come before mToggleState is updated. Without the
    // test, a second switch on would save the active text as the normal one.
    if (!mActiveText.empty() && on != mToggleState)
    {
        if (!mIcon.mHasIcon)
        {
            if (on)
            {
                mSavedNormalText = GetText();
                SetText(mActiveText);
            }
            else
                SetText(mSavedNormalText);
        }
        else
        {
            // With an icon, "text-active" replaces the icon's text and leaves the button's own
            // text alone. The new text may have another width, hence the new layout.
            if (on)
            {
                mSavedNormalText = mIcon.mIconText;
                mIcon.mIconText = mActiveText;
            }
            else
                mIcon.mIconText = mSavedNormalText;
            LayOutIcon();
        }
    }
    if (mTextColoursEnabled)
        SetTextColour(on ? mTextColourActive : mTextColourInactive);
    if (mBackgroundColoursEnabled)
    {
        SetBackgroundColour(on ? mBackgroundColourActive : mBackgroundColourInactive);
        // Saved once, before the first overwrite; a later save could pick up the active background
        // and lose the original hover colour.
        if (!mHoverColourSaved)
        {
            mSavedHoverColour = GetHoverColour();
            mHoverColourSaved = true;
        }
        SetHoverColour(on ? mBackgroundColourActive : mSavedHoverColour);
    }
    if (on != mToggleState)
    {
        // Stored before the signals fire, so slots that read the state see the new one.
        mToggleState = on;
        mToggleStateChanged(on ? 1 : 0);
        if (on)
            mToggleOn();
        else
            mToggleOff();
        NotifyStateChanged();
        repaint();
    }
    // Sends the member, not the argument: if a slot above switched the button again, the current
    // state is reported.
    mToggleStatus(mToggleState ? 1 : 0);
}

// Prefers the hover image, falls back to the plain image of the same state and returns null if
// that is not valid either. Callers take null to mean a button without a picture.
juce::Image* Button::GetCurrentImage()
{
    const bool hovered = IsHovered();
    const char* plain = mToggleState ? "img-on" : "img-off";
    const char* hover = mToggleState ? "img-hover-on" : "img-hover-off";
    juce::Image* image = hovered ? FindImage(hover) : nullptr;
    if (image == nullptr || !image->isValid())
        image = FindImage(plain);
    return image != nullptr && image->isValid() ? image : nullptr;
}

void Button::RepaintForHoverImage()
{
    juce::Image* hover = FindImage("img-hover-off");
    if (hover == nullptr || !hover->isValid())
        return;
    // Both point into the picture store, so equal images are the same entry.
    if (hover != FindImage("img-off"))
        repaint();
}

void Button::mouseEnter(const juce::MouseEvent& event)
{
    if (mTextColourHover != kButtonUnset)
    {
        // A button that is on keeps its active colour under the pointer; a disabled one that is
        // off keeps the colour it has.
        if (mTextColoursEnabled && mToggleState)
            SetTextColour(mTextColourActive);
        else if (isEnabled())
            SetTextColour(mTextColourHover);
        repaint();
    }
    RepaintForHoverImage();
    SmartComponent::mouseEnter(event);
}

void Button::mouseExit(const juce::MouseEvent& event)
{
    if (mTextColourHover != kButtonUnset)
    {
        // Chosen from the state instead of a remembered colour, so a click made while hovering
        // still ends in the right colour.
        SetTextColour(mTextColoursEnabled && mToggleState ? mTextColourActive : mTextColourInactive);
        repaint();
    }
    RepaintForHoverImage();
    SmartComponent::mouseExit(event);
}

void Button::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // The state changes before the base handles the press, so code the base calls from there finds
    // the new state.
    if (IsClickOnMouseDown())
        SetToggleState(!mToggleState);
    SmartComponent::mouseDown(event);
}

void Button::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // Comes before the position test so that a momentary button lets go even when the pointer was
    // dragged off it. Pressed from off with the mouse-down trigger, it goes on in mouseDown and
    // off here.
    if (!mToggleMode)
        SetToggleState(false);
    if (!IsOver(event))
        return;
    // Buttons that trigger on press have already toggled in mouseDown; toggling here too would
    // undo that.
    if (mToggleMode && !IsClickOnMouseDown())
        SetToggleState(!mToggleState);
    SmartComponent::mouseUp(event);
}

// Decides by the off-image's alpha in both states, so the clickable shape does not change when the
// button toggles. Without that image, a fully transparent background lets the mouse through.
bool Button::hitTest(int x, int y)
{
    if (IsIgnoringAlpha())
        return true;
    juce::Image* image = FindImage("img-off");
    if (image != nullptr && image->isValid())
    {
        // Guards the divisions below against a zero size.
        if (getWidth() <= 0 || getHeight() <= 0)
            return false;
        // Scales from button to image pixels: with an image 80 wide on a button 40 wide, x = 10
        // reads image column 20.
        const int px = static_cast<int>(static_cast<float>(image->getWidth()) / static_cast<float>(getWidth()) *
                                        static_cast<float>(x));
        const int py = static_cast<int>(static_cast<float>(image->getHeight()) / static_cast<float>(getHeight()) *
                                        static_cast<float>(y));
        if (px < 0 || py < 0 || px >= image->getWidth() || py >= image->getHeight())
            return false;
        return static_cast<float>(image->getPixelAt(px, py).getAlpha()) / 255.0f >= GetAlphaHitTestThreshold();
    }
    return GetBackgroundColour().getAlpha() != 0;
}

void Button::enablementChanged()
{
    juce::Component::enablementChanged();
    // PaintComponent tints a picture when the button is disabled, so the text overlay is needed
    // only without one.
    if (GetCurrentImage() != nullptr)
        return;
    mTextOverlayColour = isEnabled() ? mTextOverlayAtLoad : GetDisableColour();
    repaint();
}

void Button::UpdateAfterChildrenLoading()
{
    // Records the loaded colours as the inactive look, so it relies on the button not yet showing
    // its active colours. An active colour still unset becomes the same one, and switching on then
    // leaves that colour unchanged.
    mTextColourInactive = GetTextColour();
    if (mTextColourActive == kButtonUnset)
        mTextColourActive = GetTextColour();
    mBackgroundColourInactive = GetBackgroundColour();
    if (mBackgroundColourActive == kButtonUnset)
        mBackgroundColourActive = GetBackgroundColour();
    mTextOverlayAtLoad = mTextOverlayColour;
    if (mIcon.mHasIcon && getWidth() > 0)
    {
        const float width = static_cast<float>(getWidth());
        // Turns the icon's font height into a share of the width: 12 on a button 48 wide becomes
        // 0.25, which gives 24 at a width of 96. The value is rewritten in place, so this step
        // counts on running once.
        mIcon.mFontSize = (mIcon.mFontSize > 0.0f ? mIcon.mFontSize : GetFont().getHeight()) / width;
        mIconSizeIsFraction = true;
    }
    LayOutIcon();
}

void Button::SetIconAttributes(const SIconAttributes& icon)
{
    mIcon = icon;
    // Without a size of its own the icon takes the height of the text font. It stays in pixels
    // until UpdateAfterChildrenLoading or SetIconFontRatio makes it a share of the width.
    const float size = icon.mFontSize > 0.0f ? icon.mFontSize : GetFont().getHeight();
    mIcon.mIconFont = AFont::GetInstance()->GetFont(icon.mIconFontName).withHeight(size);
    mIconSizeIsFraction = false;
    LayOutIcon();
    SetCornerFlags(15);
    // The cast selects the overload that takes 0 to 255, where 68 is about 27 percent opaque; the
    // disable colour below uses the one that takes 0 to 1.
    SetHoverColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(68)));
    SetBackgroundColour(juce::Colours::black);
    SetDisableColour(juce::Colours::white.withAlpha(0.5f));
}

// The ratio is relative to the button's width, not its height: 0.25 on a button 80 wide gives a
// font height of 20.
void Button::SetIconFontRatio(float ratio)
{
    mIcon.mFontSize = ratio;
    mIconSizeIsFraction = true;
    LayOutIcon();
}

void Button::SetIconText(const std::string& text)
{
    mIcon.mIconText = text;
    LayOutIcon();
}

void Button::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    LayOutIcon();
}

// Computes the icon box in pixels and the text area as shares of the button. With no width yet it
// returns early and leaves pixel margins unconverted for a later call.
void Button::LayOutIcon()
{
    const int width = getWidth();
    const int height = getHeight();
    if (!mIcon.mHasIcon || width == 0)
        return;
    const float w = static_cast<float>(width);

    if (mIconSizeIsFraction && mIcon.mIconFont.getHeight() != w * mIcon.mFontSize)
        mIcon.mIconFont.setHeight(w * mIcon.mFontSize);
    // Done once, at the first known width: a margin of 8 at width 64 becomes 0.125 and grows to 16
    // at width 128. A value of -1 means not set and must not be divided.
    if (!mIcon.mMarginsAreFractions)
    {
        if (mIcon.mMarginBefore != -1.0f)
            mIcon.mMarginBefore /= w;
        if (mIcon.mMarginAfter != -1.0f)
            mIcon.mMarginAfter /= w;
        mIcon.mMarginsAreFractions = true;
    }
    mIcon.mIconX = 0;
    mIcon.mIconY = 0;
    mIcon.mIconHeight = height;
    mTextHeight = 1.0f;

    const juce::String iconText = nrv::text::TextFromBytes(mIcon.mIconText);
    if (iconText.isEmpty())
    {
        mIcon.mIconWidth = 0;
        mTextX = 0.0f;
        mTextWidth = 1.0f;
        return;
    }
    const int textWidth = Truncated(mIcon.mIconFont.getStringWidthFloat(iconText));
    // With no text beside it, the icon is centred unless a leading margin is set: an icon 20 wide
    // on a button 100 wide starts at 40.
    if (GetText().empty())
    {
        mIcon.mIconWidth = textWidth;
        mIcon.mIconX = mIcon.mMarginBefore == -1.0f ? (width - textWidth) / 2 : Truncated(w * mIcon.mMarginBefore);
        return;
    }
    // Icon and text each get half the height. With the text first, a button 100 high has its icon
    // box at 45, 50 high.
    if (mIcon.mVerticalIcon)
    {
        mIcon.mIconWidth = textWidth;
        mTextWidth = 1.0f;
        mTextX = 0.0f;
        mTextHeight = 0.5f;
        mIcon.mIconHeight = height / 2;
        mIcon.mIconX = (width - textWidth) / 2;
        if (mIcon.mTextBeforeIcon)
        {
            mTextY = 0.1f;
            mIcon.mIconY = Truncated(static_cast<float>(height) * 0.45f);
        }
        else
        {
            mTextY = 0.45f;
            mIcon.mIconY = Truncated(static_cast<float>(height) * 0.1f);
        }
        return;
    }
    const int before = mIcon.mMarginBefore == -1.0f ? 8 : Truncated(w * mIcon.mMarginBefore);
    const int after = mIcon.mMarginAfter == -1.0f ? 8 : Truncated(w * mIcon.mMarginAfter);
    if (mIcon.mTextBeforeIcon)
    {
        // The icon is measured from the right edge: width 100, icon 20 and both margins at 8 put
        // it at 72 and leave the text a share of 0.64.
        mIcon.mIconX = width - textWidth - after;
        mIcon.mIconWidth = textWidth;
        mTextX = 0.0f;
        mTextWidth = static_cast<float>(width - textWidth - after - before) / w;
    }
    else
    {
        mIcon.mIconX = 0;
        // The box includes the leading margin, which shows as a gap because the icon is drawn
        // right-aligned. With width 100, icon 20 and margins of 8 the box is 28 wide and the text
        // starts at 0.36. The minimum caps a large margin at the centred position, here 40.
        mIcon.mIconWidth = textWidth + std::min(before, (width - textWidth) / 2);
        mTextX = static_cast<float>(mIcon.mIconWidth + after) / w;
        mTextWidth = 1.0f - mTextX;
    }
}

void Button::PaintComponent(juce::Graphics& g)
{
    const juce::Rectangle<float> bounds = getLocalBounds().toFloat();
    const bool hovered = IsHovered();
    const bool pressed = isMouseButtonDown();
    if (juce::Image* image = GetCurrentImage())
    {
        g.drawImage(*image, bounds);
        const juce::Colour hover = GetHoverColour();
        if (hovered && !pressed && isEnabled() && hover.getAlpha() > 0)
        {
            g.setColour(hover);
            // If the check passes, the whole area is tinted. Otherwise the image's alpha serves as
            // a mask for the colour, which keeps transparent parts clear.
            if (VelmoraImageManager::CheckImageAlpha(*image))
                g.fillAll(hover);
            else
                g.drawImage(*image, bounds, juce::RectanglePlacement::stretchToFit, true);
        }
        if (!isEnabled())
        {
            g.setColour(GetDisableColour());
            g.drawImage(*image, bounds, juce::RectanglePlacement::stretchToFit, true);
        }
    }

    if (mTextOverlayColour != kButtonUnset)
    {
        // The overlay colour stands in for the text colour while the base draws.
        const juce::Colour textColour = mTextColour;
        mTextColour = mTextOverlayColour;
        SmartComponent::PaintComponent(g);
        mTextColour = textColour;
    }
    else
        SmartComponent::PaintComponent(g);

    if (mIcon.mHasIcon && !mIcon.mIconText.empty())
    {
        // Restores the colour and font when the block ends, so later drawing is not affected.
        juce::Graphics::ScopedSaveState state(g);
        // Hover colour gives way to the active colour while the button is on, as in mouseEnter,
        // and is also dropped during a press.
        const bool useHover = mTextColourHover != kButtonUnset && hovered && !pressed && isEnabled() &&
                              !(mTextColoursEnabled && mToggleState);
        g.setColour(useHover ? mTextColourHover : GetTextColour());
        g.setFont(mIcon.mIconFont);
        g.drawText(nrv::text::TextFromBytes(mIcon.mIconText), mIcon.mIconX, mIcon.mIconY, mIcon.mIconWidth,
                   mIcon.mIconHeight, juce::Justification::centredRight, false);
    }
}

void Button::DrawAssignmentMarking(juce::Graphics& g, MidiAssignable* assignable)
{
    if (assignable == nullptr || !assignable->DrawAssignment(g))
        return;
    juce::Image* image = GetCurrentImage();
    // No colour is set here: the marking uses whatever g holds after DrawAssignment. Without a
    // picture the whole button is filled, otherwise the picture can act as the mask.
    if (image == nullptr || VelmoraImageManager::CheckImageAlpha(*image))
        g.fillRect(getLocalBounds());
    else
        g.drawImage(*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, true);
}
} // namespace Velmora::JuceVelmoraLib
