#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nrv
{
// A combo box whose list takes the keys typed after the click that opens it. JUCE opens the list
// only once the messages posted before the click are delivered, and gives keys read before then
// to the closed box. A loaded machine reads a quick user's click, Down and Return in one go: Down
// picks the next entry at once, Return is dropped, and the list opens after the pick and stays
// open, so the user's next click only closes it and the keys after that click go elsewhere. This
// box opens the list at the first key read before it and hands the key to it; the click's own
// request, delivered later, finds the list open already. Message thread.
class DropDown : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void showPopup() override;

private:
    // Runs JUCE's own handler and notes whether it asked for the list (its request is posted).
    void Noting(const std::function<void()>& handler);

    // The list was asked for and the request has not been delivered yet.
    bool mRequested = false;
    // The list was opened for a key read before the request was delivered.
    bool mOpenedForKey = false;
};
} // namespace nrv
