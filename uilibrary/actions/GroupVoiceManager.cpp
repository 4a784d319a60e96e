/*
 * Keeps the voices' drop-downs, their edit buttons and the currently edited group in step. Create
 * finds the components by name and hands each pair to AddChild, which listens to both. Clicks, the
 * bound parameter and the "EditGroup1" slot all change mCurrentEditedGroup and then call
 * UpdateEditedGroup, which refreshes the buttons and emits the signal. A voice's group is not
 * stored here: it is read from its drop-down each time. Since signals and the menu can run other
 * code that changes the list of voices, the loops and the menu code work on copies or check again.
 */
#include "uilibrary/actions/GroupVoiceManager.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/base/AliasExpansion.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Combobox.h"

#include <climits>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;
using xml_tools::Text;

const char* const kGroupVoiceManagerSource = "actions/GroupVoiceManager";

CLog* GroupVoiceManagerLog()
{
    return CSingleton<CLog>::GetInstance();
}

// Toward zero; kept one below the largest int so that the new-group item's id stays representable.
int VoiceCount(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX - 1))
        return INT_MAX - 1;
    return static_cast<int>(value);
}

// The raw value a drop-down shows: its current item's parameter index, -1 for none.
int RawValue(Combobox* combobox)
{
    return combobox != nullptr ? combobox->GetParamIndex() : -1;
}

// A missing root gives null just like an unknown name, so Create reports both with its "not found"
// error.
SmartComponent* FindComponent(SmartComponent* root, const std::string& name)
{
    return root != nullptr ? root->GetChildComponent(name, true) : nullptr;
}

// Component names may contain aliases, so the text is expanded before it is used for the look-up.
std::string ReadName(const XmlNode* child, const char* attribute, const std::map<std::string, std::string>& constants)
{
    const XmlAttribute* found = child->first_attribute(attribute);
    xml_tools::CheckAttribute(found, kGroupVoiceManagerSource, __LINE__, attribute);
    return DeclarativeUI::ReplaceAliases(Text(found), constants);
}
} // namespace

GroupVoiceManager* GroupVoiceManager::Create(XmlNode* element, const std::string& title, IPresetManager* presetManager,
                                             DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlAttribute* nbVoices = element->first_attribute("nb-voices");
    xml_tools::CheckAttribute(nbVoices, kGroupVoiceManagerSource, __LINE__, "nb-voices");
    // "nb-voices" is an arithmetic expression, not just a number, and may use the context's
    // variables.
    const int count = VoiceCount(ArithmeticExpression::Evaluate(Text(nbVoices), context.mVariables));
    const int parameterId = DeclarativeUI::GetParametersAttributes(element, title, context).mMainParameter.mParameterId;

    // Owned here until it is complete: a failure below unregisters it from every component.
    auto manager = std::make_unique<GroupVoiceManager>(title, count, presetManager, context.mBuilder, parameterId);
    if (const XmlAttribute* prefix = element->first_attribute("group-prefix"))
        manager->SetGroupPrefix(Text(prefix));

    auto* root = dynamic_cast<SmartComponent*>(context.mRootComponent);
    // Worked on as a copy, so the aliases of the expanded entries do not reach the context's own
    // constants.
    std::map<std::string, std::string> constants = context.mConstants;
    for (const DeclarativeUI::AliasExpansionEntry& entry :
         DeclarativeUI::ReplaceNodeGetListOfAliasMap(element, context))
    {
        DeclarativeUI::ReplaceConstants(entry.aliases, constants);
        for (const XmlNode* child = entry.node->first_node("children"); child != nullptr;
             child = child->next_sibling("children"))
        {
            const std::string groupName = ReadName(child, "group_component", constants);
            SmartComponent* group = FindComponent(root, groupName);
            if (group == nullptr)
                NRV_THROW("Child component " + groupName + " not found for GroupVoiceManager " + title);
            auto* combobox = dynamic_cast<Combobox*>(group);
            if (combobox == nullptr)
                NRV_THROW("Child component " + groupName + " should be a combobox for GroupVoiceManager " + title);

            const std::string editName = ReadName(child, "edit_component", constants);
            SmartComponent* edit = FindComponent(root, editName);
            if (edit == nullptr)
                NRV_THROW("Child component " + editName + " not found for GroupVoiceManager " + title);
            auto* button = dynamic_cast<Button*>(edit);
            if (button == nullptr)
                NRV_THROW("Child component " + editName + " should be a button for GroupVoiceManager " + title);

            // Both components have been found and have the right type by now, so a voice is never
            // added with only one of them from here.
            manager->AddChild(combobox, button);
        }
    }
    // Gives up ownership only after every voice was added; the caller receives a raw pointer.
    return manager.release();
}

GroupVoiceManager::GroupVoiceManager(const std::string& title, int nbVoices, IPresetManager* presetManager,
                                     DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : ISmartComponentListener(title + "_Listener")
    , IViewControlled(generator, parameterId, nullptr)
    , mPresetManager(presetManager)
    , mNbVoices(nbVoices)
{
    RegisterSignal("CurrentEditedGroupChanged", 1, &mCurrentEditedGroupChanged);
    // Lets a connected signal go back to the group of the first voice, by the same route as the
    // end of UI building.
    RegisterSlot<>("EditGroup1", 0, SlotFunction<>([this] { InitAfterAllGUILoaded(); }));
}

// The components hold a pointer to this listener, so it is taken out of each one before the object
// goes. This is also what cleans up when Create fails halfway.
GroupVoiceManager::~GroupVoiceManager()
{
    for (const VoiceEntry& entry : mChildren)
    {
        if (entry.editButton != nullptr)
            entry.editButton->RemoveListener(this);
        if (entry.groupCombobox != nullptr)
            entry.groupCombobox->RemoveListener(this);
    }
    mChildren.clear();
    mCurrentEditedGroupChanged.disconnect_all_slots();
}

// The order matters: the voice is stored before the count is checked, so when the check throws,
// the destructor still finds the entry and unregisters from its components. With 4 voices allowed,
// the fifth call stores its voice and then throws.
void GroupVoiceManager::AddChild(Combobox* groupCombobox, Button* editButton)
{
    if (editButton != nullptr)
        editButton->AddListener(this);
    if (groupCombobox != nullptr)
        groupCombobox->AddListener(this);
    mChildren.push_back({static_cast<int>(mChildren.size()), editButton, groupCombobox});
    // Compared as signed numbers; an unsigned comparison would turn a negative voice count into a
    // huge limit.
    if (static_cast<long long>(mChildren.size()) > mNbVoices)
        throw CException("Too many children [" + std::to_string(mChildren.size()) + "] for component " +
                             GetListenerName() + "[Max=" + std::to_string(mNbVoices) + "]",
                         kGroupVoiceManagerSource, __LINE__);
}

// Returns a group from 0 to mNbVoices - 1 as long as there are voices. A bad index or a drop-down
// without a usable value is logged and counts as group 0, so callers need no error path.
int GroupVoiceManager::GetVoiceGroup(int voiceIndex)
{
    // Fewer voices than "nb-voices" may have been added, or the list emptied: an index past it is
    // as invalid as one past the count.
    if (voiceIndex < 0 || voiceIndex >= mNbVoices || voiceIndex >= static_cast<int>(mChildren.size()))
    {
        GroupVoiceManagerLog()->Log("parameters", CLog::kError, "GroupVoiceManager : Invalid Voice Idx : ", voiceIndex);
        return 0;
    }
    Combobox* combobox = mChildren[static_cast<std::size_t>(voiceIndex)].groupCombobox;
    const int value = RawValue(combobox);
    if (value >= 0 && value < mNbVoices)
        return value;
    GroupVoiceManagerLog()->Log("parameters", CLog::kError,
                                "GroupVoiceManager : Invalid Value for GroupID recorded for combobox ",
                                combobox != nullptr ? combobox->getName().toStdString() : std::string(), " : ", value);
    return 0;
}

// Compares the raw value rather than GetVoiceGroup, so a drop-down showing nothing (-1) does not
// light its button when group 0 is edited. The loop runs over a copy, since a toggle may reach
// code that changes mChildren. The signal is sent last, when the buttons are already up to date.
void GroupVoiceManager::UpdateEditedGroup()
{
    GroupVoiceManagerLog()->Log("gui", CLog::kNotice, "GroupVoiceManager : GroupChanged ");
    for (const VoiceEntry& entry : std::vector<VoiceEntry>(mChildren))
        if (entry.editButton != nullptr)
            entry.editButton->SetToggleState(RawValue(entry.groupCombobox) == mCurrentEditedGroup);
    mCurrentEditedGroupChanged(mCurrentEditedGroup);
}

// Voices sharing a group count once, and the set is sorted, so the menu lists groups in ascending
// order.
std::set<int> GroupVoiceManager::GetUsedGroups()
{
    std::set<int> used;
    for (std::size_t i = 0; i < mChildren.size(); ++i)
        used.insert(GetVoiceGroup(mChildren[i].voiceIndex));
    return used;
}

// Picks the lowest unused number: with 4 voices and groups 0, 1 and 3 in use it returns 2. When
// none is free it returns -1.
int GroupVoiceManager::GetFreeGroup(const std::set<int>& usedGroups) const
{
    for (int group = 0; group < mNbVoices; ++group)
        if (usedGroups.count(group) == 0)
            return group;
    return -1;
}

// Without voices the edited group stays as it was, but it is still announced.
void GroupVoiceManager::InitAfterAllGUILoaded()
{
    if (!mChildren.empty())
        mCurrentEditedGroup = GetVoiceGroup(0);
    UpdateEditedGroup();
}

void GroupVoiceManager::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    // By position: announcing a group may reach slots that change the list.
    for (std::size_t i = 0; i < mChildren.size(); ++i)
    {
        // Copied because the handlers below can change the vector. The null tests keep a null
        // component from matching a voice whose button or drop-down is null.
        const VoiceEntry entry = mChildren[i];
        if (component != nullptr && component == entry.editButton)
        {
            mCurrentEditedGroup = GetVoiceGroup(entry.voiceIndex);
            UpdateEditedGroup();
            // The search goes on, so a button shared by several voices ends on the group of the
            // last one. A drop-down ends it, because the menu may have changed the list.
            continue;
        }
        if (component != nullptr && component == entry.groupCombobox)
        {
            ShowGroupMenu(entry.voiceIndex);
            return;
        }
    }
}

void GroupVoiceManager::ShowGroupMenu(int voiceIndex)
{
    const std::set<int> used = GetUsedGroups();
    juce::PopupMenu menu;
    menu.addSectionHeader("Assign To");
    // Menu ids are one above the group, because JUCE keeps id 0 for a menu closed without a
    // choice. With 4 voices, groups 0 to 3 get ids 1 to 4 and the new-group item gets 5, which
    // comes back below as choice 4, equal to mNbVoices.
    for (const int group : used)
        menu.addItem(group + 1, nrv::text::TextFromBytes(mGroupPrefix + std::to_string(group + 1)), true, false);
    // A new group is offered only while fewer groups are in use than there are voices.
    if (static_cast<long long>(used.size()) != mNbVoices)
    {
        menu.addSeparator();
        menu.addItem(mNbVoices + 1, "Create New group", true, false);
    }

    Combobox* combobox = mChildren[static_cast<std::size_t>(voiceIndex)].groupCombobox;
    const int result = nrv::platform::GetModal().ShowMenu(
        menu, juce::PopupMenu::Options().withTargetComponent(static_cast<juce::Component*>(combobox)));
    int choice = result - 1;
    if (choice == mNbVoices)
    {
        choice = GetFreeGroup(used);
        GroupVoiceManagerLog()->Log("gui", CLog::kNotice, "Assign Voice ", voiceIndex, " to NEW group ", choice);
        if (choice >= 0)
        {
            // Must run before mCurrentEditedGroup is overwritten below, because the old edited
            // group is the source of the copy.
            if (mPresetManager != nullptr)
                mPresetManager->ApplyPresetToSlot(mCurrentEditedGroup, choice);
            else
                GroupVoiceManagerLog()->Log("gui", CLog::kWarning, "GroupVoiceManager : no preset manager, group ",
                                            choice, " starts without a copy");
        }
    }
    else
        GroupVoiceManagerLog()->Log("gui", CLog::kNotice, "Assign Voice ", voiceIndex, " to group ", choice);
    if (choice < 0)
        return;
    // The menu runs a nested event loop, in which the voice's components may have gone.
    if (voiceIndex >= static_cast<int>(mChildren.size()) ||
        mChildren[static_cast<std::size_t>(voiceIndex)].groupCombobox == nullptr)
        return;
    // The drop-down is set before UpdateEditedGroup runs, since the buttons are compared with what
    // the drop-downs show. Assigning a voice also makes its group the edited one.
    mChildren[static_cast<std::size_t>(voiceIndex)].groupCombobox->SetNormalisedIndex(choice);
    mCurrentEditedGroup = choice;
    UpdateEditedGroup();
}

void GroupVoiceManager::OnComponentDeleted(SmartComponent* component)
{
    // Every voice is forgotten; the other components stop telling this action about themselves.
    const std::vector<VoiceEntry> entries = std::move(mChildren);
    // Emptied before the listeners are removed, so anything that calls back meanwhile finds no
    // voices. The deleted component itself is skipped below, as it is already going away.
    mChildren.clear();
    for (const VoiceEntry& entry : entries)
    {
        if (entry.editButton != nullptr && entry.editButton != component)
            entry.editButton->RemoveListener(this);
        if (entry.groupCombobox != nullptr && entry.groupCombobox != component)
            entry.groupCombobox->RemoveListener(this);
    }
}

// Follows the bound parameter. An unchanged index returns early, so the group is not announced
// twice. UpdateEditedGroup makes no direct write to this parameter.
void GroupVoiceManager::OnParameterChanged(int)
{
    const int index = GetParameterController(GetParamIdFromIndex(0))->GetDiscreteIndex();
    if (index == mCurrentEditedGroup)
        return;
    mCurrentEditedGroup = index;
    UpdateEditedGroup();
}
} // namespace Velmora::JuceVelmoraLib
