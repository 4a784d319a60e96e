/*
 * Shows one preset's name and lets the user pick another from a popup menu. The menu object holds
 * the selected id, and the text is a copy of its name that is renewed whenever the selection is
 * set. A mouse press runs the menu and passes the choice to SetPreset with notification, while
 * code that only mirrors a state sets it without, so no change is announced back.
 */
#include "uilibrary/preset/components/PresetLoaderComponent.h"

#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IPresetManager.h"

#include <exception>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// A missing element counts like a missing attribute, and the match is exact: "Single" gives 2.
int ReadMode(const DeclarativeUI::XmlNode* element)
{
    const DeclarativeUI::XmlAttribute* mode = element != nullptr ? element->first_attribute("mode") : nullptr;
    if (mode == nullptr)
        return 2;
    const std::string text = xml_tools::Text(mode);
    if (text == "single")
        return 0;
    if (text == "multi")
        return 1;
    return 2;
}
} // namespace

PresetLoaderComponent* PresetLoaderComponent::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                     IPresetManager* manager)
{
    return new PresetLoaderComponent(name, manager, ReadMode(element));
}

PresetLoaderComponent::PresetLoaderComponent(const std::string& name, IPresetManager* manager, int mode)
    : SmartComponent(name)
    , mManager(manager)
    , mMenu(manager, mode)
{
    RegisterSignal("PresetLoader_OpenPopup", 4, &mOpenPopup);
    SetClickOnMouseDown(true);
}

PresetLoaderComponent::~PresetLoaderComponent()
{
    mOpenPopup.disconnect_all_slots();
}

void PresetLoaderComponent::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // Sent before the menu opens, so listeners can still act on what it will show.
    mOpenPopup(getName().toStdString());
    SmartComponent::mouseDown(event);
    int result = 0;
    try
    {
        result = mMenu.ShowMenu(0, true);
    }
    catch (const std::exception& error)
    {
        // A JUCE callback: an escaping exception would end the program.
        CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "PresetLoader ", getName().toStdString(),
                                             " : no preset menu : ", error.what());
        return;
    }
    // A result of 0 or less leaves the shown preset alone and announces nothing. Choosing the
    // preset already shown is still announced.
    if (result > 0)
        SetPreset(mMenu.GetSelectedPresetId(), true);
}

void PresetLoaderComponent::enablementChanged()
{
    SetForegroundColour(isEnabled() ? juce::Colours::transparentWhite : GetDisableColour());
    SmartComponent::enablementChanged();
}

void PresetLoaderComponent::SetPreset(const PresetDataId& id, bool notify)
{
    // The selection is set before the signal goes out, because a listener gets only the
    // component's name and reads the id back from the menu.
    mMenu.SetSelectedPresetId(id);
    SetText(id.name);
    repaint();
    if (notify)
        mComponentChanged(getName().toStdString());
}

void PresetLoaderComponent::RefreshText()
{
    // The marker is added to the text alone, so the selected id keeps its plain name. SetPreset
    // shows the name without it.
    const std::string marker = mManager != nullptr ? mManager->GetModifiedMarker() : std::string();
    SetText(mMenu.GetSelectedPresetId().name + marker);
    repaint();
}

void PresetLoaderComponent::Clear()
{
    mMenu.SetSelectedPresetId(PresetDataId());
    SetText("");
    repaint();
}
} // namespace Velmora::JuceVelmoraLib
