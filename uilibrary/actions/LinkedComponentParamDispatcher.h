#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <set>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Links members of a numbered parameter family to one master: when the master moves, each linked
// member moves by the same amount (relative) or to the same value (absolute), written directly or
// announced through "lcpd_updateparam". Only its two slots drive it.
class LinkedComponentParamDispatcher : public DeclarativeUI::ISmartComponentListener,
                                       public DeclarativeUI::IViewControlled,
                                       public DeclarativeUI::Signals,
                                       public DeclarativeUI::Slots
{
public:
    static LinkedComponentParamDispatcher* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                                                  DeclarativeUI::SmartComponentAttributes& context);

    LinkedComponentParamDispatcher(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator,
                                   const std::vector<int>& parameterIds, bool updateBySignal, bool absoluteLink);
    ~LinkedComponentParamDispatcher() override;

    // Status 0 unlinks the member at `position` (from 0), 1 links it, 3 makes it the master.
    void SetLinkStatus(int position, int status);
    void OnMasterChanged(int parameterId, float value);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnParameterChanged(int) override {}

    int GetMasterParamId() const { return mMasterParamId; }
    const std::set<int>& GetLinkedParamIds() const { return mLinkedParamIds; }
    bool IsUpdateBySignal() const { return mUpdateBySignal; }
    bool IsAbsoluteLink() const { return mAbsoluteLink; }

private:
    bool mHasMaster = false;
    int mMasterParamId = -1;
    std::set<int> mLinkedParamIds;
    float mLastMasterValue = -1.0f;
    bool mUpdateBySignal;
    bool mAbsoluteLink;
    DeclarativeUI::Signal<int, float> mUpdateParamSignal;
};
} // namespace Velmora::JuceVelmoraLib
