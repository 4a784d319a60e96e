#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The main window's menu bar. JUCE's bar hears that its open menu has closed only two posted
// messages after the menu went; until then it takes the pointer for one browsing an open bar: a
// move onto another title opens that title's menu without a click (and the click then closes it),
// and a click on a title is ignored. A loaded machine reads a quick user's Escape, move and click
// together, within that gap. This bar treats the gap as closed: a move or drag there opens
// nothing, and a click there opens the clicked title's menu once the bar has heard of the close.
class MenuBar final : public juce::MenuBarComponent
{
public:
    explicit MenuBar(juce::MenuBarModel* model);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void handleCommandMessage(int commandId) override;

private:
    void menuBarActivated(juce::MenuBarModel* model, bool isActive) override;

    // The bar still counts a menu as open, but none is shown over it any more.
    bool MenuClosedUnheard() const;
    // The index of the title at `position` (the bar's own coordinates); -1 for none.
    int TitleAt(juce::Point<int> position) const;

    bool mOpen = false;
    int mClickedTitle = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MenuBar)
};
} // namespace nrv
