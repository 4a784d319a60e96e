#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class Commands;

// The menu bar of the main window, built from the command manager each time a menu opens, so its
// enabled and ticked states are always current. The memory sub-menus follow the loaded
// description's memory count.
class Menu : public juce::MenuBarModel
{
public:
    explicit Menu(Commands& commands);
    ~Menu() override = default;

    // Makes the command manager create this model when the window first asks for it.
    static void InstallFactory();

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    // Every item is a command item, which the command manager invokes itself.
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override {}

    // True when an item of the menu, sub-menus included, is enabled.
    static bool HasEnabledItem(const juce::PopupMenu& menu);

private:
    Commands& mCommands;
};
} // namespace nrv
