/*
 * Pulls one colour of each registered component towards a flash colour and back in timed steps.
 * Create turns the XML into step counts, a flash colour and one map entry per component. Flash
 * notes the base colours and starts the timer, whose callback moves one shared step up and then
 * down, while Tint derives each colour from the base and that step. An entry remembers the colour
 * it last applied, and a component that no longer shows it is left alone until the next flash. The
 * map holds raw pointers, so a deleted component must leave it through OnComponentDeleted.
 */
#include "uilibrary/widgets/extended/ComponentFlasher.h"

#include "app/core/Exception.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kComponentFlasherElement = "component-flasher";

// A step count of `rate` ticks a second over `milliseconds`, as large as an unsigned holds.
unsigned Steps(unsigned rate, unsigned milliseconds)
{
    // Multiplied in 64 bits, since the product of two large unsigned values would wrap. The
    // division rounds down: 20 ticks a second over 1000 ms give 20 steps, over 40 ms none.
    const unsigned long long steps = static_cast<unsigned long long>(rate) * milliseconds / 1000ULL;
    return static_cast<unsigned>(std::min<unsigned long long>(steps, std::numeric_limits<unsigned>::max()));
}
} // namespace

ComponentFlasher::ComponentFlasher(const std::string& name, const ComponentFlasherAttributes& attributes)
    : ISmartComponentListener(name)
    , ComponentFlasherAttributes(attributes)
{
    RegisterSlot<>("FlashComponents", 0, DeclarativeUI::SlotFunction<>([this] { Flash(); }));
}

ComponentFlasher::~ComponentFlasher()
{
    // Components deleted earlier have already left the map, so each pointer in the loop still
    // refers to a live one.
    stopTimer();
    for (const auto& [component, entry] : mEntries)
        component->RemoveListener(this);
}

ComponentFlasher* ComponentFlasher::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                           DeclarativeUI::SmartComponentAttributes& context)
{
    // An expression read as an unsigned number; what no unsigned holds is refused.
    const auto number = [&](const char* attribute, unsigned fallback)
    {
        const DeclarativeUI::XmlAttribute* found = ExtendedFactory::ElementAttribute(element, attribute);
        if (found == nullptr)
            return fallback;
        const std::string text = DeclarativeUI::ReplaceAliases(xml_tools::Text(found), context.mConstants);
        const double value = ArithmeticExpression::Evaluate(text, context.mVariables);
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well. The upper bound is one past the largest unsigned because the cast drops the
        // fraction.
        if (!(value >= 0.0 && value < static_cast<double>(std::numeric_limits<unsigned>::max()) + 1.0))
            NRV_THROW(ExtendedFactory::InvalidValueText(text, attribute, kComponentFlasherElement));
        return static_cast<unsigned>(value);
    };
    ComponentFlasherAttributes attributes;
    attributes.mRefreshRate = number("refresh-rate", 20);
    // No tick rate, no timer interval.
    if (attributes.mRefreshRate == 0)
        NRV_THROW(ExtendedFactory::InvalidValueText(
            xml_tools::Text(ExtendedFactory::ElementAttribute(element, "refresh-rate")), "refresh-rate",
            kComponentFlasherElement));
    attributes.mFadeInSteps = Steps(attributes.mRefreshRate, number("fade-in", 0));
    // At least one step, even for a fade-out of 0 ms: the tint is removed by the tick that reaches
    // step 0, and with no steps the timer would stop while the full tint was still showing.
    attributes.mFadeOutSteps = std::max(Steps(attributes.mRefreshRate, number("fade-out", 1000)), 1u);
    if (const DeclarativeUI::XmlAttribute* colour = ExtendedFactory::ElementAttribute(element, "flash-color"))
    {
        const juce::Colour flash = AColour::ParseColourValue(colour, context);
        // Brings the alpha of 0 to 255 to a strength of 0 to 1, so an alpha of 128 tints about
        // halfway. The colour itself is then made opaque, or its alpha would count twice.
        attributes.mMaxStrength = static_cast<float>(flash.getAlpha()) * 0.003921569f;
        attributes.mFlashColour = flash.withAlpha(1.0f);
    }

    // Owned here until the end, so a throw for a bad child destroys the flasher, which also stops
    // listening to the components added so far.
    auto flasher = std::make_unique<ComponentFlasher>(name, attributes);
    for (DeclarativeUI::XmlNode* child = element->first_node("smartcomponent"); child != nullptr;
         child = child->next_sibling("smartcomponent"))
    {
        const std::string title = DeclarativeUI::ReplaceAliases(
            xml_tools::Text(xml_tools::RequiredAttribute(child, "title")), context.mConstants);
        // The builder must already know the component, so it has to exist before this element is
        // read. Having no builder counts as not found.
        DeclarativeUI::SmartComponent* component =
            context.mBuilder != nullptr ? context.mBuilder->FindComponent(title) : nullptr;
        if (component == nullptr)
            NRV_THROW("[ComponentFlasher] Unknown component " + title);
        const std::string type = xml_tools::Text(xml_tools::RequiredAttribute(child, "flash-type"));
        int kind = kBackground;
        if (type == "bg-color")
            kind = kBackground;
        else if (type == "fg-color")
            kind = kForeground;
        else if (type == "text-color")
            kind = kText;
        else
            NRV_THROW(std::string("Unknown ") + "flash-type" + " in " + kComponentFlasherElement + " " + name + ": " +
                      type);
        // Transparent white is the marker by which AddComponent falls back to the flasher's own
        // colour and strength.
        juce::Colour colour = juce::Colours::transparentWhite;
        if (const DeclarativeUI::XmlAttribute* own = child->first_attribute("flash-color"))
            colour = AColour::ParseColourValue(own, context);
        flasher->AddComponent(component, kind, colour);
    }
    return flasher.release();
}

juce::Colour ComponentFlasher::GetComponentColour(DeclarativeUI::SmartComponent* component, int kind)
{
    switch (kind)
    {
    case kBackground:
        return component->GetBackgroundColour();
    case kForeground:
        return component->GetForegroundColour();
    case kText:
        return component->GetTextColour();
    default:
        return juce::Colours::transparentBlack;
    }
}

void ComponentFlasher::SetComponentColour(DeclarativeUI::SmartComponent* component, int kind, juce::Colour colour)
{
    switch (kind)
    {
    case kBackground:
        component->SetBackgroundColour(colour);
        break;
    case kForeground:
        component->SetForegroundColour(colour);
        break;
    case kText:
        component->SetTextColour(colour);
        break;
    // An unknown kind has changed nothing, so the repaint is skipped too.
    default:
        return;
    }
    component->repaint();
}

void ComponentFlasher::AddComponent(DeclarativeUI::SmartComponent* component, int kind, juce::Colour colour)
{
    if (component == nullptr)
        return;
    Entry entry;
    entry.mKind = kind;
    if (colour == juce::Colours::transparentWhite)
    {
        entry.mFlashColour = mFlashColour;
        entry.mMaxStrength = mMaxStrength;
    }
    else
    {
        entry.mMaxStrength = static_cast<float>(colour.getAlpha()) * 0.003921569f;
        entry.mFlashColour = colour.withAlpha(1.0f);
    }
    // A first value only: Flash reads the base colour again each time, since it may have changed
    // in between.
    entry.mBaseColour = GetComponentColour(component, kind);
    entry.mCurrentColour = entry.mBaseColour;
    mEntries[component] = entry;
    // To hear of the component's deletion.
    component->AddListener(this);
}

void ComponentFlasher::Tint(DeclarativeUI::SmartComponent* component, Entry& entry, unsigned step, unsigned total)
{
    // Step 5 of 20 at strength 0.5 gives 0.125. The blend starts from the base colour and not from
    // the current one, so rounding does not build up over the steps.
    const float proportion =
        total == 0 ? entry.mMaxStrength : static_cast<float>(step) * entry.mMaxStrength / static_cast<float>(total);
    SetComponentColour(component, entry.mKind, entry.mBaseColour.interpolatedWith(entry.mFlashColour, proportion));
    // What the component now reports, so a colour it stores its own way is not taken for a change.
    entry.mCurrentColour = GetComponentColour(component, entry.mKind);
}

void ComponentFlasher::Flash()
{
    // Has to come first: it puts back the colours of a flash still running, which would otherwise
    // be read below as the new base colours.
    Stop();
    if (mFadeInSteps > 0)
    {
        mFadingIn = true;
        mStep = 0;
    }
    else
    {
        // Without a fade-in the flash starts at full strength and only counts down.
        mFadingIn = false;
        mStep = mFadeOutSteps;
    }
    for (auto& [component, entry] : mEntries)
    {
        entry.mBaseColour = GetComponentColour(component, entry.mKind);
        Tint(component, entry, mStep, mFadingIn ? mFadeInSteps : mFadeOutSteps);
        entry.mActive = true;
    }
    // The interval is in milliseconds, 50 for a rate of 20. The lower limit of 1 prevents a
    // division by zero when the attributes did not come from Create.
    startTimer(static_cast<int>(1000U / std::max(mRefreshRate, 1U)));
}

void ComponentFlasher::Stop()
{
    stopTimer();
    mStep = 0;
    for (auto& [component, entry] : mEntries)
    {
        // A colour something else set meanwhile stays.
        if (entry.mActive && GetComponentColour(component, entry.mKind) == entry.mCurrentColour)
        {
            SetComponentColour(component, entry.mKind, entry.mBaseColour);
            entry.mCurrentColour = entry.mBaseColour;
        }
        entry.mActive = false;
    }
}

void ComponentFlasher::timerCallback()
{
    // With two steps each way, Flash shows strength 0 and the ticks then show 1/2, 2/2, 1/2 and 0.
    // The tick that finds the fade-in complete switches direction and goes on into the block
    // below, so full strength is not shown twice.
    unsigned total = mFadeOutSteps;
    if (mFadingIn)
    {
        if (mStep >= mFadeInSteps)
        {
            mFadingIn = false;
            mStep = mFadeOutSteps;
        }
        else
        {
            ++mStep;
            total = mFadeInSteps;
        }
    }
    if (!mFadingIn)
    {
        // Step 0 was drawn by the tick before, so this one has only the timer to stop.
        if (mStep == 0)
        {
            stopTimer();
            return;
        }
        --mStep;
        total = mFadeOutSteps;
    }
    for (auto& [component, entry] : mEntries)
    {
        // Something else has set the colour since the last tick. The entry drops out so that the
        // new colour is not overwritten, and takes part again from the next Flash.
        if (!entry.mActive || GetComponentColour(component, entry.mKind) != entry.mCurrentColour)
        {
            entry.mActive = false;
            continue;
        }
        Tint(component, entry, mStep, total);
        // The base colour has just been restored, so Stop has nothing left to undo for this entry.
        if (!mFadingIn && mStep == 0)
            entry.mActive = false;
    }
}

void ComponentFlasher::OnComponentDeleted(DeclarativeUI::SmartComponent* component)
{
    // The component is going away, so there is no listener to remove. Erasing one that is not in
    // the map does nothing.
    mEntries.erase(component);
}
} // namespace Velmora::JuceVelmoraLib
