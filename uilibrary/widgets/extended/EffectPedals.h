#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The cable pictures and the slot width of an effect chain.
struct EffectPedalsAttributes
{
    std::string inImage;
    // One per slot, numbered from 1.
    std::vector<std::string> outImages;
    std::vector<std::string> directOutImages;
    // Link k spans k slots, k = 1 … slots − 1.
    std::vector<std::string> linkImages;
    std::string noStompImage;
    std::string noStompDirectImage;
    int slotWidth = 0;
    int nbSlots = 0;
};

// Reads "nb-slots", the cable image paths and "slot-width" from the element, then from its style.
// Throws Velmora::CException or the integer reader's std::invalid_argument / std::out_of_range.
EffectPedalsAttributes GetEffectPedalsAttribute(const DeclarativeUI::XmlNode* element,
                                                const DeclarativeUI::XmlNode* style,
                                                DeclarativeUI::SmartComponentAttributes& context);

// A row of slots showing an effect chain: a pedal picture in slot 0 and one effect picture per
// further slot, chosen by parameters (direct switch, pedal, then one per slot), joined by cable
// pictures from the input through every occupied slot to the output. The pictures are the
// children the view declares ("Pedal" or "Effect" in their names); the cables are made here.
class EffectPedals : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    EffectPedals(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, EffectPedalsAttributes attributes);
    ~EffectPedals() override;

    // "effect-pedals". Throws Velmora::CException.
    static EffectPedals* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::IParameterControllerGenerator* generator,
                                DeclarativeUI::SmartComponentAttributes& context);

    // Throws Velmora::CException when no child is a pedal.
    void UpdateAfterChildrenLoading() override;
    void resized() override;
    void OnParameterChanged(int parameterId) override;

    // Shows the cables of the occupied slots.
    void UpdateCables();

    const std::vector<DeclarativeUI::SmartComponent*>& GetPedals() const { return mPedals; }
    const std::vector<DeclarativeUI::SmartComponent*>& GetEffects() const { return mEffects; }
    const std::vector<int>& GetActiveSlots() const { return mActiveSlots; }
    int GetSlotCount() const { return mSlotCount; }
    float GetSlotFraction() const { return mSlotFraction; }

private:
    // The discrete index of a bound parameter.
    int Index(int parameterId);
    void BuildCables();
    // Loads the cable's picture, places it by the picture's width and height, records it as a
    // child and shows it in front of the others or behind them.
    DeclarativeUI::SmartComponent* AddCable(std::unique_ptr<DeclarativeUI::SmartComponent> cable,
                                            const std::string& image, bool behind,
                                            const std::function<juce::Rectangle<int>(int, int)>& bounds);

    std::vector<DeclarativeUI::SmartComponent*> mPedals;
    std::vector<DeclarativeUI::SmartComponent*> mEffects;
    float mSlotFraction = 0.0f;
    int mSlotCount = 0;
    std::vector<int> mActiveSlots;
    EffectPedalsAttributes mAttributes;
    std::vector<DeclarativeUI::SmartComponent*> mInCables;
    std::vector<DeclarativeUI::SmartComponent*> mOutCables;
    std::vector<DeclarativeUI::SmartComponent*> mDirectOutCables;
    std::vector<std::vector<DeclarativeUI::SmartComponent*>> mLinkCables;
    // Ours until they are recorded as children.
    std::unique_ptr<DeclarativeUI::SmartComponent> mOwnedNoStompCable;
    std::unique_ptr<DeclarativeUI::SmartComponent> mOwnedNoStompDirectCable;
    DeclarativeUI::SmartComponent* mNoStompCable = nullptr;
    DeclarativeUI::SmartComponent* mNoStompDirectCable = nullptr;
    int mDirectParameterId = -1;
    int mPedalParameterId = -1;
    std::vector<int> mSlotParameterIds;
};
} // namespace Velmora::JuceVelmoraLib
