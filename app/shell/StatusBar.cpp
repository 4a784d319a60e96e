#include "app/shell/StatusBar.h"

#include "app/shell/Look.h"

namespace nrv
{
namespace
{
const char* const kNotice = "Norvane - USB MIDI device manager";

int TextWidth(const juce::Label& label)
{
    return label.getFont().getStringWidth(label.getText());
}
} // namespace

StatusBar::StatusBar()
{
    // The labels are exactly as wide as their texts, so no side border may squeeze them.
    for (auto* label : {&mMessageLabel, &mNoticeLabel})
        label->setBorderSize(juce::BorderSize<int>(1, 0, 1, 0));
    mNoticeLabel.setText(kNotice, juce::sendNotification);
    resized();
    addAndMakeVisible(mMessageLabel);
    addAndMakeVisible(mNoticeLabel);
}

StatusBar::~StatusBar()
{
    stopTimer();
}

void StatusBar::SetMessage(const juce::String& text, juce::Colour colour)
{
    mMessageLabel.setText(text, juce::sendNotification);
    // Only transparent white means "no colour"; opaque white is a colour like any other.
    const juce::Colour textColour =
        colour == DefaultColour()
            ? juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::Label::textColourId)
            : colour;
    mMessageLabel.setColour(juce::Label::textColourId, textColour);
    resized();
}

void StatusBar::ShowProgress(double& progress, const juce::String& text)
{
    ReplaceProgressBar(progress, false, text);
}

void StatusBar::ShowProgress(double& progress, bool showPercentage)
{
    ReplaceProgressBar(progress, showPercentage, {});
}

void StatusBar::ReplaceProgressBar(double& progress, bool showPercentage, const juce::String& text)
{
    RemoveProgressBar();
    mFollowed = &progress;
    mShowsPercentage = showPercentage;
    mBarText = text;
    mProgressBar = std::make_unique<juce::ProgressBar>(progress);
    mProgressBar->setPercentageDisplay(showPercentage);
    if (!showPercentage)
        mProgressBar->setTextToDisplay(text);
    addAndMakeVisible(*mProgressBar);
    resized();
}

void StatusBar::StartTimer(int intervalMs)
{
    // The bar stays a moment after its transfer, but the value it followed may go first: a device
    // switch replaces the protocol that holds it.
    if (mProgressBar != nullptr && mFollowed != &mLastProgress)
    {
        mLastProgress = *mFollowed;
        ReplaceProgressBar(mLastProgress, mShowsPercentage, mBarText);
    }
    repaint();
    startTimer(intervalMs);
}

void StatusBar::RemoveProgressBar()
{
    stopTimer();
    if (mProgressBar != nullptr)
    {
        removeChildComponent(mProgressBar.get());
        mProgressBar.reset();
        mFollowed = nullptr;
    }
}

void StatusBar::timerCallback()
{
    RemoveProgressBar();
}

void StatusBar::paint(juce::Graphics& g)
{
    g.setColour(findColour(Look::statusBarBackgroundColourId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

void StatusBar::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int messageWidth = TextWidth(mMessageLabel);
    const int noticeWidth = TextWidth(mNoticeLabel);
    mMessageLabel.setBounds(0, 0, messageWidth, height);
    mNoticeLabel.setBounds(width - noticeWidth, 0, noticeWidth, height);
    if (mProgressBar != nullptr)
        mProgressBar->setBounds(messageWidth, 1, juce::jmax(0, width - noticeWidth - messageWidth - 1), height - 2);
}
} // namespace nrv
