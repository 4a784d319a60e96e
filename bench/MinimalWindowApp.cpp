// The yardstick of the start-up benchmark: a JUCE application with one window of the main
// window's default size, built the same way as the program.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Content : public juce::Component
{
public:
    Content() { setSize(1002, 739); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xFF2D2F33));
        g.setColour(juce::Colours::white);
        g.drawText("Minimal", getLocalBounds(), juce::Justification::centred);
    }
};

class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow("Minimal", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new Content(), true);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }
};

class MinimalApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Minimal"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override { mWindow = std::make_unique<Window>(); }
    void shutdown() override { mWindow.reset(); }

private:
    std::unique_ptr<Window> mWindow;
};
} // namespace

START_JUCE_APPLICATION(MinimalApplication)
