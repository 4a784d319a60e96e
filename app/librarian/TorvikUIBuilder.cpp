#include "app/librarian/TorvikUIBuilder.h"

#include "app/librarian/TorvikParameterController.h"
#include "uilibrary/declarative/IViewControlled.h"

namespace Velmora::TorvikRodaru
{
TorvikUIBuilder::TorvikUIBuilder(JuceVelmoraLib::DeclarativeUI::SmartComponent* rootComponent,
                                 TorvikRodaruController* owner)
    : BasicUIBuilder(rootComponent)
    , mOwner(owner)
{
}

TorvikUIBuilder::~TorvikUIBuilder() = default;

JuceVelmoraLib::IParameterController*
TorvikUIBuilder::CreateParameterController(int parameterId, JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                                           JuceVelmoraLib::DeclarativeUI::IViewControlled* view)
{
    return new TorvikParameterController(parameterId, view, mOwner);
}

JuceVelmoraLib::DeclarativeUI::SmartComponent*
TorvikUIBuilder::CreateCustomComponent(JuceVelmoraLib::DeclarativeUI::XmlNode*, const std::string&)
{
    // The browsers and panels answer here once they exist; an unknown name then fails the build.
    return nullptr;
}
} // namespace Velmora::TorvikRodaru
