/*
 * Lets the user drag five linked points around a rotated unit square and keeps two bound
 * parameters per point in step with them. Create turns an XML element into attributes, constructs
 * the widget and loads its pictures; the constructor checks the parameter list and fills the point
 * cache. A press converts pixels to plane values, picks a point and opens a change on its two
 * parameters, drags write new values and refresh the cache, and the release closes the change.
 * Painting reads the cached points, not the parameters, so whatever writes a parameter silently
 * must call UpdatePoint afterwards.
 */
#include "uilibrary/widgets/extended/EnvelopeMixer.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/RotatedPlane.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using xml_tools::Text;

constexpr const char* kEnvelopeMixerElement = "envelopemixer";
// Ten ids come first, X before Y for each point, so the optional weights sit at indices 10 to 13
// of the same list.
constexpr std::size_t kPointParameters = 2 * EnvelopeMixer::kPoints;
constexpr std::size_t kWeightParameters = 4;
// The shown region: the unit square with a margin of 0.08 all round.
constexpr double kPlaneMinimum = -0.08;
// One unit plus both margins, 1 + 2 * 0.08, so the region runs from -0.08 to 1.08; it has to
// change together with the minimum.
constexpr double kPlaneExtent = 1.16;
// Squared plane distance within which a press takes a point.
constexpr float kHitDistance = 0.013f;
// A fraction of the widget's height: at 200 pixels high the lines are 1.4 pixels thick.
constexpr float kLineThickness = 0.007f;

const char* const kEntryNames[kPointParameters] = {"X0", "Y0", "X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"};
// Off and on pictures alternate, so point index i has its off picture at 2 * i and its on picture
// at 2 * i + 1; DrawPoint computes its keys from this order.
const char* const kImageSuffixes[kPointParameters] = {"0Off.png", "0On.png",  "1Off.png", "1On.png",  "2Off.png",
                                                      "2On.png",  "3Off.png", "3On.png",  "4Off.png", "4On.png"};

// Create stores pictures under these keys and painting looks them up again, so both sides must
// number them alike: key 3 is the picture ending in "1On.png".
std::string ImageKey(int index)
{
    return "img-path" + std::to_string(index);
}

// Every point entry bound, and the weights too when they are written.
const std::vector<int>& EnvelopeMixerCheckedIds(const std::vector<int>& ids, bool computeCoefficients,
                                                const std::string& name)
{
    // A list that is too short and an entry of -1 are refused alike, and the text names the entry:
    // index 5 is reported as "Y2". Later code indexes the first ten ids without checking again.
    for (std::size_t j = 0; j < kPointParameters; ++j)
        if (j >= ids.size() || ids[j] == -1)
            NRV_THROW(std::string("EnvelopeMixer::Create : unable to find parameter attached to ") + kEntryNames[j]);
    if (computeCoefficients && ids.size() < kPointParameters + kWeightParameters)
        NRV_THROW(ExtendedFactory::WrongNumberOfParametersText(kEnvelopeMixerElement, name));
    // Handing the list back lets the check run inside the constructor's initialiser list, so a bad
    // list throws before IViewControlled is built from it.
    return ids;
}
} // namespace

// The id check runs while the bases are being initialised, which lets the body use
// mParameterIds[0] without a test. The current precision starts as the normal one and is chosen
// anew by each press that takes a point.
EnvelopeMixer::EnvelopeMixer(const std::string& name, const EnvelopeMixerAttributes& attributes,
                             DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, EnvelopeMixerCheckedIds(parameterIds, attributes.mComputeCoefficients, name), this)
    , mImagePaths(attributes.mImagePaths)
    , mParameterIds(parameterIds)
    , mCurrentPrecision(attributes.mPrecision)
    , mPrecision(attributes.mPrecision)
    , mFinePrecision(attributes.mFinePrecision)
    , mLineColour(attributes.mLineColour)
    , mHighlightLineColour(attributes.mHighlightLineColour)
    , mComputeCoefficients(attributes.mComputeCoefficients)
{
    SetClickOnMouseDown(true);
    // Slot names count segments from 1, from "segment-1-hl" and "segment-1-no-hl" up to segment 4.
    // The number is captured by value because the loop variable is gone when a slot fires.
    for (int segment = 1; segment <= kSegments; ++segment)
    {
        const std::string prefix = "segment-" + std::to_string(segment);
        RegisterSlot<>(prefix + "-hl", 0,
                       DeclarativeUI::SlotFunction<>([this, segment] { SetHighlight(segment, true); }));
        RegisterSlot<>(prefix + "-no-hl", 0,
                       DeclarativeUI::SlotFunction<>([this, segment] { SetHighlight(segment, false); }));
    }
    // The id passed does not matter, since the handler reloads all five points; this gives the
    // cache its first values.
    OnParameterChanged(mParameterIds[0]);
}

EnvelopeMixer::~EnvelopeMixer() = default;

EnvelopeMixer* EnvelopeMixer::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const auto find = [&](const char* attribute)
    { return ExtendedFactory::StyledAttribute(element, style, attribute); };
    // An absent attribute leaves the default in place, -1 for normal and -5 for fine. The zero
    // test comes after the read, so it also catches text that was read as 0.
    const auto precision = [&](const char* attribute, int& value)
    {
        if (const DeclarativeUI::XmlAttribute* a = find(attribute))
            value = Numbers::Atoi(Text(a).c_str());
        // A drag is divided by it.
        if (value == 0)
            NRV_THROW(ExtendedFactory::InvalidValueText("0", attribute, kEnvelopeMixerElement));
    };

    EnvelopeMixerAttributes attributes;
    // The attribute is a common prefix rather than a whole path: constants in it are replaced,
    // then the ten suffixes are appended in key order. Without it the list stays empty and the
    // loading loop below does nothing.
    if (const DeclarativeUI::XmlAttribute* path = find("img-path"))
    {
        const std::string prefix = DeclarativeUI::ReplaceAliases(Text(path), context.mConstants);
        for (const char* suffix : kImageSuffixes)
            attributes.mImagePaths.push_back(prefix + suffix);
    }
    precision("mouse-precision", attributes.mPrecision);
    precision("mouse-precision-finetune", attributes.mFinePrecision);
    if (const DeclarativeUI::XmlAttribute* flag = find("compute-coeff"))
        attributes.mComputeCoefficients = xml_tools::GetBoolAttribute(flag, kEnvelopeMixerElement);
    if (const DeclarativeUI::XmlAttribute* colour = find("line-color"))
        attributes.mLineColour = AColour::ParseColourValue(colour, context);
    if (const DeclarativeUI::XmlAttribute* colour = find("hl-line-color"))
        attributes.mHighlightLineColour = AColour::ParseColourValue(colour, context);

    // The unique_ptr holds the widget while pictures load, so a throw for a missing one destroys
    // it; release hands ownership to the caller only once all steps have succeeded.
    auto mixer = std::make_unique<EnvelopeMixer>(name, attributes, generator, parameters.mParameterIds);
    for (std::size_t i = 0; i < attributes.mImagePaths.size(); ++i)
        if (!mixer->SetImage(ImageKey(static_cast<int>(i)), attributes.mImagePaths[i], true))
            NRV_THROW("Can't find image " + attributes.mImagePaths[i] + " for envelopemixer " + name);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *mixer);
    return mixer.release();
}

juce::Point<int> EnvelopeMixer::ValueToPixel(float x, float y) const
{
    const juce::Point<float> turned = RotatedPlane::ToScreen(x, y);
    const auto pixel = [](float value, int size)
    { return static_cast<int>((value - kPlaneMinimum) / kPlaneExtent * (size - 1) + 0.5); };
    return {pixel(turned.x, getWidth()), pixel(turned.y, getHeight())};
}

// Takes the steps of ValueToPixel in reverse order: pixels become positions in the shown region,
// and only then is the turn undone. The result is not clamped, so a press in the margin can give
// values outside 0 to 1.
juce::Point<float> EnvelopeMixer::PixelToValue(float px, float py) const
{
    // An unsized widget has no pixels to divide by: everything is at its first one.
    const auto plane = [](float pixel, int size)
    { return static_cast<float>(kPlaneMinimum + kPlaneExtent * pixel / std::max(size, 1)); };
    return RotatedPlane::ToPlane(plane(px, getWidth()), plane(py, getHeight()));
}

// The id is ignored and all five points are read again, which costs ten reads but needs no search
// for the point an id belongs to.
void EnvelopeMixer::OnParameterChanged(int)
{
    for (int k = 1; k <= kPoints; ++k)
        UpdatePoint(k);
    repaint();
}

// Copies point k's parameters into the cache used by painting and hit testing. Points count from
// 1, so k = 3 reads ids 4 and 5; a number outside 1 to 5, such as the -1 of no selection, is
// ignored.
void EnvelopeMixer::UpdatePoint(int k)
{
    if (k < 1 || k > kPoints)
        return;
    const std::size_t first = 2 * static_cast<std::size_t>(k - 1);
    mPoints[static_cast<std::size_t>(k - 1)] = {GetParameterController(mParameterIds[first])->GetValue(),
                                                GetParameterController(mParameterIds[first + 1])->GetValue()};
}

// Distances stay squared to save the root, so the limit of 0.013 is a radius of about 0.114 in
// plane units. The first point seeds the minimum and the comparison is strict, so of two points at
// equal distance the lower number wins.
bool EnvelopeMixer::HitTestPoint(float x, float y)
{
    float nearest = 0.0f;
    for (int k = 1; k <= kPoints; ++k)
    {
        const juce::Point<float> point = mPoints[static_cast<std::size_t>(k - 1)];
        const float distance = (point.x - x) * (point.x - x) + (point.y - y) * (point.y - y);
        if (k == 1 || distance < nearest)
        {
            nearest = distance;
            mSelectedPoint = k;
        }
    }
    // The loop has always selected some point by now, so a press too far away must clear the
    // selection again or the next drag would move that point.
    if (nearest > kHitDistance)
    {
        mSelectedPoint = -1;
        return false;
    }
    const std::size_t first = 2 * static_cast<std::size_t>(mSelectedPoint - 1);
    // Both parameters are opened together; mouseUp finds the same pair through mSelectedPoint and
    // closes them.
    GetParameterController(mParameterIds[first])->BeginChange();
    GetParameterController(mParameterIds[first + 1])->BeginChange();
    // Drags are measured from these starting values, not from the previous drag event, so clamping
    // and rounding do not build up during a gesture.
    mStartX = mPoints[static_cast<std::size_t>(mSelectedPoint - 1)].x;
    mStartY = mPoints[static_cast<std::size_t>(mSelectedPoint - 1)].y;
    return true;
}

// The weights belong to the corners (0,0), (1,0), (1,1) and (0,1) in that order and add up to 1.
// For a = 0.25 and b = 0.5 they are 0.375, 0.125, 0.125 and 0.375. With fewer than 14 ids nothing
// is written.
void EnvelopeMixer::WriteWeightsOf(float a, float b)
{
    if (mParameterIds.size() < kPointParameters + kWeightParameters)
        return;
    SetValue(mParameterIds[10], (1.0f - a) * (1.0f - b), false);
    SetValue(mParameterIds[11], a * (1.0f - b), false);
    SetValue(mParameterIds[12], a * b, false);
    SetValue(mParameterIds[13], (1.0f - a) * b, false);
}

// Writes parameters only: the cached point keeps its old place until UpdatePoint is called, and
// the values are not clamped here, so the caller must bring them into range.
void EnvelopeMixer::SetPointValues(int k, float x, float y)
{
    if (k < 1 || k > kPoints)
        return;
    const std::size_t first = 2 * static_cast<std::size_t>(k - 1);
    SetValue(mParameterIds[first], x, false);
    SetValue(mParameterIds[first + 1], y, false);
    // The weights of where the point goes, not of where it was.
    if (mComputeCoefficients)
        WriteWeightsOf(x, y);
}

void EnvelopeMixer::WriteWeights(int k)
{
    if (k < 1 || k > kPoints)
    {
        if (mParameterIds.size() >= kPointParameters + kWeightParameters)
            for (std::size_t i = kPointParameters; i < kPointParameters + kWeightParameters; ++i)
                SetValue(mParameterIds[i], 0.0f, false);
        return;
    }
    // The cache is the source, so after a parameter write UpdatePoint has to come first or the
    // weights describe the old position.
    const juce::Point<float> point = mPoints[static_cast<std::size_t>(k - 1)];
    WriteWeightsOf(point.x, point.y);
}

void EnvelopeMixer::SetHighlight(int segment, bool on)
{
    mHighlights[static_cast<std::size_t>(segment - 1)] = on;
    repaint();
}

void EnvelopeMixer::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    const juce::Point<float> at = PixelToValue(event.position.x, event.position.y);
    if (HitTestPoint(at.x, at.y))
    {
        // The right button or Ctrl chooses the fine divisor, which then holds for the whole drag
        // even if the key is let go.
        mCurrentPrecision = event.mods.isRightButtonDown() || event.mods.isCtrlDown() ? mFinePrecision : mPrecision;
        // The press is kept in plane units, like the starting values, so the drag can subtract one
        // from the other directly.
        mDownX = at.x;
        mDownY = at.y;
        repaint();
    }
    SmartComponent::mouseDown(event);
}

void EnvelopeMixer::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled() || mSelectedPoint == -1)
        return;
    const juce::Point<float> at = PixelToValue(event.position.x, event.position.y);
    // The offset is divided by the precision and subtracted, so a negative precision makes the
    // point follow the mouse. Starting at 0.4 and moving 0.2, -1 gives 0.6 and the finer -5 gives
    // 0.44.
    const float precision = static_cast<float>(mCurrentPrecision);
    const float x = std::clamp(mStartX - (at.x - mDownX) / precision, 0.0f, 1.0f);
    const float y = std::clamp(mStartY - (at.y - mDownY) / precision, 0.0f, 1.0f);
    SetPointValues(mSelectedPoint, x, y);
    // The write above does not notify listeners, so the cache is refreshed by hand; otherwise the
    // repaint would show the old place.
    UpdatePoint(mSelectedPoint);
    repaint();
    SmartComponent::mouseDrag(event);
}

void EnvelopeMixer::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    mDownX = 0.0f;
    mDownY = 0.0f;
    if (mSelectedPoint != -1)
    {
        // The ids are derived from the selection, so both changes are ended before it is reset.
        const std::size_t first = 2 * static_cast<std::size_t>(mSelectedPoint - 1);
        GetParameterController(mParameterIds[first])->EndChange();
        GetParameterController(mParameterIds[first + 1])->EndChange();
    }
    mSelectedPoint = -1;
    repaint();
    SmartComponent::mouseUp(event);
}

void EnvelopeMixer::UpdateAfterChildrenLoading()
{
    int width = 0;
    int height = 0;
    // A widget without size draws no point pictures until it is rebuilt.
    if (!GetImageSize(ImageKey(0), width, height) || getWidth() <= 0 || getHeight() <= 0)
        return;
    // The first picture's size is kept as a share of the widget's size, and DrawPoint multiplies
    // it by the current size. A picture 20 wide in a widget 200 wide gives 0.1, so it is drawn
    // about 40 wide once the widget is 400 wide.
    mImageScaleX = static_cast<float>(width) / static_cast<float>(getWidth());
    mImageScaleY = static_cast<float>(height) / static_cast<float>(getHeight());
}

void EnvelopeMixer::PaintComponent(juce::Graphics& g)
{
    // Lines are drawn first so that the point pictures lie on top of them. The selection counts
    // from 1 and the loop from 0, hence the i + 1; a selection of -1 matches no point.
    g.setColour(mLineColour);
    DrawLines(g);
    for (int i = 0; i < kPoints; ++i)
        DrawPoint(g, i, mPoints[static_cast<std::size_t>(i)].x, mPoints[static_cast<std::size_t>(i)].y,
                  i + 1 == mSelectedPoint);
}

void EnvelopeMixer::DrawLines(juce::Graphics& g)
{
    std::array<juce::Point<float>, kPoints> pixels;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = ValueToPixel(mPoints[i].x, mPoints[i].y).toFloat();
    const float thickness = static_cast<float>(getHeight()) * kLineThickness;
    // Only the first flagged segment gets the highlight colour: with segments 2 and 4 both on,
    // segment 2 is highlighted until it is switched off, then segment 4.
    const auto first = std::find(mHighlights.begin(), mHighlights.end(), true);
    for (std::size_t segment = 0; segment < kSegments; ++segment)
    {
        const bool highlighted =
            first != mHighlights.end() && segment == static_cast<std::size_t>(first - mHighlights.begin());
        g.setColour(highlighted ? mHighlightLineColour : mLineColour);
        g.drawLine({pixels[segment], pixels[segment + 1]}, thickness);
    }
}

void EnvelopeMixer::DrawPoint(juce::Graphics& g, int index, float x, float y, bool on)
{
    // Index 2 uses key 5 when selected and key 4 otherwise. A picture that is absent or invalid
    // skips the point without an error.
    const juce::Image* image = FindImage(ImageKey(on ? 2 * index + 1 : 2 * index));
    if (image == nullptr || !image->isValid())
        return;
    const int width = static_cast<int>(static_cast<float>(getWidth()) * mImageScaleX);
    const int height = static_cast<int>(static_cast<float>(getHeight()) * mImageScaleY);
    if (width <= 0 || height <= 0)
        return;
    // Half the drawn size is taken off so the picture's middle, not its corner, lies on the point:
    // 20 wide at pixel 100 starts at 90.
    const juce::Point<int> centre = ValueToPixel(x, y);
    g.drawImage(*image, centre.x - width / 2, centre.y - height / 2, width, height, 0, 0, image->getWidth(),
                image->getHeight());
}
} // namespace Velmora::JuceVelmoraLib
