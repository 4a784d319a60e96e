/*
 * Makes a set of linked parameters follow one master parameter, either by the same change or to
 * the same value. Create turns a name prefix and a count into parameter ids, and the constructor
 * exposes two slots. The status slot decides which members are linked and which is the master; the
 * change slot reports new values. A change counts only after a master was chosen, and it is passed
 * on by a direct write or by a signal.
 */
#include "uilibrary/actions/LinkedComponentParamDispatcher.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;
using xml_tools::Text;

// Throws with the attribute's name instead of returning null, so Create can read the result at
// once.
const XmlAttribute* LinkedComponentParamDispatcherRequired(const XmlNode* element, const char* attribute)
{
    const XmlAttribute* found = element->first_attribute(attribute);
    if (found == nullptr)
        NRV_THROW(std::string("[LINKED COMPONENT PARAM DISPATCHER] Missing attribute ") + attribute);
    return found;
}
} // namespace

LinkedComponentParamDispatcher* LinkedComponentParamDispatcher::Create(XmlNode* element, const std::string& title,
                                                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlAttribute* mode = element->first_attribute("update-mode");
    // Any other text, or no attribute, means direct writes.
    const bool bySignal = mode != nullptr && Text(mode) == "signal";
    const std::string prefix = Text(LinkedComponentParamDispatcherRequired(element, "param_prefix"));
    const int count = Numbers::Atoi(Text(LinkedComponentParamDispatcherRequired(element, "params_count")).c_str());
    const XmlAttribute* absolute = element->first_attribute("absolute_link");
    const bool absoluteLink = absolute != nullptr && Numbers::Atoi(Text(absolute).c_str()) == 1;

    std::vector<int> ids;
    // Numbering starts at 1 while positions start at 0: a count of 3 with prefix "p" looks up p1,
    // p2 and p3 for positions 0, 1 and 2. A count of 0 or less gives an empty list.
    for (int i = 1; i <= count; ++i)
    {
        // Unknown names stay in place as -1, so positions keep matching the family's numbers.
        const std::string name = prefix + std::to_string(i);
        ids.push_back(context.mParameterIdFromName ? context.mParameterIdFromName(name) : -1);
    }
    return new LinkedComponentParamDispatcher(title, context.mBuilder, ids, bySignal, absoluteLink);
}

LinkedComponentParamDispatcher::LinkedComponentParamDispatcher(const std::string& title,
                                                               DeclarativeUI::IParameterControllerGenerator* generator,
                                                               const std::vector<int>& parameterIds,
                                                               bool updateBySignal, bool absoluteLink)
    : ISmartComponentListener(title)
    , IViewControlled(generator, parameterIds, nullptr)
    , mUpdateBySignal(updateBySignal)
    , mAbsoluteLink(absoluteLink)
{
    RegisterSignal("lcpd_updateparam", 3, &mUpdateParamSignal);
    RegisterSlot<int, int>(
        "LinkedComponentParamDispatcherStatus", 2,
        SlotFunction<int, int>([this](int position, int status) { SetLinkStatus(position, status); }));
    RegisterSlot<int, float>("lcpdParamChanged", 3,
                             SlotFunction<int, float>([this](int id, float value) { OnMasterChanged(id, value); }));
}

LinkedComponentParamDispatcher::~LinkedComponentParamDispatcher()
{
    mUpdateParamSignal.disconnect_all_slots();
}

void LinkedComponentParamDispatcher::SetLinkStatus(int position, int status)
{
    const int id = GetParamIdFromIndex(position);
    // -1 names no parameter; its controller lookup would fall back to the first member.
    if (id == -1)
        return;
    // 0 unlinks, 1 links and 3 makes the parameter the master; other values change nothing.
    switch (status)
    {
    case 0:
        mLinkedParamIds.erase(id);
        break;
    case 1:
        mLinkedParamIds.insert(id);
        break;
    case 3:
        mHasMaster = true;
        mMasterParamId = id;
        // Stored as the baseline, so the first reported change is measured from the value at this
        // moment. The master then leaves the linked set, so a dispatch does not write back to it.
        mLastMasterValue = GetParameterController(id)->GetValue();
        mLinkedParamIds.erase(id);
        break;
    default:
        break;
    }
}

void LinkedComponentParamDispatcher::OnMasterChanged(int parameterId, float value)
{
    if (!mHasMaster || parameterId != mMasterParamId)
        return;
    // A stored value of -1 counts as no baseline and gives no movement in relative mode. The new
    // value is stored before the writes, so a nested call measures from it.
    const float delta = mLastMasterValue == -1.0f ? 0.0f : value - mLastMasterValue;
    mLastMasterValue = value;
    // A copy: a write may reach a slot of this action that changes the set.
    const std::set<int> linked = mLinkedParamIds;
    for (const int id : linked)
    {
        const float current = GetParameterController(id)->GetValue();
        // If the master goes from 0.5 to 0.7, a linked parameter at 0.25 moves to 0.45 and one at
        // 0.9 stops at 1.0; with an absolute link both become 0.7. A parameter already at its
        // target is skipped, so it causes no write or signal.
        const float target = std::clamp(mAbsoluteLink ? value : current + delta, 0.0f, 1.0f);
        if (target == current)
            continue;
        // In signal mode nothing is written here: the connected slots receive the id and the
        // target value and decide what to do with them.
        if (mUpdateBySignal)
            mUpdateParamSignal(id, target);
        else
            SetValue(id, target, true);
    }
}
} // namespace Velmora::JuceVelmoraLib
