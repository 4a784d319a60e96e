#include "app/shell/StatusBar.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using nrv::StatusBar;
using nrv::test::Pump;
using nrv::test::PumpUntil;

namespace
{
int TextWidth(juce::Label& label)
{
    return label.getFont().getStringWidth(label.getText());
}

class StatusBarTest : public testing::Test
{
protected:
    StatusBarTest() { mBar.setSize(600, 24); }

    // Records what the bar asks the look to write into it.
    struct RecordingLook : nrv::Look
    {
        void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int w, int h, double progress,
                             const juce::String& text) override
        {
            shown = text;
            nrv::Look::drawProgressBar(g, bar, w, h, progress, text);
        }
        juce::String shown;
    };

    juce::String ShownText(RecordingLook& look)
    {
        mBar.setVisible(true);
        Pump(100);
        look.shown = "<not painted>";
        mBar.createComponentSnapshot(mBar.getLocalBounds());
        return look.shown;
    }

    nrv::test::DefaultLook mLook;
    StatusBar mBar;
    double mProgress = 0.25;
};
} // namespace

TEST_F(StatusBarTest, NewProgressBarDropsThePendingRemoval)
{
    mBar.ShowProgress(mProgress, true);
    mBar.StartTimer(20);
    auto* first = mBar.GetProgressBar();
    mBar.ShowProgress(mProgress, true);
    EXPECT_FALSE(mBar.isTimerRunning());
    Pump(120);
    ASSERT_TRUE(mBar.HasProgressBar()) << "the new bar stays until the next StartTimer";
    EXPECT_EQ(mBar.getNumChildComponents(), 3);
    (void)first;

    mBar.StartTimer(20);
    EXPECT_TRUE(PumpUntil([&] { return !mBar.HasProgressBar(); }));
    EXPECT_FALSE(mBar.isTimerRunning()) << "the removal fires once";
    EXPECT_EQ(mBar.getNumChildComponents(), 2);
}

TEST_F(StatusBarTest, RemovalTimerWithoutABarFiresOnceAndStops)
{
    mBar.StartTimer(20);
    EXPECT_TRUE(mBar.isTimerRunning());
    EXPECT_TRUE(PumpUntil([&] { return !mBar.isTimerRunning(); }));
    EXPECT_FALSE(mBar.HasProgressBar());
}

TEST_F(StatusBarTest, LayoutFollowsTheTexts)
{
    auto& message = mBar.GetMessageLabel();
    auto& notice = mBar.GetNoticeLabel();
    EXPECT_EQ(message.getName(), "Status Bar Label");
    ASSERT_TRUE(notice.getText().isNotEmpty());

    mBar.ShowProgress(mProgress, false);
    auto* progress = mBar.GetProgressBar();
    const int noticeWidth = TextWidth(notice);
    EXPECT_EQ(notice.getBounds(), juce::Rectangle<int>(600 - noticeWidth, 0, noticeWidth, 24));

    // An empty message gives the bar the whole room on the left.
    EXPECT_EQ(message.getWidth(), 0);
    EXPECT_EQ(progress->getBounds(), juce::Rectangle<int>(0, 1, 600 - noticeWidth - 1, 22));

    // Each message lays the children out again at once.
    mBar.SetMessage("Requesting device configuration...");
    const int messageWidth = TextWidth(message);
    EXPECT_GT(messageWidth, 0);
    EXPECT_EQ(message.getBounds(), juce::Rectangle<int>(0, 0, messageWidth, 24));
    EXPECT_EQ(progress->getBounds(),
              juce::Rectangle<int>(messageWidth, 1, 600 - noticeWidth - messageWidth - 1, 22));

    // No room left: the bar gets no width rather than a negative one.
    mBar.SetMessage(juce::String::repeatedString("Sending configuration to device... ", 20));
    EXPECT_EQ(progress->getWidth(), 0);
}

TEST_F(StatusBarTest, OnlyTransparentWhiteMeansTheDefaultColour)
{
    const struct
    {
        juce::Colour given;
        juce::uint32 shown;
    } cases[] = {
        {StatusBar::DefaultColour(), 0xFFD0D0D0},
        {juce::Colours::white, 0xFFFFFFFF},
        {juce::Colour(0xFF28DCB4), 0xFF28DCB4},
    };
    for (const auto& c : cases)
    {
        mBar.SetMessage("text", c.given);
        EXPECT_EQ(mBar.GetMessageLabel().findColour(juce::Label::textColourId).getARGB(), c.shown);
        EXPECT_EQ(mBar.GetMessageLabel().getText(), "text");
    }
}

TEST_F(StatusBarTest, ProgressTextOrPercentage)
{
    RecordingLook look;
    mBar.setLookAndFeel(&look);
    const auto shownText = [&] { return ShownText(look); };

    mBar.ShowProgress(mProgress, "Working");
    EXPECT_EQ(shownText(), "Working") << "a literal is a text, not a flag";
    mBar.ShowProgress(mProgress, true);
    EXPECT_EQ(shownText(), "25%");
    mBar.ShowProgress(mProgress, false);
    EXPECT_EQ(shownText(), "");
    mBar.setLookAndFeel(nullptr);
}

TEST_F(StatusBarTest, TheBarLeftAfterItsTransferShowsItsLastValueAndNoLongerReadsIt)
{
    // The value belongs to the device's protocol, which a device switch replaces while the bar
    // still waits for its removal.
    RecordingLook look;
    mBar.setLookAndFeel(&look);
    auto value = std::make_unique<double>(0.6);
    mBar.ShowProgress(*value, true);
    EXPECT_EQ(ShownText(look), "60%");

    mBar.StartTimer(60000);
    *value = 0.9;
    value.reset();
    EXPECT_EQ(ShownText(look), "60%");
    EXPECT_TRUE(mBar.HasProgressBar());
    EXPECT_TRUE(mBar.isTimerRunning());
    mBar.setLookAndFeel(nullptr);
}

TEST_F(StatusBarTest, SnapshotForReview)
{
    // Writes a picture of the status bar when asked to, for looking at it by eye.
    const char* folder = std::getenv("NRV_SHELL_SNAPSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set NRV_SHELL_SNAPSHOTS to a folder to get the picture";
    mBar.SetMessage("Requesting device configuration...");
    mProgress = 0.6;
    mBar.ShowProgress(mProgress, true);
    mBar.setVisible(true);
    Pump(100);
    const auto image = mBar.createComponentSnapshot(mBar.getLocalBounds(), true, 2.0f);
    juce::FileOutputStream out(juce::File(folder).getChildFile("statusbar.png"));
    out.setPosition(0);
    out.truncate();
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}
