/*
 * Builds the top-level window around the main component, connects the command table's menu and key
 * mappings to it, fits it to the primary display and undoes those connections on destruction. The
 * constructor makes the look first, then the content and the menu bar, whose height later feeds
 * the minimum window height. Pressing the close button only passes a quit request to the
 * application, so the window stays until its owner deletes it.
 */
#include "app/shell/main/MainWindow.h"

#include "app/core/Commands.h"
#include "app/shell/EmbeddedImages.h"
#include "app/shell/Look.h"
#include "app/shell/main/MainComponent.h"
#include "app/shell/main/MainController.h"
#include "app/shell/main/MenuBar.h"
#include "platform/OwnedWindow.h"

namespace nrv
{
namespace
{
// No practical maximum size.
constexpr int kUnlimited = 1 << 24;
} // namespace

MainWindow::MainWindow(MainController& controller)
    : juce::DocumentWindow("Norvane", juce::Colour(211, 211, 211), juce::DocumentWindow::allButtons, true)
    , mLook(std::make_unique<Look>())
{
    setLookAndFeel(mLook.get());
    juce::LookAndFeel::setDefaultLookAndFeel(mLook.get());

    mMainComponent = new MainComponent(controller);
    setContentOwned(mMainComponent, true);

    Commands& commands = *Commands::GetInstance();
    setMenuBar(commands.GetMenu(), mLook->getDefaultMenuBarHeight());
    // This has to follow setMenuBar, which stores the model and bar height and creates JUCE's
    // standard bar; the window then owns this replacement and lays it out at that height.
    setMenuBarComponent(new MenuBar(commands.GetMenu()));
    if (auto* menuBar = getMenuBarComponent())
        mMenuBarHeight = menuBar->getHeight();

    addKeyListener(commands.getKeyMappings());
    controller.SetMainWindow(this);
    // The boxes and choosers shown over no other dialog are shown over this window.
    platform::SetMainWindow(this);
    setUsingNativeTitleBar(true);

    juce::Rectangle<int> userArea = getBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    setBounds(FitToUserArea(getBounds(), userArea));

    setResizable(true, false);
    setResizeLimits(kMinimumWidth, kMinimumContentHeight + mMenuBarHeight, kUnlimited, kUnlimited);

    setIcon(GetEmbeddedImage(0));
    setVisible(true);
}

MainWindow::~MainWindow()
{
    // The main component still exists here, since the base class deletes it after this body has
    // run.
    mMainComponent->SetClosing();
    setMenuBar(nullptr);
    removeKeyListener(Commands::GetInstance()->getKeyMappings());
    // Nothing may point at the look when it goes: neither this window nor the default.
    setLookAndFeel(nullptr);
    // A different default look installed in the meantime is left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == mLook.get())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    mLook.reset();
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

juce::Rectangle<int> MainWindow::FitToUserArea(juce::Rectangle<int> bounds, juce::Rectangle<int> userArea)
{
    // With a user area of 1440 x 800 starting at (0, 25), bounds of 1000 x 900 at (-20, 0) become
    // 1000 x 800 at (-20, 25).
    return {bounds.getX(), juce::jmax(bounds.getY(), userArea.getY()),
            juce::jmin(bounds.getWidth(), userArea.getWidth()), juce::jmin(bounds.getHeight(), userArea.getHeight())};
}
} // namespace nrv
