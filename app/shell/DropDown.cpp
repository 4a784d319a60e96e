#include "app/shell/DropDown.h"

#include <utility>

namespace nrv
{
bool DropDown::keyPressed(const juce::KeyPress& key)
{
    if (mRequested && !mOpenedForKey)
    {
        mOpenedForKey = true;
        juce::ComboBox::showPopup();
        // The open list is modal: the keys after this one reach it by themselves.
        if (isCurrentlyBlockedByAnotherModalComponent())
            if (juce::Component* list = juce::Component::getCurrentlyModalComponent())
                return list->keyPressed(key);
        return true;
    }
    bool used = false;
    Noting([&] { used = juce::ComboBox::keyPressed(key); });
    return used;
}

void DropDown::mouseDown(const juce::MouseEvent& e)
{
    Noting([&] { juce::ComboBox::mouseDown(e); });
}

void DropDown::mouseDrag(const juce::MouseEvent& e)
{
    Noting([&] { juce::ComboBox::mouseDrag(e); });
}

void DropDown::mouseUp(const juce::MouseEvent& e)
{
    Noting([&] { juce::ComboBox::mouseUp(e); });
}

void DropDown::showPopup()
{
    mRequested = false;
    if (!std::exchange(mOpenedForKey, false))
        juce::ComboBox::showPopup();
}

void DropDown::Noting(const std::function<void()>& handler)
{
    // JUCE's handlers only ever ask for the list by posting the request, marking it active.
    const bool active = isPopupActive();
    handler();
    if (!active && isPopupActive())
        mRequested = true;
}
} // namespace nrv
