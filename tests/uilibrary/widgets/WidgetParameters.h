/*
 * Keeps parameters in memory and connects them to views through controllers. The builder creates a
 * controller for a parameter id and a view, and the controller binds the view for as long as it
 * lives. Writes made through a controller are logged, stored and, if asked for, announced to the
 * bound views, while Set and SetData on the store announce without logging. Builder and
 * controllers hold the store by reference, so it has to outlive them.
 */
#pragma once

#include "basictools/Mapping.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Parameters for the widget tests, fuzz targets and benchmarks: a store whose writes tell the
// bound views, the controllers on it and a builder that makes them.
namespace nrv::test
{
// One parameter of the widget tests: a value, items and a data block.
struct WidgetParameter
{
    std::string name = "Param";
    float value = 0.0f;
    float resetValue = 0.0f;
    // A parameter with at least one item counts as discrete.
    std::vector<std::string> items;
    // Raw bytes that may contain zeros, so its length matters and not a terminator.
    std::string data;
};

// The parameters by id. A write with notification tells every view bound to the id, as the
// program's parameter registry does.
class WidgetParameters
{
public:
    // An id used for the first time gets a parameter with the default values, so tests need not
    // register any.
    WidgetParameter& operator[](int id) { return mParameters[id]; }

    // Views are kept in a set: one bound twice to an id is told once, and a single Unbind removes
    // it.
    void Bind(int id, Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* view) { mViews[id].insert(view); }
    void Unbind(int id, Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* view) { mViews[id].erase(view); }
    // Sets the value and tells the bound views.
    void Set(int id, float value)
    {
        mParameters[id].value = value;
        Notify(id);
    }
    // Leaves the write log alone, so a test can change data from outside and still see only what a
    // widget wrote.
    void SetData(int id, const std::string& data)
    {
        mParameters[id].data = data;
        Notify(id);
    }
    void Notify(int id)
    {
        // Walks over a copy, because a view may bind or unbind while it is being told, and erasing
        // from the set being walked would invalidate the iterator.
        for (auto* view : std::set<Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled*>(mViews[id]))
            view->OnParameterChanged(id);
    }

    // Every write, as "<id>=<value>" or "<id> data <size>".
    std::vector<std::string> writes;
    // Count the change gestures opened and closed through the controllers of all ids together, so
    // a test can check that they pair up.
    int begins = 0;
    int ends = 0;

private:
    std::map<int, WidgetParameter> mParameters;
    // The pointers are not owned. A view's entry goes when the controller that bound it is
    // destroyed.
    std::map<int, std::set<Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled*>> mViews;
};

class WidgetParameterController : public Velmora::JuceVelmoraLib::IParameterController
{
public:
    // The view may be null, which gives a controller that reads and writes but is never bound.
    WidgetParameterController(WidgetParameters& store, int id,
                              Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* view)
        : mStore(store)
        , mId(id)
        , mView(view)
    {
        if (mView != nullptr)
            mStore.Bind(mId, mView);
    }
    ~WidgetParameterController() override
    {
        if (mView != nullptr)
            mStore.Unbind(mId, mView);
    }

    float GetValue() override { return mStore[mId].value; }
    void GetData(const void*& data, std::size_t& size) override
    {
        // Hands out the store's own bytes without copying them, so the pointer holds only until
        // the data is next changed.
        data = mStore[mId].data.data();
        size = mStore[mId].data.size();
    }
    std::string GetDataAsText() override { return mStore[mId].data; }
    bool IsValid() override { return true; }
    bool IsDiscrete() override { return !mStore[mId].items.empty(); }
    int GetNbItems() override { return static_cast<int>(mStore[mId].items.size()); }
    // Always the first item, whatever the value is.
    int GetDiscreteIndex() override { return 0; }
    bool IsResetable() override { return true; }
    float GetResetValue() override { return mStore[mId].resetValue; }
    std::string GetName() override { return mStore[mId].name; }
    std::string GetValueText() override { return std::to_string(mStore[mId].value); }
    std::string GetUnit() override { return {}; }
    std::vector<std::string> GetTextArray() override { return mStore[mId].items; }
    Velmora::MappingTools::Mapping GetMapping() override { return {}; }
    bool IsData() override { return true; }
    bool BeginChange() override
    {
        ++mStore.begins;
        return true;
    }
    bool EndChange() override
    {
        ++mStore.ends;
        return true;
    }
    bool SetRightClick(bool) override { return false; }
    void SetValue(float value, bool notify) override
    {
        // Logged before the views are told, so a write that a view makes in response comes later
        // in the log.
        mStore.writes.push_back(std::to_string(mId) + "=" + juce::String(value).toStdString());
        mStore[mId].value = value;
        // Without notify the value changes silently, and bound views keep showing the old one.
        if (notify)
            mStore.Notify(mId);
    }
    void SetData(const void* data, std::size_t size, bool notify) override
    {
        mStore.writes.push_back(std::to_string(mId) + " data " + std::to_string(size));
        // The explicit size keeps zero bytes: the four bytes of a stored number stay four.
        mStore[mId].data.assign(static_cast<const char*>(data), size);
        if (notify)
            mStore.Notify(mId);
    }

private:
    WidgetParameters& mStore;
    int mId;
    Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* mView;
};

class WidgetTestBuilder : public Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder
{
public:
    WidgetTestBuilder(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* root, WidgetParameters& store)
        : UIBuilder(nullptr, Velmora::JuceVelmoraLib::BasicMidiAssignmentManager::GetInstance(), root, 0)
        , mStore(store)
    {
    }
    Velmora::JuceVelmoraLib::IParameterController*
    CreateParameterController(int id, Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                              Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* view) override
    {
        // The component is not needed, as the id and the view are all that the binding uses.
        return new WidgetParameterController(mStore, id, view);
    }

private:
    WidgetParameters& mStore;
};

} // namespace nrv::test
