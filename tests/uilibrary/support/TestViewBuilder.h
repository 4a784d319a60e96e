#pragma once

#include "platform/Process.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicPresetManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace nrv::test
{
// A preset manager whose "applying a preset" answer the test sets.
class TestPresetManager : public Velmora::JuceVelmoraLib::BasicPresetManager
{
public:
    bool IsApplyingPreset() override { return applying; }
    bool applying = false;
};

// A builder whose parameter controllers are test controllers over a store, and whose look is left
// as it is.
class TestViewBuilder : public Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder
{
public:
    TestViewBuilder(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* root, TestParameterStore& store,
                    Velmora::JuceVelmoraLib::IPresetManager* presetManager = nullptr)
        : UIBuilder(presetManager, Velmora::JuceVelmoraLib::BasicMidiAssignmentManager::GetInstance(), root, 0)
        , generator(store)
    {
    }
    Velmora::JuceVelmoraLib::IParameterController*
    CreateParameterController(int id, Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                              Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* view) override
    {
        return generator.CreateParameterController(id, component, view);
    }
    bool LoadLookAndFeel(const Velmora::JuceVelmoraLib::DeclarativeUI::XmlNode*) override { return true; }

    TestControllerGenerator generator;
};

// The steady clock the moves read, stepped by the test.
class SteppedClock
{
public:
    SteppedClock() { nrv::platform::SetSteadyTimeSource(&Now); }
    ~SteppedClock() { nrv::platform::SetSteadyTimeSource(nullptr); }
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;

    void AdvanceMs(std::int64_t ms) { Value() += ms * 10000; }

private:
    static std::int64_t& Value()
    {
        static std::int64_t value = 1000000000;
        return value;
    }
    static std::int64_t Now() { return Value(); }
};

// Named signals of every call signature the tests join to slots of actions: "void" (0), "int" (1)
// and "int-int" (2).
struct TestEmitter : Velmora::JuceVelmoraLib::DeclarativeUI::Signals
{
    TestEmitter()
    {
        RegisterSignal("void", 0, &none);
        RegisterSignal("int", 1, &one);
        RegisterSignal("int-int", 2, &two);
    }
    // Joins a signal of this emitter to a slot of `destination`.
    bool Join(const std::string& signal, Velmora::JuceVelmoraLib::DeclarativeUI::Slots* destination,
              const std::string& slot)
    {
        return Velmora::JuceVelmoraLib::DeclarativeUI::SignalConnector(this, destination).Connect(signal, slot);
    }

    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<> none;
    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<int> one;
    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<int, int> two;
};

// A view built from a description body into a root of 300 by 200.
class ViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(300, 200);
        builder = std::make_unique<TestViewBuilder>(root.get(), store, &presetManager);
    }
    void TearDown() override
    {
        // The view deletes its root before its builder.
        root.reset();
        builder.reset();
    }

    bool Build(const std::string& components, const std::string& actions)
    {
        const juce::File file = DataRoot().getChildFile("view.xml");
        WriteFile(file, "<rootnode><components x=\"0\" y=\"0\">" + components + "</components><actions>" + actions +
                            "</actions></rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }
    Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* Find(const std::string& name)
    {
        return builder->FindComponent(name);
    }
    template <typename Action> Action* FindAction(const std::string& title)
    {
        return dynamic_cast<Action*>(builder->FindListener(title));
    }

    TestParameterStore store;
    TestPresetManager presetManager;
    std::unique_ptr<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent> root;
    std::unique_ptr<TestViewBuilder> builder;
};

// A smart component element with its geometry.
inline std::string Box(const std::string& title, int x, int y, int w, int h, const std::string& children = "")
{
    return "<smartcomponent title=\"" + title + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) + "\">" + children + "</smartcomponent>";
}
} // namespace nrv::test
