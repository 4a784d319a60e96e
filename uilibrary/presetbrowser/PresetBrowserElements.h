#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;
class PresetBrowserController;

// Makes the preset browser's elements known to the UI builder.
void RegisterPresetBrowser();

// The browser components' readers of the view description's constants. Throw Velmora::CException
// for a missing constant and the number readers' errors for a colour that is not hexadecimal.
float ReadBrowserNumber(DeclarativeUI::SmartComponentAttributes& context, const std::string& name);
std::string ReadBrowserText(DeclarativeUI::SmartComponentAttributes& context, const std::string& name);
juce::Colour ReadBrowserColour(DeclarativeUI::SmartComponentAttributes& context, const std::string& name);

// The controller behind the manager's browser interface; std::runtime_error when there is none.
PresetBrowserController& GetBrowserController(IPresetManager& manager);
} // namespace Velmora::JuceVelmoraLib
