#pragma once

#include "uilibrary/interfaces/IAboutPanel.h"
#include "uilibrary/widgets/ATopLevelComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;

// The product's about panel: a top-level panel over the darkened view that fills in its empty
// version labels and closes on a click beside it.
class AboutPanel : public ATopLevelComponent, public IAboutPanel
{
public:
    // The preset manager is not used.
    AboutPanel(const std::string& title, IPresetManager* presetManager);

    // The version labels are the children named after the panel followed by these suffixes.
    static constexpr const char* kLabelSuffixes[] = {"_Version", "_Name", "_BuildArch", "_BuildTime"};
    // What this build says for a label suffix (empty for another suffix).
    static std::string GetBuildValue(const std::string& suffix);

    // After the top-level panel's own step, every version label still empty gets the build's value.
    void UpdateAfterChildrenLoading() override;
    // Any click on the overlay closes the panel.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OpenAboutPanel() override { Open(""); }
};
} // namespace Velmora::JuceVelmoraLib
