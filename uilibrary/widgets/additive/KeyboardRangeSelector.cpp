/*
 * Turns drags of four handles into note values and writes them to four parameters that bound a
 * zone over 128 keys. Each press, drag or release goes through ValueFromPosition to SetRangeValue,
 * which limits the value and, through Write, carries or pushes neighbouring corners so that an
 * ordered zone stays ordered. Handles and trapezoid are computed back from the parameter
 * controllers, so the parameters hold the only state apart from the dragged index. mRangeIds and
 * mHandles share one order, and the tests for handle 2 and above depend on it.
 */
#include "uilibrary/widgets/additive/KeyboardRangeSelector.h"

#include "app/core/Exception.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr float kNoteStep = 1.0f / 127.0f;

// Unlike std::clamp, defined when low is above high: low wins.
float Clamp(float value, float low, float high)
{
    // The lower limit is applied last, so Clamp(0.1, 0.2, 0.1) gives 0.2. SetRangeValue relies on
    // this when the high end is dragged below the low start.
    return std::max(low, std::min(value, high));
}
} // namespace

KeyboardRangeSelector::KeyboardRangeSelector(const std::string& name,
                                             DeclarativeUI::IParameterControllerGenerator* generator,
                                             const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
{
    // This must come before the copy, which reads four ids whatever the size of the vector. Ids
    // after the fourth are not kept in mRangeIds.
    if (parameterIds.size() < kHandleCount)
        NRV_THROW("[KeyboardRangeSelector] 4 parameters are needed");
    std::copy_n(parameterIds.begin(), kHandleCount, mRangeIds.begin());
    RegisterSignal("kbdrange_beginedit", 1, &mBeginEdit);
    RegisterSignal("kbdrange_endedit", 1, &mEndEdit);
    RegisterSlot("kbdrange_updateparam", 3,
                 DeclarativeUI::SlotFunction<int, float>(
                     [this](int id, float value)
                     {
                         const auto found = std::find(mRangeIds.begin(), mRangeIds.end(), id);
                         if (found != mRangeIds.end())
                             SetRangeValue(value, static_cast<int>(found - mRangeIds.begin()));
                     }));
    for (int i = 0; i < kHandleCount; ++i)
    {
        // The index i comes back in the OnPoint callbacks and picks the matching entry of
        // mRangeIds. mHandles owns the component, since addAndMakeVisible only takes a plain
        // pointer; LayOut gives it its real place.
        auto handle = std::make_unique<DraggablePoint>("Point " + std::to_string(i), this, i, 0, 0, kHandleSize);
        handle->SetHoverOnly(true);
        addAndMakeVisible(handle.get());
        mHandles.push_back(std::move(handle));
    }
}

KeyboardRangeSelector::~KeyboardRangeSelector() = default;

KeyboardRangeSelector* KeyboardRangeSelector::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = AdditiveFactory::Parameters(
        element, name, context, kHandleCount, "[KeyboardRangeSelector] 4 parameters are needed");
    return new KeyboardRangeSelector(name, generator, parameters.mParameterIds);
}

float KeyboardRangeSelector::KeyWidth() const
{
    return static_cast<float>(getWidth()) / 128.0f;
}

int KeyboardRangeSelector::ItemIndex(int handle)
{
    // A value stored out of range may read as a far negative index: keep the drawing near the keys.
    const int index = GetParameterController(mRangeIds[static_cast<std::size_t>(handle)])->GetDiscreteIndex();
    return std::clamp(index, -1, 128);
}

float KeyboardRangeSelector::Value(int handle)
{
    return GetParameterController(mRangeIds[static_cast<std::size_t>(handle)])->GetValue();
}

// The span is 127 keys wide, the distance between the left edges of the first and last key. At
// width 1280 a key is 10 wide, so x 610 on handle 2 is shifted to 600 and gives the same note as x
// 600 on handle 0. The result is not limited here: an x outside the component can give a value
// outside 0 to 1, which SetRangeValue clamps.
float KeyboardRangeSelector::ValueFromPosition(int x, int handle) const
{
    const float k = KeyWidth();
    const float span = static_cast<float>(getWidth()) - k;
    if (span <= 0.0f)
        return 0.0f;
    // The right-hand handles stand one key to the right of their note.
    const float shifted = static_cast<float>(handle >= 2 ? x - static_cast<int>(k) : x);
    const int note = AdditiveFactory::Pixel(shifted / span * 127.0f + 0.5f);
    return static_cast<float>(note) * kNoteStep;
}

// The result tells SetRangeValue whether to go on: false means nothing changed, and the corners
// that depend on this one are left alone. Only the corner being moved is passed as reported, so
// the value callback runs for it, before the parameter is set, and not for carried or pushed
// corners.
bool KeyboardRangeSelector::Write(int handle, float value, float low, float high, bool reported)
{
    const float clamped = Clamp(value, low, high);
    const int id = mRangeIds[static_cast<std::size_t>(handle)];
    if (clamped == GetParameterController(id)->GetValue())
        return false;
    if (reported && GetValueCallback())
        GetValueCallback()(clamped);
    SetValue(id, clamped, true);
    return true;
}

void KeyboardRangeSelector::SetRangeValue(float value, int handle)
{
    if (handle < 0 || handle >= kHandleCount)
        return;
    const float v = Clamp(value, 0.0f, 1.0f);
    // All four values are read before the first write, because the shifts and limits below must
    // refer to the zone as it was before the move.
    const float l0 = Value(0);
    const float l1 = Value(1);
    const float l2 = Value(2);
    const float l3 = Value(3);
    switch (handle)
    {
    // With corners 0.2, 0.3, 0.5 and 0.8, moving the low start to 0.5 shifts the low full by 0.3
    // to 0.6, which then pushes the high full from 0.5 to 0.6. The high end never moves and is the
    // limit for the others.
    case 0:
    {
        // The low full moves along with the low start.
        const float shift = v - l0;
        if (Write(0, v, 0.0f, l3, true) && Write(1, l1 + shift, 0.0f, l3, false))
        {
            const float lowFull = Clamp(l1 + shift, 0.0f, l3);
            if (l2 < lowFull)
                Write(2, lowFull, lowFull, lowFull, false);
        }
        break;
    }
    // Only a move to the right can run into the high full, so a move to the left skips the push.
    // The low start stays where it is and is the lower limit.
    case 1:
        if (Write(1, v, l0, l3, true) && v > l1)
        {
            const float lowFull = Clamp(v, l0, l3);
            if (l2 < lowFull)
                Write(2, lowFull, lowFull, lowFull, false);
        }
        break;
    case 2:
        if (Write(2, v, l0, l3, true) && v < l2)
        {
            const float highFull = Clamp(v, l0, l3);
            if (l1 > highFull)
                Write(1, highFull, highFull, highFull, false);
        }
        break;
    default:
    {
        // The high full moves along with the high end.
        const float shift = v - l3;
        // The upper limit is v itself, so the high end may move right freely, while the low start
        // wins as lower limit. With corners 0.2, 0.5, 0.6 and 0.8, a move to 0.6 brings the high
        // full to 0.4 and pushes the low full there too.
        if (Write(3, v, l0, v, true) && Write(2, l2 + shift, l0, v, false))
        {
            const float highFull = Clamp(l2 + shift, l0, v);
            if (l1 > highFull)
                Write(1, highFull, highFull, highFull, false);
        }
        break;
    }
    }
}

void KeyboardRangeSelector::OnPointPressed(DraggablePoint*, int index, int x, int, const juce::MouseEvent&)
{
    if (index < 0 || index >= kHandleCount)
        return;
    mDragged = index;
    // The begin signal goes out before the first write, so that the change made by the press
    // itself already lies inside the edit.
    mBeginEdit(mRangeIds[static_cast<std::size_t>(index)]);
    SetRangeValue(ValueFromPosition(x, index), index);
}

void KeyboardRangeSelector::OnPointDragged(DraggablePoint*, int index, int x, int)
{
    // kNoHandle differs from each valid index, so a drag without a preceding press is ignored
    // here.
    if (index != mDragged)
        return;
    SetRangeValue(ValueFromPosition(x, index), index);
    repaint();
}

void KeyboardRangeSelector::OnPointReleased(DraggablePoint*, int index, int x, int)
{
    if (index < 0 || index >= kHandleCount)
        return;
    // The last position is written before the end signal, which closes the edit.
    if (mDragged != kNoHandle)
        SetRangeValue(ValueFromPosition(x, mDragged), mDragged);
    mEndEdit(mRangeIds[static_cast<std::size_t>(index)]);
    mDragged = kNoHandle;
}

void KeyboardRangeSelector::OnParameterChanged(int parameterId)
{
    const float k = KeyWidth();
    // The loop does not stop at the first match, so an id bound to two corners moves both handles.
    // Only x is set; the height of each handle comes from LayOut.
    for (int i = 0; i < kHandleCount; ++i)
        if (mRangeIds[static_cast<std::size_t>(i)] == parameterId)
        {
            const int x = AdditiveFactory::Pixel(static_cast<double>(ItemIndex(i)) * k);
            mHandles[static_cast<std::size_t>(i)]->SetCentreX(x + (i >= 2 ? static_cast<int>(k) : 0));
        }
    repaint();
}

void KeyboardRangeSelector::LayOut()
{
    for (int id : mRangeIds)
        OnParameterChanged(id);
    const float k = KeyWidth();
    const int h = getHeight();
    // The outer corners sit at the bottom and the full-level ones at the top. The + 1 puts the
    // last two on the right edge of their key.
    const int corners[kHandleCount][2] = {
        {AdditiveFactory::Pixel(ItemIndex(0) * static_cast<double>(k)), h},
        {AdditiveFactory::Pixel(ItemIndex(1) * static_cast<double>(k)), 0},
        {AdditiveFactory::Pixel((ItemIndex(2) + 1) * static_cast<double>(k)), 0},
        {AdditiveFactory::Pixel((ItemIndex(3) + 1) * static_cast<double>(k)), h},
    };
    for (int i = 0; i < kHandleCount; ++i)
        mHandles[static_cast<std::size_t>(i)]->SetCentrePosition(corners[i][0], corners[i][1]);
    repaint();
}

void KeyboardRangeSelector::resized()
{
    SmartComponent::resized();
    LayOut();
}

void KeyboardRangeSelector::UpdateAfterChildrenLoading()
{
    LayOut();
}

void KeyboardRangeSelector::PaintComponent(juce::Graphics& g)
{
    g.fillAll(GetBackgroundColour());
    const float k = KeyWidth();
    const float h = static_cast<float>(getHeight());
    const float x0 = static_cast<float>(ItemIndex(0)) * k;
    const float x1 = static_cast<float>(ItemIndex(1)) * k;
    const float x2 = static_cast<float>(ItemIndex(2) + 1) * k;
    const float x3 = static_cast<float>(ItemIndex(3) + 1) * k;
    juce::Path zone;
    // The path is left open, so the stroke has no bottom line, while the fill closes it by itself.
    // At a key width of 10, items 36, 48, 72 and 84 give x 360, 480, 730 and 850.
    zone.startNewSubPath(x0, h - 1.0f);
    zone.lineTo(x1, 1.0f);
    zone.lineTo(x2, 1.0f);
    zone.lineTo(x3, h - 1.0f);
    const juce::Colour colour = GetForegroundColour();
    g.setColour(colour);
    g.strokePath(zone, juce::PathStrokeType(1.0f));
    g.setColour(colour.withAlpha(0.15f));
    g.fillPath(zone);
}
} // namespace Velmora::JuceVelmoraLib
