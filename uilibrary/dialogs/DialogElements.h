#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes "dialog" and "okcanceldialog" known to the UI builder.
void RegisterDialogElements();
} // namespace Velmora::JuceVelmoraLib
