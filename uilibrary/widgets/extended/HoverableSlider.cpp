/*
 * Adds a second image strip to a slider, shown while the pointer is over it, and limits clicks to
 * a circle. The enter and exit handlers only switch mImageKey; PaintComponent then fetches the
 * matching picture through Frame and places it with ImageBox. The widget takes its size from the
 * taller strip, and the normal picture is drawn at its own proportion inside that area, so the two
 * states can differ in size without the widget changing. Create must load both strips before it
 * compares their heights.
 */
#include "uilibrary/widgets/extended/HoverableSlider.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/widgets/BindWidgetParameters.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kHoverableSliderSource = "widgets/extended/HoverableSlider";
const char* const kNormalKey = "image";
const char* const kHoverKey = "hover-image";

int FrameHeight(juce::Image frame)
{
    // An image that is not valid counts as height 0, which the size choice and ImageBox both rely
    // on.
    return frame.isValid() ? frame.getHeight() : 0;
}
} // namespace

HoverableSlider::HoverableSlider(const std::string& name, const SSliderAttributes& attributes,
                                 DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : Slider(name, attributes, generator, parameterId)
{
}

HoverableSlider::~HoverableSlider() = default;

HoverableSlider* HoverableSlider::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         IMidiAssignmentManager* midiAssignmentManager,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    SSliderAttributes attributes;
    GetSliderAttribute(attributes, element, context);
    auto slider =
        std::make_unique<HoverableSlider>(name, attributes, generator, parameters.mMainParameter.mParameterId);

    // The normal strip is required, so failure to load it stops the creation; the unique_ptr then
    // frees the slider.
    if (!slider->SetImageStrip(kNormalKey, attributes.mImage, attributes.mImageNb))
        throw CException("Can't find image strip " + attributes.mImage + " for slider " + name, kHoverableSliderSource,
                         __LINE__);
    BindWidgetParameters(element, name, context, parameters, *slider);
    ExtendedFactory::InitMidiAssignables(midiAssignmentManager, *slider, *slider);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *slider);

    const DeclarativeUI::XmlAttribute* hover = ExtendedFactory::StyledAttribute(element, style, kHoverKey);
    xml_tools::CheckAttribute(hover, kHoverableSliderSource, __LINE__, kHoverKey);
    // The result is not tested here. If the hover picture is not valid its height is 0, so the
    // normal strip sets the size and ImageBox uses the full area.
    slider->SetImageStrip(kHoverKey, DeclarativeUI::ReplaceAliases(xml_tools::Text(hover), context.mConstants),
                          attributes.mImageNb);

    if (const DeclarativeUI::XmlAttribute* radius = ExtendedFactory::StyledAttribute(element, style, "hit-radius"))
    {
        const float factor = Numbers::ToFloat(xml_tools::Text(radius));
        // A zero or negative radius is ignored and leaves the factor as it was.
        if (factor > 0.0f)
            slider->SetHitFactor(factor);
    }

    const int normalHeight = FrameHeight(slider->GetImage(kNormalKey, slider->GetCurrentFrame()));
    const int hoverHeight = FrameHeight(slider->GetImage(kHoverKey, slider->GetCurrentFrame()));
    // The taller picture wins, and the hover strip is taken when both are equal.
    slider->SetSizeFromImage(hoverHeight < normalHeight ? kNormalKey : kHoverKey);
    return slider.release();
}

void HoverableSlider::mouseEnter(const juce::MouseEvent&)
{
    mImageKey = kHoverKey;
}

void HoverableSlider::mouseExit(const juce::MouseEvent&)
{
    mImageKey = kNormalKey;
}

bool HoverableSlider::hitTest(int x, int y)
{
    const float half = static_cast<float>(getWidth()) / 2.0f;
    const float dx = static_cast<float>(x) - half;
    const float dy = static_cast<float>(y) - static_cast<float>(getHeight()) / 2.0f;
    // The factor scales the squared radius: at a width of 60, a factor of 0.25 gives a radius of
    // 15, not 7.5. The comparison is strict, so a widget without width is never hit. Points inside
    // the circle must still pass the base test.
    if (!(dx * dx + dy * dy < half * half * mHitFactor))
        return false;
    return Slider::hitTest(x, y);
}

juce::Image HoverableSlider::Frame(const std::string& key)
{
    CachedFrame& cached = key == kHoverKey ? mHover : mNormal;
    const std::string* path = nullptr;
    // There is no early exit, so the last entry with this key counts.
    for (const DeclarativeUI::ImageEntry& entry : GetImageEntries())
        if (entry.key == key)
            path = &entry.path;
    if (path == nullptr)
        return {};
    // GetImage is called again only when the frame or the strip's path has changed; repeated
    // paints reuse the stored picture. The two keys have separate caches, so ImageBox can ask for
    // both without one displacing the other.
    if (cached.frame != GetCurrentFrame() || cached.path != *path)
    {
        cached.path = *path;
        cached.frame = GetCurrentFrame();
        cached.image = GetImage(key, cached.frame);
    }
    return cached.image;
}

juce::Rectangle<int> HoverableSlider::ImageBox()
{
    const int width = getWidth();
    const int height = getHeight();
    if (mImageKey != kNormalKey)
        return {0, 0, width, height};
    const int normalHeight = FrameHeight(Frame(kNormalKey));
    const int hoverHeight = FrameHeight(Frame(kHoverKey));
    // Without a hover strip there is nothing to scale against.
    if (normalHeight <= 0 || hoverHeight <= 0)
        return {0, 0, width, height};
    // The normal picture shrinks by the ratio of the strips and is centred: heights 30 and 40 in a
    // 40 by 40 widget give a ratio of 0.75, an offset of 5 and a size of 30.
    const double r = static_cast<double>(normalHeight) / hoverHeight;
    return {LayoutTruncate(width * (1.0 - r) / 2), LayoutTruncate(height * (1.0 - r) / 2), LayoutTruncate(width * r),
            LayoutTruncate(height * r)};
}

void HoverableSlider::PaintComponent(juce::Graphics& g)
{
    const juce::Image image = Frame(mImageKey);
    if (!image.isValid())
        return;
    const juce::Rectangle<float> box = ImageBox().toFloat();
    // drawImage uses the opacity of the current colour, so an opaque one is set to draw the
    // picture at full strength.
    g.setColour(juce::Colours::black);
    g.drawImage(image, box, juce::RectanglePlacement::stretchToFit, false);
    // An id is asked for only when the slider has a parameter controller. If DrawAssignment
    // returns true, the picture is drawn again as a mask: the final true fills its alpha channel
    // with the current colour.
    if (!GetParameterControllerList().empty())
        if (MidiAssignable* assignable = GetMidiAssignable(ActiveParameterId());
            assignable != nullptr && assignable->DrawAssignment(g))
            g.drawImage(image, box, juce::RectanglePlacement::stretchToFit, true);
    // The default transparent colour would leave no trace.
    if (GetForegroundColour().getAlpha() != 0)
    {
        // The tint goes on last, over the picture and an assignment mark, and follows the
        // picture's own alpha.
        g.setColour(GetForegroundColour());
        g.drawImage(image, box, juce::RectanglePlacement::stretchToFit, true);
    }
}
} // namespace Velmora::JuceVelmoraLib
