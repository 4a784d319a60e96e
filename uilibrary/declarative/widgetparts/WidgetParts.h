#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the builder's own widget parts known to it: the elements "aboutpanel" and "cpumeter",
// the shared elements "text_tooltip" and "messagemanager" (with their tooltip managers), and the
// button probe through which "on" and "off" animations follow a button's toggle state.
void RegisterWidgetParts();
} // namespace Velmora::JuceVelmoraLib
