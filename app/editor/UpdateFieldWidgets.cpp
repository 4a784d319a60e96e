#include "app/editor/UpdateFieldWidgets.h"

#include "app/editor/BitEditorComponent.h"
#include "app/editor/DeviceImageComponent.h"
#include "app/editor/FieldButton.h"
#include "app/model/Editor.h"

namespace nrv
{
void UpdateFieldWidgets(DeviceImageComponent& picture)
{
    const Editor& editor = *Editor::GetInstance();
    for (const auto& [field, widget] : picture.GetFieldEditors())
    {
        const int value = editor.GetFieldValue(nullptr, field);
        if (auto* slider = dynamic_cast<juce::Slider*>(widget))
        {
            const bool outside = value < slider->getMinimum() || value > slider->getMaximum();
            if (!outside)
            {
                slider->setValue(value, juce::dontSendNotification);
                continue;
            }
            // The slider only reports a change, so one already showing the clamped value is moved
            // away first: the clamped value must still reach the store and the device.
            const double clamped = juce::jlimit(slider->getMinimum(), slider->getMaximum(), double(value));
            if (slider->getValue() == clamped)
                slider->setValue(clamped == slider->getMaximum() ? slider->getMinimum() : slider->getMaximum(),
                                 juce::dontSendNotification);
            slider->setValue(value, juce::sendNotificationAsync);
        }
        else if (auto* bits = dynamic_cast<BitEditorComponent*>(widget))
            bits->SetValue(value, juce::dontSendNotification);
        else if (auto* button = dynamic_cast<juce::Button*>(widget))
            button->setToggleState(FieldButton::IsOnValue(value), juce::dontSendNotification);
    }
}
} // namespace nrv
