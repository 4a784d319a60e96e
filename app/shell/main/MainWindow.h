#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
class Look;
class MainComponent;
class MainController;

// The program's single top-level window: the program's look, the main component below a menu bar
// built from the command table, the command table's key mappings, size limits fitted to the
// screen, and the close button turned into the application's quit request.
class MainWindow : public juce::DocumentWindow
{
public:
    static constexpr int kMinimumWidth = 696;
    static constexpr int kMinimumContentHeight = 707;

    explicit MainWindow(MainController& controller);
    ~MainWindow() override;

    void closeButtonPressed() override;

    // Bounds clipped to the user area, with a top edge above it moved down into it; the left
    // edge never moves.
    static juce::Rectangle<int> FitToUserArea(juce::Rectangle<int> bounds, juce::Rectangle<int> userArea);

    MainComponent& GetMainComponent() { return *mMainComponent; }
    int GetMenuBarHeight() const { return mMenuBarHeight; }

private:
    std::unique_ptr<Look> mLook;
    MainComponent* mMainComponent = nullptr;
    int mMenuBarHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
} // namespace nrv
