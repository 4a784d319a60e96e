#pragma once

#include "app/editor/EditorViews.h"
#include "app/library/PresetController.h"

namespace nrv
{
// The field controller shows the template being edited as modified through the template
// controller's tree; the two live in libraries that do not see each other.
class TemplateTreeLink final : public ITemplateTreeView
{
public:
    explicit TemplateTreeLink(PresetController& controller)
        : mController(controller)
    {
    }
    void UpdateTemplateTree() override { mController.UpdateTemplateTree(); }

private:
    PresetController& mController;
};
} // namespace nrv
