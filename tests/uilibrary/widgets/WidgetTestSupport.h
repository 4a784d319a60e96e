#pragma once

#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/BaseWidgets.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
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

// A press at (downX, downY) that has moved to (x, y).
inline juce::MouseEvent DragEvent(juce::Component& component, float downX, float downY, float x, float y,
                           juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, {x, y}, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                            {downX, downY}, now, 1, false);
}

// The colour of frame `i` (1-based) of the test strips.
inline juce::Colour FrameColour(int i)
{
    return juce::Colour(static_cast<juce::uint8>(i * 3), 40, 200);
}

// A vertical strip of `frames` bands of `width` x `band` pixels, each of its frame colour.
inline void WriteStrip(const juce::File& file, int frames, int width, int band)
{
    file.getParentDirectory().createDirectory();
    juce::Image image(juce::Image::ARGB, width, frames * band, true);
    for (int i = 1; i <= frames; ++i)
        image.clear({0, (i - 1) * band, width, band}, FrameColour(i));
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// Builds one-element views through the basic builder: a resource folder with our fonts and the
// pictures a test writes, and a parameter file loaded into the registry.
class WidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Velmora::JuceVelmoraLib::RegisterBaseWidgets();
        resources = MakeResourceFolder();
        InstallFonts(resources);
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<Velmora::JuceVelmoraLib::BasicUIBuilder>(root.get());
    }

    void TearDown() override
    {
        // The view deletes its root before its builder.
        root.reset();
        builder.reset();
    }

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
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    // The components after the view's predefined styles ("<predefined-style title=...>" elements).
    bool BuildWithStyles(const std::string& styles, const std::string& components)
    {
        const juce::File file = DataRoot().getChildFile("view.xml");
        WriteFile(file, "<rootnode><predefined-styles>" + styles +
                            "</predefined-styles><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                            "</components></rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    template <typename Widget> Widget* Find(const std::string& name)
    {
        return dynamic_cast<Widget*>(builder->FindComponent(name));
    }

    juce::File resources;
    std::unique_ptr<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent> root;
    std::unique_ptr<Velmora::JuceVelmoraLib::BasicUIBuilder> builder;
};
} // namespace nrv::test
