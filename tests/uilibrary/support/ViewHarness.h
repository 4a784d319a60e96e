#pragma once

#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "uilibrary/actions/Actions.h"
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

// A builder on the parameter registry, answering as the basic builder does: a basic controller
// per binding, and a parameter name resolved to the first registry id of that name.
class HarnessViewBuilder : public Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder
{
public:
    explicit HarnessViewBuilder(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* root)
        : UIBuilder(Velmora::JuceVelmoraLib::BasicPresetManager::GetInstance(),
                    Velmora::JuceVelmoraLib::BasicMidiAssignmentManager::GetInstance(), root, 0)
    {
    }

    Velmora::JuceVelmoraLib::IParameterController*
    CreateParameterController(int parameterId, Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                              Velmora::JuceVelmoraLib::DeclarativeUI::IViewControlled* view) override
    {
        return new Velmora::JuceVelmoraLib::BasicParameterController(parameterId, view);
    }

    std::uint32_t GetParameterIdFromName(const std::string&, const std::string& parameter, bool) override
    {
        const auto* registry = Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance();
        for (const int id : registry->GetParamIds())
        {
            const auto* descriptor = registry->FindDescriptor(id);
            if (descriptor != nullptr && descriptor->mName == parameter)
                return static_cast<std::uint32_t>(id);
        }
        return static_cast<std::uint32_t>(-1);
    }

    bool LoadLookAndFeel(const Velmora::JuceVelmoraLib::DeclarativeUI::XmlNode*) override { return true; }
};

// Every registration function of the UI library, once per process.
inline void RegisterViewElements()
{
    static const bool registered = []
    {
        Velmora::JuceVelmoraLib::RegisterDialogElements();
        Velmora::JuceVelmoraLib::RegisterBaseWidgets();
        Velmora::JuceVelmoraLib::RegisterActions();
        return true;
    }();
    (void)registered;
}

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
