#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/MidiAssignable.h"
#include "uilibrary/interfaces/IParameterListener.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;
class IParameterController;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class IParameterControllerGenerator;
class SmartComponent;

// One parameter a view is bound to.
struct ParameterControllerEntry
{
    bool mNotify = false;
    std::unique_ptr<IParameterController> mController;
    MidiAssignable mMidiAssignable;
    int mParameterId = -1;
};

// The mix-in of a component that shows or edits parameters: binds it to parameter ids through
// controllers made by the generator, answers the view's queries from them, and registers the
// parameter signals and slots on the component. Must be destroyed before the component's
// registries, which the component owns (derive from SmartComponent first).
class IViewControlled : public IParameterListener
{
public:
    // Throws Velmora::CException for a null generator or an empty list.
    IViewControlled(IParameterControllerGenerator* generator, const std::vector<int>& parameterIds,
                    SmartComponent* component);
    IViewControlled(IParameterControllerGenerator* generator, int parameterId, SmartComponent* component);
    // Binds nothing, without a component: an object that may watch no parameter at all.
    explicit IViewControlled(IParameterControllerGenerator* generator);
    ~IViewControlled() override;

    IViewControlled(const IViewControlled&) = delete;
    IViewControlled& operator=(const IViewControlled&) = delete;

    // The selected parameter changed.
    void OnParameterChanged(int parameterId) override = 0;
    virtual void OnGhostValueChanged(int parameterId, float value) {}
    virtual int GetParamInt(int parameterId);
    virtual void GetParamName(std::string& text, int parameterId);
    virtual void GetParamDisplayName(std::string& text, int parameterId);
    virtual void GetParamValueText(std::string& text, int parameterId);
    virtual void GetParamValueAsText(std::string& text, int parameterId);
    virtual float GetDefaultValue(int parameterId);
    virtual bool IsParamFlagSet(int parameterId);
    virtual std::vector<std::string> GetNotifiedNames();
    virtual std::vector<std::string> GetNotifiedValueTexts();
    virtual std::vector<float> GetNotifiedValues();
    virtual void GetDisplayName(std::string& text, int parameterId);
    // The selected entry's controller when one is selected, else the one of the id, else the
    // first entry's. Throws when that entry has no controller.
    virtual IParameterController* GetParameterController(int parameterId);
    virtual void SetValuesAll(float first, float second, float third, bool notify);
    virtual void SetValueAll(float value, bool notify);
    virtual void SetValue(int parameterId, float value, bool notify);
    virtual void ResetToDefault(bool notify);
    // Writes the block to every bound parameter that carries data.
    void SetParameterData(const void* data, std::size_t size, bool notify);

    // The value of a binding (0: the first or the selected one) in decimal.
    std::string GetValueText(int index) override;

    // -1 and a log line when there is no such entry.
    int GetParamIdFromIndex(int index) const;
    int GetIndexFromParamId(int parameterId) const;
    void SwitchParam(int index);
    void SetParamNotify(int index, int value);
    // The item count of a discrete parameter; throws when it is not discrete or, for the second,
    // when the count differs.
    int CheckDiscrete(int parameterId);
    void CheckDiscreteCount(int parameterId, int count);

    void InitMidiAssignables(IMidiAssignmentManager* manager, juce::Component* component);
    MidiAssignable* GetMidiAssignable(int parameterId);
    void SetAuxiliaryController(int parameterId);
    IParameterController* GetAuxiliaryController() const { return mAuxiliaryController.get(); }
    // Rebinds the view; the parameter that was first stays selected when it is in the new list.
    // A refused list (empty, or no generator) keeps the bindings there were.
    void SetParameterIds(const std::vector<int>& parameterIds);

    void SetShowTooltip(bool show) { mShowTooltip = show; }
    bool GetShowTooltip() const { return mShowTooltip; }
    void SetTooltipName(const std::string& name) { mTooltipName = name; }
    const std::string& GetTooltipName() const { return mTooltipName; }
    // Whether the component shows the parameter (true from construction).
    void SetIsView(bool view) { mIsView = view; }
    bool IsView() const { return mIsView; }
    void SetValueCallback(SmartComponentAttributes::ValueCallback callback) { mValueCallback = std::move(callback); }
    const SmartComponentAttributes::ValueCallback& GetValueCallback() const { return mValueCallback; }

    int GetCurrentIndex() const { return mCurrentIndex; }
    const std::vector<ParameterControllerEntry>& GetParameterControllerList() const { return mParameterControllers; }

protected:
    LazySignal<double> mValueChanged;
    LazySignal<int, float> mValueChangedWithParamId;

private:
    void InitParameterControllers(const std::vector<int>& parameterIds);
    void CheckParameterIds(const std::vector<int>& parameterIds) const;
    void RegisterParameterSlots();
    static const Signals::SharedSignal* ParameterSignalTable(std::size_t& count);
    static const Slots::SharedSlot* ParameterSlotTable(std::size_t& count);
    std::string ComponentName() const;
    template <typename Call> void ForEachNotified(Call&& call);

    int mCurrentIndex = -1;
    std::vector<ParameterControllerEntry> mParameterControllers;
    std::unique_ptr<IParameterController> mAuxiliaryController;
    bool mShowTooltip = true;
    std::string mTooltipName;
    SmartComponentAttributes::ValueCallback mValueCallback;
    bool mIsView = true;
    IParameterControllerGenerator* mGenerator = nullptr;
    SmartComponent* mComponent = nullptr;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
