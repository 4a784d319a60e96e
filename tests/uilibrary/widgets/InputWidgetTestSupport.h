/*
 * Builds widgets from short description texts and makes their behaviour readable for tests.
 * SetUp() prepares the widget types, the fonts, and a root and builder over one parameter store;
 * Build() then writes the text to a file and runs the builder on it. Tests fetch the results by
 * name, send them made-up mouse events and read signals back as lines of text.
 */
#pragma once

#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "tests/uilibrary/widgets/WidgetParameters.h"
#include "uilibrary/widgets/BaseWidgets.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace nrv::test
{
// Builds views of the widgets from description texts.
class InputWidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Velmora::JuceVelmoraLib::RegisterBaseWidgets();
        InstallFonts(MakeResourceFolder());
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<WidgetTestBuilder>(root.get(), store);
    }
    void TearDown() override
    {
        // The root goes first, so its components end while the builder and the store still exist.
        root.reset();
        builder.reset();
    }

    // The view's components (and actions, when given) inside a root of 400 x 300.
    bool Build(const std::string& components, const std::string& actions = "")
    {
        // Each call overwrites the same file. The texts go in unescaped, so they must be
        // well-formed XML themselves.
        const juce::File file = DataRoot().getChildFile("widgets_view.xml");
        WriteFile(file, "<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components + "</components>" +
                            (actions.empty() ? std::string() : "<actions>" + actions + "</actions>") + "</rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    template <typename Widget> Widget* Find(const std::string& name)
    {
        // Gives null both for an unknown name and for a component of another type, so callers
        // check the result.
        return dynamic_cast<Widget*>(builder->FindComponent(name));
    }
    template <typename Action> Action* FindAction(const std::string& title)
    {
        return dynamic_cast<Action*>(builder->FindListener(title));
    }

    WidgetParameters store;
    std::unique_ptr<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent> root;
    std::unique_ptr<WidgetTestBuilder> builder;
};

// Writes down a named signal's emissions into `log` as "<name> <argument>".
template <typename Arg>
void Record(Velmora::JuceVelmoraLib::DeclarativeUI::Signals& signals, const std::string& name,
            std::vector<std::string>& log)
{
    // The connection is never undone and holds `log` by reference, so `log` must outlive the last
    // emission; `name` is copied. `Arg` has to be the signal's own argument type. If the lookup
    // fails, ASSERT leaves only this function and the calling test goes on.
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(signals.GetSignal(name, entry)) << name;
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalOf<Arg>(entry)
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
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalOf<>(entry)
        ->connect([&log, name] { log.push_back(name); });
}

inline juce::MouseEvent Click(juce::Component& component, int x = 5, int y = 5)
{
    // The position is relative to `component`. Event and press share one point and time, with a
    // click count of 1 and no drag, so this is a plain single click without modifier keys.
    const juce::Point<float> position(static_cast<float>(x), static_cast<float>(y));
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(), 0.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

// Delivers the messages posted so far (a text editor tells its listeners through them).
inline void DeliverMessages()
{
    ASSERT_TRUE(DeliverPosted());
}
} // namespace nrv::test
