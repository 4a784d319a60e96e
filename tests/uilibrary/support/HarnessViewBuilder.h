#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/preset/BasicPresetManager.h"

#include <cstdint>
#include <string>

// The view builder of the view tests and fuzz targets, without the test framework.
namespace nrv::test
{
// A builder on the parameter registry, answering as the basic builder does: a basic controller
// per binding, and a parameter name resolved to the first registry id of that name.
class HarnessViewBuilder : public Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder
{
public:
    // `midi`: the view's MIDI assignment manager, the basic one when none is given; `presets` the
    // preset manager, the basic one when none is given; `option` the builder's fourth argument.
    explicit HarnessViewBuilder(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent* root,
                                Velmora::JuceVelmoraLib::IMidiAssignmentManager* midi = nullptr,
                                Velmora::JuceVelmoraLib::IPresetManager* presets = nullptr, int option = 0)
        : UIBuilder(presets != nullptr ? presets : Velmora::JuceVelmoraLib::BasicPresetManager::GetInstance(),
                    midi != nullptr ? midi : Velmora::JuceVelmoraLib::BasicMidiAssignmentManager::GetInstance(), root,
                    option)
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

// Every element of the UI library, registered as the program does, once per process.
inline void RegisterViewElements()
{
    static const bool registered = []
    {
        Velmora::JuceVelmoraLib::RegisterAllElements();
        return true;
    }();
    (void)registered;
}

} // namespace nrv::test
