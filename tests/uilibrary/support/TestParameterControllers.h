/*
 * Gives tests parameter controllers whose state lives in a shared in-memory store. The generator
 * hands out a controller holding only an id and a reference to the store, so two controllers with
 * one id see the same values, and a test can set up or inspect a parameter directly through the
 * store. The store must therefore outlive the generator and its controllers. Value writes,
 * requested controller ids and parameter changes are each logged in order for later checks.
 */
#pragma once

#include "basictools/Mapping.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nrv::test
{
// One parameter of the test store.
struct TestParameter
{
    std::string name;
    float value = 0.0f;
    float resetValue = 0.0f;
    int items = 0;
    bool resetable = true;
    bool midiAssignable = true;
    int displayId = -1;
    float values[3] = {0.0f, 0.0f, 0.0f};
    std::vector<std::string> texts;
    int discreteIndex = 0;
};

// The parameters test controllers read and write, by id; an id not there yet is made on first
// use as "Param<id>" with the value id / 100.
class TestParameterStore
{
public:
    // The returned reference stays valid while other ids are added, because a std::map does not
    // move its elements on insertion.
    TestParameter& operator[](int id)
    {
        auto found = mParameters.find(id);
        if (found == mParameters.end())
        {
            TestParameter parameter;
            parameter.name = "Param" + std::to_string(id);
            // Id 50 starts at 0.5 and id 250 at 2.5; the value is not clamped to 1.
            parameter.value = static_cast<float>(id) / 100.0f;
            found = mParameters.emplace(id, parameter).first;
        }
        return found->second;
    }

    // Every value written, as "<id>=<value>".
    std::vector<std::string> writes;

private:
    std::map<int, TestParameter> mParameters;
};

class TestParameterController : public Velmora::JuceVelmoraLib::IParameterController
{
public:
    TestParameterController(TestParameterStore& store, int id)
        : mStore(store)
        , mId(id)
    {
    }

    float GetValue() override { return Parameter().value; }
    void GetData(const void*& data, std::size_t& size) override
    {
        data = nullptr;
        size = 0;
    }
    std::string GetDataAsText() override { return {}; }
    bool IsValid() override { return true; }
    // Derived from the item count, so a fresh parameter, with 0 items, is continuous until a test
    // sets a count.
    bool IsDiscrete() override { return Parameter().items > 0; }
    int GetNbItems() override { return Parameter().items; }
    int GetDiscreteIndex() override { return Parameter().discreteIndex; }
    bool IsResetable() override { return Parameter().resetable; }
    float GetResetValue() override { return Parameter().resetValue; }
    int GetDisplayId() override { return Parameter().displayId; }
    std::string GetName() override { return Parameter().name; }
    std::string GetDisplayName() override { return "Display " + Parameter().name; }
    // The cast drops the fraction instead of rounding: 0.125 gives 12.5 and reads "12 %".
    std::string GetValueText() override { return std::to_string(static_cast<int>(Parameter().value * 100.0f)) + " %"; }
    std::string GetUnit() override { return "%"; }
    std::vector<std::string> GetTextArray() override { return Parameter().texts; }
    Velmora::MappingTools::Mapping GetMapping() override { return {}; }
    bool IsMidiAssignable() override { return Parameter().midiAssignable; }
    bool IsData() override { return false; }
    bool BeginChange() override { return true; }
    bool EndChange() override { return true; }
    bool SetRightClick(bool) override { return false; }
    void SetValue(float value, bool notify) override
    {
        Parameter().value = value;
        // std::to_string prints six decimals, so writing 0.5 to id 7 logs "7=0.500000", or
        // "7=0.500000 quiet" without notification. Expected strings must match that form.
        mStore.writes.push_back(std::to_string(mId) + "=" + std::to_string(value) + (notify ? "" : " quiet"));
    }
    void SetData(const void*, std::size_t, bool) override {}
    // Fills only the three-value array: the single value stays as it was and nothing is added to
    // the write log.
    void SetValues(float first, float second, float third, bool) override
    {
        TestParameter& parameter = Parameter();
        parameter.values[0] = first;
        parameter.values[1] = second;
        parameter.values[2] = third;
    }

    int GetId() const { return mId; }

private:
    // Looks the id up on each call, so even a getter creates the parameter if the store lacks it.
    TestParameter& Parameter() { return mStore[mId]; }

    TestParameterStore& mStore;
    int mId;
};

// Makes test controllers over a store; the ids in `nullIds` get no controller.
class TestControllerGenerator : public Velmora::JuceVelmoraLib::DeclarativeUI::IParameterControllerGenerator
{
public:
    explicit TestControllerGenerator(TestParameterStore& store)
        : mStore(store)
    {
    }

    Velmora::JuceVelmoraLib::IParameterController*
    CreateParameterController(int parameterId, Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                              Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled*) override
    {
        // Logged before the null check, so refused ids appear here too, and an id asked for twice
        // appears twice.
        created.push_back(parameterId);
        if (nullIds.count(parameterId) != 0)
            return nullptr;
        return new TestParameterController(mStore, parameterId);
    }

    std::vector<int> created;
    std::set<int> nullIds;

private:
    TestParameterStore& mStore;
};

// A smart component bound to parameters that writes down each selected-parameter change.
class TestBoundView : public Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent,
                      public Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled
{
public:
    // SmartComponent is listed first among the bases, so it is already constructed when this
    // object is passed on to IViewControlled.
    TestBoundView(const std::string& name,
                  Velmora::JuceVelmoraLib::DeclarativeUI::IParameterControllerGenerator* generator,
                  const std::vector<int>& ids)
        : SmartComponent(name)
        , IViewControlled(generator, ids, this)
    {
    }

    // Repeated ids are kept in order of arrival. A call made from within a base constructor would
    // not reach this override.
    void OnParameterChanged(int parameterId) override { changes.push_back(parameterId); }

    std::vector<int> changes;
};
} // namespace nrv::test
