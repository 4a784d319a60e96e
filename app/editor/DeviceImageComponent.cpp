/*
 * Builds the picture of the current device and keeps what lies on it aligned while the viewport
 * changes size. LoadDevice replaces the image component and puts control buttons, zones and field
 * editors on it as children; the member lists hold plain pointers to these children and must be
 * cleared whenever the children are deleted. Positions are set once, in photograph pixels. From
 * then on resized works out a single transform from photograph to view, and ApplyTransform hands
 * it to the children.
 */
#include "app/editor/DeviceImageComponent.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/TextNumbers.h"
#include "app/editor/ControlButton.h"
#include "app/editor/FieldButton.h"
#include "app/editor/FieldSlider.h"
#include "app/model/Control.h"
#include "app/model/Device.h"
#include "app/model/Field.h"
#include "app/shell/Look.h"
#include "app/shell/Panel.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace nrv
{
namespace
{
constexpr double kMinimumScale = 0.7;

// A picture slider without a picture of its own: a vertical bar, still bound to its field.
class BarSlider : public juce::Slider, public FieldHolder
{
public:
    BarSlider(const Item* item, const Field* field)
        : juce::Slider(juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow)
        , FieldHolder(item, field)
    {
    }
};

// A picture the description names; one that cannot be shown is named, with why, in `notShown` (once)
// and the log.
juce::Image LoadResourceImage(const juce::String& name, std::vector<juce::String>& notShown)
{
    // A description without a picture name is no failure, so nothing is logged or listed.
    if (name.isEmpty())
        return {};
    const juce::String path = kResourcesDir().getChildFile(name).getFullPathName();
    std::string refusal;
    juce::Image image = platform::ReadImageFile(path.toStdString(), &refusal);
    const juce::String line = path + " " + nrv::text::TextFromBytes(refusal);
    // Several fields may name the same strip; comparing whole lines keeps a repeated failure to
    // one entry per load.
    if (!image.isValid() && std::find(notShown.begin(), notShown.end(), line) == notShown.end())
    {
        CSingleton<CLog>::GetInstance()->LogWarning("gui", "Picture not shown: ", line.toStdString());
        notShown.push_back(line);
    }
    return image;
}

void StyleSlider(juce::Slider& slider, const Field& field)
{
    const double minimum = field.GetMinValue();
    const double maximum = field.GetMaxValue();
    // A range JUCE refuses (maximum not above minimum) is kept as a single value. Whole steps: the
    // store keeps whole numbers, and a knob left between two would show its number rounded while
    // the device is sent it truncated.
    slider.setRange(minimum, std::max(maximum, minimum + 1.0), 1.0);
    // Starts halfway, snapped to a whole step: 0 to 127 gives 63.5, which becomes 64. A field with
    // 5 as both limits gets the range 5 to 6 and starts at 6, since 5.0 is not its midpoint only
    // when the limits differ.
    slider.setValue((minimum + maximum) / 2.0, juce::dontSendNotification);
    slider.setColour(juce::Slider::textBoxTextColourId, juce::Colour(25, 142, 236));
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(35, 41, 46));
    slider.setColour(juce::Slider::textBoxHighlightColourId, juce::Colour(0, 0, 255));
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0, 0, 255));
}
} // namespace

DeviceImageComponent::DeviceImageComponent(juce::Button::Listener* navigationListener,
                                           juce::Button::Listener* buttonListener,
                                           juce::Slider::Listener* sliderListener,
                                           BitEditorComponent::Listener* bitEditorListener)
    : juce::Viewport()
    , mNavigationListener(navigationListener)
    , mButtonListener(buttonListener)
    , mSliderListener(sliderListener)
    , mBitEditorListener(bitEditorListener)
{
}

DeviceImageComponent::~DeviceImageComponent()
{
    // The viewport deletes the image component, but a JUCE component does not delete its children,
    // so they have to go first, while their parent still exists.
    if (mImageComponent != nullptr)
        mImageComponent->deleteAllChildren();
}

std::optional<juce::Colour> DeviceImageComponent::ParseColourText(const juce::String& text)
{
    juce::String rest = text.trimStart();
    if (rest.startsWithIgnoreCase("0x"))
        rest = rest.substring(2);
    // 64 bits leave room to notice an overflow: the value is at most 0xFFFFFFFF before a step, so
    // times 16 plus 15 still fits and the check below sees it.
    std::uint64_t value = 0;
    int digits = 0;
    for (auto p = rest.getCharPointer(); !p.isEmpty(); ++p)
    {
        const int digit = HexDigitValue(static_cast<char32_t>(*p));
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        ++digits;
    }
    // Counting digits tells "0", a valid colour of value zero, from a text that holds no number.
    if (digits == 0)
        return std::nullopt;
    // The top byte is alpha, so a six-digit text such as "FF0000" reads as 0x00FF0000, a fully
    // transparent red; "FFFF0000" is the opaque one.
    return juce::Colour(static_cast<juce::uint32>(value));
}

const Control* DeviceImageComponent::LoadDevice()
{
    const Device& device = *Device::GetInstance();
    mPicturesNotShown.clear();
    mPhotograph = LoadResourceImage(device.GetImagePath(), mPicturesNotShown);

    // The old children must go before setViewedComponent below, which deletes their parent and
    // would leave them without an owner.
    if (mImageComponent != nullptr)
        mImageComponent->deleteAllChildren();
    // These lists still point at the children just deleted, so they are emptied before anything
    // can walk them.
    mControlButtons.clear();
    mFieldEditors.clear();
    mZones.clear();
    auto* image = new juce::ImageComponent();
    image->setImage(mPhotograph, juce::RectanglePlacement::centred);
    // The image itself lets clicks through, while its children still receive them.
    image->setInterceptsMouseClicks(false, true);
    // True hands ownership to the viewport, which deletes the component when it is replaced or
    // when the viewport goes.
    setViewedComponent(image, true);
    mImageComponent = image;

    // A photograph 1000 pixels wide gives a minimum of 700. Without a photograph both minimums are
    // 0, so the content follows the view's size and never needs scrolling.
    mMinimumWidth = static_cast<int>(mPhotograph.getWidth() * kMinimumScale);
    mMinimumHeight = static_cast<int>(mPhotograph.getHeight() * kMinimumScale);

    // Duplicate control ids advance the index counter past the number of controls, so the
    // vector is sized by the largest index and its holes stay null.
    int largestIndex = -1;
    for (const Control* control : device.controlList)
        if (control != nullptr)
            largestIndex = std::max(largestIndex, static_cast<int>(control->GetIndex()));
    // Indexes 0, 1 and 3 give four slots with slot 2 null; a device without controls gives -1 + 1
    // = 0 slots.
    mControlButtons.assign(static_cast<size_t>(largestIndex + 1), nullptr);
    for (const Control* control : device.controlList)
    {
        if (control == nullptr || control->GetIndex() < 0)
            continue;
        auto* button = new ControlButton(control);
        auto& slot = mControlButtons[static_cast<size_t>(control->GetIndex())];
        // If two controls share an index the later one wins. Deleting the earlier button also
        // takes it off the image component, so no stale child remains.
        delete slot;
        slot = button;
        button->setBounds(control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight());
        if (mNavigationListener != nullptr)
            button->addListener(mNavigationListener);
        mImageComponent->addAndMakeVisible(button);
        // This has to follow addAndMakeVisible, which would show the button again. The button
        // keeps its slot, so GetControlButtons still returns it and SetControlColour still reaches
        // it.
        if (control->IsDisplayedOnTestOnly())
            button->setVisible(false);
    }

    for (const auto& [id, bounds] : device.zones)
    {
        auto* zone = new Panel(0, juce::String(id));
        zone->setBounds(bounds);
        // A zone stays above the buttons and editors, whatever the order in which they are added.
        zone->setAlwaysOnTop(true);
        zone->setVisible(false);
        mImageComponent->addChildComponent(zone);
        mZones[id] = zone;
    }

    // The editors must exist before the resized call below, or they would miss the transform and
    // stay in photograph pixels.
    AddFieldEditors();
    // The image component is new, so this always places it and everything on it.
    resized();

    // Slot 0 is null when no control took index 0; then nothing is selected and the caller gets
    // null, even if later slots are filled.
    if (!mControlButtons.empty() && mControlButtons.front() != nullptr)
    {
        mControlButtons.front()->setToggleState(true, juce::dontSendNotification);
        return mControlButtons.front()->GetItem();
    }
    return nullptr;
}

// The editors get a null item, which marks their fields as belonging to the whole device. Each one
// receives its starting state before its listener is attached, so building the picture does not
// look like a user's change.
void DeviceImageComponent::AddFieldEditors()
{
    for (const auto& group : Device::GetInstance()->GetGlobalFieldGroups())
        for (const Field* field : group.fields)
        {
            if (field == nullptr)
                continue;
            juce::Component* editor = nullptr;
            switch (field->GetComponentType())
            {
            case Field::ComponentType::CHECKBOX:
            {
                auto* button = new FieldButton(nullptr, field);
                button->setButtonText(field->GetPanelName());
                button->SetToggleColours(juce::Colour(42, 42, 42), juce::Colour(224, 224, 224),
                                         juce::Colour(84, 84, 84), juce::Colour(155, 200, 224));
                button->setToggleState(true, juce::dontSendNotification);
                if (mButtonListener != nullptr)
                    button->addListener(mButtonListener);
                editor = button;
                break;
            }
            case Field::ComponentType::BIT_CHECKBOX:
            {
                // The panel name doubles as the label list: "A B dis_" gives buttons for bits 0
                // and 1 and a hidden place for bit 2.
                auto* bits = new BitEditorComponent(nullptr, field, field->GetPanelName());
                if (mBitEditorListener != nullptr)
                    bits->AddListener(mBitEditorListener);
                editor = bits;
                break;
            }
            case Field::ComponentType::SLIDER:
            case Field::ComponentType::NOTE_SLIDER:
            {
                juce::Slider* slider = nullptr;
                if (field->GetImagePath().isNotEmpty())
                    slider = new FieldSlider(
                        nullptr, field, LoadResourceImage(field->GetImagePath(), mPicturesNotShown),
                        field->GetStripCount(), field->GetComponentType() == Field::ComponentType::NOTE_SLIDER);
                else
                    slider = new BarSlider(nullptr, field);
                StyleSlider(*slider, *field);
                if (mSliderListener != nullptr)
                    slider->addListener(mSliderListener);
                editor = slider;
                break;
            }
            case Field::ComponentType::NO_COMPONENT:
            default:
                break;
            }
            // Fields whose type has no component here leave no entry in the list.
            if (editor == nullptr)
                continue;
            mFieldEditors.emplace_back(field, editor);
            editor->setBounds(field->GetX(), field->GetY(), field->GetWidth(), field->GetHeight());
            mImageComponent->addAndMakeVisible(editor);
        }
}

// Since holes are left out, a position in the result is not a control index: with slot 2 empty,
// the control of index 3 comes third.
std::vector<const Control*> DeviceImageComponent::GetControlItems() const
{
    std::vector<const Control*> controls;
    for (const ControlButton* button : mControlButtons)
        if (button != nullptr)
            controls.push_back(button->GetItem());
    return controls;
}

std::vector<juce::Button*> DeviceImageComponent::GetControlButtons()
{
    std::vector<juce::Button*> buttons;
    for (ControlButton* button : mControlButtons)
        if (button != nullptr)
            buttons.push_back(button);
    return buttons;
}

void DeviceImageComponent::SelectControl(const Control* control)
{
    if (control == nullptr || control->GetIndex() < 0)
        return;
    const auto index = static_cast<size_t>(control->GetIndex());
    // Turning one button on turns the others of its radio group off. The size check covers a
    // control whose index lies beyond the loaded device's slots.
    if (index < mControlButtons.size() && mControlButtons[index] != nullptr)
        mControlButtons[index]->setToggleState(true, juce::dontSendNotification);
}

void DeviceImageComponent::SetZoneColour(int zoneId, const juce::String& colourText)
{
    const auto zone = mZones.find(zoneId);
    if (zone == mZones.end())
        return;
    // The text is read before the zone is touched, so a bad one leaves a hidden zone hidden and a
    // coloured zone as it was.
    const auto colour = ParseColourText(colourText);
    if (!colour)
        return;
    zone->second->setColour(Look::panelOutlineColourId, *colour);
    zone->second->setColour(Look::panelBackgroundColourId, *colour);
    zone->second->setVisible(true);
    zone->second->repaint();
}

void DeviceImageComponent::SetControlColour(const juce::String& controlId, const juce::String& colourText)
{
    // The loop goes on after a match, so buttons whose controls share an id are coloured together.
    for (ControlButton* button : mControlButtons)
    {
        if (button == nullptr || button->GetItem() == nullptr || button->GetItem()->GetId() != controlId)
            continue;
        const auto colour = ParseColourText(colourText);
        if (!colour)
            return;
        // Both states get the colour, so it shows whether or not the control is selected; the
        // selected one still differs by its outline.
        button->setColour(Look::controlButtonOffFillColourId, *colour);
        button->setColour(Look::controlButtonOnFillColourId, *colour);
    }
}

void DeviceImageComponent::resized()
{
    if (mImageComponent == nullptr)
        return;
    // Each scroll bar takes room from the other direction. With minimums of 700 by 350, a view of
    // 600 by 400 and a bar 8 thick, the content is 700 wide and 400 - 8 = 392 high.
    int contentWidth = std::max(getWidth(), mMinimumWidth);
    int contentHeight = std::max(getHeight(), mMinimumHeight);
    if (getHeight() < mMinimumHeight)
        contentWidth -= getScrollBarThickness();
    if (getWidth() < mMinimumWidth)
        contentHeight -= getScrollBarThickness();

    juce::Viewport::resized();

    const juce::Rectangle<int> content(0, 0, contentWidth, contentHeight);
    // The transform depends on the content size and the photograph, so unchanged bounds need no
    // new one.
    if (mImageComponent->getBounds() == content)
        return;
    mImageComponent->setBounds(content);
    // A missing photograph leaves everything in photograph pixels.
    if (!mPhotograph.isValid() || content.isEmpty())
    {
        ApplyTransform({});
        return;
    }
    // Keeps the photograph's proportions and centres it, as the image component does, so the
    // overlays match. A 1000 by 500 photograph in 700 by 400 is scaled by 0.7 and moved down 25: a
    // button at (100, 100) appears at (70, 95).
    const auto photo = mPhotograph.getBounds().toFloat();
    ApplyTransform(
        juce::RectanglePlacement(juce::RectanglePlacement::centred).getTransformToFit(photo, content.toFloat()));
}

// Replaces the previous transform instead of adding to it, and leaves the bounds in photograph
// pixels, so repeated resizing builds up no rounding error.
void DeviceImageComponent::ApplyTransform(const juce::AffineTransform& transform)
{
    for (ControlButton* button : mControlButtons)
        if (button != nullptr)
            button->setTransform(transform);
    for (const auto& [field, editor] : mFieldEditors)
        editor->setTransform(transform);
    for (const auto& [id, zone] : mZones)
        zone->setTransform(transform);
}
} // namespace nrv
