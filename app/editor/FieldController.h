#pragma once

#include "app/editor/BitEditorComponent.h"
#include "app/editor/EditorViews.h"
#include "app/editor/FieldHolder.h"
#include "app/model/Field.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <vector>

namespace nrv
{
class CommunicationController;
class Control;
class Item;

// The listener side that field widgets register: only value changes matter, never drags.
class CustomListener : public juce::Slider::Listener, public juce::ComboBox::Listener, public juce::ChangeListener
{
public:
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}
};

// The one sink of widget edits. Each edit is stored in the value store under the widget's
// (item, field); the first edit that makes the template modified is shown in the template tree
// and the command states; then the change is queued for the device. An item goes out whole
// 20 ms after its first queued change, device-global fields 100 ms after the last change, fields
// flagged "syncedAlone" at once. Nothing is sent unless the device is synchronised, except the
// device-global parameter while the device is connected. Message thread only.
class FieldController : public CustomListener,
                        public juce::Timer,
                        public juce::Button::Listener,
                        public BitEditorComponent::Listener
{
public:
    static constexpr int kItemDelayMs = 20;
    static constexpr int kGlobalDelayMs = 100;

    FieldController() = default;
    ~FieldController() override;

    // Wiring by the main controller and the main component.
    void SetCommunicationController(CommunicationController* controller) { mCommunicationController = controller; }
    void SetPresetController(ITemplateTreeView* controller) { mPresetController = controller; }
    void SetRodaruPanel(ICentrePanel* panel);
    CommunicationController* GetCommunicationController() const { return mCommunicationController; }

    void RebuildGlobalPanel();
    void ShowItems(const std::vector<const Control*>& controls, const Control* selected);
    // Null re-reads every value the centre panel shows.
    void SelectItem(const Control* control);
    // The global panel re-reads its values and visibility, then the centre panel its values.
    void RefreshViews();

    // Widget callbacks; each ignores sources of other types.
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void BitEditorValueChanged(BitEditorComponent* editor) override;

    // Stores one value of a widget and queues it for the device; `refreshViews` for edits that can
    // change which rows are shown.
    void SetFieldValue(const FieldPair& pair, int value, bool refreshViews);

    // Sends what is queued: the items first, then the global fields. The main controller also
    // calls it to flush the queues before it turns synchronisation off.
    void Flush();
    // Flushes once the delay of what is queued has really passed.
    void timerCallback() override;

    // The base-128 digits that a big-data slider position stores, its own field first. The
    // position is scaled by 10^precision, rounded to the nearest integer and held in the field's
    // big-data range before it is split.
    static Field::BigValueDigits SplitSliderValue(const Field& field, double sliderValue);

    const std::vector<const Item*>& GetItemQueue() const { return mItemQueue; }
    const std::vector<const Field*>& GetGlobalQueue() const { return mGlobalQueue; }

private:
    void QueueForDevice(const Item* item, const Field* field);
    // After an edit of a device-global field that does not refresh every view: the other views
    // that show the field re-read it.
    void ShowGlobalChange(const FieldPair& pair, const juce::Component* source);
    // Sets when the queues are due and (re)starts the timer for it.
    void SendAfter(int delayMs);
    void ShowTemplateModified();

    IGlobalFieldView* mGlobalPanel = nullptr;
    ICentrePanel* mCentrePanel = nullptr;
    ITemplateTreeView* mPresetController = nullptr;
    CommunicationController* mCommunicationController = nullptr;
    std::vector<const Item*> mItemQueue;
    std::vector<const Field*> mGlobalQueue;
    // When the queues are due. The timer's own count runs short when its thread was held up, and
    // a knob still moving would go out before it pauses.
    std::chrono::steady_clock::time_point mDueAt;
    // Set while Flush sends: the protocol runs the message loop between messages, and a
    // nested flush would send and remove entries under the outer one.
    bool mSending = false;

    JUCE_DECLARE_NON_COPYABLE(FieldController)
};
} // namespace nrv
