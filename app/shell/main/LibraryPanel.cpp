/*
 * Keeps one owned template group stretched over the panel's whole area: the constructor places and
 * shows it, and each later resize fits it again.
 */
#include "app/shell/main/LibraryPanel.h"

#include "app/library/PresetController.h"

namespace nrv
{
LibraryPanel::LibraryPanel(PresetController& templateController)
    : Panel(0, "LibraryPanel")
    , mTemplateGroup(std::make_unique<TemplateGroup>(&templateController))
{
    mTemplateGroup->setBounds(getLocalBounds());
    addAndMakeVisible(*mTemplateGroup);
}

LibraryPanel::~LibraryPanel() = default;

void LibraryPanel::resized()
{
    mTemplateGroup->setBounds(0, 0, getWidth(), getHeight());
}
} // namespace nrv
