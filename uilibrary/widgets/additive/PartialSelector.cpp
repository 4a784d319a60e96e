/*
 * Ties a list of partials to bound parameters: the first id holds the active partial, the next
 * kPartialCount ids the selected flags, and later ones the lit and dim values. Parameter changes
 * and mouse moves lead to UpdatePartial, which works out one item's look from the parameters and
 * signals its status. In the other direction, SetLastActive writes the active partial and the
 * list's selection into the parameters. Blink runs beside this on a timer, which hands each item
 * back to UpdatePartial when its countdown is over.
 */
#include "uilibrary/widgets/additive/PartialSelector.h"

#include "app/core/Exception.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;

} // namespace

PartialSelector::PartialSelector(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                 const std::vector<int>& parameterIds, bool usesImages)
    : SCList(name)
    , IViewControlled(generator, parameterIds, this)
    , mIds(parameterIds)
    , mUsesImages(usesImages)
{
    RegisterSignal("PartialSelect_ItemStatus", 2, &mItemStatusSignal);
    RegisterSignal("PartialSelect_LastActiveSignal", 1, &mLastActiveSignal);
    RegisterSlot("PartialSelect_LastActive", 6,
                 DeclarativeUI::SlotFunction<const std::string&, int>([this](const std::string&, int index)
                                                                      { SetLastActive(index); }));
    RegisterSlot("PartialSelect_Blink", 1, DeclarativeUI::SlotFunction<int>([this](int index) { Blink(index); }));
}

PartialSelector::~PartialSelector()
{
    // Stopped before the members go, so that no timer callback can reach items or countdowns that
    // are being destroyed.
    stopTimer();
}

PartialSelector* PartialSelector::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = AdditiveFactory::Parameters(
        element, name, context, 1 + kPartialCount, "[PartialSelector] at least 13 parameters are needed");
    const DeclarativeUI::XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const XmlAttribute* folder = element->first_attribute("partial-img-path");
    // The unique_ptr frees the selector if one of the attribute readers below throws; release at
    // the end passes ownership to the caller. The mere presence of the folder attribute chooses
    // images over colours.
    auto selector = std::make_unique<PartialSelector>(name, generator, parameters.mParameterIds, folder != nullptr);
    const auto styled = [element, style](const char* attribute)
    { return DeclarativeUI::GetStyledAttribute(attribute, element, style); };

    if (folder != nullptr)
    {
        const XmlAttribute* normal = styled("partial-default-img");
        if (normal == nullptr)
            throw CException("Partial Editor - Missing default image suffix", "widgets/plethon/PartialSelector",
                             __LINE__);
        const std::string normalSuffix = xml_tools::Text(normal);
        // Only the default suffix is required. A look without its own suffix uses the default
        // image.
        const auto suffix = [&](const char* attribute)
        {
            const XmlAttribute* found = styled(attribute);
            return found != nullptr ? xml_tools::Text(found) : normalSuffix;
        };
        selector->SetImages(DeclarativeUI::ReplaceAliases(xml_tools::Text(folder), context.mConstants), normalSuffix,
                            suffix("partial-selected-img"), suffix("partial-disabled-img"),
                            suffix("partial-active-img"));
    }
    else
    {
        // A colour that is not given becomes juce::Colour(), which is transparent black.
        const auto colour = [&](const char* attribute)
        {
            const XmlAttribute* found = styled(attribute);
            return found != nullptr ? AColour::ParseColourValue(found, context) : juce::Colour();
        };
        selector->SetColours(colour("partial-default-color"), colour("partial-hover-color"),
                             colour("partial-selected-color"), colour("partial-active-color"));
    }

    const std::string elementName(element->name(), element->name_size());
    // Both options are set only when their attribute is present; otherwise the list keeps its own
    // defaults.
    if (const XmlAttribute* allowEmpty = element->first_attribute("allow-empty-selection"))
        selector->SetSelectionFlag(xml_tools::GetBoolAttribute(allowEmpty, elementName));
    if (const XmlAttribute* order = element->first_attribute("multi-select-order"))
        selector->SetOption(xml_tools::GetBoolAttribute(order, elementName) ? 1 : 0);
    return selector.release();
}

void PartialSelector::SetColours(juce::Colour normal, juce::Colour hover, juce::Colour selected, juce::Colour active)
{
    // UpdatePartial picks these by number, so the order normal, hover, selected, active must stay.
    mColours = {normal, hover, selected, active};
}

void PartialSelector::SetImages(const std::string& folder, const std::string& normal, const std::string& selected,
                                const std::string& disabled, const std::string& active)
{
    mFolder = folder;
    mDefaultSuffix = normal;
    mSelectedSuffix = selected;
    mDisabledSuffix = disabled;
    mActiveSuffix = active;
}

// File names count from 1: index 0 with folder "img" and suffix "_on" gives "img/1_on.png".
std::string PartialSelector::ImageFile(int index, const std::string& suffix) const
{
    return mFolder + "/" + std::to_string(index + 1) + suffix + ".png";
}

// Positions past the bound ids read as 0, so a selector without lit or dim parameters behaves as
// if none were lit or dimmed.
float PartialSelector::ValueAt(int position)
{
    if (position < 0 || position >= static_cast<int>(mIds.size()))
        return 0.0f;
    return GetParameterController(mIds[static_cast<std::size_t>(position)])->GetValue();
}

// Item 0 of the first parameter means that no partial is active and gives -1; item 3 gives index
// 2.
int PartialSelector::ActiveIndex()
{
    return GetParameterController(mIds.front())->GetDiscreteIndex() - 1;
}

// Returns null for -1 as well, which lets callers pass the result of ActiveIndex without a test of
// their own.
SmartComponent* PartialSelector::ItemOf(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return GetItem(index);
}

int PartialSelector::IndexOfItem(const SmartComponent* component) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItem(i) == component)
            return i;
    return -1;
}

void PartialSelector::UpdatePartial(int index)
{
    // The list may hold fewer items than there are partials.
    SmartComponent* item = ItemOf(index);
    if (item == nullptr)
        return;
    const bool active = ActiveIndex() == index;
    const bool selected = ValueAt(1 + index) != 0.0f;
    const float lit = ValueAt(mLitOffset + index);
    const float dim = ValueAt(mDimOffset + index);

    juce::Colour colour = mColours[0];
    const std::string* suffix = &mDefaultSuffix;
    int status = kNormal;
    // The first match wins: active, then selected, then the plain look. A partial is plain if it
    // is lit, or if no partial is lit and its own dim value is 0; otherwise it gets the disabled
    // image. Once any partial counts as lit, those with a lit value of 0 are therefore disabled,
    // whatever their dim value. Hovering shows only on plain partials and changes colour and
    // status, not the image.
    if (active)
        colour = mColours[3], suffix = &mActiveSuffix, status = kActive;
    else if (selected)
        colour = mColours[2], suffix = &mSelectedSuffix, status = kSelected;
    else if (lit != 0.0f || (!mAnyLit && dim == 0.0f))
    {
        if (item->isMouseOver(false))
            colour = mColours[1], status = kHovered;
    }
    else
        suffix = &mDisabledSuffix;

    mItemStatusSignal(index, status);
    if (mUsesImages)
        item->SetBackgroundImageByName(ImageFile(index, *suffix));
    else
        item->SetBackgroundColour(colour);
    item->repaint();
}

void PartialSelector::SetLastActive(int index)
{
    mLastActiveSignal(index);
    const int activeId = mIds.front();
    const int last = GetParameterController(activeId)->GetNbItems() - 1;
    // This reverses ActiveIndex: with 13 items, index 2 gives 3 / 12 = 0.25, and index -1 gives 0
    // for no active partial. A parameter with a single item would otherwise divide by zero.
    const float value = last == 0 ? 0.0f : static_cast<float>(index + 1) / static_cast<float>(last);
    SetValue(activeId, value, true);
    const std::vector<int>& selection = GetSelection();
    // Every flag is written, not just the set ones, so partials that have left the selection are
    // cleared.
    for (int k = 0; k < static_cast<int>(mPartialCount); ++k)
    {
        const bool selected = std::find(selection.begin(), selection.end(), k) != selection.end();
        SetValue(mIds[static_cast<std::size_t>(1 + k)], selected ? 1.0f : 0.0f, true);
    }
}

void PartialSelector::OnParameterChanged(int parameterId)
{
    const auto found = std::find(mIds.begin(), mIds.end(), parameterId);
    if (found == mIds.end())
        return;
    const int position = static_cast<int>(found - mIds.begin());
    // With no active partial the index is -1, and UpdatePartial returns without doing anything.
    if (position == 0)
        UpdatePartial(ActiveIndex());
    else if (position <= kPartialCount)
        // The selected flags are bound in partial order.
        UpdatePartial(position - 1);
    else
    {
        // One lit value can change the look of all partials through mAnyLit, so the flag is worked
        // out again first and then each partial is refreshed.
        mAnyLit = false;
        for (int k = 0; k < static_cast<int>(mPartialCount) && !mAnyLit; ++k)
            mAnyLit = ValueAt(mLitOffset + k) == 1.0f;
        for (int k = 0; k < static_cast<int>(mPartialCount); ++k)
            UpdatePartial(k);
    }
    repaint();
}

void PartialSelector::UpdateAfterChildrenLoading()
{
    // Read first, so that the index restored is the one the parameter held on entry, whatever the
    // calls below change. SetLastActive has to follow SetCurrentIndex, because it copies the
    // list's selection into the flags.
    const int active = ActiveIndex();
    SCList::UpdateAfterChildrenLoading();
    SetCurrentIndex(active, true);
    SetLastActive(active);
    for (int i = 0; i < GetItemCount(); ++i)
        UpdatePartial(i);
}

void PartialSelector::OnComponentMouseEnter(SmartComponent* component, const juce::MouseEvent&)
{
    // Entering and leaving call the same update, since UpdatePartial asks the item itself whether
    // the mouse is over it. A component that is not an item gives -1 and is skipped.
    const int index = IndexOfItem(component);
    if (index >= 0)
        UpdatePartial(index);
}

void PartialSelector::OnComponentMouseExit(SmartComponent* component, const juce::MouseEvent&)
{
    const int index = IndexOfItem(component);
    if (index >= 0)
        UpdatePartial(index);
}

void PartialSelector::Blink(int index)
{
    if (index < 0 || index >= kPartialCount)
        return;
    // A repeated call starts the countdown afresh. A timer already running is left alone, as
    // restarting it would delay the next step of other blinking partials.
    mCountdowns[static_cast<std::size_t>(index)] = kBlinkLength;
    if (!isTimerRunning())
        startTimer(kBlinkPeriod);
}

void PartialSelector::timerCallback()
{
    bool blinking = false;
    for (int k = 0; k < kPartialCount; ++k)
    {
        int& countdown = mCountdowns[static_cast<std::size_t>(k)];
        if (countdown <= 0)
        {
            // Partials with no time left get their usual look back from the parameters.
            UpdatePartial(k);
            continue;
        }
        if (SmartComponent* item = ItemOf(k))
        {
            // The image alternates as the countdown falls by one period per tick: four periods
            // left give remainder 0 and the disabled image, three give a remainder of one period
            // and the active image.
            if (mUsesImages)
                item->SetBackgroundImageByName(
                    ImageFile(k, countdown % (2 * kBlinkPeriod) != 0 ? mActiveSuffix : mDisabledSuffix));
            item->repaint();
        }
        countdown -= kBlinkPeriod;
        // Set even when the countdown has just run out, so one more tick follows. That tick
        // restores the item's look through UpdatePartial, and the timer stops only then.
        blinking = true;
    }
    if (!blinking)
        stopTimer();
}
} // namespace Velmora::JuceVelmoraLib
