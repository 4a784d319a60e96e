#pragma once

namespace Velmora::JuceVelmoraLib
{
// Enters every element of the UI library in the builder's tables: the builder's own, the dialogs,
// the base, extended, additive and cable widgets, the builder's widget parts, the preset
// components, the actions and the preset browser (components, actions and shared elements).
// Registering again only enters the same factories again. The preset index's factory is separate
// (`RegisterPresetDatabase`), since a process chooses whether its preset manager has an index.
void RegisterAllElements();
} // namespace Velmora::JuceVelmoraLib
