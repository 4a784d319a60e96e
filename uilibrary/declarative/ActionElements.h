#pragma once

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
// Registers the action elements that arrange and animate components and drive or link parameters:
// "layout", "animated-layout", "animation", "component-animator", "ms-component-animator",
// "function-generator" and "view_linked".
void RegisterLayoutAndAnimationActions();
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
