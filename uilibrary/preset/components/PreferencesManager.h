#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The view's preferences, each carried by a parameter: a change of the "show-animation" one
// switches the animations of every Animation action of the view on (above 0) or off. The manager
// stores nothing itself.
class PreferencesManager : public DeclarativeUI::IViewControlled
{
public:
    enum Kind
    {
        kShowAnimation = 0,
        kShowTooltip = 1,
    };

    // Throws Velmora::CException for a child that names no preference.
    static PreferencesManager* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                      DeclarativeUI::SmartComponentAttributes& context);

    // `preferences`: kind to parameter id; `parameterIds` its ids in kind order (not empty).
    PreferencesManager(const std::vector<int>& parameterIds, std::map<int, int> preferences,
                       DeclarativeUI::SmartComponentAttributes& context);
    // Watches nothing.
    explicit PreferencesManager(DeclarativeUI::SmartComponentAttributes& context);

    void OnParameterChanged(int parameterId) override;

    const std::map<int, int>& GetPreferences() const { return mPreferences; }

private:
    std::map<int, int> mPreferences;
    // The builder's own table, read at each change so actions built after the manager count.
    std::map<std::string, DeclarativeUI::ISmartComponentListener*>* mActions;
};

// Enters "preferences" and "dialog_midi_assign" among the builder's shared elements, the component
// elements "presetloader", "presetmultiloader" and "toolbar_midiconfig", and the modulation components.
void RegisterPresetComponents();
} // namespace Velmora::JuceVelmoraLib
