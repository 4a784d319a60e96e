#pragma once

#include "uilibrary/declarative/BasicUIBuilder.h"

#include <string>

namespace Velmora::TorvikRodaru
{
class TorvikRodaruController;

// The librarian's builder: every bound widget gets a librarian parameter controller, so the
// controller hears each change and sends it on to the synthesizer.
class TorvikUIBuilder : public JuceVelmoraLib::BasicUIBuilder
{
public:
    // `owner` is not owned and must outlive the builder's widgets (or be null).
    TorvikUIBuilder(JuceVelmoraLib::DeclarativeUI::SmartComponent* rootComponent, TorvikRodaruController* owner);
    ~TorvikUIBuilder() override;

    JuceVelmoraLib::IParameterController*
    CreateParameterController(int parameterId, JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                              JuceVelmoraLib::DeclarativeUI::IViewControlled* view) override;
    // The librarian's own elements, by exact element name; none for any other name.
    JuceVelmoraLib::DeclarativeUI::SmartComponent*
    CreateCustomComponent(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& title) override;

    TorvikRodaruController* GetOwner() const { return mOwner; }

private:
    // The panel gets the builder's notice that the view is built, through a listener the builder
    // keeps and deletes.
    template <typename Panel> Panel* KeepForBuiltNotice(Panel* panel);

    TorvikRodaruController* mOwner;
};
} // namespace Velmora::TorvikRodaru
