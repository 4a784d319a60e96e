#pragma once

#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/support/HarnessViewBuilder.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/widgets/BaseWidgets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#ifndef NRV_UI_FIXTURES_DIR
#error "view tests need NRV_UI_FIXTURES_DIR"
#endif

namespace nrv::test
{
// The two log settings view tests pin: the UI library's failed checks logged only, or thrown.
inline const char* const kViewLogAssertsLogged = "gui debug\ndescription debug\ninternal assert\n";
inline const char* const kViewLogAssertsThrown = "gui debug\ndescription debug\ninternal except\n";

// A view built from description text into a root of 400 by 300, over a fresh registry read from
// the test fixture's parameters.
class ViewHarness : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterViewElements();
        ASSERT_TRUE(Registry().LoadFile(std::string(NRV_UI_FIXTURES_DIR) + "/TestRizazi.xml"));
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<HarnessViewBuilder>(root.get());
    }

    void TearDown() override
    {
        // A view deletes its root before its builder.
        root.reset();
        builder.reset();
        Registry().ClearAllListeners();
    }

    static Velmora::JuceVelmoraLib::BasicParametersDescriptors& Registry()
    {
        return *Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance();
    }

    // Replaces the registry's parameters by those of `body` (the inside of a parameter file).
    void LoadParameters(const std::string& body)
    {
        const juce::File file = DataRoot().getChildFile("params.xml");
        WriteFile(file, "<rootnode>" + body + "</rootnode>");
        ASSERT_TRUE(Registry().LoadFile(file.getFullPathName().toStdString()));
    }

    // Writes a whole view description into the data root and builds it.
    bool BuildView(const std::string& xml)
    {
        const juce::File file = DataRoot().getChildFile("view.xml");
        WriteFile(file, xml);
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }

    // A description made of its components and actions.
    bool Build(const std::string& components, const std::string& actions)
    {
        return BuildView("<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                         "</components><actions>" + actions + "</actions></rootnode>");
    }

    Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* Find(const std::string& name)
    {
        return builder->FindComponent(name);
    }

    template <typename Action> Action* FindAction(const std::string& title)
    {
        return dynamic_cast<Action*>(builder->FindListener(title));
    }

    std::unique_ptr<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent> root;
    std::unique_ptr<HarnessViewBuilder> builder;
};
} // namespace nrv::test
