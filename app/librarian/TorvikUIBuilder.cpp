/*
 * Supplies the librarian's own parts while the base builder turns a UI description into widgets. A
 * parameter id becomes a TorvikParameterController tied to the owner, and a custom element name
 * becomes a browser or panel connected to the owner's computer tree, device tree or both. The
 * builder keeps no pointer to what it creates here.
 */
#include "app/librarian/TorvikUIBuilder.h"

#include "app/librarian/EditPanel.h"
#include "app/librarian/FilterPanel.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/TorvikParameterController.h"
#include "app/librarian/TorvikRodaruController.h"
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
TorvikUIBuilder::CreateCustomComponent(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& title)
{
    // The name is taken by pointer and length, so it need not end in a zero byte. A null element
    // gives an empty name, which matches no case below and so returns null.
    const std::string name = element != nullptr ? std::string(element->name(), element->name_size()) : std::string();
    // Without a librarian (a view built alone) the browsers and panels have no trees to show.
    IPresetTree* computerTree = mOwner != nullptr ? &mOwner->GetComputerTree() : nullptr;
    IPresetTree* deviceTree = mOwner != nullptr ? &mOwner->GetDeviceTree() : nullptr;
    if (name == "matrixpresetbrowser")
        return PresetBrowser::Create(element, title, computerTree, mOwner);
    if (name == "devicepresetbrowser")
        return PresetBrowser::Create(element, title, deviceTree, mOwner);
    if (name == "editpanel")
        return EditPanel::Create(element, title, &GetAttributes(), computerTree, deviceTree);
    if (name == "filterpanel")
        return FilterPanel::Create(element, title, GetAttributes(), computerTree);
    // Any other name fails the build.
    return nullptr;
}
} // namespace Velmora::TorvikRodaru
