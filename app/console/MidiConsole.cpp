#include "app/console/MidiConsole.h"

#include "app/console/MidiTextLayout.h"
#include "app/console/MidiTextLine.h"
#include "app/shell/Look.h"

namespace nrv
{
MidiConsole::MidiConsole()
    : mLayout(std::make_unique<MidiTextLayout>(mViewport))
{
    setName("Midi Console");
    mLayout->setBounds(0, 0, 0, 0);
    mViewport.setViewedComponent(mLayout.get(), false);
    resized();
    addAndMakeVisible(mViewport);
}

MidiConsole::~MidiConsole()
{
    mViewport.setViewedComponent(nullptr, false);
    mLayout.reset();
}

void MidiConsole::AddMessage(const juce::MidiMessage& message, bool isInput)
{
    if (!isVisible())
        return;
    if (isInput ? !mShowInput : !mShowOutput)
        return;
    const auto kind = DescribeMessage(message);
    if (kind.isSysex && !kind.isMmc && !mShowSysex)
        return;

    // The message's bytes go straight into the rows, never copied into a whole line first.
    mLayout->AddLine(message.getRawData(), message.getRawDataSize(), MidiTextLine::kSeparator + kind.text,
                     kind.colourId, isInput, mViewport.getWidth() - mViewport.getScrollBarThickness());
    if (!isTimerRunning())
        startTimer(kRefreshMilliseconds);
}

void MidiConsole::timerCallback()
{
    resized();
    // Follow the newest rows unless the user has selected something to look at.
    if (mLayout->GetBuffer().IsSelectionEmpty())
        mViewport.setViewPosition(0, mLayout->getHeight());
    repaint();
    stopTimer();
}

void MidiConsole::resized()
{
    mViewport.setBounds(2, 2, getWidth() - 4, getHeight() - 4);
    const int scrollBar = mViewport.getScrollBarThickness();
    mLayout->setSize(juce::jmax(mLayout->GetMaxWidth(), mViewport.getWidth() - scrollBar),
                     juce::jmax(mLayout->GetTotalHeight(), mViewport.getHeight() - scrollBar));
}

void MidiConsole::paint(juce::Graphics& g)
{
    g.setColour(findColour(Look::consoleBackgroundColourId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

void MidiConsole::Clear()
{
    mLayout->Clear();
    // The empty text area still fills the view: it is where the console's menu opens, and nothing
    // else gives it a size while no message is listed.
    resized();
}

void MidiConsole::CopyToClipboard(const juce::String& text)
{
    if (text.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(text);
}

void MidiConsole::CopySelection()
{
    CopyToClipboard(mLayout->GetBuffer().GetSelectedText());
}

void MidiConsole::CopyLines()
{
    CopyToClipboard(mLayout->GetBuffer().GetSelectedLinesText());
}

void MidiConsole::CopyMidiMessages()
{
    CopyToClipboard(mLayout->GetBuffer().GetSelectedMidiText());
}

void MidiConsole::SelectAll()
{
    mLayout->GetBuffer().SelectAll();
    mLayout->repaint();
}

bool MidiConsole::IsSelectionEmpty() const
{
    return mLayout->GetBuffer().IsSelectionEmpty();
}

bool MidiConsole::IsHexDisplay() const
{
    return mLayout->IsHexDisplay();
}

void MidiConsole::SetHexDisplay(bool hex)
{
    mLayout->SetHexDisplay(hex);
}

void MidiConsole::SetCommandManager(juce::ApplicationCommandManager* manager)
{
    mLayout->SetCommandManager(manager);
}
} // namespace nrv
