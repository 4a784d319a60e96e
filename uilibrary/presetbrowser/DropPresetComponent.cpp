/*
 * Gives preset slots drag-and-drop loading, and lets a button start a drag of the preset it
 * carries. The drop target turns a dragged row of the result list back into a record of the
 * browser controller, and it does this afresh at each enter, exit and drop instead of keeping the
 * record between calls. An accepted drop ends in a signal with the preset's file path and the slot
 * number. One foreground colour serves both the hover highlight and a timed fade, so the drag
 * handlers stop the timer before they set a colour.
 */
#include "uilibrary/presetbrowser/DropPresetComponent.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

namespace Velmora::JuceVelmoraLib
{
DropPresetComponent::DropPresetComponent(const std::string& name, int slot, IPresetManager* presetManager)
    : DeclarativeUI::SmartComponent(name)
    , mPresetManager(presetManager)
    , mSlot(slot)
{
    RegisterSignal("SlotToLoad", 6, &mSlotToLoad);
    RegisterSlot("StartDraggingPreset", 1,
                 DeclarativeUI::SlotFunction<int>([this](int multi) { OnStartDraggingPreset(multi); }));
}

DropPresetComponent::~DropPresetComponent()
{
    stopTimer();
    mSlotToLoad.disconnect_all_slots();
}

// Builds the component from its XML element; a missing slot attribute means slot 0. The raw
// pointer passes ownership to the caller, while the unique_ptr held until then frees the component
// if the colour lookup throws.
DropPresetComponent* DropPresetComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                 IPresetManager* presetManager,
                                                 DeclarativeUI::SmartComponentAttributes& context)
{
    int slot = 0;
    if (const auto* attribute = element->first_attribute("slot"))
        slot = Numbers::ToInt(DeclarativeUI::ReplaceAliases(xml_tools::Text(attribute), context.mConstants));
    auto component = std::make_unique<DropPresetComponent>(name, slot, presetManager);
    if (const auto* attribute = element->first_attribute("fg_drag_color"))
    {
        const std::string text = xml_tools::Text(attribute);
        // The whole attribute text must be a key of the constants, so a literal colour value is
        // refused here.
        if (context.mConstants.count(text) == 0)
            NRV_THROW("Color constant is missing : " + text);
        const std::string value = DeclarativeUI::ReplaceAliases(text, context.mConstants);
        // The constant is read as hexadecimal with alpha in the top byte: 80ff0000 gives red at
        // alpha 128.
        component->SetDragColour(juce::Colour(static_cast<juce::uint32>(Numbers::ToULong(value, nullptr, 16))));
    }
    return component.release();
}

void DropPresetComponent::UpdateAfterChildrenLoading()
{
    // Taken once the children are loaded; leaving or dropping restores this colour.
    mNormalColour = GetForegroundColour();
}

void DropPresetComponent::ShowColour(juce::Colour colour)
{
    SetForegroundColour(colour);
    repaint();
}

void DropPresetComponent::OnStartDraggingPreset(int multi)
{
    // Same rule as in isInterestedInDragSource: a multi can only go to slot 0, so other slots do
    // not flash for it.
    if (mSlot != 0 && multi == 1)
        return;
    mFlashCountdown = 10;
    startTimer(10);
}

// Each tick shows one step of the fade and starts the timer again for the next, until the
// countdown is at zero.
void DropPresetComponent::timerCallback()
{
    stopTimer();
    if (mFlashCountdown == 0)
        return;
    // The step's alpha truncated to a byte, so that ten steps of a full colour end at 25.
    const float dragAlpha = static_cast<float>(mDragColour.getAlpha()) / 255.0f;
    // With a drag colour of alpha 128 and a countdown of 5, this gives about 0.251, which becomes
    // level 64.
    const float alpha = static_cast<float>(mFlashCountdown) * dragAlpha * 0.1f;
    const auto level = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : static_cast<int>(alpha * 255.996f);
    ShowColour(mDragColour.withAlpha(static_cast<juce::uint8>(level)));
    --mFlashCountdown;
    startTimer(100);
}

// Returns null unless exactly one row of a result list is being dragged and that drag is not
// stale. The pointer refers into the controller's results, so use it at once and do not store it.
const ResultRecord* DropPresetComponent::DraggedRecord(const SourceDetails& details) const
{
    if (details.description.toString() != PresetBrowserResultList::kRowDragDescription)
        return nullptr;
    auto* list = dynamic_cast<PresetBrowserResultList*>(details.sourceComponent.get());
    if (list == nullptr || list->GetDraggedRows().size() != 1 || list->IsDragStale() || mPresetManager == nullptr)
        return nullptr;
    const auto& results = GetBrowserController(*mPresetManager).GetResults();
    const int row = list->GetDraggedRows()[0];
    // The row number comes from the list and the results from the controller, so the two are
    // checked against each other before indexing.
    if (row < 0 || row >= static_cast<int>(results.size()))
        return nullptr;
    return &results[static_cast<std::size_t>(row)];
}

bool DropPresetComponent::isInterestedInDragSource(const SourceDetails& details)
{
    const ResultRecord* record = DraggedRecord(details);
    if (record == nullptr)
        return false;
    return !(mSlot != 0 && record->id.instrument == 1);
}

void DropPresetComponent::itemDragEnter(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details))
        return;
    stopTimer();
    ShowColour(mDragColour);
}

void DropPresetComponent::itemDragExit(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details))
        return;
    stopTimer();
    ShowColour(mNormalColour);
}

void DropPresetComponent::itemDropped(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details))
        return;
    stopTimer();
    ShowColour(mNormalColour);
    const ResultRecord* record = DraggedRecord(details);
    if (record == nullptr)
        return;
    // The id is copied so that the later calls do not depend on the record staying in the results.
    const PresetDataId id = record->id;
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, "drop on slot ", static_cast<unsigned>(mSlot),
                                         " preset ", id.ToString());
    // The manager is not null here, because DraggedRecord returns no record without one.
    const std::string path = GetBrowserController(*mPresetManager).GetPresetFilePath(id);
    mSlotToLoad(path, mSlot);
}

PresetDataIdComponent::PresetDataIdComponent(const std::string& name)
    : Button(name, false)
{
}

void PresetDataIdComponent::mouseDrag(const juce::MouseEvent&)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // mouseDrag arrives repeatedly during one gesture, so only the first call may start the drag.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, "start dragging preset ", mPresetDataId.ToString());
    // With an empty image, JUCE drags a snapshot of this component.
    container->startDragging("PresetBrowser_drag_type", this, juce::ScaledImage(), false, nullptr);
}

void PresetDataIdComponent::mouseUp(const juce::MouseEvent& event)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // A release during a drag is kept from Button, so that it does not also count as a click.
    if (container != nullptr && container->isDragAndDropActive())
    {
        CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, "ignore mouse up ", mPresetDataId.ToString());
        return;
    }
    Button::mouseUp(event);
}
} // namespace Velmora::JuceVelmoraLib
