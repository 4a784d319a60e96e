/*
 * Shows one parameter as a row of on/off cells, reading its value as a bit set, and turns presses
 * into flipped bits. Create gathers the element's attributes, builds the row and attaches its
 * images. The parameter is the source of truth: painting, toggling and saving read it again
 * through ReadValue, while mValue keeps the set from the last paint or toggle. resized has to run
 * before a cell can be drawn or hit, since it derives the cell size and column pitch that both
 * DrawCell and ColumnAt use.
 */
#include "uilibrary/widgets/extended/MatrixLine.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kMatrixLineElement = "matrixline";
const char* const kOnImage = "img-on";
const char* const kOffImage = "img-off";

CLog* MatrixLineLog()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

// The bindings are set up by the base initialiser, before the body calls ReadValue, which needs
// them. With the default mask of 0 the row is valid but has no cell to draw or press.
MatrixLine::MatrixLine(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                       int parameterId, const MatrixLineAttributes& attributes)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
    , mParameterId(parameterId)
    , mMask(attributes.mMask)
    , mColumnCount(attributes.mColumnCount)
    , mMouseToParent(attributes.mMouseToParent)
{
    // One column would divide the pitch by zero; more than 24 leave the bit set's range.
    if (mColumnCount < kMinColumns || mColumnCount > kMaxColumns)
        NRV_THROW(ExtendedFactory::InvalidValueText(std::to_string(mColumnCount), "nb-column", kMatrixLineElement));
    mValue = ReadValue();
}

MatrixLine::~MatrixLine() = default;

int MatrixLine::ReadMask(const std::string& text, int columns)
{
    const long mask = Numbers::StrtolBase0(text.c_str());
    if (mask == 0)
        MatrixLineLog()->Log("description", CLog::kWarning, "unknown mask :", text);
    // The clamp keeps the shift in range. With 4 columns the cut is 16 - 1 = 15, so the text 0x35
    // (53) becomes 5, leaving columns 0 and 2.
    const int bits = std::clamp(columns, 0, kMaxColumns);
    return static_cast<int>(static_cast<unsigned long>(mask) & ((1UL << bits) - 1UL));
}

MatrixLine* MatrixLine::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                               DeclarativeUI::IParameterControllerGenerator* generator,
                               IMidiAssignmentManager* midiAssignmentManager,
                               DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const auto find = [&](const char* attribute)
    { return ExtendedFactory::StyledAttribute(element, style, attribute); };
    const auto path = [&](const DeclarativeUI::XmlAttribute* attribute)
    { return DeclarativeUI::ReplaceAliases(xml_tools::Text(attribute), context.mConstants); };

    MatrixLineAttributes attributes;
    // The prefix fills both paths first, so that img-on or img-off, read afterwards, can replace
    // either one.
    if (const DeclarativeUI::XmlAttribute* prefix = find("img-path"))
    {
        attributes.mOnImagePath = path(prefix) + "On.png";
        attributes.mOffImagePath = path(prefix) + "Off.png";
    }
    if (const DeclarativeUI::XmlAttribute* on = find("img-on"))
        attributes.mOnImagePath = path(on);
    if (const DeclarativeUI::XmlAttribute* off = find("img-off"))
        attributes.mOffImagePath = path(off);
    // Read before the mask, because ReadMask cuts the mask to this count. The range is checked
    // here as well as in the constructor, so that the error carries the attribute's own text.
    if (const DeclarativeUI::XmlAttribute* columns = find("nb-column"))
    {
        const std::string text = xml_tools::Text(columns);
        attributes.mColumnCount = Numbers::Atoi(text.c_str());
        if (attributes.mColumnCount < kMinColumns || attributes.mColumnCount > kMaxColumns)
            NRV_THROW(ExtendedFactory::InvalidValueText(text, "nb-column", kMatrixLineElement));
    }
    if (const DeclarativeUI::XmlAttribute* mask = find("mask"))
        attributes.mMask = ReadMask(xml_tools::Text(mask), attributes.mColumnCount);
    if (const DeclarativeUI::XmlAttribute* flag = find("mouse-to-parent"))
        attributes.mMouseToParent = xml_tools::GetBoolAttribute(flag, kMatrixLineElement);

    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // The unique_ptr frees the row if a later step throws; the caller takes over the pointer at
    // release.
    auto line = std::make_unique<MatrixLine>(name, generator, parameters.mMainParameter.mParameterId, attributes);
    const std::pair<const char*, const std::string*> images[] = {{kOnImage, &attributes.mOnImagePath},
                                                                 {kOffImage, &attributes.mOffImagePath}};
    // A state without a path is allowed and simply gets no image, whereas a path that cannot be
    // set is an error.
    for (const auto& [key, imagePath] : images)
        if (!imagePath->empty() && !line->SetImage(key, *imagePath, true))
            NRV_THROW(ExtendedFactory::MissingImageText(*imagePath, kMatrixLineElement, name));
    ExtendedFactory::InitMidiAssignables(midiAssignmentManager, *line, *line);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *line);
    return line.release();
}

int MatrixLine::ReadValue()
{
    const std::vector<DeclarativeUI::ParameterControllerEntry>& entries = GetParameterControllerList();
    if (entries.empty() || entries.front().mController == nullptr)
        return 0;
    const float value = entries.front().mController->GetValue();
    // Limited before the conversion: a value outside the int range (or NaN) must not reach it.
    if (!(value > 0.0f))
        return 0;
    // The limit is 16777215, and a float holds every whole number up to it exactly, so no column
    // is lost in the conversion. A value of 5 means columns 0 and 2 are on.
    return static_cast<int>(std::min(value, static_cast<float>(kMaxValue)));
}

void MatrixLine::resized()
{
    SmartComponent::resized();
    mCellSize = getHeight();
    mHalfCell = getHeight() / 2;
    // Spreads the columns from the left edge to the right: 480 by 20 pixels with 24 columns gives
    // (480 - 20) / 23 = 20, which puts column 23 at x 460. The minimum of two columns keeps the
    // divisor above zero.
    mColumnPitch = static_cast<float>(getWidth() - 2 * mHalfCell) / static_cast<float>(mColumnCount - 1);
    OnParameterChanged(mParameterId);
}

// Stores nothing, because PaintComponent fetches the value itself.
void MatrixLine::OnParameterChanged(int)
{
    repaint();
}

void MatrixLine::DrawCell(juce::Graphics& g, int column, bool on)
{
    DrawCell(g, column, FindImage(on ? kOnImage : kOffImage));
}

void MatrixLine::DrawCell(juce::Graphics& g, int column, const juce::Image* image)
{
    const int x = LayoutTruncate(static_cast<double>(column) * mColumnPitch);
    // Halving an odd height rounds down, so the last cell can pass the edge by a pixel: at 480 by
    // 21, column 23 starts at 460 and its image is squeezed from 21 to 20 pixels.
    const int width = std::min(mCellSize, getWidth() - x);
    if (width <= 0 || mCellSize <= 0 || image == nullptr || !image->isValid())
        return;
    g.setOpacity(1.0f);
    g.drawImage(*image, x, 0, width, mCellSize, 0, 0, image->getWidth(), image->getHeight());
}

void MatrixLine::PaintComponent(juce::Graphics& g)
{
    mValue = ReadValue();
    // Both images looked up once per paint, not once per cell.
    const juce::Image* on = FindImage(kOnImage);
    const juce::Image* off = FindImage(kOffImage);
    // A masked-out column leaves a gap; the others keep their places, since a cell's x depends on
    // its column number alone.
    for (int column = 0; column < mColumnCount; ++column)
        if ((mMask >> column & 1) != 0)
            DrawCell(g, column, (mValue >> column & 1) != 0 ? on : off);
}

int MatrixLine::ColumnAt(float x) const
{
    // The pitch is 0 until the row has been laid out, so no press can hit a column before that.
    if (!(mColumnPitch > 0.0f))
        return -1;
    // A quarter of a cell is added, so a column's press area begins left of its drawn cell. With
    // cell size and pitch both 20, x 14 gives 19 / 20 and column 0, while x 15 gives column 1.
    const float column = (static_cast<float>(mCellSize / 4) + x) / mColumnPitch;
    // Truncated towards zero as the press always was; past the last column (or NaN) is none.
    if (!(column > -1.0f && column < static_cast<float>(mColumnCount)))
        return -1;
    return static_cast<int>(column);
}

// The range check also guards the shift. The mask is tested in mouseDown and not here, so a direct
// caller can flip a column that is not drawn.
void MatrixLine::ToggleColumn(int column)
{
    if (column < 0 || column >= mColumnCount)
        return;
    // Starts from the parameter's present value, not from mValue, so that a change made since the
    // last paint is kept: 5 with column 1 flipped becomes 7.
    mValue = ReadValue() ^ (1 << column);
    SetValueAll(static_cast<float>(mValue), true);
}

void MatrixLine::mouseDown(const juce::MouseEvent& event)
{
    if (isEnabled())
    {
        const int column = ColumnAt(event.position.x);
        if (column >= 0 && (mMask >> column & 1) != 0)
            ToggleColumn(column);
    }
    // The base class gets the press whether or not a cell was hit, and also when the row is
    // disabled.
    SmartComponent::mouseDown(event);
}

void MatrixLine::mouseMove(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    NotifyMouseMove(event);
    SmartComponent::mouseMove(event);
}

void MatrixLine::mouseEnter(const juce::MouseEvent& event)
{
    if (mMouseToParent)
        SmartComponent::mouseEnter(event);
}

void MatrixLine::mouseExit(const juce::MouseEvent& event)
{
    if (mMouseToParent)
        SmartComponent::mouseExit(event);
}

void MatrixLine::UpdateAfterChildrenLoading()
{
    if (!mMouseToParent)
        return;
    // A parent that is no listener is left alone and nothing is recorded. The raw listener pointer
    // is paired with a safe pointer to the same parent, which JUCE clears when that component is
    // deleted.
    if (auto* parent = dynamic_cast<DeclarativeUI::ISmartComponentListener*>(getParentComponent()))
    {
        AddListener(parent);
        mParentListener = parent;
        mParent = getParentComponent();
    }
}

void MatrixLine::ForgetParentListener()
{
    // The listener pointer may be used only while the parent still exists. Both fields are cleared
    // afterwards, so a second call does nothing.
    if (mParent.getComponent() != nullptr && mParentListener != nullptr)
        RemoveListener(mParentListener);
    mParentListener = nullptr;
    mParent = nullptr;
}

std::map<std::string, std::string> MatrixLine::GetProperties()
{
    std::map<std::string, std::string> properties = SmartComponent::GetProperties();
    properties["MatrixLinevalue"] = std::to_string(ReadValue());
    return properties;
}

bool MatrixLine::SetProperties(const std::map<std::string, std::string>& properties)
{
    if (!SmartComponent::SetProperties(properties))
        return false;
    // A missing key counts as failure even though the base class has accepted its own properties
    // by then.
    const auto found = properties.find("MatrixLinevalue");
    if (found == properties.end())
        return false;
    // The number is written without a limit; ReadValue limits it whenever it is read back.
    SetValueAll(Numbers::ToFloat(found->second), false);
    return true;
}
} // namespace Velmora::JuceVelmoraLib
