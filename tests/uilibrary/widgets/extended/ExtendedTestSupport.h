#pragma once

#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/interfaces/SharedElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/ExtendedWidgets.h"
#include "uilibrary/widgets/extended/cables/CableWidgets.h"

#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
// A parameter tooltip manager that only records what it was given.
class RecordingParamTooltipManager : public Velmora::JuceVelmoraLib::IParamTooltipManager
{
public:
    void AddComponent(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* component) override
    {
        added.push_back(component);
    }
    std::vector<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent*> added;
};

// The parameter file the extended set's tests build on: four plain parameters 0 to 3.
inline const char* ExtendedParameterFile()
{
    return R"(<param name="Cutoff" paramid="0"/><param name="Resonance" paramid="1"/>
        <param name="Drive" paramid="2"/><param name="Mix" paramid="3"/>)";
}

// Builds descriptions with the base and extended sets registered, the root shown on the desktop so
// that widgets see themselves showing.
class ExtendedWidgetTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        Velmora::JuceVelmoraLib::RegisterExtendedWidgets();
        Velmora::JuceVelmoraLib::RegisterCableWidgets();
        Parameters(ExtendedParameterFile());
        Show();
    }

    // A new empty view, for a table of descriptions each built on its own.
    void NewView()
    {
        root.reset();
        builder.reset();
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<Velmora::JuceVelmoraLib::BasicUIBuilder>(root.get());
        Show();
    }

    void Show()
    {
        root->setVisible(true);
        root->addToDesktop(0);
    }

    // A description with `prelude` (constants, styles, shared components) before its components.
    bool BuildView(const std::string& prelude, const std::string& components)
    {
        const juce::File file = DataRoot().getChildFile("view.xml");
        WriteFile(file, "<rootnode>" + prelude + R"(<components x="0" y="0" w="400" h="300">)" + components +
                            "</components></rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    static void SetParameter(int id, float value)
    {
        Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->SetValue(id, value, true);
    }
    static float Parameter(int id)
    {
        return Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance()->GetDescriptor(id).mValue;
    }

    // The component painted alone into an image of its size.
    static juce::Image Paint(juce::Component& component)
    {
        return component.createComponentSnapshot(component.getLocalBounds(), false, 1.0f);
    }

    // A press at `from`, then a drag to `to`, then the release.
    static void Drag(juce::Component& component, juce::Point<float> from, juce::Point<float> to)
    {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Time now = juce::Time::getCurrentTime();
        const auto event = [&](juce::Point<float> at)
        {
            return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    &component, &component, now, from, now, 1, false);
        };
        component.mouseDown(event(from));
        component.mouseDrag(event(to));
        component.mouseUp(event(to));
    }
};
} // namespace nrv::test
