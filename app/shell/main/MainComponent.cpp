/*
 * Builds the window's panels, hands them to the controllers and keeps them arranged as the window
 * or their visibility changes. The constructor's order matters: panels exist before the
 * controllers receive pointers to them, the window has a size before the column is first placed,
 * and the device list is reset last. From then on `resized` does the layout, reading each panel's
 * visibility, so code that shows or hides the console or the test panel must call it afterwards.
 * The column's split lives in the layout manager, which the draggable bar changes.
 */
#include "app/shell/main/MainComponent.h"

#include "app/console/MidiConsole.h"
#include "app/core/Log.h"
#include "app/core/TextNumbers.h"
#include "app/editor/DeviceImageComponent.h"
#include "app/library/MemoryGroup.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/MidiCommunication.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"
#include "app/shell/StatusBar.h"
#include "app/shell/main/AboutPanel.h"
#include "app/shell/main/LibraryPanel.h"
#include "app/shell/main/MainController.h"
#include "app/shell/main/RodaruPanel.h"
#include "app/testmode/TestPanel.h"
#include "platform/HeapPages.h"

namespace nrv
{
namespace
{
constexpr int kColumnX = 4;
constexpr int kColumnY = 6;
constexpr int kDevicePanelHeight = 258;
constexpr int kDevicePanelMaxHeight = 412;
constexpr int kBarHeight = 8;
constexpr int kLibraryMinHeight = 213;
// The centre starts after the column's 4 pixel margin, its 220 pixels and a 4 pixel gap. Likewise
// `kStripHeight` is the 150 of a strip panel plus the 6 pixel gap above it.
constexpr int kCentreX = 228;
constexpr int kStripPanelHeight = 150;
constexpr int kStatusBarHeight = 20;

CLog& Log()
{
    return *CSingleton<CLog>::GetInstance();
}

// A whole decimal number and nothing else.
std::optional<int> ParseTemplateIndex(const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return static_cast<int>(value);
    const juce::String text = value.toString().trim();
    // One leading minus is set aside for the digit test only; the parse below gets the signed
    // text. So "-5" passes, while "--5", "-", "12a" and an empty text give no index.
    const juce::String digits = text.startsWithChar('-') ? text.substring(1) : text;
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return std::nullopt;
    return ParseLeadingInt32(text.toStdString());
}
} // namespace

MainComponent::MainComponent(MainController& controller)
    : mController(controller)
{
    mDevicePanel = std::make_unique<DevicePanel>(&controller, &controller.GetPresetController());
    mLibraryPanel = std::make_unique<LibraryPanel>(controller.GetPresetController());
    // The 1 is the bar's own place in the column layout and must match its slot in `mColumnItems`;
    // false makes it a horizontal bar, dragged up and down.
    mResizerBar = std::make_unique<juce::StretchableLayoutResizerBar>(&mColumnLayout, 1, false);
    mCentrePanel = std::make_unique<RodaruPanel>(controller);
    mStatusBar = std::make_unique<StatusBar>();
    mMidiConsole = std::make_unique<MidiConsole>();
    // Takes the address of the centre panel's picture, so the centre panel must be made before it.
    mTestPanel = std::make_unique<TestPanel>(&controller.GetTestPanelHost(), &mCentrePanel->GetDeviceImageComponent());
    mAboutPanel = std::make_unique<AboutPanel>();
    mColumnItems[0] = mDevicePanel.get();
    mColumnItems[1] = mResizerBar.get();
    mColumnItems[2] = mLibraryPanel.get();
    Log().LogNotice("init", "Panels initialization : OK");

    DevicesInfo::GetInstance()->addChangeListener(&controller);
    MidiCommunication::GetInstance()->AddListener(&controller.GetCommunicationController());
    Log().LogNotice("init", "Make device view listen to changes in the connected devices : OK");

    WireControllers(controller);
    Log().LogNotice("init", "Link controller to view : OK");

    SetDefaultSize();
    mMidiConsole->setVisible(false);
    mTestPanel->setVisible(false);

    // Needs the height set by `SetDefaultSize`. The resize which that call sets off comes before
    // the column has its limits, so the layout runs again afterwards.
    LayOutColumnOnce();
    resized();

    addAndMakeVisible(*mDevicePanel);
    addAndMakeVisible(*mResizerBar);
    addAndMakeVisible(*mLibraryPanel);
    addAndMakeVisible(*mStatusBar);
    addChildComponent(*mMidiConsole);
    addChildComponent(*mTestPanel);
    addAndMakeVisible(*mCentrePanel);
    // Added last, so that it lies in front of the other panels when it is shown.
    addChildComponent(*mAboutPanel);
    mAboutPanel->setVisible(false);
    Log().LogNotice("init", "Panel resize bounds OK.");

    // A device selection works on the views handed over in `WireControllers`, so the list is reset
    // only after the wiring and the first layout.
    mDevicePanel->ResetDeviceList();
}

MainComponent::~MainComponent()
{
    DevicesInfo::GetInstance()->removeChangeListener(&mController);
    mAboutPanel.reset();
    // The test panel colours the centre panel's picture: it goes first.
    mTestPanel.reset();
    mCentrePanel.reset();
    mMidiConsole.reset();
    mStatusBar.reset();
    mLibraryPanel.reset();
    mResizerBar.reset();
    mDevicePanel.reset();
}

// The controllers get plain pointers while the panels stay owned here, so they must not use them
// once this component is gone.
void MainComponent::WireControllers(MainController& controller)
{
    controller.SetViews(this, mDevicePanel.get(), mAboutPanel.get(), mMidiConsole.get(), mTestPanel.get());
    // The device panel exposes its memory tree by a more general type; if it is not a
    // `MemoryGroup`, the cast passes null instead of failing.
    controller.GetPresetController().SetMemoryGroup(dynamic_cast<MemoryGroup*>(&mDevicePanel->GetMemoryTreeView()));
    controller.GetPresetController().SetTemplateGroup(&mLibraryPanel->GetTemplateGroup());
    controller.GetFieldController().SetRodaruPanel(mCentrePanel.get());
    controller.GetNavigationController().SetViews(&mCentrePanel->GetDeviceImageComponent(), mTestPanel.get());
    controller.GetCommunicationController().SetViews(this, mStatusBar.get(), mDevicePanel.get(), mMidiConsole.get());
}

// Gives the column its starting bounds and the limits for dragging: the device panel stays between
// 258 and 412 pixels high and the bar is fixed at 8.
void MainComponent::LayOutColumnOnce()
{
    mDevicePanel->setBounds(kColumnX, kColumnY, kColumnWidth, kDevicePanelHeight);
    mColumnLayout.setItemLayout(0, kDevicePanelHeight, kDevicePanelMaxHeight, kDevicePanelHeight);
    mResizerBar->setBounds(0, mDevicePanel->getBottom(), kColumnWidth, kBarHeight);
    mColumnLayout.setItemLayout(1, kBarHeight, kBarHeight, kBarHeight);
    const int strip = mMidiConsole->isVisible() ? kStripHeight : 0;
    // The 46 covers the top margin 6, the bar 8, the gap 6 below it, and the gap 6 and status bar
    // 20 at the bottom. At a height of 739 the panel starts at 278 and is 435 high, ending at 713.
    mLibraryPanel->setBounds(kColumnX, mResizerBar->getBottom() + 6, kColumnWidth,
                             getHeight() - kDevicePanelHeight - strip - 46);
    // Negative sizes are shares of the total, so -1.0 lets this panel take all the space the
    // others leave, but not less than 213 pixels.
    mColumnLayout.setItemLayout(2, kLibraryMinHeight, -1.0, -1.0);
}

juce::Rectangle<int> MainComponent::DefaultSizeFor(juce::Rectangle<int> userArea)
{
    // A user area of 1920 x 1040 gives 1440 x 780, cut to 1002 x 739; one of 1280 x 720 gives 960
    // x 540, raised to 960 x 557.
    const int width = juce::jmax(juce::jmin(userArea.getWidth() * 3 / 4, 1002), 696);
    const int height = juce::jmax(juce::jmin(userArea.getHeight() * 3 / 4, 739), 557);
    return {0, 0, width, height};
}

void MainComponent::SetDefaultSize()
{
    // Stays empty when no primary display is reported, which then yields the smallest size, 696 x
    // 557.
    juce::Rectangle<int> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const auto size = DefaultSizeFor(userArea);
    setSize(size.getWidth(), size.getHeight());
}

void MainComponent::ShowLibrary(bool visible)
{
    mLibraryPanel->setVisible(visible);
    mResizerBar->setVisible(visible);
    mDevicePanel->ShowMemoryGroup(visible);
    // The device panel's height depends on whether the library panel is visible, so the column is
    // laid out again after the switch.
    resized();
}

bool MainComponent::IsLibraryVisible() const
{
    return mLibraryPanel->isVisible();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(findColour(Look::mainBackgroundColourId));
    if (mReturnFreedMemory)
    {
        // Cleared before posting, so that one request leads to one release however many paints
        // follow.
        mReturnFreedMemory = false;
        // Posted, so that it runs once the whole window is painted.
        juce::MessageManager::callAsync([] { platform::ReturnFreedHeapPages(); });
    }
}

void MainComponent::resized()
{
    // During teardown the panels used below may already be destroyed.
    if (mClosing)
        return;
    const int width = getWidth();
    const int height = getHeight();
    const bool consoleShown = mMidiConsole->isVisible();
    const bool testShown = mTestPanel->isVisible();

    // The console and the test panel share one strip, so its height is taken once even when both
    // are shown.
    const int strip = consoleShown || testShown ? kStripHeight : 0;
    // The 32 is the top margin 6, the gap 6 above the status bar and the bar's 20. At a height of
    // 739 the column is 707 high, or 551 with the strip.
    const int column = height - strip - 32;
    const int barMiddle = mResizerBar->getY() - mResizerBar->getHeight() / 2;

    // The first true stacks the items downwards, the second gives each the column's full width.
    mColumnLayout.layOutComponents(mColumnItems, 3, kColumnX, kColumnY, kColumnWidth, column, true, true);
    // Replaces the height the layout manager chose: with the library hidden, the device panel
    // fills the whole column.
    mDevicePanel->setBounds(kColumnX, kColumnY, kColumnWidth, mLibraryPanel->isVisible() ? barMiddle : column);
    const juce::Rectangle<int> centre(kCentreX, kColumnY, width - 232, column);
    // Entering or leaving test mode changes the centre panel's layout even when the strip's
    // height, and so the panel's size, stays the same (the console being shown).
    if (mCentrePanel->getBounds() == centre)
        mCentrePanel->resized();
    else
        mCentrePanel->setBounds(centre);

    // Leaves 4 pixels on each side. At a width of 1002 a lone panel gets 994; two get 497 each,
    // the test panel starting at 501.
    int stripWidth = width - 8;
    if (consoleShown && testShown)
        stripWidth /= 2;
    // Read from the centre panel, so that panel must already have its new bounds.
    const int stripY = mCentrePanel->getBottom() + 6;
    if (consoleShown)
        mMidiConsole->setBounds(kColumnX, stripY, stripWidth, kStripPanelHeight);
    if (testShown)
        mTestPanel->setBounds(consoleShown ? kColumnX + stripWidth : kColumnX, stripY, stripWidth, kStripPanelHeight);

    mStatusBar->setBounds(0, height - kStatusBarHeight, width, kStatusBarHeight);
    // Sized even while hidden, so showing it needs no new layout.
    mAboutPanel->setBounds(0, 0, width, height);
}

bool MainComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails& details,
                                                         juce::StringArray& files, bool& canMoveFiles)
{
    if (details.description.getProperty("type", {}).toString() != "Template")
        return false;
    // A drag without a "value" yields an empty text, hence no index, and is refused.
    const auto index = ParseTemplateIndex(details.description.getProperty("value", {}));
    if (!index)
        return false;
    const TemplateFile record = TemplateList::GetInstance()->GetTemplateFile(*index);
    // A drop names the file by its path as text: a name shown replaced would name another one.
    if (record.IsEmpty() || record.IsNameReplaced())
        return false;
    // Filled only after every check has passed, so a refused drag leaves the caller's list
    // untouched.
    files.add(record.GetFile().getFullPathName());
    canMoveFiles = false;
    return true;
}
} // namespace nrv
