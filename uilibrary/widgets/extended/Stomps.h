#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Effects shown at their positions in a chain: each bound parameter is one effect's position, and
// the children "Effect<…>n" are effect n's pictures, one per position. Two effects never share a
// position: the one that was there takes the moved effect's old place.
class Stomps : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    Stomps(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
           const std::vector<int>& parameterIds, int nbEffects);
    ~Stomps() override;

    // "stomps". Throws Velmora::CException.
    static Stomps* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::IParameterControllerGenerator* generator,
                          DeclarativeUI::SmartComponentAttributes& context);

    // Throws std::invalid_argument ("invalid stoi argument") for an "Effect" child whose name does
    // not end in a digit.
    void UpdateAfterChildrenLoading() override;
    void resized() override;
    void OnParameterChanged(int parameterId) override;

    const std::vector<std::vector<DeclarativeUI::SmartComponent*>>& GetStompLists() const { return mStompLists; }
    int GetNbEffects() const { return mNbEffects; }
    const std::map<int, float>& GetLastValues() const { return mLastValues; }
    bool IsReady() const { return mReady; }

private:
    std::vector<std::vector<DeclarativeUI::SmartComponent*>> mStompLists;
    int mNbEffects = 0;
    std::vector<int> mParameterIds;
    std::map<int, float> mLastValues;
    bool mReady = false;
};

// A cable picture between two slots of a chain; it only carries the slot numbers.
class StompCable : public DeclarativeUI::SmartComponent
{
public:
    StompCable(const std::string& name, int fromSlot, int toSlot);

    // "stomp-cable". Throws Velmora::CException.
    static StompCable* Create(DeclarativeUI::XmlNode* element, const std::string& name);

    int GetFromSlot() const { return mFromSlot; }
    int GetToSlot() const { return mToSlot; }

private:
    int mFromSlot = 0;
    int mToSlot = 0;
};
} // namespace Velmora::JuceVelmoraLib
