#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Fans a slot call out to slots of other components or earlier actions: to all of them, to the
// one at a position the call gives, or to its single target with an index per generated slot.
class SignalDispatcher : public DeclarativeUI::ISmartComponentListener, public DeclarativeUI::Slots
{
public:
    struct Target
    {
        DeclarativeUI::Slots* registry = nullptr;
        std::string componentName;
        // Only the name until the slots are set up; then a copy of the target's entry, so a call
        // does no lookup.
        DeclarativeUI::SignalSlotEntry slot;
    };

    static SignalDispatcher* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                    DeclarativeUI::SmartComponentAttributes& context);

    SignalDispatcher(const std::string& name, std::string mode, unsigned int generatedSlots);
    ~SignalDispatcher() override;

    void AddTarget(DeclarativeUI::Slots& registry, const std::string& componentName, const std::string& slotName);
    void SetupSlots();

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

private:
    template <typename... Args> void CallAll(Args... values);
    template <typename... Args> void CallAt(int position, Args... values);
    template <typename... Args> void CallSingle(int index, Args... values);

    std::string mMode;
    unsigned int mGeneratedSlots = 0;
    std::vector<Target> mTargets;
};
} // namespace Velmora::JuceVelmoraLib
