#include "app/shell/main/LibraryPanel.h"

namespace nrv
{
LibraryPanel::LibraryPanel(PresetControllerStandIn&)
    : Panel(0, "LibraryPanel")
    , mTemplateGroup(std::make_unique<TemplateGroupStandIn>())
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
