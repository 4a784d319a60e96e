/*
 * Sizes an otherwise empty view once at construction and lets Init keep two strings.
 */
#include "app/shell/main/ViewStandIns.h"

namespace nrv
{
LibrarianStandIn::LibrarianStandIn()
{
    mView.setSize(774, 733);
}

void LibrarianStandIn::Init(const juce::String& modelName, const juce::String& templatesFolder)
{
    mModelName = modelName;
    mTemplatesFolder = templatesFolder;
}
} // namespace nrv
