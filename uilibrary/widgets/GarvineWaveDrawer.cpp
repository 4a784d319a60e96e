/*
 * Shows a row of numbered images, one per parameter, whose heights follow the values, and lets the
 * mouse draw across them. Create validates the XML attributes, and UpdateAfterChildrenLoading
 * builds the images and their base positions. Mouse events then go through SetFromMouse to
 * SetValue, while OnParameterChanged and resized move the images. Images and positions are stored
 * by parameter id, and mParameterList turns a slider index into that id. If the number of ids
 * differs from the slider count, the widget is unbound: it is drawn at half value and ignores the
 * mouse.
 */
#include "app/core/Exception.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/BindWidgetParameters.h"
#include "uilibrary/widgets/VuMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kGarvineWaveDrawerSource = "widgets/GarvineWaveDrawer";

// Gives placeholder ids for an unbound widget: a count of 3 yields 0, 1, 2.
std::vector<int> Sequence(int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(i);
    return ids;
}
} // namespace

GarvineWaveDrawer::GarvineWaveDrawer(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                     const std::vector<int>& parameterIds, int sliderCount, const std::string& image)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterList(parameterIds)
    , mSliderCount(sliderCount)
    , mUnbound(static_cast<int>(parameterIds.size()) != sliderCount)
{
    // The other methods index mParameterList by slider number, so it must hold exactly one id per
    // slider even when nothing is bound.
    if (mUnbound)
        mParameterList = Sequence(sliderCount);
    // Only the folder part of the image path is kept: "waves/1.png" gives "waves". A path with no
    // slash is taken as the folder itself.
    const std::size_t slash = image.rfind('/');
    mImageFolder = slash == std::string::npos ? image : image.substr(0, slash);
}

GarvineWaveDrawer::~GarvineWaveDrawer()
{
    // mSliders owns the images, so they are detached from this component before the map is
    // destroyed.
    for (auto& [id, slider] : mSliders)
        removeChildComponent(slider.get());
}

GarvineWaveDrawer* GarvineWaveDrawer::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                             DeclarativeUI::IParameterControllerGenerator* generator,
                                             DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    const DeclarativeUI::XmlAttribute* image = element->first_attribute("image");
    xml_tools::CheckAttribute(image, kGarvineWaveDrawerSource, __LINE__, "image");
    const DeclarativeUI::XmlAttribute* count = element->first_attribute("nb-sliders");
    xml_tools::CheckAttribute(count, kGarvineWaveDrawerSource, __LINE__, "nb-sliders");
    const std::string countText(count->value(), count->value_size());
    char* end = nullptr;
    const long sliders = std::strtol(countText.c_str(), &end, 10);
    // `end` must have reached the terminator, which refuses "12px". Empty text is tested
    // separately because strtol turns it into 0 with nothing left over. A number too large for
    // long is clamped by strtol and then fails the upper limit.
    if (countText.empty() || end == nullptr || *end != '\0' || sliders < 0 || sliders > 4096)
        throw CException("Bad nb-sliders " + countText + " for garvine-wavedrawer " + name, kGarvineWaveDrawerSource,
                         __LINE__);
    auto drawer =
        std::make_unique<GarvineWaveDrawer>(name, generator, parameters.mParameterIds, static_cast<int>(sliders),
                                            std::string(image->value(), image->value_size()));
    BindWidgetParameters(element, name, context, parameters, *drawer);
    return drawer.release();
}

void GarvineWaveDrawer::UpdateAfterChildrenLoading()
{
    // This width becomes the reference for Scale and for the base positions, so both assume the
    // layout of this moment.
    mBaseWidth = getWidth();
    for (int i = 0; i < mSliderCount; ++i)
    {
        auto slider = std::make_unique<SmartComponent>(getName().toStdString() + "Slider" + std::to_string(i + 1));
        // The image files count from 1 while the index counts from 0: slider 0 loads "1.png".
        const std::string path = mImageFolder + "/" + std::to_string(i + 1) + ".png";
        if (!slider->SetImage("bg-image", path, true))
            throw CException("Can't find image " + path + " for garvine-wavedrawer " + getName().toStdString(),
                             kGarvineWaveDrawerSource, __LINE__);
        slider->SetSizeFromImage("bg-image");
        // Presses must fall through to the drawer, which finds the slider itself from the pointer
        // position.
        slider->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*slider);
        const int id = mParameterList[static_cast<std::size_t>(i)];
        mSliders[id] = std::move(slider);
        // Spreads the sliders over 98% of the width. With a width of 1000 and 10 sliders, slider 3
        // gets 1000 * 0.98 * 3 / 10 = 294.
        mBaseX[id] = static_cast<int>(
            std::round(static_cast<double>(mBaseWidth) * 0.98 * static_cast<double>(i) / mSliderCount));
    }
    // Must be set before the call below, since resized returns early without it; that call gives
    // the images their first positions.
    mLoaded = true;
    resized();
}

float GarvineWaveDrawer::Scale() const
{
    // A base width of 400 shown at 600 gives 1.5. Before the base width is known the scale is 1,
    // which also avoids a division by zero.
    return mBaseWidth > 0 ? static_cast<float>(getWidth()) / static_cast<float>(mBaseWidth) : 1.0f;
}

int GarvineWaveDrawer::GetBaseX(int index) const
{
    const auto found = mBaseX.find(mParameterList[static_cast<std::size_t>(index)]);
    return found == mBaseX.end() ? 0 : found->second;
}

DeclarativeUI::SmartComponent* GarvineWaveDrawer::GetSlider(int index) const
{
    const auto found = mSliders.find(mParameterList[static_cast<std::size_t>(index)]);
    return found == mSliders.end() ? nullptr : found->second.get();
}

void GarvineWaveDrawer::UpdateSliderPosition(int parameterId)
{
    const auto slider = mSliders.find(parameterId);
    if (slider == mSliders.end())
        return;
    // An unbound widget has placeholder ids, so no controller may be asked for them.
    const float value = mUnbound ? 0.5f : GetParameterController(parameterId)->GetValue();
    const float scale = Scale();
    const float baseX = static_cast<float>(mBaseX[parameterId]);
    // The lower the value, the further the image leans to the right, by up to 1.5% of its base
    // position: a base of 300 stays at 300 for value 1 and becomes 304 for value 0.
    const int x = static_cast<int>(baseX * ((1.0f - value) * 0.015f + 1.0f));
    // The height is divided by the scale because the image's transform scales its position too.
    // With height 300, scale 1.5 and a 40 pixel image, the travel is 200 - 40 = 160; value 1 gives
    // 0, the top, and value 0.25 gives 120.
    const int y = static_cast<int>(
        (static_cast<float>(getHeight()) / scale - static_cast<float>(slider->second->getHeight())) * (1.0f - value));
    slider->second->setTopLeftPosition(x, y);
}

int GarvineWaveDrawer::FindSliderAt(int x, int y) const
{
    if (mSliderCount <= 0 || getHeight() <= 0)
        return 0;
    const float target = static_cast<float>(x) / Scale();
    // Applies the same lean as UpdateSliderPosition, with the pointer's relative height in place
    // of 1 - value, so the search follows the slanted path of the images.
    const float drift = static_cast<float>(y) / static_cast<float>(getHeight()) * 0.015f + 1.0f;
    int best = 0;
    float bestDistance = 0.0f;
    for (int i = 0; i < mSliderCount; ++i)
    {
        const int position = static_cast<int>(drift * static_cast<float>(GetBaseX(i)));
        const float distance = std::abs(target - static_cast<float>(position));
        // The strict comparison keeps the lower index when two sliders are equally near.
        if (i == 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return std::clamp(best, 0, mSliderCount - 1);
}

void GarvineWaveDrawer::resized()
{
    SmartComponent::resized();
    if (!mLoaded)
        return;
    const float scale = Scale();
    for (auto& [id, slider] : mSliders)
    {
        slider->setTransform(juce::AffineTransform::scale(scale));
        UpdateSliderPosition(id);
    }
}

void GarvineWaveDrawer::SetFromMouse(const juce::MouseEvent& event)
{
    if (mUnbound || !mLoaded || mSliderCount <= 0 || getHeight() <= 0)
        return;
    // The top is 1 and the bottom 0: y 50 in a height of 200 gives 0.75. The clamp covers drags
    // that leave the component.
    const float value = 1.0f - std::clamp(static_cast<float>(event.y) / static_cast<float>(getHeight()), 0.0f, 1.0f);
    const bool control = event.mods.isCtrlDown();
    int index = 0;
    // Ctrl locks the drag to one slider: the first event with Ctrl stores the nearest index in
    // mGrabbed and later ones reuse it wherever the pointer is. An event without Ctrl clears the
    // lock and searches again.
    if (mGrabbed < 0 || mGrabbed >= mSliderCount)
    {
        index = FindSliderAt(event.x, event.y);
        if (control)
            mGrabbed = index;
    }
    else if (control)
        index = mGrabbed;
    else
    {
        mGrabbed = -1;
        index = FindSliderAt(event.x, event.y);
    }
    SetValue(mParameterList[static_cast<std::size_t>(index)], value, true);
}

void GarvineWaveDrawer::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    SetFromMouse(event);
}

void GarvineWaveDrawer::mouseDrag(const juce::MouseEvent& event)
{
    SmartComponent::mouseDrag(event);
    SetFromMouse(event);
}

void GarvineWaveDrawer::mouseDoubleClick(const juce::MouseEvent& event)
{
    SmartComponent::mouseDoubleClick(event);
    if (mUnbound || !mLoaded || mSliderCount <= 0)
        return;
    auto reset = [this](int id) { SetValue(id, GetParameterController(id)->GetResetValue(), true); };
    // Shift resets the whole row, otherwise only the slider nearest the pointer is reset.
    if (event.mods.isShiftDown())
        for (int id : mParameterList)
            reset(id);
    else
        reset(mParameterList[static_cast<std::size_t>(FindSliderAt(event.x, event.y))]);
}

void GarvineWaveDrawer::OnParameterChanged(int parameterId)
{
    // SetFromMouse moves no image itself; the move for a changed value is made here, from the
    // value read back from the controller.
    if (!mUnbound)
        UpdateSliderPosition(parameterId);
}
} // namespace Velmora::JuceVelmoraLib
