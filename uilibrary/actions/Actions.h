#pragma once

namespace Velmora::JuceVelmoraLib
{
// Enters the library's action elements in the builder's actions table: "signal_dispatcher",
// "discrete_param_converter", "mouse_dispatcher", "data_dispatcher", "linkedcompparamdispatcher"
// and "param_copier".
void RegisterActions();
} // namespace Velmora::JuceVelmoraLib
