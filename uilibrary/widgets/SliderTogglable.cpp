/*
 * Shows either a button or the slider beneath it, depending on the button's toggle state. While
 * the button is visible it covers the slider and receives the mouse, and the listener methods pass
 * its events on to the slider code. Once it is hidden, the slider gets presses directly, and one
 * released without a drag switches the button off again.
 */
#include "uilibrary/widgets/SliderTogglable.h"

#include "app/core/Exception.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kSliderTogglableSource = "widgets/SliderTogglable";
}

SliderTogglable::SliderTogglable(const std::string& name, const SSliderAttributes& attributes,
                                 DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
                                 Button* button, int width, int height)
    : Slider(name, attributes, generator, parameterId)
    , ISmartComponentListener(name + "_Listener")
    , mButton(button)
{
    // The size must be set before the checks below compare it with the button's. A throw in this
    // body destroys mButton, and the button with it, so the caller must not delete it afterwards.
    setSize(width, height);
    if (mButton == nullptr)
        throw CException("Button cannot be null", kSliderTogglableSource, __LINE__);
    if (!mButton->IsClickOnMouseDown())
        throw CException("Button should be triggered on mouse down for the slidertogglable", kSliderTogglableSource,
                         __LINE__);
    if (mButton->getWidth() != getWidth())
        throw CException("Slider and Button should have the same width", kSliderTogglableSource, __LINE__);
    if (mButton->getHeight() != getHeight())
        throw CException("Slider and Button should have the same height", kSliderTogglableSource, __LINE__);
    mButton->AddListener(this);
    addAndMakeVisible(mButton.get());
    // At the origin and of equal size, the button's event coordinates are also valid for the
    // slider, so they can be forwarded unconverted.
    mButton->setBounds(0, 0, getWidth(), getHeight());
}

SliderTogglable::~SliderTogglable()
{
    // Unregister first, while the button still exists, so that it never holds a pointer to a
    // destroyed listener.
    if (mButton != nullptr)
        mButton->RemoveListener(this);
    mButton.reset();
}

void SliderTogglable::ShowButtonForState()
{
    mButton->setVisible(!mButton->GetToggleState());
}

void SliderTogglable::PaintComponent(juce::Graphics& g)
{
    // Repeated on each paint, so a toggle state changed elsewhere also brings the right component
    // to the front.
    ShowButtonForState();
    if (mButton->GetToggleState())
        Slider::PaintComponent(g);
}

void SliderTogglable::mouseDown(const juce::MouseEvent& event)
{
    mClickPending = true;
    ShowButtonForState();
    Slider::mouseDown(event);
}

void SliderTogglable::mouseDrag(const juce::MouseEvent& event)
{
    // A single drag event is enough to turn the click into a value change, so the release will not
    // switch back.
    mClickPending = false;
    if (mButton->GetToggleState())
        Slider::mouseDrag(event);
}

void SliderTogglable::mouseUp(const juce::MouseEvent& event)
{
    // JUCE sends a release to the component that was pressed, so a press that began on the button
    // does not arrive here and cannot switch it straight off.
    if (mButton->GetToggleState() && mClickPending)
    {
        mButton->SetToggleState(false);
        mButton->setVisible(true);
    }
    ReleaseSlider(event);
}

void SliderTogglable::OnComponentMouseDown(DeclarativeUI::SmartComponent*, const juce::MouseEvent& event)
{
    Slider::mouseDown(event);
}

void SliderTogglable::OnComponentDragged(DeclarativeUI::SmartComponent*, const juce::MouseEvent& event)
{
    Slider::mouseDrag(event);
}

void SliderTogglable::OnComponentMouseEnter(DeclarativeUI::SmartComponent*, const juce::MouseEvent& event)
{
    // Calls the SmartComponent version directly, bypassing whatever Slider does on enter.
    SmartComponent::mouseEnter(event);
}

void SliderTogglable::OnComponentMouseExit(DeclarativeUI::SmartComponent*, const juce::MouseEvent& event)
{
    SmartComponent::mouseExit(event);
}
} // namespace Velmora::JuceVelmoraLib
