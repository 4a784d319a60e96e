/*
 * Runs the element libraries' registration functions in turn, so that one call fills the
 * name-keyed tables the builder uses.
 */
#include "uilibrary/elements/ViewElements.h"

#include "uilibrary/actions/Actions.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/declarative/widgetparts/WidgetParts.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/preset/components/PreferencesManager.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/widgets/BaseWidgets.h"
#include "uilibrary/widgets/additive/AdditiveWidgets.h"
#include "uilibrary/widgets/extended/ExtendedWidgets.h"
#include "uilibrary/widgets/extended/cables/CableWidgets.h"

namespace Velmora::JuceVelmoraLib
{
// The element tables are plain maps without a lock, so no other thread may use them meanwhile.
void RegisterAllElements()
{
    // The builder's own names (a builder also enters them when it is made).
    DeclarativeUI::RegisterDeclarativeElements();
    // Each table keeps one entry per name and a later registration replaces it, so order decides
    // which wins if two libraries share a name.
    RegisterDialogElements();
    RegisterBaseWidgets();
    RegisterWidgetParts();
    RegisterPresetComponents();
    RegisterActions();
    RegisterExtendedWidgets();
    RegisterCableWidgets();
    RegisterAdditiveWidgets();
    RegisterPresetBrowser();
}
} // namespace Velmora::JuceVelmoraLib
