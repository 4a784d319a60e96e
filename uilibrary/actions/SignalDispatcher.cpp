/*
 * Offers one slot, or a numbered set of them, and passes each call on to slots of other objects.
 * The mode name decides the signature taken, the signature the targets must have, and whether a
 * position is consumed or an index added. Create resolves each target node to a slot registry,
 * AddTarget records it, and SetupSlots then checks the targets, copies their slot functions and
 * registers the dispatcher's own slots. Later calls run straight from those lambdas into CallAll,
 * CallAt or CallSingle.
 */
#include "uilibrary/actions/SignalDispatcher.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <boost/any.hpp>

#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SignalSlotEntry;
using DeclarativeUI::SlotFunction;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kSignalDispatcherSource = "actions/SignalDispatcher";

using xml_tools::Text;

std::string SignalDispatcherName(const XmlNode* node)
{
    return std::string(node->name(), node->name_size());
}

struct ModeInfo
{
    const char* name;
    // The code of the dispatcher's own slot and of the slots it calls.
    int ownType;
    int targetType;
    bool addsIndex;
};

// SetupSlots repeats these names in its branches, so a new row needs a branch there; without one
// it would fall into the last branch, which registers numbered slots taking a string.
// TransfertIntToChildren takes a value and a position and hands on the value alone, while
// String_AddIdx takes a string and hands on the string and an index.
const ModeInfo kModes[] = {
    {"SignalAllVoid", 0, 0, false},
    {"SignalAllInt", 1, 1, false},
    {"SignalAllString", 4, 4, false},
    {"TransfertVoidToChildren", 1, 0, false},
    {"TransfertIntToChildren", 2, 1, false},
    {"TransfertStringToChildren", 6, 4, false},
    {"Void_AddIdx", 0, 1, true},
    {"String_AddIdx", 4, 6, true},
};

// Has texts for the codes that occur as targetType. Code 2 occurs only as an own type, so it gets
// the empty text.
const char* SignatureText(int type)
{
    switch (type)
    {
    case 0:
        return "void(void)";
    case 1:
        return "void(int)";
    case 4:
        return "void(string)";
    case 6:
        return "void(string,int)";
    default:
        return "";
    }
}

CLog* SignalDispatcherLog()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

// Only stores its arguments: an unknown mode is not noticed until SetupSlots, and no slot exists
// before that call.
SignalDispatcher::SignalDispatcher(const std::string& name, std::string mode, unsigned int generatedSlots)
    : ISmartComponentListener(name)
    , mMode(std::move(mode))
    , mGeneratedSlots(generatedSlots)
{
}

SignalDispatcher::~SignalDispatcher() = default;

SignalDispatcher* SignalDispatcher::Create(XmlNode* element, const std::string& name,
                                           DeclarativeUI::SmartComponentAttributes& context)
{
    const std::string mode =
        Text(xml_tools::RequiredAttribute(element, "slot_transfered", kSignalDispatcherSource, __LINE__));
    // Without the attribute the count stays 0, and the two AddIdx modes then register no slot at
    // all. The other modes do not use the count.
    int count = 0;
    if (const XmlAttribute* generated = element->first_attribute("nb-generated-slots"))
        count = Numbers::Atoi(Text(generated).c_str());
    // A negative count would wrap to billions of slots.
    if (count < 0)
        NRV_THROW("The SignalDispatcher " + name + " cannot have a negative number of generated slots");
    // Owned here until the end, so an exception from a bad target or from SetupSlots destroys the
    // unfinished dispatcher.
    auto dispatcher = std::make_unique<SignalDispatcher>(name, mode, static_cast<unsigned int>(count));
    auto* root = dynamic_cast<DeclarativeUI::SmartComponent*>(context.mRootComponent);
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (SignalDispatcherName(child) != "target")
            NRV_THROW("[SIGNAL DISPATCHER] Unknown node " + SignalDispatcherName(child));
        const std::string title = Text(xml_tools::RequiredAttribute(child, "title", kSignalDispatcherSource, __LINE__));
        // A component in the view wins over an action of the same title; the listeners are
        // searched only when the view has none.
        DeclarativeUI::Slots* registry = root != nullptr ? root->GetChildComponent(title, true) : nullptr;
        if (registry == nullptr)
        {
            const auto action = context.mListeners.find(title);
            if (action == context.mListeners.end() || action->second == nullptr)
                throw CException("The SignalDispatcher target component " + title + " has not been found.",
                                 kSignalDispatcherSource, __LINE__);
            // A listener need not have slots. ParamCopier derives from both classes and can be a
            // target, while MouseDispatcher is a listener only and ends in the exception below.
            registry = dynamic_cast<DeclarativeUI::Slots*>(action->second);
            if (registry == nullptr)
                throw CException("The SignalDispatcher target component " + title + " has no slots.",
                                 kSignalDispatcherSource, __LINE__);
        }
        const std::string slot = Text(xml_tools::RequiredAttribute(child, "slot", kSignalDispatcherSource, __LINE__));
        dispatcher->AddTarget(*registry, title, slot);
    }
    // Has to follow the loop, since it checks the number of targets and resolves only those
    // already added.
    dispatcher->SetupSlots();
    return dispatcher.release();
}

// The order of these calls is the position that CallAt uses. The registry is not owned and must
// exist until SetupSlots has read it. The slot function copied from it may refer to the target
// object, as ParamCopier's lambdas do, so the target must also be alive whenever a call is
// forwarded.
void SignalDispatcher::AddTarget(DeclarativeUI::Slots& registry, const std::string& componentName,
                                 const std::string& slotName)
{
    Target target;
    target.registry = &registry;
    target.componentName = componentName;
    target.slot.name = slotName;
    mTargets.push_back(std::move(target));
}

void SignalDispatcher::SetupSlots()
{
    const ModeInfo* mode = nullptr;
    for (const ModeInfo& candidate : kModes)
        if (mMode == candidate.name)
            mode = &candidate;
    if (mode == nullptr)
        throw CException("The SignalDispatcher " + GetListenerName() + " cannot handle slot " + mMode,
                         kSignalDispatcherSource, __LINE__);
    // An index mode may have no target at all: that passes here, and CallSingle logs an error when
    // a slot is called.
    if (mode->addsIndex && mTargets.size() >= 2)
        throw CException("The SignalDispatcher " + GetListenerName() + " cannot have more than one child for slot " +
                             mMode,
                         kSignalDispatcherSource, __LINE__);
    // All targets are resolved before an own slot is registered, so a failure here leaves the
    // dispatcher without callable slots.
    for (Target& target : mTargets)
    {
        SignalSlotEntry entry;
        if (!target.registry->GetSlot(target.slot.name, entry))
            throw CException("The SignalDispatcher " + GetListenerName() + " cannot connect to unknown slot " +
                                 target.slot.name + " for component " + target.componentName,
                             kSignalDispatcherSource, __LINE__);
        // The later any_cast needs the exact function type and yields null for another, which
        // would skip the target without a word. Comparing the codes here turns a wrong signature
        // into an error at setup.
        if (entry.type != mode->targetType)
            throw CException("The SignalDispatcher " + GetListenerName() + " should connect to a slot " +
                                 SignatureText(mode->targetType) + " for component " + target.componentName,
                             kSignalDispatcherSource, __LINE__);
        target.slot.type = entry.type;
        target.slot.value = std::move(entry.value);
    }

    // The alias below hides the XML helper Text within this function. The template arguments are
    // spelled out in the calls because deduction would turn const std::string& into std::string,
    // and the any_cast would then look for a different SlotFunction type.
    const std::string& name = mMode;
    using Text = const std::string&;
    if (name == "SignalAllVoid")
        RegisterSlot<>(name, 0, SlotFunction<>([this] { CallAll<>(); }));
    else if (name == "SignalAllInt")
        RegisterSlot<int>(name, 1, SlotFunction<int>([this](int value) { CallAll<int>(value); }));
    else if (name == "SignalAllString")
        RegisterSlot<Text>(name, 4, SlotFunction<Text>([this](Text value) { CallAll<Text>(value); }));
    else if (name == "TransfertVoidToChildren")
        RegisterSlot<int>(name, 1, SlotFunction<int>([this](int position) { CallAt<>(position); }));
    else if (name == "TransfertIntToChildren")
        RegisterSlot<int, int>(
            name, 2, SlotFunction<int, int>([this](int value, int position) { CallAt<int>(position, value); }));
    else if (name == "TransfertStringToChildren")
        RegisterSlot<Text, int>(
            name, 6, SlotFunction<Text, int>([this](Text value, int position) { CallAt<Text>(position, value); }));
    else
        for (unsigned int k = 0; k < mGeneratedSlots; ++k)
        {
            // Each lambda captures its own copy of the index. With a count of 3, Void_AddIdx
            // registers Void_AddIdx_0 to Void_AddIdx_2, and calling the last passes 2 to the
            // target.
            const int index = static_cast<int>(k);
            const std::string slot = name + "_" + std::to_string(k);
            if (name == "Void_AddIdx")
                RegisterSlot<>(slot, 0, SlotFunction<>([this, index] { CallSingle<int>(index, index); }));
            else
                RegisterSlot<Text>(
                    slot, 4,
                    SlotFunction<Text>([this, index](Text value) { CallSingle<Text, int>(index, value, index); }));
        }
}

// Targets are called in the order they were added, each with the same values; with no targets the
// call does nothing.
template <typename... Args> void SignalDispatcher::CallAll(Args... values)
{
    for (const Target& target : mTargets)
        if (const auto* slot = boost::any_cast<SlotFunction<Args...>>(&target.slot.value))
            (*slot)(values...);
}

template <typename... Args> void SignalDispatcher::CallAt(int position, Args... values)
{
    // Positions come from the caller at run time, so a bad one is logged and dropped rather than
    // thrown. With 3 targets, 0 to 2 are valid. The size is cast to int to keep the comparison
    // signed.
    if (position < 0 || position >= static_cast<int>(mTargets.size()))
    {
        SignalDispatcherLog()->Log("gui", CLog::kError, "The SignalDispatcher ", GetListenerName(),
                                   " doesnt have children index ", position);
        return;
    }
    if (const auto* slot =
            boost::any_cast<SlotFunction<Args...>>(&mTargets[static_cast<std::size_t>(position)].slot.value))
        (*slot)(values...);
}

// The index serves only the log text, where it completes the slot name; the number meant for the
// target travels in values, which is why the lambdas pass it twice.
template <typename... Args> void SignalDispatcher::CallSingle(int index, Args... values)
{
    if (mTargets.empty())
    {
        SignalDispatcherLog()->Log("gui", CLog::kError, "The SignalDispatcher ", GetListenerName(),
                                   " has no child for slot ", mMode, "_", index);
        return;
    }
    // SetupSlots refuses a second target in the index modes, so the front one is the only one.
    if (const auto* slot = boost::any_cast<SlotFunction<Args...>>(&mTargets.front().slot.value))
        (*slot)(values...);
}
} // namespace Velmora::JuceVelmoraLib
