#include "app/editor/FieldController.h"

#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/editor/FieldComponent.h"
#include "app/editor/FieldSlider.h"
#include "app/midi/MidiCommunication.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Item.h"
#include "app/model/Protocol.h"
#include "platform/QuitSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nrv
{
namespace
{
// Edits always go to the device's working values.
constexpr int kWorkingMemory = 0;

CLog& Log()
{
    return *CSingleton<CLog>::GetInstance();
}

template <typename T> bool Contains(const std::vector<T>& list, T entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// Slider values are doubles; a NaN or a value beyond 32 bits must not reach an int conversion.
int TruncatedValue(double value)
{
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(truncated);
}

// Counts the failed sends of one flush so that they are logged once.
class SendFailures
{
public:
    void Note(const juce::Result& result)
    {
        if (result.wasOk())
            return;
        if (mCount++ == 0)
            mFirst = result.getErrorMessage();
    }

    ~SendFailures()
    {
        if (mCount > 0)
            Log().LogWarning("midi", "Edits not sent to the device (", mCount, " failed): ", mFirst);
    }

private:
    int mCount = 0;
    juce::String mFirst;
};
} // namespace

FieldController::~FieldController()
{
    stopTimer();
    mItemQueue.clear();
    mGlobalQueue.clear();
}

void FieldController::SetRodaruPanel(ICentrePanel* panel)
{
    mCentrePanel = panel;
    mGlobalPanel = panel != nullptr ? panel->GetGlobalFieldView() : nullptr;
}

void FieldController::RebuildGlobalPanel()
{
    if (mGlobalPanel != nullptr)
        mGlobalPanel->Rebuild();
}

void FieldController::ShowItems(const std::vector<const Control*>& controls, const Control* selected)
{
    if (mCentrePanel != nullptr)
        mCentrePanel->RebuildTabs(controls, selected);
}

void FieldController::SelectItem(const Control* control)
{
    if (mCentrePanel != nullptr)
        mCentrePanel->FindFieldTab(control);
}

void FieldController::RefreshViews()
{
    if (mGlobalPanel != nullptr)
        mGlobalPanel->Update();
    SelectItem(nullptr);
}

void FieldController::comboBoxChanged(juce::ComboBox* box)
{
    if (auto* combo = dynamic_cast<FieldComboBox*>(box))
        SetFieldValue(combo->GetPair(), combo->getSelectedId() - 1, true);
}

void FieldController::buttonClicked(juce::Button* button)
{
    // The picture's toggle buttons are the buttons bound to a field.
    if (auto* holder = dynamic_cast<FieldHolder*>(button))
    {
        SetFieldValue(holder->GetPair(), button->getToggleState() ? 127 : 0, false);
        ShowGlobalChange(holder->GetPair(), button);
    }
}

void FieldController::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (auto* bar = dynamic_cast<FieldTabbedButtonBar*>(source))
    {
        const Field* field = bar->GetField();
        const int index = bar->getCurrentTabIndex();
        if (field == nullptr || index < 0 || static_cast<size_t>(index) >= field->GetList().size())
            return;
        // Rows may depend on the chosen tab, as on a chosen combo-box entry.
        SetFieldValue(bar->GetPair(), field->GetList()[static_cast<size_t>(index)].value, true);
        return;
    }
    if (auto* broadcaster = dynamic_cast<FieldHolderBroadcaster*>(source))
    {
        // The broadcaster stored the value before it announced it, so this store cannot see the
        // template turn modified; the broadcaster remembered that instead.
        SetFieldValue(broadcaster->GetPair(), broadcaster->GetValue(), false);
        if (broadcaster->MadeTemplateModified())
        {
            ShowTemplateModified();
            broadcaster->ClearModified();
        }
    }
}

void FieldController::sliderValueChanged(juce::Slider* source)
{
    // Field sliders and the picture's plain bar sliders.
    auto* slider = dynamic_cast<FieldHolder*>(source);
    if (slider == nullptr || slider->GetField() == nullptr)
        return;
    const double value = source->getValue();
    if (!std::isfinite(value))
        return;
    const Field& field = *slider->GetField();
    if (field.GetLinkedFields().empty())
        SetFieldValue(slider->GetPair(), TruncatedValue(value), false);
    else
        for (const auto& [digitField, digit] : SplitSliderValue(field, value))
            SetFieldValue({slider->GetItem(), digitField}, digit, false);
    // Once every digit is stored, so the other views never show half a value.
    ShowGlobalChange(slider->GetPair(), source);
}

void FieldController::BitEditorValueChanged(BitEditorComponent* editor)
{
    if (editor == nullptr)
        return;
    SetFieldValue(editor->GetPair(), editor->GetValue(), false);
    ShowGlobalChange(editor->GetPair(), editor);
}

void FieldController::ShowGlobalChange(const FieldPair& pair, const juce::Component* source)
{
    // A device-global field may be shown both on the settings page and on the picture.
    if (pair.item == nullptr && pair.field != nullptr && mCentrePanel != nullptr)
        mCentrePanel->ShowGlobalChange(source);
}

Field::BigValueDigits FieldController::SplitSliderValue(const Field& field, double sliderValue)
{
    const double scaled = sliderValue * std::pow(10.0, field.GetBigDataPrecision());
    double position = std::isfinite(scaled) ? std::round(scaled) : 0.0;
    if (field.GetBigDataMinValue() < field.GetBigDataMaxValue())
        position = std::clamp(position, static_cast<double>(field.GetBigDataMinValue()),
                              static_cast<double>(field.GetBigDataMaxValue()));
    return field.SplitBigValue(position);
}

void FieldController::SetFieldValue(const FieldPair& pair, int value, bool refreshViews)
{
    if (pair.field == nullptr)
        return;
    // A value the field does not have is a fault of the widget or of the description: it goes
    // out as it is, but never unnoticed.
    if (!pair.field->HasValue(value))
        Log().LogWarning("parameters", "Field ", pair.field->GetName(), " (", pair.field->GetId(), ") has no value ",
                         value, ": stored and sent as it is");
    Editor* editor = Editor::GetInstance();
    const bool wasModified = editor->IsModified();
    editor->SetFieldValue(pair.item, pair.field, value);
    if (refreshViews)
        RefreshViews();
    if (!wasModified && editor->IsModified())
        ShowTemplateModified();
    QueueForDevice(pair.item, pair.field);
}

void FieldController::ShowTemplateModified()
{
    if (mPresetController != nullptr)
        mPresetController->UpdateTemplateTree();
    Commands::GetInstance()->commandStatusChanged();
}

void FieldController::QueueForDevice(const Item* item, const Field* field)
{
    const Device* device = Device::GetInstance();
    const bool deviceSetting = item == nullptr && field->IsDeviceGlobalParameter() && device->IsConnected();
    if (!device->IsSynchronised() && !deviceSetting)
        return;

    if (field->IsSyncedAlone())
    {
        IProtocol* protocol = device->GetProtocol();
        if (protocol == nullptr)
            return;
        SendFailures failures;
        if (item != nullptr)
            protocol->UpdateMessageKeys(item);
        failures.Note(protocol->WriteItem(kWorkingMemory, item, field));
        return;
    }

    if (item != nullptr)
    {
        if (Contains(mItemQueue, item))
            return;
        mItemQueue.push_back(item);
        if (!isTimerRunning())
            SendAfter(kItemDelayMs);
        return;
    }

    if (!Contains(mGlobalQueue, field))
        mGlobalQueue.push_back(field);
    SendAfter(kGlobalDelayMs);
}

void FieldController::SendAfter(int delayMs)
{
    mDueAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    stopTimer();
    startTimer(delayMs);
}

void FieldController::timerCallback()
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(mDueAt - std::chrono::steady_clock::now());
    if (left.count() > 0)
        startTimer(static_cast<int>(left.count()));
    else
        Flush();
}

void FieldController::Flush()
{
    stopTimer();
    // A flush already under way sends what was added meanwhile: its loops run until the queues
    // are empty.
    if (mSending)
        return;
    const juce::ScopedValueSetter<bool> sending(mSending, true);

    IProtocol* protocol = Device::GetInstance()->GetProtocol();
    if (protocol == nullptr)
    {
        mItemQueue.clear();
        mGlobalQueue.clear();
        return;
    }
    SendFailures failures;
    // A quit waits for the values under way: the device would hold some of them only.
    const platform::WriteInProgress writing("a transfer of settings to the device");

    while (!mItemQueue.empty())
    {
        const Item* item = mItemQueue.front();
        protocol->UpdateMessageKeys(item);
        failures.Note(protocol->WriteItemValues(kWorkingMemory, item));
        mItemQueue.erase(mItemQueue.begin());
    }

    if (mGlobalQueue.empty())
        return;
    protocol->UpdateAllMessageKeys();
    MidiCommunication* midi = MidiCommunication::GetInstance();
    if (!midi->IsOpen() && midi->OpenDevice(true, false).isNotEmpty())
        Log().LogError("midi", "Failed to open device.");
    while (!mGlobalQueue.empty())
    {
        const Field* field = mGlobalQueue.front();
        failures.Note(protocol->WriteItem(kWorkingMemory, nullptr, field));
        mGlobalQueue.erase(mGlobalQueue.begin());
    }
}
} // namespace nrv
