#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/preset/components/PresetPopupMenu.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;

// Shows a preset's name; a click opens the preset menu and shows (and announces) the preset
// chosen there. Clicks reach its listeners on mouse down.
class PresetLoaderComponent : public DeclarativeUI::SmartComponent
{
public:
    // "presetloader": "mode" "single" 0, "multi" 1, anything else (or none) 2, every mode.
    static PresetLoaderComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         IPresetManager* manager);

    PresetLoaderComponent(const std::string& name, IPresetManager* manager, int mode);
    ~PresetLoaderComponent() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void enablementChanged() override;

    // Shows `id`; with `notify`, emits "ComponentChanged" with the component's name.
    void SetPreset(const PresetDataId& id, bool notify);
    // The shown preset's name with the manager's modified marker.
    void RefreshText();
    void Clear();
    void SetShowFilterMenu(bool show) { mMenu.SetShowFilterMenu(show); }

    PresetPopupMenu& GetMenu() { return mMenu; }

private:
    IPresetManager* mManager;
    PresetPopupMenu mMenu;
    DeclarativeUI::Signal<const std::string&> mOpenPopup;
};
} // namespace Velmora::JuceVelmoraLib
