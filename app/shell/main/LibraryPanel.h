#pragma once

#include "app/shell/Panel.h"
#include "app/library/TemplateGroup.h"

#include <memory>

namespace nrv
{
class PresetController;

// The lower part of the left column: a rounded panel holding the template group.
class LibraryPanel : public Panel
{
public:
    explicit LibraryPanel(PresetController& templateController);
    ~LibraryPanel() override;

    TemplateGroup& GetTemplateGroup() { return *mTemplateGroup; }

    void resized() override;

private:
    std::unique_ptr<TemplateGroup> mTemplateGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryPanel)
};
} // namespace nrv
