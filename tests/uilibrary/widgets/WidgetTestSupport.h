#pragma once

#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/look/LookTestSupport.h"
<<<<<<< HEAD
#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
=======
#include "tests/uilibrary/widgets/WidgetParameters.h"
>>>>>>> w46
#include "uilibrary/widgets/BaseWidgets.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <memory>
<<<<<<< HEAD
=======
#include <sstream>
>>>>>>> w46
#include <string>
#include <vector>

namespace nrv::test
{
<<<<<<< HEAD
// Every value a named signal of a component emits, in order ("" for a signal without argument).
template <typename... Args>
std::shared_ptr<std::vector<std::string>> RecordSignal(Velmora::JuceVelmoraLib::DeclarativeUI::Signals& component,
                                                       const std::string& name)
{
    auto seen = std::make_shared<std::vector<std::string>>();
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry entry;
    EXPECT_TRUE(component.GetSignal(name, entry)) << name;
    auto* signal = Velmora::JuceVelmoraLib::DeclarativeUI::SignalOf<Args...>(entry);
    signal->connect(
        [seen](Args... values)
        {
            std::string text;
            ((text += (text.empty() ? "" : ",") + std::to_string(values)), ...);
            seen->push_back(text);
        });
    return seen;
}

// A left-button mouse event at a point of the component.
inline juce::MouseEvent MouseAt(juce::Component& component, float x, float y,
                                juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> position(x, y);
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                            position, now, 1, false);
}

// Builds one-element views through the basic builder: a resource folder with our fonts and the
// pictures a test writes, and a parameter file loaded into the registry.
=======
// Builds views of the widgets from description texts.
>>>>>>> w46
class WidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Velmora::JuceVelmoraLib::RegisterBaseWidgets();
<<<<<<< HEAD
        resources = MakeResourceFolder();
        InstallFonts(resources);
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<Velmora::JuceVelmoraLib::BasicUIBuilder>(root.get());
    }

    void TearDown() override
    {
        // The view deletes its root before its builder.
=======
        InstallFonts(MakeResourceFolder());
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<WidgetTestBuilder>(root.get(), store);
    }
    void TearDown() override
    {
>>>>>>> w46
        root.reset();
        builder.reset();
    }

<<<<<<< HEAD
    // A picture of the resource folder.
    void Picture(const std::string& name, int width, int height, juce::Colour colour = juce::Colours::red)
    {
        WritePng(resources.getChildFile(name), width, height, colour);
    }

    // "<param .../>" elements (and item lists) loaded as the parameter registry.
    void Parameters(const std::string& body)
    {
        const juce::File file = DataRoot().getChildFile("params.xml");
        WriteFile(file, "<rootnode>" + body + "</rootnode>");
        ASSERT_TRUE(Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->LoadFile(
            file.getFullPathName().toStdString()));
    }

    bool Build(const std::string& components)
    {
        const juce::File file = DataRoot().getChildFile("view.xml");
        WriteFile(file, "<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                            "</components></rootnode>");
=======
    // The view's components (and actions, when given) inside a root of 400 x 300.
    bool Build(const std::string& components, const std::string& actions = "")
    {
        const juce::File file = DataRoot().getChildFile("widgets_view.xml");
        WriteFile(file, "<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components + "</components>" +
                            (actions.empty() ? std::string() : "<actions>" + actions + "</actions>") + "</rootnode>");
>>>>>>> w46
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    template <typename Widget> Widget* Find(const std::string& name)
    {
        return dynamic_cast<Widget*>(builder->FindComponent(name));
    }
<<<<<<< HEAD

    juce::File resources;
    std::unique_ptr<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent> root;
    std::unique_ptr<Velmora::JuceVelmoraLib::BasicUIBuilder> builder;
};
=======
    template <typename Action> Action* FindAction(const std::string& title)
    {
        return dynamic_cast<Action*>(builder->FindListener(title));
    }

    WidgetParameters store;
    std::unique_ptr<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent> root;
    std::unique_ptr<WidgetTestBuilder> builder;
};

// Calls a named slot.
template <typename... Args>
void CallSlot(Velmora::JuceVelmoraLib::DeclarativeUI::Slots& slots, const std::string& name, Args... args)
{
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(slots.GetSlot(name, entry)) << name;
    boost::any_cast<Velmora::JuceVelmoraLib::DeclarativeUI::SlotFunction<Args...>>(entry.value)(args...);
}

// Writes down a named signal's emissions into `log` as "<name> <argument>".
template <typename Arg>
void Record(Velmora::JuceVelmoraLib::DeclarativeUI::Signals& signals, const std::string& name,
            std::vector<std::string>& log)
{
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(signals.GetSignal(name, entry)) << name;
    boost::any_cast<Velmora::JuceVelmoraLib::DeclarativeUI::Signal<Arg>*>(entry.value)
        ->connect(
            [&log, name](Arg value)
            {
                std::ostringstream text;
                text << name << " " << value;
                log.push_back(text.str());
            });
}
inline void RecordVoid(Velmora::JuceVelmoraLib::DeclarativeUI::Signals& signals, const std::string& name,
                       std::vector<std::string>& log)
{
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(signals.GetSignal(name, entry)) << name;
    boost::any_cast<Velmora::JuceVelmoraLib::DeclarativeUI::Signal<>*>(entry.value)
        ->connect([&log, name] { log.push_back(name); });
}

inline juce::MouseEvent Click(juce::Component& component, int x = 5, int y = 5)
{
    const juce::Point<float> position(static_cast<float>(x), static_cast<float>(y));
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(), 0.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

// Delivers the messages posted so far (a text editor tells its listeners through them).
inline void DeliverMessages()
{
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
>>>>>>> w46
} // namespace nrv::test
