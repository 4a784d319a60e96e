#pragma once

#include "app/shell/StatusBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
class AboutPanel;
class DevicePanel;
class LibraryPanel;
class MainController;
class MidiConsole;
class RodaruPanel;
class StatusBar;
class TestPanel;

// The main window's content: the device panel over the library panel in a left column split by a
// draggable bar, the centre panel to their right, the MIDI console and the test panel in a strip
// under the centre panel while either is shown, the status bar along the bottom and the about
// panel over everything while it is shown. A template dragged out of the window is offered to the
// platform as its file.
class MainComponent : public juce::Component, public juce::DragAndDropContainer
{
public:
    static constexpr int kColumnWidth = 220;
    static constexpr int kStripHeight = 156;

    explicit MainComponent(MainController& controller);
    ~MainComponent() override;

    // Three quarters of the main display's user area, kept within 696 x 557 and 1002 x 739.
    void SetDefaultSize();
    static juce::Rectangle<int> DefaultSizeFor(juce::Rectangle<int> userArea);

    // Shows or hides the library panel, the resizer bar and the device panel's memory group.
    void ShowLibrary(bool visible);
    bool IsLibraryVisible() const;

    // Set by the main window before it tears the content down; layout stops from then on.
    void SetClosing() { mClosing = true; }
    bool IsClosing() const { return mClosing; }

    DevicePanel& GetDevicePanel() { return *mDevicePanel; }
    LibraryPanel& GetLibraryPanel() { return *mLibraryPanel; }
    RodaruPanel& GetRodaruPanel() { return *mCentrePanel; }
    StatusBar& GetStatusBar() { return *mStatusBar; }
    MidiConsole& GetMidiConsole() { return *mMidiConsole; }
    TestPanel& GetTestPanel() { return *mTestPanel; }
    AboutPanel& GetAboutPanel() { return *mAboutPanel; }
    juce::StretchableLayoutResizerBar& GetResizerBar() { return *mResizerBar; }

    // Once the next paint is over, the heap's freed pages go back to the system: a device's view
    // was just built, and what its load and its first paint used for a moment is free by then.
    void ReturnFreedMemoryAfterNextPaint() { mReturnFreedMemory = true; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    // A "Template" drag leaving the window offers that template's file, for copying only.
    bool shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

private:
    void WireControllers(MainController& controller);
    void LayOutColumnOnce();

    std::unique_ptr<DevicePanel> mDevicePanel;
    std::unique_ptr<LibraryPanel> mLibraryPanel;
    juce::StretchableLayoutManager mColumnLayout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> mResizerBar;
    juce::Component* mColumnItems[3] = {};
    std::unique_ptr<RodaruPanel> mCentrePanel;
    std::unique_ptr<StatusBar> mStatusBar;
    std::unique_ptr<MidiConsole> mMidiConsole;
    std::unique_ptr<TestPanel> mTestPanel;
    std::unique_ptr<AboutPanel> mAboutPanel;
    MainController& mController;
    bool mClosing = false;
    bool mReturnFreedMemory = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
} // namespace nrv
