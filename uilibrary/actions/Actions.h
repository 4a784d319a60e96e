#pragma once

namespace Velmora::JuceVelmoraLib
{
// Enters the library's action elements in the builder's actions table: "signal_dispatcher",
// "discrete_param_converter" and "mouse_dispatcher".
void RegisterActions();
} // namespace Velmora::JuceVelmoraLib
