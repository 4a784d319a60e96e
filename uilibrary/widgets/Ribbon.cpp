/*
 * Turns a horizontal drag into a parameter value around 0.5 and draws a cursor image at the
 * matching place. The press point is the shared reference: mouseDrag converts a distance from it
 * into a value, and PaintComponent does the inverse. Parameter changes show the cursor and restart
 * a timer, whose callback hides it and forgets the press point.
 */
#include "uilibrary/widgets/Ribbon.h"

#include "app/core/Exception.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
Ribbon::Ribbon(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
{
}

Ribbon::~Ribbon()
{
    stopTimer();
}

Ribbon* Ribbon::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                       DeclarativeUI::IParameterControllerGenerator* generator,
                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    const DeclarativeUI::XmlAttribute* attribute = element->first_attribute("image");
    xml_tools::CheckAttribute(attribute, "widgets/Ribbon", __LINE__, "image");
    const std::string image =
        DeclarativeUI::ReplaceAliases(std::string(attribute->value(), attribute->value_size()), context.mConstants);
    // The unique_ptr frees the ribbon if the image is missing and the exception leaves this
    // method; release hands it to the caller on success.
    auto ribbon = std::make_unique<Ribbon>(name, generator, parameters.mMainParameter.mParameterId);
    if (!ribbon->SetImage("image", image, true))
        throw CException("Can't find image " + image + " for ribbon " + name, "widgets/Ribbon", __LINE__);
    return ribbon.release();
}

float Ribbon::Travel()
{
    int imageWidth = 0;
    if (const juce::Image* image = FindImage("image"))
        imageWidth = image->getWidth();
    return static_cast<float>(getWidth() - imageWidth);
}

float Ribbon::Centre()
{
    return mMouseDownX == -1 ? Travel() / 2.0f : static_cast<float>(mMouseDownX);
}

void Ribbon::mouseDown(const juce::MouseEvent& event)
{
    mMouseDownX = event.getMouseDownX();
}

void Ribbon::mouseDrag(const juce::MouseEvent& event)
{
    const float travel = Travel();
    if (travel <= 0.0f)
        return;
    const float x = std::clamp(static_cast<float>(event.x), 0.0f, travel);
    // Moving by the whole travel changes the value by 0.5. With a travel of 200, a press at 100
    // and the mouse at 150, the result is (150 - 100 + 200) / 400 = 0.625.
    const float value = std::clamp((x - Centre() + travel) / (2.0f * travel), 0.0f, 1.0f);
    SetValueAll(value, true);
}

void Ribbon::mouseUp(const juce::MouseEvent&)
{
    SetValueAll(0.5f, true);
}

void Ribbon::OnParameterChanged(int)
{
    mCursorShown = true;
    // Restarting a running timer postpones its tick, so the cursor disappears one second after the
    // latest change.
    startTimer(1000);
    repaint();
}

void Ribbon::timerCallback()
{
    stopTimer();
    mCursorShown = false;
    // The press point is dropped here and not in mouseUp, so that the cursor of a released ribbon
    // rests where the press was until it is hidden.
    mMouseDownX = -1;
    repaint();
}

void Ribbon::PaintComponent(juce::Graphics& g)
{
    const juce::Image* image = FindImage("image");
    if (!mCursorShown || image == nullptr || !image->isValid())
        return;
    const float travel = Travel();
    const float value = GetParameterController(GetParamIdFromIndex(0))->GetValue();
    // Inverts the formula of mouseDrag: 0.625 with travel 200 and centre 100 gives 0.625 * 400 +
    // 100 - 200 = 150. The inner max keeps the clamp range valid when the image is wider than the
    // ribbon.
    const int x = std::clamp(static_cast<int>(value * 2.0f * travel + Centre() - travel), 0,
                             std::max(0, static_cast<int>(travel)));
    g.setColour(juce::Colours::black);
    g.drawImage(*image, juce::Rectangle<float>(static_cast<float>(x), 0.0f, static_cast<float>(image->getWidth()),
                                               static_cast<float>(getHeight())));
}
} // namespace Velmora::JuceVelmoraLib
