/*
 * Drives two parameters from one pad and shows the image frame that matches their values. Create
 * reads the view element, with its style, into JoystickAttributes, then builds the pad, loads the
 * strip and sizes the pad from it, in that order. A press records both start values, each drag
 * writes new values computed from them, and OnParameterChanged picks the frame to paint. The
 * controllers hold the values; the pad keeps just the drag start and the current frame.
 */
#include "uilibrary/widgets/extended/Joystick.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/MidiAssignable.h"
#include "uilibrary/interfaces/IParameterController.h"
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

CLog* JoystickLog()
{
    return CSingleton<CLog>::GetInstance();
}

// Pixels of drag that cover the whole 0 to 1 range when the plane is not rotated.
constexpr float kCoarseSensitivity = 250.0f;
constexpr float kFineSensitivity = 4000.0f;

float Clamp01(double value)
{
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// The grid column or row of a plane coordinate, within the grid.
int Cell(int side, float value)
{
    // The clamp matters at the top end: with side 5, a value of 0.5 gives cell 2, while 1.0 gives
    // 5 and is brought back to 4.
    return std::clamp(static_cast<int>(static_cast<float>(side) * value), 0, side - 1);
}
} // namespace

// Needs at least two parameter ids with working controllers, since both are read right away in the
// body.
Joystick::Joystick(const std::string& name, const JoystickAttributes& attributes,
                   DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mFrameCount(attributes.mFrameCount)
    , mParameterIds(parameterIds)
    , mRotate(attributes.mRotate)
{
    SetClickOnMouseDown(true);
    // The controllers' own mappings are the default; a mapping from the attributes replaces both
    // below.
    mMappingX = ControllerX()->GetMapping();
    mMappingY = ControllerY()->GetMapping();
    mStartX = ControllerX()->GetValue();
    mStartY = ControllerY()->GetValue();
    // Chooses the first frame from the current values, so the pad doesn't start on frame 1
    // regardless of them.
    OnParameterChanged(mParameterIds[0]);
    if (attributes.mMappingGiven)
    {
        mMappingX = attributes.mMappingX;
        mMappingY = attributes.mMappingY;
    }
    // A precision of -1 means none was given. Any other value is applied last, so it also affects
    // a mapping taken from the attributes.
    if (attributes.mMappingPrecision != -1)
    {
        mMappingX.SetPrecision(attributes.mMappingPrecision, 1);
        mMappingY.SetPrecision(attributes.mMappingPrecision, 1);
    }
}

Joystick::~Joystick() = default;

Joystick* Joystick::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                           DeclarativeUI::IParameterControllerGenerator* generator,
                           IMidiAssignmentManager* midiAssignmentManager,
                           DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 2, element, name);
    const auto find = [&](const char* attribute)
    { return ExtendedFactory::StyledAttribute(element, style, attribute); };

    JoystickAttributes attributes;
    if (const DeclarativeUI::XmlAttribute* image = find("image"))
    {
        attributes.mImage = DeclarativeUI::ReplaceAliases(Text(image), context.mConstants);
        // A frame count found in the image name wins; "image-nb" is required only when the name
        // has none.
        if (!DeclarativeUI::FrameCountFromName(attributes.mImage, attributes.mFrameCount))
        {
            const DeclarativeUI::XmlAttribute* count = find("image-nb");
            xml_tools::CheckAttribute(count, "Velmora::JuceVelmoraLib::Joystick::Create", __LINE__, "image-nb");
            attributes.mFrameCount = Numbers::ToInt(Text(count));
        }
        // Zero passes this check and gives a pad that paints nothing, as PaintComponent returns
        // early.
        if (attributes.mFrameCount < 0)
        {
            NRV_THROW(ExtendedFactory::InvalidValueText(std::to_string(attributes.mFrameCount), "image-nb",
                                                        ExtendedFactory::ElementName(element)));
        }
    }
    // Any one of the three attributes asks for a custom mapping, and then both limits are
    // required. The curve falls back to "linear", and both axes share the result.
    if (find("mapping") != nullptr || find("mapping-min") != nullptr || find("mapping-max") != nullptr)
    {
        const DeclarativeUI::XmlAttribute* min = find("mapping-min");
        const DeclarativeUI::XmlAttribute* max = find("mapping-max");
        xml_tools::CheckAttribute(min, "Velmora::JuceVelmoraLib::Joystick::Create", __LINE__, "mapping-min");
        xml_tools::CheckAttribute(max, "Velmora::JuceVelmoraLib::Joystick::Create", __LINE__, "mapping-max");
        const DeclarativeUI::XmlAttribute* curve = find("mapping");
        const MappingTools::Mapping mapping(Numbers::ToFloat(Text(min)), Numbers::ToFloat(Text(max)),
                                            curve != nullptr ? Text(curve) : std::string("linear"), -1);
        attributes.mMappingX = mapping;
        attributes.mMappingY = mapping;
        attributes.mMappingGiven = true;
    }
    if (const DeclarativeUI::XmlAttribute* precision = find("mapping-precision"))
        attributes.mMappingPrecision = Numbers::Atoi(Text(precision).c_str());
    if (const DeclarativeUI::XmlAttribute* rotate = find("rotate"))
        attributes.mRotate = xml_tools::GetBoolAttribute(rotate, ExtendedFactory::ElementName(element));

    // Held by a unique_ptr until the end, so that a throw below frees the pad.
    auto joystick = std::make_unique<Joystick>(name, attributes, generator, ids);
    if (!attributes.mImage.empty() && !joystick->SetImageStrip("image", attributes.mImage, attributes.mFrameCount))
        NRV_THROW("Can't find image " + attributes.mImage + " for joystick " + name);
    // Has to follow SetImageStrip, because the size is read from the loaded frame.
    joystick->SetSizeFromImage("image");
    ExtendedFactory::InitMidiAssignables(midiAssignmentManager, *joystick, *joystick);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *joystick);
    return joystick.release();
}

IParameterController* Joystick::ControllerX()
{
    return GetParameterController(mParameterIds[0]);
}

IParameterController* Joystick::ControllerY()
{
    return GetParameterController(mParameterIds[1]);
}

// The X parameter's assign mode stands for the whole pad; Y's is not asked.
bool Joystick::IsAssigning()
{
    const MidiAssignable* assignable = GetMidiAssignable(mParameterIds[0]);
    return assignable != nullptr && assignable->IsInAssignMode();
}

int Joystick::GetFrameIndex(float x, float y)
{
    // The strip is read as a square grid: 25 frames give side 5. The root is cut to a whole
    // number, so 26 frames also give 5 and the last one is never chosen.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(std::max(mFrameCount, 0))));
    // Without a grid the answer is frame 1, which keeps the index valid for callers.
    if (side <= 0)
        return 1;
    int column = 0;
    int row = 0;
    if (mRotate)
    {
        // In rotated mode the arguments decide the frame; the other branch ignores them and reads
        // the controllers.
        const juce::Point<float> turned = RotatedPlane::ToScreen(x, y);
        column = Cell(side, turned.x);
        row = Cell(side, turned.y);
    }
    else
    {
        column = Cell(side, ControllerX()->GetValue());
        // Rows count from the top while Y grows upwards, hence the flip.
        row = Cell(side, 1.0f - ControllerY()->GetValue());
    }
    // Frames run row by row from 1. With side 5, X 0.5 and Y 1.0 give column 2, row 0 and frame 3;
    // with Y 0.0 the row is 4 and the frame 23.
    return row * side + column + 1;
}

int Joystick::GetFrameHeight()
{
    // One band of the strip the frames were cut from.
    int width = 0;
    int height = 0;
    if (!GetImageSize("image", width, height))
        return 0;
    // Frames are stacked vertically: a strip 2500 high with 25 frames gives 100.
    return mFrameCount > 0 ? height / mFrameCount : height;
}

void Joystick::OnParameterChanged(int)
{
    const int frame = GetFrameIndex(ControllerX()->GetValue(), ControllerY()->GetValue());
    // Many small value changes land in the same cell, and those cost no repaint.
    if (frame != mCurrentFrame && frame > 0)
    {
        mCurrentFrame = frame;
        repaint();
    }
}

void Joystick::ScreenToParameterSpace(float& x, float& y) const
{
    if (!mRotate)
    {
        y = 1.0f - y;
        return;
    }
    const juce::Point<float> plane = RotatedPlane::ToPlane(x, y);
    x = plane.x;
    y = plane.y;
}

void Joystick::ScreenToParameterOffset(float& dx, float& dy) const
{
    // An offset only changes sign. The 1 in 1 - y belongs to points and cancels out between two of
    // them.
    if (!mRotate)
    {
        dy = -dy;
        return;
    }
    const juce::Point<float> plane = RotatedPlane::OffsetToPlane(dx, dy);
    dx = plane.x;
    dy = plane.y;
}

void Joystick::SetValues(float x, float y)
{
    SetValue(mParameterIds[0], x, true);
    SetValue(mParameterIds[1], y, true);
}

void Joystick::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // Comes before the assign-mode check because mouseUp ends both changes without looking at that
    // mode, so begin and end stay paired.
    ControllerX()->BeginChange();
    ControllerY()->BeginChange();
    const bool right = event.mods.isRightButtonDown();
    // Shift directs the right-click state to the Y parameter; otherwise it goes to X.
    if (event.mods.isShiftDown())
        ControllerY()->SetRightClick(right);
    else
        ControllerX()->SetRightClick(right);
    if (IsAssigning())
        return;
    // The anchor for the whole drag; mouseDrag adds its offsets to these.
    mStartX = ControllerX()->GetValue();
    mStartY = ControllerY()->GetValue();
    SmartComponent::mouseDown(event);
}

void Joystick::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled() || IsAssigning())
        return;
    // The right button or Ctrl makes the drag 16 times finer.
    const float sensitivity =
        event.mods.isRightButtonDown() || event.mods.isCtrlDown() ? kFineSensitivity : kCoarseSensitivity;
    float dx = static_cast<float>(event.getDistanceFromDragStartX());
    float dy = static_cast<float>(event.getDistanceFromDragStartY());
    ScreenToParameterOffset(dx, dy);
    const double step = 1.0 / static_cast<double>(sensitivity);
    // Uses the total distance from the press, so rounding doesn't build up between events.
    // Unrotated, from 0.5 a drag of 50 pixels right gives 0.5 + 50 / 250 = 0.7, or 0.5125 in fine
    // mode.
    SetValue(mParameterIds[0], Clamp01(mStartX + dx * step), true);
    SetValue(mParameterIds[1], Clamp01(mStartY + dy * step), true);
    const auto logAxis = [&](const char* axis, float start, float value, float offset)
    {
        JoystickLog()->Log("gui_event", CLog::kNotice, "Joystick::MouseDrag mGuiOldValueNormalized", axis, "=", start,
                           " - mParamFloatValue=", value, "\n[LOG] ## sensitivity = ", sensitivity,
                           "\n[LOG] ## mouseDiff", axis, " = ", offset * step, "\n[LOG] ## offset", axis, " = ",
                           offset);
    };
    // Logged after the writes, with values read back from the controllers, so the entry shows what
    // they hold rather than what was asked for.
    logAxis("X", mStartX, ControllerX()->GetValue(), dx);
    logAxis("Y", mStartY, ControllerY()->GetValue(), dy);
    SmartComponent::mouseDrag(event);
}

void Joystick::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    ControllerX()->EndChange();
    ControllerY()->EndChange();
    SmartComponent::mouseUp(event);
}

void Joystick::mouseDoubleClick(const juce::MouseEvent& event)
{
    // Both parameters must be resettable, so a double click can't reset just one axis.
    if (IsAssigning() || !ControllerX()->IsResetable() || !ControllerY()->IsResetable())
        return;
    if (event.mods.isCtrlDown())
    {
        SetValue(mParameterIds[0], ControllerX()->GetValue(), false);
        SetValue(mParameterIds[1], ControllerY()->GetValue(), false);
        return;
    }
    SetValues(0.5f * ControllerX()->GetResetValue(), 0.5f * ControllerY()->GetResetValue());
}

void Joystick::PaintComponent(juce::Graphics& g)
{
    if (mFrameCount <= 0)
        return;
    const juce::Image frame = GetImage("image", mCurrentFrame);
    if (!frame.isValid())
        return;
    const juce::Rectangle<float> bounds = getLocalBounds().toFloat();
    // With alphaOnly set, the frame serves as a mask filled with the current colour, so a tint
    // follows the image's shape.
    const auto draw = [&](bool alphaOnly)
    { g.drawImage(frame, bounds, juce::RectanglePlacement::stretchToFit, alphaOnly); };
    draw(false);
    if (MidiAssignable* assignable = GetMidiAssignable(mParameterIds[0]);
        assignable != nullptr && assignable->DrawAssignment(g))
        draw(true);
    // The hover tint is drawn last and lies over the assignment tint.
    if (isEnabled() && isMouseOver(false) && !GetHoverColour().isTransparent())
    {
        g.setColour(GetHoverColour());
        draw(true);
    }
}

void Joystick::SetSizeFromImage(const std::string& key)
{
    const juce::Image frame = GetImage(key, mCurrentFrame);
    if (!frame.isValid())
        return;
    // Each dimension is settled separately: one already above zero is kept, and the other comes
    // from the image.
    int height = getHeight();
    if (height <= 0)
        height = mFrameCount > 1 ? GetFrameHeight() : frame.getHeight();
    setSize(getWidth() > 0 ? getWidth() : frame.getWidth(), height);
}

std::string Joystick::GetValueText(int index)
{
    // An index other than 0 or 1 yields the X mapping's text for 0 instead of reaching for a
    // controller.
    if (index != 0 && index != 1)
        return mMappingX.GetValueText(0.0f);
    // The id bound at the index: an index is no parameter id.
    const MappingTools::Mapping& mapping = index == 0 ? mMappingX : mMappingY;
    // Controllers hold normalized values, so the value is brought into the mapping's range before
    // it is formatted.
    return mapping.GetValueText(mapping.FromNormalized(GetParameterController(GetParamIdFromIndex(index))->GetValue()));
}
} // namespace Velmora::JuceVelmoraLib
