/*
 * Draws a multi-stage envelope and lets the user edit it by dragging its points, with the
 * parameter controllers holding the real values. Parameter values are copied into time and level
 * members, from which the point coordinates are summed, and painting and hit testing both start
 * from those coordinates. A drag runs the other way: a pixel becomes a view position, the offset
 * from the press becomes a new time and level, these are written to the controllers and then read
 * back into the members. Mouse down must come first, because it picks the handle and stores the
 * start values that the drag and release rely on.
 */
#include "uilibrary/widgets/extended/EnvelopeEditor.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// The view: slightly more than four stages wide and one level high, with a margin round it.
constexpr float kRangeX = 4.29f;
constexpr float kRangeY = 1.06f;
// With the four times at 1 the last point lies at 4 + 0.2 = 4.2, still inside a view that runs
// from -0.05 to 4.24.
constexpr float kMinX = -0.05f;
// The top edge of the view. Levels run downwards from here to 1.03 - 1.06 = -0.03, so levels 0 and
// 1 both keep a margin of 0.03.
constexpr float kMaxY = 1.03f;
// A fixed width in view units, with no parameter behind it.
constexpr float kPlateau = 0.2f;
// The square of 0.1, so that hit testing can compare squared distances without taking a root.
constexpr float kGrabDistanceSquared = 0.01f;
constexpr int kHandles[] = {1, 2, 3, 4, 5};
// The point each handle moves.
constexpr int kHandlePoint[] = {-1, 0, 1, 2, 3, 5};

constexpr const char* kElementName = "envelopeeditor";
} // namespace

EnvelopeEditor::EnvelopeEditor(const std::string& name, const Attributes& attributes,
                               DeclarativeUI::IParameterControllerGenerator* generator,
                               const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mAttributes(attributes)
    , mPrecision(attributes.mousePrecision)
{
    // Must come before ReadAll, which indexes positions up to 10 without a bounds check. A longer
    // list is accepted and its extra ids are not read.
    if (mParameterIds.size() < kParameterCount)
        NRV_THROW(ExtendedFactory::WrongNumberOfParametersText(kElementName, name));
    // A drag divides by the precision.
    if (attributes.mousePrecision == 0)
        NRV_THROW(ExtendedFactory::InvalidValueText("0", "mouse-precision", kElementName));
    if (attributes.mousePrecisionFinetune == 0)
        NRV_THROW(ExtendedFactory::InvalidValueText("0", "mouse-precision-finetune", kElementName));
    ReadAll();
}

EnvelopeEditor::~EnvelopeEditor() = default;

EnvelopeEditor* EnvelopeEditor::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       IMidiAssignmentManager*, DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, kParameterCount, element, name);
    const Attributes attributes = ReadAttributes(element, context);
    // Held by a unique_ptr so that the editor is freed if registering the tooltip throws; release
    // then hands ownership to the caller.
    auto editor = std::make_unique<EnvelopeEditor>(name, attributes, generator, ids);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *editor);
    return editor.release();
}

EnvelopeEditor::Attributes EnvelopeEditor::ReadAttributes(const DeclarativeUI::XmlNode* element,
                                                          DeclarativeUI::SmartComponentAttributes& context)
{
    // Starts from the defaults, which stay in force for attributes found neither on the element
    // nor in its style: precisions of -1 and -5, a transparent line and an unlocked last level.
    Attributes attributes;
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const std::string elementName = ExtendedFactory::ElementName(element);
    if (const DeclarativeUI::XmlAttribute* locked = ExtendedFactory::StyledAttribute(element, style, "y5-locked"))
        attributes.y5Locked = xml_tools::GetBoolAttribute(locked, elementName);
    if (const DeclarativeUI::XmlAttribute* colour = ExtendedFactory::StyledAttribute(element, style, "line-color"))
        attributes.lineColour = AColour::ParseColourValue(colour, context);
    const auto precision = [&](const char* attributeName, int& value)
    {
        const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::StyledAttribute(element, style, attributeName);
        if (attribute == nullptr)
            return;
        // Built with the explicit length, which gives Atoi a terminated string and lets the
        // exception quote the text as written.
        const std::string text(attribute->value(), attribute->value_size());
        value = Numbers::Atoi(text.c_str());
        // A drag divides by it.
        if (value == 0)
            NRV_THROW(ExtendedFactory::InvalidValueText(text, attributeName, elementName));
    };
    precision("mouse-precision", attributes.mousePrecision);
    precision("mouse-precision-finetune", attributes.mousePrecisionFinetune);
    return attributes;
}

float EnvelopeEditor::Value(std::size_t position)
{
    return GetParameterController(mParameterIds[position])->GetValue();
}

void EnvelopeEditor::ReadAll()
{
    mL[0] = Value(0);
    mT1 = Value(1);
    mL[1] = Value(2);
    mT2 = Value(3);
    mL[2] = Value(4);
    mT3 = Value(5);
    mL[3] = Value(6);
    // The mode decides which position supplies the last time, so it is read first: 9 when it is
    // not zero, 7 otherwise.
    mMode = DrawableDetail::TruncateToInt(Value(10));
    mT4 = mMode != 0 ? Value(9) : Value(7);
    mL[5] = Value(8);
    UpdatePositions();
}

// Turns stage times into running x positions, so changing one time shifts the points after it.
// With the four times at 0.5 the x values are 0, 0.5, 1, 1.5, 1.7 and 2.2. Call it after changing
// a time or mL[3], since point 4 has no parameter and copies its level from point 3.
void EnvelopeEditor::UpdatePositions()
{
    mX[0] = 0.0f;
    mX[1] = mT1;
    mX[2] = mT1 + mT2;
    mX[3] = mX[2] + mT3;
    mX[4] = mX[3] + kPlateau;
    mX[5] = mX[4] + mT4;
    mL[4] = mL[3];
}

// Ignores the id and rereads the whole set, because a single time moves several points and the
// mode switches the source of the last one.
void EnvelopeEditor::OnParameterChanged(int)
{
    ReadAll();
    repaint();
}

void EnvelopeEditor::UpdateChildrenBounds()
{
    mHandleSize = DrawableDetail::WholePixel(getHeight() * 0.05);
    // The id passed here has no effect; the call serves to refresh the values and repaint at the
    // new size.
    OnParameterChanged(mParameterIds[0]);
}

juce::Point<float> EnvelopeEditor::GetViewPoint(int k) const
{
    return {mX[static_cast<std::size_t>(k)], mL[static_cast<std::size_t>(k)]};
}

juce::Point<int> EnvelopeEditor::GetPixel(int k) const
{
    const juce::Point<float> point = GetViewPoint(k);
    // Level is subtracted from the top edge because pixel y grows downwards. At a height of 101,
    // level 1 gives 0.03 / 1.06 * 100 + 0.5, about 3.3.
    return {DrawableDetail::WholePixel((point.x - kMinX) / kRangeX * static_cast<double>(getWidth() - 1) + 0.5),
            DrawableDetail::WholePixel((kMaxY - point.y) / kRangeY * static_cast<double>(getHeight() - 1) + 0.5)};
}

juce::Point<float> EnvelopeEditor::ToView(juce::Point<float> pixel) const
{
    // Divides by the component's size, so a zero width or height yields an infinite or NaN
    // coordinate. HitPoint then finds no handle, and mouseDrag tests for it before using the
    // result.
    return {kMinX + pixel.x / static_cast<float>(getWidth()) * kRangeX,
            kMaxY - pixel.y / static_cast<float>(getHeight()) * kRangeY};
}

int EnvelopeEditor::HitPoint(float x, float y) const
{
    int nearest = -1;
    float best = std::numeric_limits<float>::infinity();
    for (int handle : kHandles)
    {
        const juce::Point<float> point = GetViewPoint(kHandlePoint[handle]);
        const float distance = (x - point.x) * (x - point.x) + (y - point.y) * (y - point.y);
        // The strict comparison keeps the earlier handle when two points coincide, and is false
        // for NaN, which leaves nearest at -1.
        if (distance < best)
        {
            best = distance;
            nearest = handle;
        }
    }
    return best <= kGrabDistanceSquared ? nearest : -1;
}

// Maps handles 2, 3, 4 and 5 to positions 1, 3, 5 and 7. Handle 1 has no time because the envelope
// starts at x = 0, so callers must check for -1 before indexing.
int EnvelopeEditor::TimeParameter(int handle) const
{
    return handle >= 2 ? 2 * handle - 3 : -1;
}

// Maps handles 1 to 5 to positions 0, 2, 4, 6 and 8. There is no check for -1, so callers must
// hold a real handle.
int EnvelopeEditor::LevelParameter(int handle) const
{
    return 2 * handle - 2;
}

void EnvelopeEditor::BeginPointEdit(int handle)
{
    if (handle == -1)
        return;
    if (TimeParameter(handle) != -1)
        GetParameterController(mParameterIds[static_cast<std::size_t>(TimeParameter(handle))])->BeginChange();
    GetParameterController(mParameterIds[static_cast<std::size_t>(LevelParameter(handle))])->BeginChange();
    // Indexed by handle: entry 0 is filler and entry 1 stands for the first handle, which has no
    // time.
    const float times[] = {0.0f, 0.0f, mT1, mT2, mT3, mT4};
    mStartTime = times[handle];
    // Goes through the handle table because handle 5 moves point 5, not point 4.
    mStartLevel = mL[static_cast<std::size_t>(kHandlePoint[handle])];
}

void EnvelopeEditor::SetPointValues(int handle, float time, float level)
{
    if (TimeParameter(handle) != -1)
        SetValue(mParameterIds[static_cast<std::size_t>(TimeParameter(handle))], time, false);
    SetValue(mParameterIds[static_cast<std::size_t>(LevelParameter(handle))], level, false);
}

// Takes the values back from the controllers after a write, so the drawn point shows what they
// report rather than what was sent. Rereads the grabbed handle's values, then recomputes the x
// positions that depend on them.
void EnvelopeEditor::ReadPointValues(int handle)
{
    switch (handle)
    {
    case 1:
        mL[0] = Value(0);
        break;
    case 2:
        mT1 = Value(1);
        mL[1] = Value(2);
        break;
    case 3:
        mT2 = Value(3);
        mL[2] = Value(4);
        break;
    case 4:
        mT3 = Value(5);
        mL[3] = Value(6);
        break;
    default:
        mMode = DrawableDetail::TruncateToInt(Value(10));
        mT4 = mMode != 0 ? Value(9) : Value(7);
        mL[5] = Value(8);
        break;
    }
    UpdatePositions();
}

void EnvelopeEditor::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    const juce::Point<float> view = ToView(event.position);
    mGrabbed = HitPoint(view.x, view.y);
    BeginPointEdit(mGrabbed);
    if (mGrabbed != -1)
    {
        const bool fine = event.mods.isRightButtonDown() || event.mods.isCtrlDown();
        // The precision is fixed at the press, so pressing or releasing Ctrl during the drag does
        // not change its speed.
        mPrecision = fine ? mAttributes.mousePrecisionFinetune : mAttributes.mousePrecision;
        mDragStartX = view.x;
        mDragStartY = view.y;
        repaint();
    }
    SmartComponent::mouseDown(event);
}

void EnvelopeEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    const juce::Point<float> view = ToView(event.position);
    // The finite test matters because std::clamp would let a NaN through to the parameters.
    if (mGrabbed != -1 && mPrecision != 0 && std::isfinite(view.x) && std::isfinite(view.y))
    {
        const float precision = static_cast<float>(mPrecision);
        // Measured from the press rather than the previous event, so rounding does not build up
        // and returning to the start restores the value. The negative default divisors make the
        // point follow the pointer: at a width of 429, moving 10 pixels right is 0.1 view units,
        // which adds 0.1 at precision -1 and 0.02 at -5.
        const float time = std::clamp(mStartTime - (view.x - mDragStartX) / precision, 0.0f, 1.0f);
        float level = std::clamp(mStartLevel - (view.y - mDragStartY) / precision, 0.0f, 1.0f);
        // The lock holds the last point's level at its value from the press; its time can still be
        // dragged.
        if (mGrabbed == 5 && mAttributes.y5Locked)
            level = mStartLevel;
        SetPointValues(mGrabbed, time, level);
        ReadPointValues(mGrabbed);
        repaint();
    }
    SmartComponent::mouseDrag(event);
}

void EnvelopeEditor::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    mDragStartX = 0.0f;
    mDragStartY = 0.0f;
    if (mGrabbed != -1)
    {
        if (TimeParameter(mGrabbed) != -1)
            GetParameterController(mParameterIds[static_cast<std::size_t>(TimeParameter(mGrabbed))])->EndChange();
        GetParameterController(mParameterIds[static_cast<std::size_t>(LevelParameter(mGrabbed))])->EndChange();
    }
    // Cleared after the EndChange calls, which need the handle to find their parameters.
    mGrabbed = -1;
    SmartComponent::mouseUp(event);
}

// Expects fill to have been started at the bottom left corner; it climbs the left edge to the
// first level before joining the line. Both paths end at point 3, where BuildReleasePaths takes
// over.
void EnvelopeEditor::BuildAttackDecayPaths(juce::Path& stroke, juce::Path& fill) const
{
    const juce::Point<float> p0 = GetPixel(0).toFloat();
    stroke.startNewSubPath(p0);
    fill.lineTo(0.0f, p0.y);
    fill.lineTo(p0);
    for (int k = 1; k <= 3; ++k)
    {
        stroke.lineTo(GetPixel(k).toFloat());
        fill.lineTo(GetPixel(k).toFloat());
    }
}

// Continues from the current end of both paths, so it must follow BuildAttackDecayPaths. Point 4
// is not visited: the plateau shows up as extra distance between points 3 and 5. From (100, 20) to
// (200, 120) the control point is (130, 112).
void EnvelopeEditor::BuildReleasePaths(juce::Path& stroke, juce::Path& fill) const
{
    const juce::Point<float> p3 = GetPixel(3).toFloat();
    const juce::Point<float> p5 = GetPixel(5).toFloat();
    // A curve that falls quickly and then flattens out, as a release does.
    const juce::Point<float> control(p3.x + 0.3f * std::abs(p5.x - p3.x), p3.y + 0.92f * (p5.y - p3.y));
    stroke.quadraticTo(control, p5);
    fill.quadraticTo(control, p5);
    fill.lineTo(static_cast<float>(getWidth()), p5.y);
}

void EnvelopeEditor::DrawHandle(juce::Graphics& g, juce::Point<int> pixel) const
{
    const int size = mHandleSize;
    const float x = static_cast<float>(pixel.x - size / 2);
    const float y = static_cast<float>(pixel.y - size / 2);
    const float extent = static_cast<float>(size);
    g.setColour(mAttributes.lineColour);
    g.drawEllipse(x, y, extent, extent, static_cast<float>(getHeight()) * 0.005f);
    // The inner disc is inset by one pixel on each side, so at a size of 2 or less nothing would
    // remain to fill.
    if (size > 2)
    {
        g.setColour(mAttributes.lineColour.withAlpha(0.5f));
        g.fillEllipse(x + 1.0f, y + 1.0f, extent - 2.0f, extent - 2.0f);
    }
}

void EnvelopeEditor::PaintComponent(juce::Graphics& g)
{
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const juce::Colour line = mAttributes.lineColour;
    juce::Path stroke;
    juce::Path fill;
    fill.startNewSubPath(0.0f, height);
    BuildAttackDecayPaths(stroke, fill);
    BuildReleasePaths(stroke, fill);
    ALookAndFeel::GetInstance()->DrawGlowPath(g, stroke, height * 0.007f, height * 0.03f, line);
    // Runs down the right edge so that closing the path follows the bottom. This waits until the
    // stroke has been drawn, and the fill then lies over the glow.
    fill.lineTo(width, height);
    fill.closeSubPath();
    g.setGradientFill(
        juce::ColourGradient(line.withAlpha(0.13f), 0.0f, 0.0f, line.withAlpha(0.0f), 0.0f, height, false));
    g.fillPath(fill);
    // Skips point 4, which has no handle.
    for (int k : {0, 1, 2, 3, 5})
        DrawHandle(g, GetPixel(k));
}
} // namespace Velmora::JuceVelmoraLib
