/*
 * Fills the about panel's labels with facts fixed when the program was built. Once the children
 * are loaded, each known suffix is looked up as a child label, and an empty one takes its text
 * from GetBuildValue.
 */
#include "uilibrary/declarative/widgetparts/AboutPanel.h"

#include "app/core/Utilities.h"

namespace Velmora::JuceVelmoraLib
{
AboutPanel::AboutPanel(const std::string& title, IPresetManager*)
    : ATopLevelComponent(title, true, false)
{
    SetDarkBackground(true);
}

std::string AboutPanel::GetBuildValue(const std::string& suffix)
{
    if (suffix == "_Version")
    {
        const std::string version = GetApplicationVersionText();
        return version.empty() ? "PRODUCT_VERSION_... not defined" : version;
    }
    if (suffix == "_Name")
        return "Norvane";
    // The pointer size in bits: 8 bytes give "64".
    if (suffix == "_BuildArch")
        return std::to_string(sizeof(void*) * 8);
    // The moment this source file was compiled, which an incremental build may leave older than
    // the program.
    if (suffix == "_BuildTime")
        return std::string(__DATE__) + " " + __TIME__;
    return {};
}

void AboutPanel::UpdateAfterChildrenLoading()
{
    ATopLevelComponent::UpdateAfterChildrenLoading();
    const std::string name = getName().toStdString();
    for (const char* suffix : kLabelSuffixes)
    {
        // A panel named "About" looks for "About_Version"; a label the description leaves out is
        // skipped.
        DeclarativeUI::SmartComponent* label = GetChildComponent(name + suffix, true);
        // A text the description gives stays.
        if (label != nullptr && label->GetText().empty())
        {
            label->SetText(GetBuildValue(suffix));
            label->repaint();
        }
    }
}

void AboutPanel::onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&)
{
    Close("");
}
} // namespace Velmora::JuceVelmoraLib
