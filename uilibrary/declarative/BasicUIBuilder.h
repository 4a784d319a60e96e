#pragma once

#include "uilibrary/declarative/UIBuilder.h"

#include <cstdint>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// The builder of views whose parameters are those of the parameter registry: on the basic preset
// and MIDI-assignment managers, each bound widget getting a `BasicParameterController`.
class BasicUIBuilder : public DeclarativeUI::UIBuilder
{
public:
    explicit BasicUIBuilder(DeclarativeUI::SmartComponent* rootComponent);
    ~BasicUIBuilder() override;

    IParameterController* CreateParameterController(int parameterId, DeclarativeUI::SmartComponent* component,
                                                    DeclarativeUI::IViewControlled* view) override;
    // One "gui" notice per id 0 to the number of descriptions - 1.
    void LogParameters() override;
    // The first id, in ascending order, whose description's name is exactly the text; -1 (as an
    // unsigned value) when none.
    std::uint32_t GetParameterIdFromName(const std::string& title, const std::string& parameter,
                                         bool internal) override;
};
} // namespace Velmora::JuceVelmoraLib
