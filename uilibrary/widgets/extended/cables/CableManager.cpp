/*
 * Runs a patch panel in which each input is a slot with its own parameter, whose value is the
 * position of the output patched into it. The parameter ids, inputs and ropes share the slot
 * index, while outputs are indexed by value, so patching, lifting and removing a cable all come
 * down to WriteIndex. UpdateAfterChildrenLoading fills these tables and starts the listening, so
 * it must run once the connectors exist. A drag begins in OnComponentDragged, moves one spare rope
 * and ends in OnComponentMouseUp. Parameter changes lay a slot's rope anew, and the timer steps
 * the visible ropes.
 */
#include "uilibrary/widgets/extended/cables/CableManager.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Modal.h"
#include "platform/Process.h"
#include "platform/Utf8.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/cables/CableOutput.h"
#include "uilibrary/widgets/extended/cables/CablePointer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

constexpr int kTickMs = 25;

// Hands the ids through so that the check runs within the constructor's initialiser list, before
// any controller is bound. Equal counts are what let one slot index serve the ids and the input
// tables.
const std::vector<int>& CheckInputCount(const std::vector<int>& parameterIds, int inputCount)
{
    if (static_cast<int>(parameterIds.size()) != inputCount)
        NRV_THROW("Cable Manager - The number of cable inputs does not match the number of parameters");
    return parameterIds;
}

// The wall clock in milliseconds, kept to its low 32 bits as the ropes count time.
std::int32_t NowMs()
{
    const auto ms = static_cast<std::uint64_t>(nrv::platform::GetSystemTime100ns() / 10000);
    // The same number comes round every 2^32 ms, about 49.7 days, and half of the numbers are
    // negative, so the result suits differences and not dates.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// Each physics attribute of the element, in the order they are read.
using DoubleSetter = void (CablePhysicsSettings::*)(double);
// Pairs an attribute with the member function that stores it, so one loop can read them all.
struct PhysicsNumber
{
    const char* name;
    DoubleSetter set;
};
// Two tables rather than one, because Create reads finger_active, a flag and not a number, between
// them.
const PhysicsNumber kNumbersBeforeFlag[] = {
    {"gravity", &CablePhysicsSettings::SetGravity},
    {"spring_damping", &CablePhysicsSettings::SetSpringDamping},
    {"air_damping", &CablePhysicsSettings::SetAirDamping},
    {"spring_strength", &CablePhysicsSettings::SetSpringStrength},
    {"delta_time", &CablePhysicsSettings::SetDeltaTime},
};
const PhysicsNumber kNumbersAfterFlag[] = {
    {"finger_size", &CablePhysicsSettings::SetFingerSize},
    {"finger_strength", &CablePhysicsSettings::SetFingerStrength},
    {"cable_tension", &CablePhysicsSettings::SetCableTension},
    {"mass", &CablePhysicsSettings::SetMass},
};

void ReadNumbers(const XmlNode* element, CablePhysicsSettings& settings, const PhysicsNumber* begin,
                 const PhysicsNumber* end)
{
    // An absent attribute leaves the setting at its default. Values are read as float and then
    // widened, so 0.1 is stored as about 0.1000000015.
    for (const PhysicsNumber* number = begin; number != end; ++number)
        if (const XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, number->name))
            (settings.*number->set)(static_cast<double>(Numbers::ToFloat(xml_tools::Text(attribute))));
}

int RequiredInt(const XmlNode* element, const char* name)
{
    const XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, name);
    // Stands before the text is read, because the lookup gives null for an attribute the element
    // lacks.
    xml_tools::CheckAttribute(attribute, __FILE__, __LINE__, name);
    return Numbers::Atoi(xml_tools::Text(attribute).c_str());
}
} // namespace

CableManager::CableManager(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds, int inputCount, int outputCount, int noneIndex,
                           const CablePhysicsSettings& settings)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , IViewControlled(generator, CheckInputCount(parameterIds, inputCount), this)
    , mParameterIds(parameterIds)
    , mInputCount(inputCount)
    , mOutputCount(outputCount)
    , mNoneIndex(noneIndex)
    , mDragSource(noneIndex)
    , mSettings(settings)
{
    // Every rope is given the address of this object's own settings, so a finger position set by
    // the timer reaches them all, and the settings must live as long as the ropes.
    mCurrentCable = std::make_unique<CableRope>("Current Cable", 0.0, 0.0, 0.0, 0.0, &mSettings);
    // Added without being made visible: the spare rope shows only during a drag.
    addChildComponent(&mCurrentCable->GetStyle(), -1);
    mCurrentCable->SetFadeSuspended(true);
    for (const int id : mParameterIds)
        CheckDiscrete(id);
}

CableManager::~CableManager()
{
    // The connectors are descendants and outlive this object's body: they must not call back.
    stopTimer();
    StopListening();
    // The drawings leave the child list before the ropes they are reached through are destroyed
    // with the members.
    for (const auto& cable : mCables)
        if (cable != nullptr)
            removeChildComponent(&cable->GetStyle());
    removeChildComponent(&mCurrentCable->GetStyle());
}

void CableManager::StopListening()
{
    // Each entry is a living connector, since OnComponentDeleted takes out those that go earlier.
    // Clearing the list makes a second call harmless.
    for (SmartComponent* connector : mListened)
        connector->RemoveListener(this);
    mListened.clear();
}

CableManager* CableManager::Create(XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    std::vector<int> ids = parameters.mParameterIds;
    // An element naming just one parameter may give it as the main one; it then serves as the only
    // slot. An id of -1 means there is none.
    if (ids.empty() && parameters.mMainParameter.mParameterId != -1)
        ids.push_back(parameters.mMainParameter.mParameterId);
    const int inputCount = RequiredInt(element, "nb-inputs");
    const int outputCount = RequiredInt(element, "nb-outputs");
    const int noneIndex = RequiredInt(element, "none-index");

    CablePhysicsSettings settings;
    ReadNumbers(element, settings, std::begin(kNumbersBeforeFlag), std::end(kNumbersBeforeFlag));
    if (const XmlAttribute* finger = ExtendedFactory::ElementAttribute(element, "finger_active"))
        settings.SetFingerActive(xml_tools::GetBoolAttribute(finger, ExtendedFactory::ElementName(element)));
    ReadNumbers(element, settings, std::begin(kNumbersAfterFlag), std::end(kNumbersAfterFlag));

    // Owned here until the release, so a submenu that throws does not leave the manager behind.
    auto manager = std::make_unique<CableManager>(name, generator, ids, inputCount, outputCount, noneIndex, settings);
    for (const XmlNode* child = element->first_node("input-submenu"); child != nullptr;
         child = child->next_sibling("input-submenu"))
    {
        const XmlAttribute* title = ExtendedFactory::StyledAttribute(child, style, "title");
        const XmlAttribute* order = ExtendedFactory::StyledAttribute(child, style, "display-order");
        if (title != nullptr && order != nullptr)
            manager->AddInputSubMenu(xml_tools::Text(title), xml_tools::Text(order));
    }
    return manager.release();
}

void CableManager::AddInputSubMenu(const std::string& title, const std::string& displayOrder)
{
    const int count = GetParameterController(mParameterIds.front())->GetNbItems();
    // The entries are slots and not values here, so the number of inputs is their limit. That
    // bound lets the output menu look up each slot's controller without a check.
    mInputSubMenus.push_back({title, ReadCableDisplayOrder(displayOrder, getName().toStdString(), count, mInputCount)});
}

IParameterController* CableManager::SlotController(int slot)
{
    // One binding per slot, in slot order: no search by id on every read.
    const auto& entries = GetParameterControllerList();
    // The slot itself is not checked and must lie within the ids. The quick answer is used only if
    // the binding at that place carries the slot's id; otherwise the search by id decides.
    const auto index = static_cast<std::size_t>(slot);
    if (index < entries.size() && entries[index].mController != nullptr &&
        entries[index].mParameterId == mParameterIds[index])
        return entries[index].mController.get();
    return GetParameterController(mParameterIds[index]);
}

int CableManager::ValueIndex(int slot)
{
    return SlotController(slot)->GetDiscreteIndex();
}

void CableManager::WriteIndex(int slot, int index)
{
    IParameterController* controller = SlotController(slot);
    const int count = controller->GetNbItems();
    // Spreads the indices evenly over 0 to 1: index 3 of 5 values is written as 0.75. A single
    // value would divide by zero and is written as 0.
    const float value = count == 1 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
    controller->SetValue(value, true);
}

std::vector<std::string> CableManager::ValueTexts()
{
    // Only the first parameter is asked: its list of texts stands for those of all slots.
    return GetParameterController(mParameterIds.front())->GetTextArray();
}

int CableManager::InputSlot(const SmartComponent* component) const
{
    // Skipping emptied entries matters beyond speed: a null argument must not match one. Callers
    // can therefore pass the result of a failed cast and get -1.
    for (std::size_t k = 0; k < mInputs.size(); ++k)
        if (mInputs[k] != nullptr && mInputs[k] == component)
            return static_cast<int>(k);
    return -1;
}

int CableManager::OutputPosition(const SmartComponent* component) const
{
    // The place in this table is also the parameter value that selects the output, so callers
    // write the result straight to a slot.
    for (std::size_t j = 0; j < mOutputs.size(); ++j)
        if (mOutputs[j] != nullptr && mOutputs[j] == component)
            return static_cast<int>(j);
    return -1;
}

CableOutput* CableManager::OutputAt(int position) const
{
    // A null answer is normal here: the none value may lie outside the table, and some values have
    // no output.
    if (position < 0 || position >= static_cast<int>(mOutputs.size()))
        return nullptr;
    return mOutputs[static_cast<std::size_t>(position)];
}

CableRope* CableManager::GetCable(int slot) const
{
    // Before the connectors are loaded the table is empty, so every slot gives null.
    if (slot < 0 || slot >= static_cast<int>(mCables.size()))
        return nullptr;
    return mCables[static_cast<std::size_t>(slot)].get();
}

juce::Point<double> CableManager::Centre(const juce::Component& connector) const
{
    // Screen positions are compared because a connector may sit deeper than a direct child. With
    // the manager at 100 and a connector 25 wide at 140, the centre is 12 + 40 = 52, the half
    // being rounded down.
    const juce::Point<int> offset = connector.getScreenPosition() - getScreenPosition();
    return {static_cast<double>(connector.getWidth() / 2 + offset.x),
            static_cast<double>(connector.getHeight() / 2 + offset.y)};
}

juce::Point<int> CableManager::PointerInManager(const SmartComponent& component, const juce::MouseEvent& event) const
{
    // The event's position is relative to the connector that was pressed, even when the pointer
    // has long left it.
    return event.getPosition() + component.getScreenPosition() - getScreenPosition();
}

// During a drag the borders mark the kind of connector on which the loose end can be dropped.
// Connectors deleted meanwhile are null and skipped.
void CableManager::SetBorders(bool inputs, bool outputs)
{
    for (CableInput* input : mInputs)
        if (input != nullptr)
        {
            input->SetBorderFlag(inputs);
            input->repaint();
        }
    for (CableOutput* output : mOutputs)
        if (output != nullptr)
        {
            output->SetBorderFlag(outputs);
            output->repaint();
        }
}

void CableManager::UpdateAfterChildrenLoading()
{
    startTimer(kTickMs);
    const std::string name = getName().toStdString();
    // Sized before the loop because inputs are stored by slot and may be found in any order.
    mInputs.assign(static_cast<std::size_t>(mInputCount), nullptr);
    mCables.resize(static_cast<std::size_t>(mInputCount));
    for (int i = 1; i <= mInputCount; ++i)
    {
        // Names count from 1, as in "Panel In 1" for a manager called "Panel".
        const std::string inputName = name + " In " + std::to_string(i);
        auto* input = dynamic_cast<CableInput*>(GetChildComponent(inputName, true));
        if (input == nullptr)
            NRV_THROW("Cable Manager - Cable input not found: " + inputName);
        const auto found = std::find(mParameterIds.begin(), mParameterIds.end(), input->GetParameterId());
        if (found == mParameterIds.end())
            NRV_THROW("Cable Manager - Param id for cable input: " + inputName +
                      " not found in the cable manager param list");
        // The slot follows the parameter's place in the id list and not the number in the name: if
        // "In 1" carries the third id, it fills slot 2.
        const auto k = static_cast<std::size_t>(found - mParameterIds.begin());
        mInputs[k] = input;
        input->AddListener(this);
        // Recorded with each AddListener, so the destructor can undo the listening even if a later
        // connector throws.
        mListened.push_back(input);
        // The rope starts with both ends in one point; UpdateCable gives it its real ends when the
        // layout runs below.
        auto cable = std::make_unique<CableRope>("Cable Input " + std::to_string(i), input->getX(), input->getY(),
                                                 input->getX(), input->getY(), &mSettings);
        cable->GetStyle().toFront(false);
        addChildComponent(&cable->GetStyle(), -1);
        mCables[k] = std::move(cable);
    }
    mCurrentCable->GetStyle().toFront(false);

    // Every output is found before the table is made: a count no layout can fill is refused
    // before it costs any memory.
    const std::vector<std::string> texts = ValueTexts();
    std::vector<std::pair<std::size_t, CableOutput*>> found;
    for (int j = 1; j <= mOutputCount; ++j)
    {
        const std::string outputName = name + " Out " + std::to_string(j);
        auto* output = dynamic_cast<CableOutput*>(GetChildComponent(outputName, true));
        if (output == nullptr)
            NRV_THROW("Cable Manager - Cable output not found: " + outputName);
        const std::string& target = output->GetTarget();
        const auto text = std::find(texts.begin(), texts.end(), target);
        if (text == texts.end())
            NRV_THROW("Cable Manager - Target : " + target + ", for cable ouput: " + outputName +
                      " not found in the cable manager out target list");
        // The target's place among the value texts becomes the output's place in the table, so a
        // parameter value leads straight to its output.
        const auto p = static_cast<std::size_t>(text - texts.begin());
        // The list of texts may be longer than the table: with 4 outputs, only a target among the
        // first 4 texts has a place.
        if (p >= static_cast<std::size_t>(mOutputCount))
            NRV_THROW("Cable Manager - Target : " + target + ", for cable ouput: " + outputName +
                      " is beyond nb-outputs");
        output->AddListener(this);
        mListened.push_back(output);
        found.emplace_back(p, output);
    }
    // A negative count would turn into a huge unsigned size, hence the floor of 0. Places that no
    // output claims stay null, and of two outputs with one target the later is kept.
    mOutputs.assign(static_cast<std::size_t>(std::max(0, mOutputCount)), nullptr);
    for (const auto& [p, output] : found)
        mOutputs[p] = output;

    SetBorders(false, false);
    // Runs the first layout now that the tables are full, which places the ropes of patches
    // already stored in the parameters.
    resized();
}

void CableManager::resized()
{
    SmartComponent::resized();
    // A resize can come before the connectors are loaded; there is nothing to place then.
    if (mInputs.empty())
        return;
    if (mInputs.front() != nullptr)
    {
        // The first input's width sets the width of all ropes, the spare one included.
        const int width = mInputs.front()->getWidth();
        for (const auto& cable : mCables)
            if (cable != nullptr)
                cable->GetStyle().SetWidth(width);
        mCurrentCable->GetStyle().SetWidth(width);
    }
    // The connectors may have moved, so each rope is laid anew between its centres.
    for (int i = 0; i < mInputCount; ++i)
        UpdateCable(i);
}

void CableManager::UpdateCable(int slot)
{
    CableRope* cable = GetCable(slot);
    if (cable == nullptr)
        return;
    const int index = ValueIndex(slot);
    CableInput* input = mInputs[static_cast<std::size_t>(slot)];
    CableOutput* output = OutputAt(index);
    // Values up to and including the none index count as unpatched. With a none index of 0, value
    // 0 hides the rope and value 3 leads it to the output at place 3. A hidden or deleted
    // connector hides the rope as well.
    if (index > mNoneIndex && input != nullptr && output != nullptr && input->isVisible() && output->isVisible())
    {
        cable->SetColour(output->GetCableColour());
        const juce::Point<double> from = Centre(*input);
        const juce::Point<double> to = Centre(*output);
        // The ends are set and the shape renewed before the drawing is shown, so that it does not
        // appear with its former course.
        cable->Reset(from.x, from.y, to.x, to.y);
        cable->RefreshShape();
        cable->GetStyle().setVisible(true);
    }
    else
    {
        cable->GetStyle().setVisible(false);
    }
}

void CableManager::OnParameterChanged(int parameterId)
{
    // Changes that arrive before loading are dropped; the layout at the end of loading reads the
    // values afresh.
    if (mCables.empty())
        return;
    // The search goes on after a match, so slots that share a parameter are all updated.
    for (std::size_t i = 0; i < mParameterIds.size(); ++i)
        if (mParameterIds[i] == parameterId)
            UpdateCable(static_cast<int>(i));
}

void CableManager::OnComponentDragged(SmartComponent* component, const juce::MouseEvent& event)
{
    // The right button is left to the menus.
    if (event.mods.isRightButtonDown())
        return;
    const juce::Point<int> pointer = PointerInManager(*component, event);
    DeclarativeUI::SignalSlotEntry dragged;
    // Sent on every drag step, also while a cable is being carried, but only if such a signal has
    // been registered.
    if (GetSignal("ComponentDraggedY", dragged))
        if (auto* signal = DeclarativeUI::SignalOf<int>(dragged))
            (*signal)(pointer.y);

    CableRope& cable = *mCurrentCable;
    // Only the first step of a drag picks the rope's start and colour; later ones just move the
    // loose end.
    if (mDragState != 0)
    {
        cable.MoveEnd(pointer.x, pointer.y);
        cable.RefreshShape();
        return;
    }
    // What was pressed decides the state: 1 pulls a new cable from an unpatched input, 2 carries
    // the cable lifted off a patched input, 3 pulls a cable from an output. State 0 means no drag.
    const int position = OutputPosition(component);
    const int slot = InputSlot(component);
    if (position >= 0)
    {
        CableOutput& output = *mOutputs[static_cast<std::size_t>(position)];
        mDragState = 3;
        SetBorders(true, false);
        cable.SetColour(output.GetHoverColour());
        const juce::Point<double> from = Centre(output);
        cable.Reset(from.x, from.y, pointer.x, pointer.y);
        cable.RefreshShape();
    }
    else if (slot >= 0)
    {
        CableInput& input = *mInputs[static_cast<std::size_t>(slot)];
        const int source = ValueIndex(slot);
        // Kept because the slot is set to none below, while the release in state 2 still has to
        // know which output the cable came from.
        mDragSource = source;
        CableOutput* output = OutputAt(source);
        // A value without an output has no colour of its own: the look's hover colour.
        cable.SetColour(output != nullptr ? output->GetHoverColour() : AColour::GetInstance()->GetColour("sc-hover"));
        juce::Point<double> from;
        if (source > mNoneIndex)
        {
            mDragState = 2;
            // The cable stays fixed at its output and the input end follows the pointer, so inputs
            // are the places to drop it. If the value has no output, it hangs from the pressed
            // input.
            from = Centre(output != nullptr ? static_cast<juce::Component&>(*output) : input);
            SetBorders(true, false);
        }
        else
        {
            // The fixed end is the input itself, so an output has to be found and the outputs get
            // the borders.
            mDragState = 1;
            from = Centre(input);
            SetBorders(false, true);
        }
        cable.Reset(from.x, from.y, pointer.x, pointer.y);
        cable.RefreshShape();
        // The patch is lifted while the cable is carried.
        WriteIndex(slot, mNoneIndex);
    }
    else
    {
        // The component is in neither table: the state stays 0 and the spare rope stays hidden.
        return;
    }
    cable.GetStyle().setVisible(true);
}

void CableManager::OnComponentMouseUp(SmartComponent* component, const juce::MouseEvent& event)
{
    startTimer(kTickMs);
    if (mDragState != 0)
    {
        const juce::Point<int> pointer = PointerInManager(*component, event);
        // Null when the pointer is outside the manager. Over bare panel it can be the manager
        // itself, which is in neither table and so changes nothing.
        if (juce::Component* target = getComponentAt(pointer))
        {
            auto* smartTarget = dynamic_cast<SmartComponent*>(target);
            const int targetSlot = InputSlot(smartTarget);
            if (mDragState == 1)
            {
                const int pressedSlot = InputSlot(component);
                const int targetPosition = OutputPosition(smartTarget);
                // The event still comes from the input where the drag began, so that slot receives
                // the output under the pointer.
                if (pressedSlot >= 0 && targetPosition >= 0)
                    WriteIndex(pressedSlot, targetPosition);
            }
            else if (mDragState == 2)
            {
                // Dropping on the same input restores the patch and on another input moves it.
                // Anywhere else nothing is written, so the patch lifted at the start of the drag
                // stays removed.
                if (targetSlot >= 0)
                    WriteIndex(targetSlot, mDragSource);
            }
            else if (mDragState == 3)
            {
                const int pressedPosition = OutputPosition(component);
                // The value is overwritten, so an input already patched switches to this output.
                if (targetSlot >= 0 && pressedPosition >= 0)
                    WriteIndex(targetSlot, pressedPosition);
            }
        }
    }
    // Reached whatever the drop led to, so the next drag starts from state 0 with no borders lit.
    SetBorders(false, false);
    mCurrentCable->GetStyle().setVisible(false);
    mDragState = 0;
}

void CableManager::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent& event)
{
    // Only outputs get a menu here; an input shows its own when the button is released.
    if (!event.mods.isRightButtonDown())
        return;
    const int position = OutputPosition(component);
    if (position < 0)
        return;
    const std::vector<std::string> texts = ValueTexts();
    juce::PopupMenu menu;
    menu.addSectionHeader(position < static_cast<int>(texts.size())
                              ? nrv::text::TextFromBytes(texts[static_cast<std::size_t>(position)])
                              : juce::String());
    for (const CableSubMenu& group : mInputSubMenus)
    {
        juce::PopupMenu items;
        // As in the input's menu, ids are shifted by 10: slot 0 is item 10, and item 2 stays free
        // for the removal.
        for (const int slot : group.entries)
            items.addItem(slot + 10, nrv::text::TextFromBytes(SlotController(slot)->GetDisplayName()), true, false);
        menu.addSubMenu(nrv::text::TextFromBytes(group.title), items, true, nullptr, false);
    }
    bool patched = false;
    // Stops at the first slot patched to this output, as one is enough to offer the removal.
    for (int slot = 0; slot < mInputCount && !patched; ++slot)
        patched = ValueIndex(slot) == position;
    if (patched)
    {
        menu.addSeparator();
        menu.addItem(2, "Remove Connections");
    }
    const int result = nrv::platform::GetModal().ShowMenu(menu, juce::PopupMenu::Options().withMousePosition());
    if (result == 2)
    {
        // One output may feed several inputs, so every slot is tested and not just the first
        // match.
        for (int slot = 0; slot < mInputCount; ++slot)
            if (ValueIndex(slot) == position)
                WriteIndex(slot, mNoneIndex);
    }
    else if (result >= 10 && result - 10 < mInputCount)
    {
        WriteIndex(result - 10, position);
    }
}

void CableManager::OnComponentShowingChanged(SmartComponent* component, bool showing)
{
    // Acts only on a connector that disappears while the panel itself is showing. Hiding the whole
    // panel takes its connectors off the screen too, and must not wipe the patches.
    if (showing || !isVisible() || !isShowing())
        return;
    if (auto* input = dynamic_cast<CableInput*>(component))
    {
        // An input that goes out of sight loses its patch, found through its parameter id.
        for (std::size_t slot = 0; slot < mParameterIds.size(); ++slot)
            if (mParameterIds[slot] == input->GetParameterId())
                WriteIndex(static_cast<int>(slot), mNoneIndex);
    }
    else if (auto* output = dynamic_cast<CableOutput*>(component))
    {
        const std::vector<std::string> texts = ValueTexts();
        // The output is found by its target text, and each slot patched to it is set to none.
        const auto found = std::find(texts.begin(), texts.end(), output->GetTarget());
        if (found == texts.end())
            return;
        const auto position = static_cast<int>(found - texts.begin());
        for (int slot = 0; slot < mInputCount; ++slot)
            if (ValueIndex(slot) == position)
                WriteIndex(slot, mNoneIndex);
    }
}

void CableManager::OnComponentDeleted(SmartComponent* component)
{
    // A connector deleted with the manager alive leaves the tables: nothing reads it again.
    mListened.erase(std::remove(mListened.begin(), mListened.end(), component), mListened.end());
    // Entries are set to null and not erased: a place in the table is a slot or a parameter value,
    // and erasing one would shift all that follow.
    for (CableInput*& input : mInputs)
        if (input != nullptr && static_cast<SmartComponent*>(input) == component)
            input = nullptr;
    for (CableOutput*& output : mOutputs)
        if (output != nullptr && static_cast<SmartComponent*>(output) == component)
            output = nullptr;
}

void CableManager::timerCallback()
{
    const std::int32_t now = NowMs();
    const CablePointerState pointer = GetCablePointerState();
    // The finger follows the pointer while no button is down, and also during a cable drag if
    // finger_active is off. Otherwise a held button freezes it at its last place.
    if (!pointer.anyButtonDown || (!mSettings.finger_active && mDragState != 0))
    {
        // A null source means screen coordinates, which are converted to the manager's own, the
        // space in which the ropes' ends are given.
        const juce::Point<float> finger = getLocalPoint(nullptr, pointer.screenPosition);
        mSettings.SetFingerX(finger.x);
        mSettings.SetFingerY(finger.y);
    }
    // Holds off the spare rope's fade for as long as any button is down.
    mCurrentCable->SetFadeSuspended(pointer.anyButtonDown);
    // One reading of the clock serves all ropes in a tick, so they advance to the same moment.
    mCurrentCable->Update(now);
    mCurrentCable->RefreshShape();
    // The drawings are children of this component: one of them shows when it is visible and this
    // component shows. Asking each drawing would ask the window system once per cable.
    const bool showing = isShowing();
    // Hidden ropes are not stepped. UpdateCable resets a rope before showing it, so it does not
    // resume from an old state.
    for (const auto& cable : mCables)
        if (cable != nullptr && showing && cable->GetStyle().isVisible())
        {
            cable->Update(now);
            cable->RefreshShape();
        }
}
} // namespace Velmora::JuceVelmoraLib
