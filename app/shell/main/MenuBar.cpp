#include "app/shell/main/MenuBar.h"

#include <utility>

namespace nrv
{
MenuBar::MenuBar(juce::MenuBarModel* model)
    : juce::MenuBarComponent(model)
{
}

void MenuBar::mouseMove(const juce::MouseEvent& e)
{
    if (!MenuClosedUnheard())
        juce::MenuBarComponent::mouseMove(e);
}

void MenuBar::mouseDrag(const juce::MouseEvent& e)
{
    if (!MenuClosedUnheard())
        juce::MenuBarComponent::mouseDrag(e);
}

void MenuBar::mouseDown(const juce::MouseEvent& e)
{
    if (!MenuClosedUnheard())
    {
        juce::MenuBarComponent::mouseDown(e);
        return;
    }
    // The bar ignores a click while it counts a menu as open: kept until it hears of the close.
    if (const int title = TitleAt(e.getEventRelativeTo(this).getPosition()); title >= 0)
        mClickedTitle = title;
}

void MenuBar::handleCommandMessage(int commandId)
{
    // JUCE's bar closes itself here once its last menu has gone; an earlier menu's close (one
    // left for another title before the Escape) leaves it open.
    juce::MenuBarComponent::handleCommandMessage(commandId);
    if (isCurrentlyBlockedByAnotherModalComponent())
        mClickedTitle = -1;
    else if (mClickedTitle >= 0 && !mOpen)
        showMenu(std::exchange(mClickedTitle, -1));
}

void MenuBar::menuBarActivated(juce::MenuBarModel*, bool isActive)
{
    mOpen = isActive;
}

bool MenuBar::MenuClosedUnheard() const
{
    // An open menu is modal: it blocks the bar for as long as it is shown.
    return mOpen && !isCurrentlyBlockedByAnotherModalComponent();
}

int MenuBar::TitleAt(juce::Point<int> position) const
{
    // The bar's children are its titles, in order.
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (getChildComponent(i)->getBounds().contains(position))
            return i;
    return -1;
}
} // namespace nrv
