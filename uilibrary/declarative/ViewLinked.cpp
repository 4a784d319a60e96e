/*
 * Ties a set of parameter values together. Create reads the bound parameters and the mode from an
 * element, and the constructor hands them to IViewControlled and offers two slots. A change
 * arrives in OnParameterChanged, which passes the new value on through the other controllers,
 * while SetActive switches the linking and replays that method for the linked ids.
 */
#include "uilibrary/declarative/ViewLinked.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "uilibrary/declarative/FunctionGenerator.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/IPresetManager.h"

namespace Velmora::JuceVelmoraLib
{
using namespace DeclarativeUI;

namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

// A missing mode attribute means notified; a text other than the two known ones throws. Nothing
// here keeps the new object, so the caller has to take it over.
ViewLinked* ViewLinked::Create(XmlNode* element, const std::string& title, IPresetManager* presetManager,
                               SmartComponentAttributes& context)
{
    const std::vector<int> ids = GetBoundParameterIds(element, title, context);
    int mode = kNotified;
    if (const XmlAttribute* attribute = element->first_attribute("mode"))
    {
        const std::string text(attribute->value(), attribute->value_size());
        if (text == "increasing")
            mode = kIncreasing;
        else if (text != "notified")
            NRV_THROW("Unknown mode " + text + " for ViewLinked");
    }
    return new ViewLinked(title, presetManager, context.mBuilder, ids, mode);
}

ViewLinked::ViewLinked(const std::string& title, IPresetManager* presetManager,
                       IParameterControllerGenerator* generator, const std::vector<int>& parameterIds, int mode)
    : ISmartComponentListener(title)
    , IViewControlled(generator, parameterIds, nullptr)
    , mPresetManager(presetManager)
    , mMode(mode)
    , mLinkedIds(parameterIds)
{
    RegisterSlot<int, int>("Parameter_NotifyIdx", 2,
                           SlotFunction<int, int>([this](int index, int value) { SetParamNotify(index, value); }));
    RegisterSlot<int>("ToggleLinkedViewActive", 1, SlotFunction<int>([this](int value) { SetActive(value > 0); }));
}

// The replay runs in list order, so in notified mode the first notifying parameter sets the
// others. On switching off, mActive is already false and the replayed calls return at once.
void ViewLinked::SetActive(bool active)
{
    if (active == mActive)
        return;
    mActive = active;
    for (const int id : mLinkedIds)
        OnParameterChanged(id);
}

void ViewLinked::OnParameterChanged(int parameterId)
{
    if (!mActive || mInUpdate || (mPresetManager != nullptr && mPresetManager->IsApplyingPreset()))
        return;
    // SetValue may report back here during the loop; the flag makes such a nested call return.
    mInUpdate = true;
    const int index = GetIndexFromParamId(parameterId);
    Log()->Log("gui", CLog::kInfo, "Update view for param ", parameterId, ", (idx:", index, ") on component ",
               GetListenerName());
    // The changed entry must have its notify flag set in both modes, otherwise nothing is written.
    const auto& entries = GetParameterControllerList();
    if (index >= 0 && entries[static_cast<std::size_t>(index)].mNotify &&
        entries[static_cast<std::size_t>(index)].mController != nullptr)
    {
        const float v = entries[static_cast<std::size_t>(index)].mController->GetValue();
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            IParameterController* controller = entries[i].mController.get();
            if (controller == nullptr || static_cast<int>(i) == index)
                continue;
            const float value = controller->GetValue();
            bool write = false;
            // Increasing mode with 0.2, 0.5, 0.8: if the middle one becomes 0.9, the last is
            // raised to 0.9; if it becomes 0.1, the first is lowered to 0.1.
            if (mMode == kNotified)
                write = entries[i].mNotify && value != v;
            else
                write = (static_cast<int>(i) > index && value < v) || (static_cast<int>(i) < index && value > v);
            if (write)
                controller->SetValue(v, true);
        }
    }
    mInUpdate = false;
}
} // namespace Velmora::JuceVelmoraLib
