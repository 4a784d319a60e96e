/*
 * Binds a view to parameters through one controller per id and routes the view's reads and writes
 * to them. Two pieces of shared state decide which controller is reached: the mNotify flag of an
 * entry, which the group operations follow, and mCurrentIndex, the selected entry, which takes
 * precedence over the id in single lookups. The index stays -1 until SwitchParam runs, directly,
 * from its slot or at the end of SetParameterIds. With a component, the constructor also registers
 * signals and slots that find their view again from the component when they are joined.
 */
#include "uilibrary/declarative/IViewControlled.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <algorithm>
#include <iterator>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

// The generator receives this view while the derived class is not yet constructed, so it may store
// the pointer but must not call OnParameterChanged, which is still pure virtual at that point.
IViewControlled::IViewControlled(IParameterControllerGenerator* generator, const std::vector<int>& parameterIds,
                                 SmartComponent* component)
    : mGenerator(generator)
    , mComponent(component)
{
    InitParameterControllers(parameterIds);
    RegisterParameterSlots();
}

IViewControlled::IViewControlled(IParameterControllerGenerator* generator, int parameterId, SmartComponent* component)
    : IViewControlled(generator, std::vector<int>{parameterId}, component)
{
}

// Leaves the list empty and the component null. SetParameterIds can bind parameters later if the
// generator is not null, but no signals or slots are registered then.
IViewControlled::IViewControlled(IParameterControllerGenerator* generator)
    : mGenerator(generator)
{
}

// Defined here because the header only forward-declares IParameterController, and the unique_ptr
// members need the complete type to delete it.
IViewControlled::~IViewControlled() = default;

std::string IViewControlled::ComponentName() const
{
    return mComponent != nullptr ? mComponent->getName().toStdString() : std::string();
}

// Run by InitParameterControllers, and by SetParameterIds ahead of its clear.
void IViewControlled::CheckParameterIds(const std::vector<int>& parameterIds) const
{
    if (mGenerator == nullptr)
        NRV_THROW("Init failed, ParameterController Generator is null for component " + ComponentName());
    if (parameterIds.empty())
        NRV_THROW("Init failed, no param id defined for component" + ComponentName());
}

// Appends to the list, so a rebind has to clear it first. A repeated id gets an entry of its own,
// but lookups by id stop at the first one.
void IViewControlled::InitParameterControllers(const std::vector<int>& parameterIds)
{
    CheckParameterIds(parameterIds);
    mParameterControllers.reserve(parameterIds.size());
    for (const int id : parameterIds)
    {
        ParameterControllerEntry entry;
        // True for the first entry alone: until the flags are changed, group operations reach just
        // that parameter.
        entry.mNotify = mParameterControllers.empty();
        // The entry takes ownership of the new controller. A null result is stored as well;
        // ForEachNotified skips it, while GetParameterController throws if its lookup ends there.
        entry.mController.reset(mGenerator->CreateParameterController(id, mComponent, this));
        entry.mParameterId = id;
        mParameterControllers.push_back(std::move(entry));
    }
}

namespace
{
// The view whose component owns the registry: every view registers on itself.
IViewControlled* ViewOf(SmartComponent& component)
{
    // A cast across the class hierarchy: it yields null when the component's actual class does not
    // derive from IViewControlled.
    return dynamic_cast<IViewControlled*>(&component);
}

// Builds a slot that runs body on the view, or an empty any when the owner is no view. The
// downcast holds because RegisterParameterSlots adds the table to a SmartComponent. The slot keeps
// a bare pointer, so it must not be called after the view is gone.
template <typename... Args, typename Body> boost::any MakeViewSlot(Slots& owner, Body body)
{
    IViewControlled* view = ViewOf(static_cast<SmartComponent&>(owner));
    if (view == nullptr)
        return {};
    return SlotFunction<Args...>([view, body](Args... values) { body(*view, values...); });
}
} // namespace

// One static table serves every view. Its functions therefore capture nothing and work out the
// view from the owner they are given.
const Signals::SharedSignal* IViewControlled::ParameterSignalTable(std::size_t& count)
{
    static const Signals::SharedSignal table[] = {
        {"ParameterValueChanged", 7,
         [](Signals& owner) -> boost::any
         {
             IViewControlled* view = ViewOf(static_cast<SmartComponent&>(owner));
             // An owner that is no view gives a null pointer of the signal's type, not an empty
             // any as the slots do.
             return view != nullptr ? &view->mValueChanged : static_cast<LazySignal<double>*>(nullptr);
         }},
        {"ParameterValueChangedWithParamId", 3,
         [](Signals& owner) -> boost::any
         {
             IViewControlled* view = ViewOf(static_cast<SmartComponent&>(owner));
             return view != nullptr ? &view->mValueChangedWithParamId : static_cast<LazySignal<int, float>*>(nullptr);
         }},
    };
    count = std::size(table);
    return table;
}

const Slots::SharedSlot* IViewControlled::ParameterSlotTable(std::size_t& count)
{
    using Text = const std::string&;
    static const Slots::SharedSlot table[] = {
        {"SwitchParam", 1,
         [](Slots& owner)
         { return MakeViewSlot<int>(owner, [](IViewControlled& view, int index) { view.SwitchParam(index); }); }},
        {"ResetParam", 4,
         [](Slots& owner)
         {
             // The text argument is ignored. One default, looked up with id 0, goes to every
             // notifying parameter, unlike ResetToDefault, where each gets its own.
             return MakeViewSlot<Text>(owner, [](IViewControlled& view, Text)
                                       { view.SetValueAll(view.GetDefaultValue(0), true); });
         }},
        {"Parameter_NotifyAll", 0,
         [](Slots& owner)
         {
             return MakeViewSlot<>(owner,
                                   [](IViewControlled& view)
                                   {
                                       // Changes the flags alone: the selected index stays and
                                       // OnParameterChanged is not called.
                                       for (auto& entry : view.mParameterControllers)
                                           entry.mNotify = true;
                                   });
         }},
        {"Parameter_NotifyFirst", 0,
         [](Slots& owner)
         {
             return MakeViewSlot<>(owner,
                                   [](IViewControlled& view)
                                   {
                                       for (auto& entry : view.mParameterControllers)
                                           entry.mNotify = false;
                                       if (!view.mParameterControllers.empty())
                                           view.mParameterControllers.front().mNotify = true;
                                   });
         }},
        {"Parameter_NotifyIdx", 2,
         [](Slots& owner)
         {
             return MakeViewSlot<int, int>(owner, [](IViewControlled& view, int index, int value)
                                           { view.SetParamNotify(index, value); });
         }},
    };
    count = std::size(table);
    return table;
}

// Called from the constructor and not on a rebind, so the tables are added once. A view without a
// component, such as FunctionGenerator, has no registry to add them to.
void IViewControlled::RegisterParameterSlots()
{
    if (mComponent == nullptr)
        return;
    // Every view offers the same signals and slots: their entries are made only when joined.
    std::size_t count = 0;
    const Signals::SharedSignal* signals = ParameterSignalTable(count);
    mComponent->AddSharedSignals(signals, count);
    const Slots::SharedSlot* slots = ParameterSlotTable(count);
    mComponent->AddSharedSlots(slots, count);
}

// Group reads and writes go through here, so an entry that is switched off or has no controller is
// left out.
template <typename Call> void IViewControlled::ForEachNotified(Call&& call)
{
    for (auto& entry : mParameterControllers)
        if (entry.mNotify && entry.mController != nullptr)
            call(*entry.mController);
}

IParameterController* IViewControlled::GetParameterController(int parameterId)
{
    // A selection replaces the requested id. With ids 10 and 11 and index 1 selected, asking for
    // 10 returns the controller of 11; with index -1 it returns that of 10, and an unknown 99
    // falls back to the first entry.
    if (mCurrentIndex >= 0 && mCurrentIndex < static_cast<int>(mParameterControllers.size()))
        parameterId = mParameterControllers[static_cast<std::size_t>(mCurrentIndex)].mParameterId;
    auto found =
        std::find_if(mParameterControllers.begin(), mParameterControllers.end(),
                     [parameterId](const ParameterControllerEntry& e) { return e.mParameterId == parameterId; });
    if (found == mParameterControllers.end())
        found = mParameterControllers.begin();
    if (found == mParameterControllers.end() || found->mController == nullptr)
        NRV_THROW("An IViewControlled does not have its IParameterController param_id " + std::to_string(parameterId));
    return found->mController.get();
}

// Like the queries below that take an id, this uses the lookup of GetParameterController, so the
// id counts only while nothing is selected.
int IViewControlled::GetParamInt(int parameterId)
{
    return GetParameterController(parameterId)->GetDisplayId();
}

void IViewControlled::GetParamName(std::string& text, int parameterId)
{
    text = GetParameterController(parameterId)->GetName();
}

void IViewControlled::GetParamDisplayName(std::string& text, int parameterId)
{
    text = GetParameterController(parameterId)->GetDisplayName();
}

void IViewControlled::GetParamValueText(std::string& text, int parameterId)
{
    text = GetParameterController(parameterId)->GetValueText();
}

// The plain number as decimal text, where GetParamValueText returns the text the controller makes
// itself.
void IViewControlled::GetParamValueAsText(std::string& text, int parameterId)
{
    text = Numbers::ToText(GetParameterController(parameterId)->GetValue());
}

float IViewControlled::GetDefaultValue(int parameterId)
{
    return GetParameterController(parameterId)->GetResetValue();
}

bool IViewControlled::IsParamFlagSet(int parameterId)
{
    return GetParameterController(parameterId)->IsResetable();
}

// Entries that don't notify are left out, so a position in the result need not be the index of the
// binding. The same goes for the two lists below.
std::vector<std::string> IViewControlled::GetNotifiedNames()
{
    std::vector<std::string> names;
    ForEachNotified([&](IParameterController& controller) { names.push_back(controller.GetName()); });
    return names;
}

std::vector<std::string> IViewControlled::GetNotifiedValueTexts()
{
    std::vector<std::string> texts;
    ForEachNotified([&](IParameterController& controller) { texts.push_back(controller.GetValueText()); });
    return texts;
}

std::vector<float> IViewControlled::GetNotifiedValues()
{
    std::vector<float> values;
    values.reserve(mParameterControllers.size());
    for (const ParameterControllerEntry& entry : mParameterControllers)
        if (entry.mNotify && entry.mController != nullptr)
            values.push_back(entry.mController->GetValue());
    return values;
}

// A tooltip name that has been set wins over the parameter's own display name.
void IViewControlled::GetDisplayName(std::string& text, int parameterId)
{
    if (!mTooltipName.empty())
        text = mTooltipName;
    else
        GetParamDisplayName(text, parameterId);
}

void IViewControlled::SetValuesAll(float first, float second, float third, bool notify)
{
    ForEachNotified([&](IParameterController& controller) { controller.SetValues(first, second, third, notify); });
}

void IViewControlled::SetValueAll(float value, bool notify)
{
    ForEachNotified([&](IParameterController& controller) { controller.SetValue(value, notify); });
}

// Writes a single parameter whatever its notify flag says; with a selection that is the selected
// one, not necessarily parameterId.
void IViewControlled::SetValue(int parameterId, float value, bool notify)
{
    GetParameterController(parameterId)->SetValue(value, notify);
}

// Each notifying parameter returns to its own reset value, so two of them may end at 0.2 and 0.7.
void IViewControlled::ResetToDefault(bool notify)
{
    ForEachNotified([&](IParameterController& controller) { controller.SetValue(controller.GetResetValue(), notify); });
}

// Goes by IsData and not by the notify flags, so a switched-off entry is written too.
void IViewControlled::SetParameterData(const void* data, std::size_t size, bool notify)
{
    for (auto& entry : mParameterControllers)
        if (entry.mController != nullptr && entry.mController->IsData())
            entry.mController->SetData(data, size, notify);
}

// The index is turned into an id and then looked up, so a selection overrides it. A bad index logs
// an error and passes -1 on, which falls back to the first entry when no id matches.
std::string IViewControlled::GetValueText(int index)
{
    return Numbers::ToText(GetParameterController(GetParamIdFromIndex(index))->GetValue());
}

int IViewControlled::GetParamIdFromIndex(int index) const
{
    if (index >= 0 && index < static_cast<int>(mParameterControllers.size()))
        return mParameterControllers[static_cast<std::size_t>(index)].mParameterId;
    Log()->Log("gui", CLog::kError, "Cannot find index ", index,
               " on the parameter controller list (size:", mParameterControllers.size(), ")");
    return -1;
}

// The reverse of GetParamIdFromIndex; for a repeated id it gives the first index.
int IViewControlled::GetIndexFromParamId(int parameterId) const
{
    for (std::size_t i = 0; i < mParameterControllers.size(); ++i)
        if (mParameterControllers[i].mParameterId == parameterId)
            return static_cast<int>(i);
    Log()->Log("gui", CLog::kError, "Cannot find param id ", parameterId,
               " on the parameter controller list (size:", mParameterControllers.size(), ")");
    return -1;
}

void IViewControlled::SetParamNotify(int index, int value)
{
    if (index >= 0 && index < static_cast<int>(mParameterControllers.size()))
        mParameterControllers[static_cast<std::size_t>(index)].mNotify = value > 0;
    // Before the first SwitchParam just the flag changes. Afterwards the first notifying entry
    // becomes the selected one and the view is told, even if a different index was passed: with
    // entry 0 on, switching on entry 2 selects 0. If no entry notifies, the selection stays.
    if (mCurrentIndex == -1)
        return;
    for (std::size_t i = 0; i < mParameterControllers.size(); ++i)
        if (mParameterControllers[i].mNotify)
        {
            mCurrentIndex = static_cast<int>(i);
            OnParameterChanged(mParameterControllers[i].mParameterId);
            return;
        }
}

// Makes one parameter the sole notifying and selected one. Once a selection exists, SetParamNotify
// already calls OnParameterChanged, so a view can be told twice in one switch and must cope with
// that.
void IViewControlled::SwitchParam(int index)
{
    for (auto& entry : mParameterControllers)
        entry.mNotify = false;
    SetParamNotify(index, 1);
    const int last = static_cast<int>(mParameterControllers.size()) - 1;
    // Among three entries, 5 becomes 2 and -1 becomes 0. The lower bound is applied last, so an
    // empty list gives 0 and not -1.
    mCurrentIndex = std::max(0, std::min(index, last));
    OnParameterChanged(GetParamIdFromIndex(mCurrentIndex));
}

// A parameter counts as discrete when its controller reports more than 0 items.
int IViewControlled::CheckDiscrete(int parameterId)
{
    IParameterController* controller = GetParameterController(parameterId);
    const int items = controller->GetNbItems();
    if (items > 0)
        return items;
    const std::string attached = mComponent != nullptr ? ComponentName() : std::string("None");
    NRV_THROW("IViewControlled - The parameter " + controller->GetName() + "(attached to " + attached +
              ") should be discrete but isn't, maybe you forgot to assign an item list for this parameter.");
}

void IViewControlled::CheckDiscreteCount(int parameterId, int count)
{
    // Throws by itself when there are no items, so the comparison below deals with discrete
    // parameters alone.
    const int items = CheckDiscrete(parameterId);
    if (items == count)
        return;
    const std::string attached = mComponent != nullptr ? ComponentName() : std::string("None");
    NRV_THROW("IViewControlled - The parameter " + GetParameterController(parameterId)->GetName() + "(attached to " +
              attached + ") have " + std::to_string(items) +
              " discrete values but this not match to the component nb values (" + std::to_string(count) + ")");
}

// Hands over a plain pointer to a controller the entry still owns. SetParameterIds makes new
// entries without calling this, so it has to be called again after a rebind.
void IViewControlled::InitMidiAssignables(IMidiAssignmentManager* manager, juce::Component* component)
{
    for (auto& entry : mParameterControllers)
        entry.mMidiAssignable.Init(manager, component, entry.mController.get());
}

// Ignores the selection, unlike GetParameterController. An unknown id gives the first entry's
// object and an empty list gives null. The pointer leads into the list, so it ends with the next
// SetParameterIds.
MidiAssignable* IViewControlled::GetMidiAssignable(int parameterId)
{
    for (auto& entry : mParameterControllers)
        if (entry.mParameterId == parameterId)
            return &entry.mMidiAssignable;
    return mParameterControllers.empty() ? nullptr : &mParameterControllers.front().mMidiAssignable;
}

// Kept apart from the list, so lookups and group writes don't reach it. The generator must not be
// null. A new controller is created before the previous one is deleted.
void IViewControlled::SetAuxiliaryController(int parameterId)
{
    mAuxiliaryController.reset(mGenerator->CreateParameterController(parameterId, mComponent, this));
}

void IViewControlled::SetParameterIds(const std::vector<int>& parameterIds)
{
    // Checked before anything is deleted, so a refused list leaves a working view.
    CheckParameterIds(parameterIds);
    const bool hadEntries = !mParameterControllers.empty();
    // Saved before the clear, which destroys the entry it is read from.
    const int firstId = hadEntries ? mParameterControllers.front().mParameterId : -1;
    // The list must be empty before the new entries are made, since the first one gets its notify
    // flag from that.
    mParameterControllers.clear();
    InitParameterControllers(parameterIds);
    // Going from ids 10 and 11 to 12 and 10 selects index 1. Going to 12 and 13 logs an error,
    // returns -1 and ends at 0. A view that had no entries skips the search and its log line.
    int index = hadEntries ? GetIndexFromParamId(firstId) : 0;
    if (index < 0)
        index = 0;
    // Leaves an entry selected, so from here on lookups by id return the selected controller.
    SwitchParam(index);
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
