/*
 * Shows the children of a preset as a row of groups, each with a loader and optional buttons, and
 * keeps them in step with the preset manager. Groups are built once the child components exist,
 * then the save popup is looked up and a first refresh fills them. Manager callbacks refresh the
 * groups from its state; user actions go the other way, loading presets through the manager,
 * storing the new identities and announcing the result. Groups with the same number share a
 * preset, so a change in one reaches the others. Several steps read the current group number,
 * which therefore has to be settled before signals are sent.
 */
#include "uilibrary/preset/components/PresetMultiLoaderComponent.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/preset/components/PresetLoaderComponent.h"
#include "uilibrary/widgets/Button.h"

#include <climits>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::SmartComponent;

const char* const kSource = "preset/components/PresetMultiLoaderComponent";
const char* const kLoaderSignal = "ComponentChanged";
const char* const kPresetChangedSlot = "presetchanged";

CLog* PresetMultiLoaderComponentLog()
{
    return CSingleton<CLog>::GetInstance();
}

// Toward zero, never below 0; kept below the largest int so that the new-group item's id fits.
int GroupCount(double value)
{
    // NaN and values outside the range of int are caught first, since converting them to int is
    // undefined behaviour. In between, 3.7 gives 3 and 0.9 gives 0.
    if (std::isnan(value) || value <= 0.0)
        return 0;
    if (value >= static_cast<double>(INT_MAX - 1))
        return INT_MAX - 1;
    return static_cast<int>(value);
}

// Only a change is made: a refresh runs on every preset change and most leave the controls as they
// were.
void ShowOrHide(SmartComponent* component, bool open)
{
    if (component == nullptr || component->isVisible() == open)
        return;
    if (open)
        component->Open("");
    else
        component->Close("");
}

// Looser than comparing whole identities: two that differ in another field still match.
bool SameName(const PresetDataId& a, const PresetDataId& b)
{
    return a.name == b.name && a.pack == b.pack;
}
} // namespace

PresetMultiLoaderComponent* PresetMultiLoaderComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                               IPresetManager* manager,
                                                               DeclarativeUI::SmartComponentAttributes& context)
{
    // Without an element the attribute is null too, so the one check below covers both cases.
    const DeclarativeUI::XmlAttribute* count = element != nullptr ? element->first_attribute("nb-child") : nullptr;
    xml_tools::CheckAttribute(count, kSource, __LINE__, "nb-child");
    // The count may be an expression using the view's variables, not just a literal number.
    const int groups = GroupCount(ArithmeticExpression::Evaluate(xml_tools::Text(count), context.mVariables));
    return new PresetMultiLoaderComponent(name, manager, context.mBuilderOption, groups);
}

PresetMultiLoaderComponent::PresetMultiLoaderComponent(const std::string& name, IPresetManager* manager, int slot,
                                                       int groupCount)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mManager(manager)
    , mSlot(slot)
    , mGroupCount(groupCount)
{
    RegisterSignal("Children_State_Changed", 2, &mChildrenStateChanged);
    RegisterSignal("CurrentGroupChanged_PresetName", 4, &mCurrentGroupPresetName);
    RegisterSignal("CurrentGroupChanged_Id", 4, &mCurrentGroupId);
    // The slot's name has to be the constant that the loaders are connected to later; a mismatch
    // makes that connection fail with an exception.
    RegisterSlot<const std::string&>(
        kPresetChangedSlot, 4,
        SlotFunction<const std::string&>([this](const std::string& loader) { OnPresetChanged(loader); }));
    RegisterSlot<const std::string&>("EditPreviousGroup", 4,
                                     SlotFunction<const std::string&>([this](const std::string&) { EditGroup(-1); }));
    RegisterSlot<const std::string&>("EditNextGroup", 4,
                                     SlotFunction<const std::string&>([this](const std::string&) { EditGroup(1); }));
    // The manager calls back through this pointer, so the destructor has to take it out again.
    if (mManager != nullptr)
        mManager->AddListener(this);
}

PresetMultiLoaderComponent::~PresetMultiLoaderComponent()
{
    // The controls keep a plain pointer to this object, so each one it registered with must drop
    // it. The loaders are not in the list because they are joined by a signal and not by a
    // listener.
    for (const Group& group : mGroups)
        for (SmartComponent* component :
             {static_cast<SmartComponent*>(group.next), static_cast<SmartComponent*>(group.previous),
              static_cast<SmartComponent*>(group.save), static_cast<SmartComponent*>(group.single), group.label})
            if (component != nullptr)
                component->RemoveListener(this);
    if (mManager != nullptr)
        mManager->RemoveListener(this);
    mChildrenStateChanged.disconnect_all_slots();
    mCurrentGroupPresetName.disconnect_all_slots();
    mCurrentGroupId.disconnect_all_slots();
}

void PresetMultiLoaderComponent::UpdateAfterChildrenLoading()
{
    // A second call must not go on: it would add the groups, the listeners and the connections
    // again.
    if (!mGroups.empty())
        return;
    for (int n = 1; n <= mGroupCount; ++n)
    {
        // Component names count from 1 while indices count from 0: the group with index 1 looks
        // for "PresetMultiLoader_Button_next2".
        const std::string number = std::to_string(n);
        const auto button = [this, &number](const std::string& prefix)
        { return dynamic_cast<Button*>(GetChildComponent(prefix + number, true)); };
        Group group;
        group.index = n - 1;
        group.single = button("PresetMultiLoader_Button_Single");
        group.previous = button("PresetMultiLoader_Button_previous");
        group.next = button("PresetMultiLoader_Button_next");
        group.save = button("PresetMultiLoader_Button_save");
        group.label = GetChildComponent("PresetMultiLoader_SC_Group" + number, true);
        group.loader =
            dynamic_cast<PresetLoaderComponent*>(GetChildComponent("PresetMultiLoader_Preset_Single" + number, true));
        // The loader is the one child a group cannot do without. Other methods use it without a
        // null check, while the buttons and the label may be absent.
        if (group.loader == nullptr)
            throw CException("The PresetLoaderComponent has not been defined - PresetMultiLoader_Preset_Single" +
                                 number,
                             kSource, __LINE__);
        group.loader->SetShowFilterMenu(false);
        if (!DeclarativeUI::SignalConnector(group.loader, this).Connect(kLoaderSignal, kPresetChangedSlot))
            throw CException(std::string("Cannot connect signal ") + kLoaderSignal +
                                 " from PresetLoaderComponent to slot " + kPresetChangedSlot +
                                 " from PresetMultiLoaderComponent",
                             kSource, __LINE__);
        // Listened to only once the group is complete, so a failed group leaves no listener behind.
        for (SmartComponent* component :
             {static_cast<SmartComponent*>(group.single), static_cast<SmartComponent*>(group.previous),
              static_cast<SmartComponent*>(group.next), static_cast<SmartComponent*>(group.save), group.label})
            if (component != nullptr)
                component->AddListener(this);
        mGroups.push_back(group);
    }
}

void PresetMultiLoaderComponent::InitAfterAllGUILoaded(SmartComponent* root)
{
    SmartComponent* popup = root != nullptr ? root->GetChildComponent("PresetSavePopup", true) : nullptr;
    // The cast of a null pointer is null, so the test below covers a missing root, a missing popup
    // and a component of the wrong type.
    mSavePopup = dynamic_cast<ISavePopup*>(popup);
    if (mSavePopup == nullptr)
        throw std::runtime_error("Mandatory component preset save popup not found in PresetMultiLoaderComponent");
    // The same object through its other base: one pointer hands over the preset, the other opens
    // the component.
    mSavePopupComponent = popup;
    CurrentPresetChanged();
}

void PresetMultiLoaderComponent::PresetManagerChanged()
{
    PresetMultiLoaderComponentLog()->Log("gui", CLog::kNotice,
                                         "PresetMultiLoaderComponent : the preset manager has changed ");
    CurrentPresetChanged();
}

void PresetMultiLoaderComponent::CurrentPresetChanged()
{
    // Read in place while only the loaders change; showing and hiding the controls comes after,
    // since the view may have joined their visibility signals to anything, the manager included.
    const PresetDataId& preset = SlotPreset();
    const std::vector<PresetDataId>& children = SlotChildren();
    // Copied out, so the later steps do not need the references once controls have been shown or
    // hidden.
    const int mode = preset.mode;
    // The preset's text is long to make: only for a line that is written.
    if (PresetMultiLoaderComponentLog()->IsEnabled("gui", CLog::kNotice))
        PresetMultiLoaderComponentLog()->Log(
            "gui", CLog::kNotice, "PresetMultiLoaderComponent : the current preset has changed ", preset.ToString());
    const bool withChildren = !children.empty();
    const bool canSave = withChildren && mManager != nullptr && mManager->CanSavePresets();
    for (std::size_t i = 0; i < mGroups.size(); ++i)
    {
        Group& group = mGroups[i];
        // Groups beyond the children show the preset itself. With 4 groups and 2 children, groups
        // 0 and 1 show the children, and 2 and 3 both show the preset. Without children the whole
        // row shows it, with the loaders disabled.
        const PresetDataId& shown = i < children.size() ? children[i] : preset;
        // Most refreshes show what the group showed: a comparison costs less than a copy.
        if (group.identity != shown)
            group.identity = shown;
        // Set without notification: a notified change would come back through OnPresetChanged and
        // load the preset again.
        group.loader->SetPreset(group.identity, false);
        group.loader->setEnabled(withChildren);
    }
    for (const Group& group : mGroups)
    {
        ShowOrHide(group.next, withChildren);
        ShowOrHide(group.previous, withChildren);
        ShowOrHide(group.label, withChildren);
        ShowOrHide(group.save, canSave);
    }
    // The numbers come first because sending compares each group with the current number, which is
    // set here.
    UpdateGroupNumbers(mode);
    SendSingleStateChanged(mode);
}

void PresetMultiLoaderComponent::PresetIdChanged(const PresetDataId& id, bool isSlot)
{
    // A change that does not concern a slot has no group to update.
    if (!isSlot)
        return;
    const std::string marker = mManager != nullptr ? mManager->GetModifiedMarker() : std::string();
    for (const Group& group : mGroups)
    {
        // Several groups may hold the preset, so the search goes on after a match.
        if (!SameName(group.identity, id))
            continue;
        // Only the text is renewed, to add or drop the modified marker; the identity and the
        // numbers stay.
        group.loader->RefreshText();
        if (group.number == mCurrentGroupNumber)
            mCurrentGroupPresetName(group.identity.name + marker);
    }
}

void PresetMultiLoaderComponent::UpdateGroupNumbers()
{
    UpdateGroupNumbers(SlotPreset().mode);
}

// Gives each group its number and makes the first group's number the current one, so a refresh
// drops a choice made with EditGroup. In mode 1, groups with the same preset name share a number:
// "Bass", "Lead", "Bass" become 0, 1, 0. The pack is not compared. In mode 0 the groups all get 0,
// and in another mode they keep the numbers they had.
void PresetMultiLoaderComponent::UpdateGroupNumbers(int mode)
{
    mCurrentGroupNumber = -1;
    if (mode == 1)
    {
        // The name of each number's first group: number k is position k.
        std::vector<const std::string*> names;
        // The pointers lead into the groups' own identities, which stay put because neither the
        // vector nor the names change in this loop.
        names.reserve(mGroups.size());
        for (Group& group : mGroups)
        {
            std::size_t number = 0;
            while (number < names.size() && *names[number] != group.identity.name)
                ++number;
            if (number == names.size())
                names.push_back(&group.identity.name);
            group.number = static_cast<int>(number);
        }
    }
    else if (mode == 0)
    {
        for (Group& group : mGroups)
            group.number = 0;
    }
    for (const Group& group : mGroups)
        ShowGroupNumber(group);
    // With no groups the current number stays at -1.
    if (mCurrentGroupNumber == -1 && !mGroups.empty())
        mCurrentGroupNumber = mGroups.front().number;
}

void PresetMultiLoaderComponent::ShowGroupNumber(const Group& group)
{
    if (group.label == nullptr)
        return;
    // Numbers count from 0 inside and from 1 on the label.
    group.label->SetText(std::to_string(group.number + 1));
    group.label->repaint();
}

void PresetMultiLoaderComponent::SendSingleStateChanged()
{
    SendSingleStateChanged(SlotPreset().mode);
}

// Tells listeners which groups are being edited, then the name and number of the current one. It
// relies on the current number being up to date and changes nothing itself.
void PresetMultiLoaderComponent::SendSingleStateChanged(int mode)
{
    PresetMultiLoaderComponentLog()->Log("gui", CLog::kNotice,
                                         "PresetMultiLoaderComponent : send single state changed ");
    if (mode == 1)
    {
        // The groups sharing the current number are marked together. With numbers 0, 1, 0 and
        // current 0, the states sent are 1, 0, 1.
        for (const Group& group : mGroups)
            mChildrenStateChanged(group.index, group.number == mCurrentGroupNumber ? 1 : 0);
    }
    else if (mode == 0)
    {
        // Here the index decides, since in this mode UpdateGroupNumbers gives the groups the same
        // number and comparing it would mark them all.
        for (const Group& group : mGroups)
            mChildrenStateChanged(group.index, group.index == 0 ? 1 : 0);
    }
    const std::string marker = mManager != nullptr ? mManager->GetModifiedMarker() : std::string();
    // Groups with one number stand for one preset, so the first match speaks for them and the loop
    // stops. The id goes out as text counted from 1, like the label.
    for (const Group& group : mGroups)
        if (group.number == mCurrentGroupNumber)
        {
            mCurrentGroupPresetName(group.identity.name + marker);
            mCurrentGroupId(std::to_string(group.number + 1));
            break;
        }
}

// Moves the current number to the next or previous used one that may be edited, going round at the
// ends. The search runs over positions by number, not over the groups on screen. With numbers 0,
// 1, 0, 2 the positions 0 to 2 are filled and 3 is empty: going forward from 2 passes 3, starts
// again at 0 and stops there if its Single button is on.
void PresetMultiLoaderComponent::EditGroup(int direction)
{
    const std::vector<Group> groups = GetGroupsByNumber();
    const int count = static_cast<int>(groups.size());
    const auto eligible = [this, &groups](int k)
    {
        // The record is the first group with that number, so its Single button decides for the
        // others sharing it. A group without the button counts as on.
        const Group& record = groups[static_cast<std::size_t>(k)];
        return record.number != -1 && record.number != mCurrentGroupNumber &&
               (record.single == nullptr || record.single->GetToggleState());
    };
    int found = -1;
    if (direction > 0)
    {
        // If the current number is not among the positions, start stays at -1: the first scan then
        // covers the whole list and the second has nothing to do.
        int start = -1;
        for (int k = 0; k < count && start == -1; ++k)
            if (groups[static_cast<std::size_t>(k)].number == mCurrentGroupNumber)
                start = k;
        for (int k = start + 1; k < count && found == -1; ++k)
            if (eligible(k))
                found = k;
        for (int k = 0; k < start && found == -1; ++k)
            if (eligible(k))
                found = k;
    }
    else
    {
        // The mirror of the forward case: a start of count means not found, and the scan then
        // begins at the last position.
        int start = count;
        for (int k = count - 1; k >= 0 && start == count; --k)
            if (groups[static_cast<std::size_t>(k)].number == mCurrentGroupNumber)
                start = k;
        for (int k = start - 1; k >= 0 && found == -1; --k)
            if (eligible(k))
                found = k;
        for (int k = count - 1; k > start && found == -1; --k)
            if (eligible(k))
                found = k;
    }
    // The result is a number, not an index, so it stays valid for the groups sharing it.
    if (found != -1)
        mCurrentGroupNumber = groups[static_cast<std::size_t>(found)].number;
    else
        PresetMultiLoaderComponentLog()->Log(
            "gui", CLog::kNotice, "PresetMultiLoaderComponent : No free group - dont change the active one's");
    // Sent even when the search found nothing, so listeners get the unchanged state again.
    SendSingleStateChanged();
}

// Takes the preset just chosen in one loader to each group with the same number. With numbers 0,
// 1, 0, a choice in group 0 is loaded into 0 and 2. The loader's menu must already hold the new
// id, since the argument carries only its name. The numbers themselves are not worked out again
// here.
void PresetMultiLoaderComponent::OnPresetChanged(const std::string& loaderName)
{
    const Group* changed = nullptr;
    // A name that fits no loader ends the call without any change.
    for (const Group& group : mGroups)
        if (group.loader->getName().toStdString() == loaderName)
        {
            changed = &group;
            break;
        }
    if (changed == nullptr)
        return;
    const int number = changed->number;
    // A copy, because the loop sets the same loader's selection and the manager may act on the
    // load in between.
    const PresetDataId identity = changed->loader->GetMenu().GetSelectedPresetId();
    try
    {
        for (Group& group : mGroups)
        {
            if (group.number != number)
                continue;
            // Loading comes before showing: if it throws, this group's loader and identity have
            // not been touched in this pass.
            if (mManager != nullptr)
                mManager->LoadChildPreset(identity, group.index);
            group.loader->SetPreset(identity, false);
            group.identity = identity;
        }
    }
    catch (const std::exception& error)
    {
        // Reached from JUCE callbacks, where an escaping exception would end the program. The loader
        // that asked goes back to what its group holds.
        PresetMultiLoaderComponentLog()->Log("gui", CLog::kError, "PresetMultiLoaderComponent ",
                                             getName().toStdString(), " : cannot load the preset : ", error.what());
        // The menu already holds the refused choice, while the group's identity still has its
        // former value, so the display is put back from there.
        changed->loader->SetPreset(changed->identity, false);
        return;
    }
    // Reached only after the loads went through, so a failed choice is neither stored nor
    // announced.
    StoreGroupIds();
    SendSingleStateChanged();
}

void PresetMultiLoaderComponent::StoreGroupIds()
{
    if (mManager == nullptr)
        return;
    // Starts from the manager's list and overwrites the places that have a group, so the number of
    // children never changes. With 4 groups and 2 children only the first two identities are
    // stored; with 6 children the last two are kept.
    std::vector<PresetDataId> children = mManager->GetCurrentChildren();
    for (std::size_t i = 0; i < mGroups.size() && i < children.size(); ++i)
        children[i] = mGroups[i].identity;
    mManager->SetCurrentChildren(children);
}

// Returns a copy, which stays valid when the manager's state changes, unlike the reference from
// SlotPreset.
PresetDataId PresetMultiLoaderComponent::GetSlotPresetId() const
{
    return SlotPreset();
}

std::vector<PresetDataId> PresetMultiLoaderComponent::GetSlotChildren() const
{
    return SlotChildren();
}

// Slot 0 is the whole preset: its own identity and children, whatever slot the manager is on.
const PresetDataId& PresetMultiLoaderComponent::SlotPreset() const
{
    // Static, so the reference returned without a manager does not dangle.
    static const PresetDataId none;
    if (mManager == nullptr)
        return none;
    const PresetData& preset = mManager->GetState().preset;
    // Slots count from 1: slot 2 reads children[1]. A slot past the end falls back to the whole
    // preset, as does slot 0.
    if (mSlot > 0 && static_cast<std::size_t>(mSlot) <= preset.children.size())
        return preset.children[static_cast<std::size_t>(mSlot - 1)];
    return preset.id;
}

const std::vector<PresetDataId>& PresetMultiLoaderComponent::SlotChildren() const
{
    static const std::vector<PresetDataId> none;
    if (mManager == nullptr)
        return none;
    const PresetData& preset = mManager->GetState().preset;
    // The children of a child are kept one level down, under the same position. A slot without an
    // entry there gets the preset's own children.
    if (mSlot > 0 && static_cast<std::size_t>(mSlot) <= preset.grandchildren.size())
        return preset.grandchildren[static_cast<std::size_t>(mSlot - 1)];
    return preset.children;
}

// Reads the loader's menu and not the stored identity, so it gives what the loader has selected at
// the moment. An index out of range gives an empty identity.
PresetDataId PresetMultiLoaderComponent::GetGroupPresetId(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= mGroups.size())
        return PresetDataId();
    return mGroups[static_cast<std::size_t>(index)].loader->GetMenu().GetSelectedPresetId();
}

// Turns the groups round into a list indexed by number. Numbers 0, 1, 0 give group 0, group 1 and
// an empty position, recognised by its index of -1. The entries are copies, so changes to them do
// not reach the groups.
std::vector<PresetMultiLoaderComponent::Group> PresetMultiLoaderComponent::GetGroupsByNumber() const
{
    // One position per group: the groups are built for every count the description gives.
    std::vector<Group> byNumber(mGroups.size());
    for (const Group& group : mGroups)
    {
        if (group.number < 0 || static_cast<std::size_t>(group.number) >= byNumber.size())
            continue;
        Group& position = byNumber[static_cast<std::size_t>(group.number)];
        // The first group with a number keeps the position; later ones with the same number are
        // dropped.
        if (position.index == -1)
            position = group;
    }
    return byNumber;
}

void PresetMultiLoaderComponent::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    // Needed for the comparisons below as well: a group's missing controls are null and would
    // match a null component.
    if (component == nullptr)
        return;
    for (std::size_t i = 0; i < mGroups.size(); ++i)
    {
        const Group& group = mGroups[i];
        // The button's toggle state is read when EditGroup runs, so the click itself asks for
        // nothing here.
        if (component == group.single)
            return;
        if (component == group.label)
            return ShowGroupMenu(i);
        if (component == group.previous)
            return StepGroup(i, false);
        if (component == group.next)
            return StepGroup(i, true);
        if (component == group.save)
            return OpenSavePopup(i);
    }
}

// Lets the user move a group to another number. Choosing a used number also takes over the preset
// of the first group there; choosing the new one changes just the number and the label. The
// group's former state is kept so that a failed copy can be undone.
void PresetMultiLoaderComponent::ShowGroupMenu(std::size_t index)
{
    const std::vector<Group> groups = GetGroupsByNumber();
    const int count = static_cast<int>(groups.size());
    juce::PopupMenu menu;
    menu.addSectionHeader("Assign To");
    // With every position taken, the new group's item lies past the list and does nothing.
    int firstFree = count;
    for (int j = 0; j < count; ++j)
    {
        const Group& record = groups[static_cast<std::size_t>(j)];
        // Item ids are the position plus 1, because JUCE returns 0 when a menu is dismissed.
        if (record.index != -1)
            menu.addItem(j + 1, nrv::text::TextFromBytes("G" + std::to_string(j + 1) + ": " + record.identity.name));
        else if (firstFree == count)
            firstFree = j;
    }
    menu.addSeparator();
    // With numbers 0, 1, 0 the first free position is 2 and the id 3. With 0, 1, 2 the id is 4,
    // which gives position 3 and is turned away by the range check below.
    menu.addItem(firstFree + 1, "Create New group");

    SmartComponent* label = mGroups[index].label;
    const int chosen = nrv::platform::GetModal().ShowMenu(
        menu, juce::PopupMenu::Options().withTargetComponent(static_cast<juce::Component*>(label)));
    const int j = chosen - 1;
    if (j < 0 || j >= count)
        return;
    const Group& record = groups[static_cast<std::size_t>(j)];
    PresetMultiLoaderComponentLog()->Log("gui", CLog::kNotice, "Assign Voice to group ", record.number,
                                         " not yet assigned");
    Group& group = mGroups[index];
    // A full copy, holding both the number and the identity that the error path needs.
    const Group before = group;
    group.number = j;
    ShowGroupNumber(group);
    // An empty position has no preset to take over, so the group keeps its own.
    if (record.index == -1)
        return;
    const int source = record.index;
    PresetMultiLoaderComponentLog()->Log("gui", CLog::kNotice, "Copy voice ", source, " to ", group.index,
                                         " onto group ", record.number);
    // Read from the group itself, since the record is only a copy used to find it.
    const PresetDataId identity = mGroups[static_cast<std::size_t>(source)].identity;
    group.loader->SetPreset(identity, false);
    group.identity = identity;
    // The identities are stored before the manager copies the voice, so a failure below has to
    // store the old ones again.
    StoreGroupIds();
    SendSingleStateChanged();
    try
    {
        if (mManager != nullptr)
            mManager->ApplyPresetToSlot(source, mGroups[index].index);
    }
    catch (const std::exception& error)
    {
        // A JUCE callback: an escaping exception would end the program. The voice was not copied, so
        // the group goes back to what it was.
        PresetMultiLoaderComponentLog()->Log("gui", CLog::kError, "PresetMultiLoaderComponent ",
                                             getName().toStdString(), " : cannot copy the voice : ", error.what());
        // Brings back number and identity together; label, loader, stored children and listeners
        // then follow in the same order as above.
        group = before;
        ShowGroupNumber(group);
        group.loader->SetPreset(group.identity, false);
        StoreGroupIds();
        SendSingleStateChanged();
    }
}

void PresetMultiLoaderComponent::StepGroup(std::size_t index, bool forward)
{
    // Steps through the loader's own menu, so the list and the order are the ones its popup uses.
    PresetLoaderComponent* loader = mGroups[index].loader;
    PresetPopupMenu& menu = loader->GetMenu();
    int position = 0;
    try
    {
        position = forward ? menu.Next() : menu.Previous();
    }
    catch (const std::exception& error)
    {
        // A JUCE callback: an escaping exception would end the program. The group stays as it was.
        PresetMultiLoaderComponentLog()->Log("gui", CLog::kError, "PresetMultiLoaderComponent ",
                                             getName().toStdString(), " : no preset menu : ", error.what());
        return;
    }
    // A position past the end of the list names no entry, so the loader keeps what it shows.
    if (position < static_cast<int>(menu.GetList().size()))
        loader->SetPreset(menu.GetSelectedPresetId(), false);
    loader->repaint();
    // Called directly, as the loader was set without notification. This loads the preset and
    // carries it to the other groups with the same number.
    OnPresetChanged(loader->getName().toStdString());
}

void PresetMultiLoaderComponent::OpenSavePopup(std::size_t index)
{
    // Remembered because the popup answers later through OnSave, which is given the new identity
    // but not the group.
    mGroupBeingSaved = static_cast<int>(index);
    if (mSavePopup == nullptr)
        return;
    // The popup first gets the preset and the listener, and is then opened as a component, so it
    // has its data when it appears.
    mSavePopup->Open(GetGroupPresetId(mGroupBeingSaved), this);
    mSavePopupComponent->Open("");
}

// Runs when the popup answers. It builds the data of the remembered group, gives it the identity
// chosen in the popup, writes it to disk and then treats it like a preset picked in the loader, so
// groups sharing the number follow.
void PresetMultiLoaderComponent::OnSave(const PresetDataId& identity)
{
    const int saving = mGroupBeingSaved;
    if (mManager != nullptr && saving >= 0 && static_cast<std::size_t>(saving) < mGroups.size())
    {
        try
        {
            PresetData preset;
            mManager->BuildPartPresetData(preset, GetGroupPresetId(saving), saving);
            // Replaces the identity the data was built with, so the preset is saved under the one
            // from the popup.
            preset.id = identity;
            // An invalid identity skips the saving, but the refresh at the end still runs.
            if (identity.IsValid())
            {
                // Written before it is shown: if writing throws, the loader still names the old
                // preset.
                mManager->SavePresetToDisk(preset, 0);
                PresetLoaderComponent* loader = mGroups[static_cast<std::size_t>(saving)].loader;
                // OnPresetChanged reads the id back from the loader's menu, so it has to be set
                // there first.
                loader->SetPreset(preset.id, false);
                OnPresetChanged(loader->getName().toStdString());
            }
        }
        catch (const std::exception& error)
        {
            // A JUCE callback: an escaping exception would end the program. Nothing is saved.
            PresetMultiLoaderComponentLog()->Log("gui", CLog::kError, "PresetMultiLoaderComponent ",
                                                 getName().toStdString(),
                                                 " : cannot save the group's preset : ", error.what());
        }
    }
    // Runs after success, failure and a skipped save alike, so the row ends up showing what the
    // manager holds. It also makes the first group current again.
    CurrentPresetChanged();
}

void RegisterPresetMultiLoader()
{
    // The context is dereferenced without a check, so whoever calls the factory must supply one;
    // the element and the manager may be null as far as the constructor is concerned.
    DeclarativeUI::RegisterComponentFactory(
        "presetmultiloader",
        [](const DeclarativeUI::ComponentFactoryArguments& a) -> SmartComponent*
        { return PresetMultiLoaderComponent::Create(a.element, a.title, a.presetManager, *a.context); });
}
} // namespace Velmora::JuceVelmoraLib
