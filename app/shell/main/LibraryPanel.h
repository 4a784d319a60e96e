#pragma once

#include "app/shell/Panel.h"
#include "app/shell/main/HostedViewStandIns.h"

#include <memory>

namespace nrv
{
class PresetControllerStandIn;

// The lower part of the left column: a rounded panel holding the template group.
class LibraryPanel : public Panel
{
public:
    explicit LibraryPanel(PresetControllerStandIn& templateController);
    ~LibraryPanel() override;

    TemplateGroupStandIn& GetTemplateGroup() { return *mTemplateGroup; }

    void resized() override;

private:
    std::unique_ptr<TemplateGroupStandIn> mTemplateGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryPanel)
};
} // namespace nrv
