#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the base widgets' element names known to the UI builder: "button", "icon-button",
// "buttoncontrolled", "icon-buttoncontrolled", "circularbutton", "toplevel" and "window".
// Also "combobox", "combobox-custom", "textbox", "data_message_textbox", and the tab-group actions
// "tabbed_group", "resizable_tabbed_group" and "sliding_tabbed_group".
void RegisterBaseWidgets();
} // namespace Velmora::JuceVelmoraLib
