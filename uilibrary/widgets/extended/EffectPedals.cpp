/*
 * Shows a row of slots, the first for a pedal and the rest for effects, and the cables that join
 * the occupied ones. Create reads the attributes and checks the slot count; once the children are
 * loaded they are sorted into pedals and effects, and a component is built for each cable that may
 * be needed. From then on a parameter change or a resize only moves effects and switches
 * visibility. OnParameterChanged settles the slots first and then calls UpdateCables, which picks
 * the cables from the parameters' current indices. Parameter ids come in a fixed order: the direct
 * switch, the pedal, then one per effect slot.
 */
#include "uilibrary/widgets/extended/EffectPedals.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

// The entry of a list, nullptr for an index outside it (a parameter may name any position).
template <typename Item> Item At(const std::vector<Item>& list, int index)
{
    // For the image lists the fallback is an empty string rather than a null pointer.
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : Item();
}

int Truncate(double value)
{
    return DrawableDetail::TruncateToInt(value);
}
} // namespace

EffectPedalsAttributes GetEffectPedalsAttribute(const XmlNode* element, const XmlNode* style,
                                                DeclarativeUI::SmartComponentAttributes& context)
{
    const auto attribute = [&](const char* name) { return ExtendedFactory::StyledAttribute(element, style, name); };
    const auto prefix = [&](const char* name) -> std::string
    {
        const XmlAttribute* found = attribute(name);
        // Aliases are replaced in the prefix before the number and extension are added to it.
        return found != nullptr ? DeclarativeUI::ReplaceAliases(xml_tools::Text(found), context.mConstants)
                                : std::string();
    };

    EffectPedalsAttributes attributes;
    const XmlAttribute* slots = attribute("nb-slots");
    xml_tools::CheckAttribute(slots, __FILE__, __LINE__, "nb-slots");
    attributes.nbSlots = Numbers::ToInt(xml_tools::Text(slots));
    // A count the caller has not checked against its parameters builds no lists.
    const int count = std::max(attributes.nbSlots, 0);

    if (attribute("cable-in-img-path") != nullptr)
        attributes.inImage = prefix("cable-in-img-path") + "1.png";
    const auto numbered = [&](const char* name, int last, std::vector<std::string>& list)
    {
        // A missing attribute leaves its list empty, and At later hands out an empty image name
        // for it.
        if (attribute(name) == nullptr)
            return;
        const std::string start = prefix(name);
        for (int k = 1; k <= last; ++k)
            list.push_back(start + std::to_string(k) + ".png");
    };
    numbered("cable-out-img-path", count, attributes.outImages);
    numbered("cable-direct-out-img-path", count, attributes.directOutImages);
    // A link spans at least one slot and at most count - 1, so four slots take pictures 1 to 3,
    // one for each distance.
    numbered("cable-link-img-path", count - 1, attributes.linkImages);
    if (attribute("cable-nostomp-img-path") != nullptr)
        attributes.noStompImage = prefix("cable-nostomp-img-path") + ".png";
    if (attribute("cable-nostomp-direct-img-path") != nullptr)
        attributes.noStompDirectImage = prefix("cable-nostomp-direct-img-path") + ".png";

    const XmlAttribute* width = attribute("slot-width");
    xml_tools::CheckAttribute(width, __FILE__, __LINE__, "slot-width");
    // The width may be an expression over the context's variables; its result is cut to whole
    // pixels.
    attributes.slotWidth = Truncate(ArithmeticExpression::Evaluate(xml_tools::Text(width), context.mVariables));
    return attributes;
}

EffectPedals::EffectPedals(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds, EffectPedalsAttributes attributes)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mSlotCount(static_cast<int>(parameterIds.size()) - 1)
    , mAttributes(std::move(attributes))
    , mOwnedNoStompCable(std::make_unique<SmartComponent>("No Stomp Cable"))
    , mOwnedNoStompDirectCable(std::make_unique<SmartComponent>("No Stomp Direct Cable"))
    , mNoStompCable(mOwnedNoStompCable.get())
    , mNoStompDirectCable(mOwnedNoStompDirectCable.get())
    , mDirectParameterId(parameterIds.at(0))
    , mPedalParameterId(parameterIds.at(1))
    , mSlotParameterIds(parameterIds.begin() + 2, parameterIds.end())
{
}

EffectPedals::~EffectPedals() = default;

EffectPedals* EffectPedals::Create(XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 2, element, name);
    EffectPedalsAttributes attributes = GetEffectPedalsAttribute(element, style, context);
    // The cable lists hold one picture per slot: a count that is not the slots' leaves some without.
    if (attributes.nbSlots != static_cast<int>(ids.size()) - 1)
        NRV_THROW(ExtendedFactory::WrongNumberOfParametersText(ExtendedFactory::ElementName(element), name));
    // A zero width would put all the slots at the same x.
    if (attributes.slotWidth == 0)
        NRV_THROW(ExtendedFactory::InvalidValueText(
            xml_tools::Text(ExtendedFactory::StyledAttribute(element, style, "slot-width")), "slot-width",
            ExtendedFactory::ElementName(element)));
    return std::make_unique<EffectPedals>(name, generator, ids, std::move(attributes)).release();
}

int EffectPedals::Index(int parameterId)
{
    return GetParameterController(parameterId)->GetDiscreteIndex();
}

void EffectPedals::UpdateAfterChildrenLoading()
{
    for (const DeclarativeUI::ChildComponentRecord& record : GetChildRecords())
    {
        SmartComponent* child = record.component.get();
        const std::string name = child->getName().toStdString();
        // Children enter the lists in loading order, and that place is the index a parameter
        // selects. "Pedal" is tested first, so a name holding both words counts as a pedal; one
        // holding neither is hidden and joins no list.
        if (name.find("Pedal") != std::string::npos)
            mPedals.push_back(child);
        else if (name.find("Effect") != std::string::npos)
            mEffects.push_back(child);
        child->setVisible(false);
        // Cables are ordinary siblings, so this keeps pedals and effects above them even when a
        // cable is added at the front.
        child->setAlwaysOnTop(true);
    }
    // The cables hang from the first pedal: without one they have no place.
    if (mPedals.empty())
        NRV_THROW("effect-pedals - No pedal child: " + getName().toStdString());
    BuildCables();
}

SmartComponent* EffectPedals::AddCable(std::unique_ptr<SmartComponent> cable, const std::string& image, bool behind,
                                       const std::function<juce::Rectangle<int>(int, int)>& bounds)
{
    int imageWidth = 0;
    int imageHeight = 0;
    // The picture must be set before its size can be read, as the bounds depend on it. Without a
    // picture the callback receives 0 and 0.
    if (cable->SetBackgroundImageByName(image))
        cable->GetImageSize("bg-image", imageWidth, imageHeight);
    cable->setBounds(bounds(imageWidth, imageHeight));
    SmartComponent* added = cable.release();
    if (behind)
    {
        // The cable goes behind the other children, whereas the branch below puts it in front of
        // those that are not always on top.
        addAndMakeVisible(added, 0);
        added->toBack();
    }
    else
        addAndMakeVisible(added);
    AddChildComponent(added);
    return added;
}

void EffectPedals::BuildCables()
{
    const int width = getWidth();
    // The fraction is kept so that slots follow later widths: 200 of 800 is 0.25, which becomes
    // 250 at width 1000.
    mSlotFraction = width != 0 ? static_cast<float>(mAttributes.slotWidth) / static_cast<float>(width) : 0.0f;
    const double slot = static_cast<double>(width) * mSlotFraction;
    const int slotWidth = Truncate(slot);
    const int top = mPedals.front()->getY();
    const int right = mPedals.front()->getRight();
    const auto named = [](const std::string& name) { return std::make_unique<SmartComponent>(name); };

    // Row k holds the cables from slot k to each later slot j, at position j - k - 1. Four slots
    // give rows of 3, 2, 1 and 0 cables. BuildCables must run once only: the other lists are
    // appended to, and the two no-stomp cables are moved away at the end.
    mLinkCables.assign(static_cast<std::size_t>(std::max(mSlotCount, 0)), {});
    for (int k = 0; k < mSlotCount; ++k)
    {
        const std::string number = std::to_string(k);
        mInCables.push_back(AddCable(
            named("In Cable " + number), mAttributes.inImage, false,
            [&](int w, int h) { return juce::Rectangle<int>(Truncate(slot * k), top + slotWidth / 6 - h, w, h); }));
        for (int j = k + 1; j < mSlotCount; ++j)
            mLinkCables[static_cast<std::size_t>(k)].push_back(AddCable(
                named("Link Cable " + number + " to " + std::to_string(j)), At(mAttributes.linkImages, j - k - 1),
                false,
                [&](int w, int h) {
                    return juce::Rectangle<int>(Truncate(slot * k + right - slotWidth / 2), top - slotWidth / 4, w, h);
                }));
        // The position does not depend on k; the out cables differ only in their pictures.
        const auto outBounds = [&](int w, int h)
        { return juce::Rectangle<int>(right - slotWidth / 2, top - slotWidth / 3 - 12, w + 20, h + 10); };
        mOutCables.push_back(AddCable(named("Out Cable " + number), At(mAttributes.outImages, k), false, outBounds));
        mDirectOutCables.push_back(
            AddCable(named("Out Cable " + number), At(mAttributes.directOutImages, k), true, outBounds));
    }
    const int y = 2 * slotWidth / 5 + 8;
    AddCable(std::move(mOwnedNoStompCable), mAttributes.noStompImage, true,
             [&](int w, int h)
             { return juce::Rectangle<int>(Truncate(slot * 2 + slotWidth / 3) + 128, y, w + 20, h + 10); });
    AddCable(std::move(mOwnedNoStompDirectCable), mAttributes.noStompDirectImage, true,
             [&](int w, int h) { return juce::Rectangle<int>(Truncate(slot * 2 + 30) + 128, y, w + 20, h + 10); });
}

void EffectPedals::resized()
{
    SmartComponent::resized();
    // Effect positions derive from the current width, so a resize repeats the whole update. Before
    // loading both lists are empty and there is nothing to place.
    if (!mPedals.empty() && !mEffects.empty())
        OnParameterChanged(0);
}

void EffectPedals::OnParameterChanged(int parameterId)
{
    // An effect stands in one slot at most: the others that held it are emptied.
    if (std::find(mSlotParameterIds.begin(), mSlotParameterIds.end(), parameterId) != mSlotParameterIds.end())
    {
        // Each effect is a single child and can stand in one place only. If the slots hold 3, 0, 5
        // and the first changes to 5, the third is set to 0. This comes before the placement
        // below, which reads the slots again.
        const int chosen = Index(parameterId);
        for (const int other : mSlotParameterIds)
            if (other != parameterId && Index(other) == chosen)
                SetValue(other, 0.0f, false);
    }

    for (SmartComponent* pedal : mPedals)
        pedal->setVisible(false);
    if (SmartComponent* pedal = At(mPedals, Index(mPedalParameterId)))
        pedal->setVisible(true);

    // Effect 0 is the empty slot's picture: one child, so it ends in the last empty slot.
    for (SmartComponent* effect : mEffects)
        effect->setVisible(false);
    const double slot = static_cast<double>(getWidth()) * mSlotFraction;
    for (std::size_t i = 0; i < mSlotParameterIds.size(); ++i)
        if (SmartComponent* effect = At(mEffects, Index(mSlotParameterIds[i])))
        {
            // The + 1 skips the pedal's slot: with slots 200 wide, the second effect slot (i = 1)
            // puts its effect at 410. The y from loading is kept.
            effect->setTopLeftPosition(Truncate(slot * static_cast<double>(i + 1)) + 10, effect->getY());
            effect->setVisible(true);
        }

    UpdateCables();
    repaint();
}

void EffectPedals::UpdateCables()
{
    // The list is built in rising order, which the links rely on. With a pedal chosen and effect
    // slots 0, 4, 0 it becomes 0, 2: in cable 0, the link from 0 to 2, and out cable 2.
    mActiveSlots.clear();
    if (Index(mPedalParameterId) != 0)
        mActiveSlots.push_back(0);
    for (std::size_t i = 0; i < mSlotParameterIds.size(); ++i)
        if (Index(mSlotParameterIds[i]) != 0)
            mActiveSlots.push_back(static_cast<int>(i) + 1);

    const auto hide = [](const std::vector<SmartComponent*>& cables)
    {
        for (SmartComponent* cable : cables)
            cable->setVisible(false);
    };
    hide(mInCables);
    for (const auto& links : mLinkCables)
        hide(links);
    hide(mOutCables);
    hide(mDirectOutCables);
    mNoStompCable->setVisible(false);
    mNoStompDirectCable->setVisible(false);
    // The cables exist once the children are loaded.
    if (mInCables.empty())
        return;

    const bool direct = Index(mDirectParameterId) != 0;
    if (mActiveSlots.empty())
    {
        // Index 0 of the switch selects the cables with Direct in their names, and any other index
        // the plain ones. The out cable at the end follows the same rule.
        SmartComponent* cable = direct ? mNoStompCable : mNoStompDirectCable;
        cable->setVisible(true);
        cable->toBack();
        return;
    }
    // No null check is needed: slot numbers end at mSlotCount - 1, and the in and out lists hold
    // mSlotCount cables each.
    At(mInCables, mActiveSlots.front())->setVisible(true);
    for (std::size_t n = 1; n < mActiveSlots.size(); ++n)
    {
        // Active slots are slot numbers, so both ends have cables.
        const int from = mActiveSlots[n - 1];
        // Empty slots between two active ones are bridged by a longer link, not by several short
        // ones.
        if (SmartComponent* link = At(mLinkCables[static_cast<std::size_t>(from)], mActiveSlots[n] - from - 1))
            link->setVisible(true);
    }
    At(direct ? mOutCables : mDirectOutCables, mActiveSlots.back())->setVisible(true);
}
} // namespace Velmora::JuceVelmoraLib
