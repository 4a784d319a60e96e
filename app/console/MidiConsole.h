#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
// The MIDI console: one coloured line of text per MIDI message sent to or received from the
// device, spread over several rows when wider than the view. Input, output and SysEx filters
// apply to messages arriving afterwards; bytes show in hexadecimal or decimal. Nothing is recorded
// while the console is hidden.
class MidiConsole : public juce::Component, public juce::Timer
{
public:
    class MidiTextLine;   // one row of text (MidiTextLine.h)
    class MidiTextBuffer; // ring of rows, row splitting, selection and copy texts; no window (MidiTextBuffer.h)
    class MidiTextLayout; // the text area shown in the viewport (MidiTextLayout.h)

    // What a message is listed as: the kind text after the bytes and the colour of its rows.
    struct MessageKind
    {
        juce::String text;
        int colourId = 0;
        bool isSysex = false;
        bool isMmc = false; // MIDI machine control, which the SysEx filter lets through
    };
    static MessageKind DescribeMessage(const juce::MidiMessage& message);

    MidiConsole();
    ~MidiConsole() override;

    // Records a message sent (isInput false) or received (true) when the console is visible and
    // its filters let it through. Message thread only.
    void AddMessage(const juce::MidiMessage& message, bool isInput);

    void Clear();
    void CopySelection();
    void CopyLines();
    void CopyMidiMessages();
    void SelectAll();
    bool IsSelectionEmpty() const;

    bool IsHexDisplay() const;
    void SetHexDisplay(bool hex);
    bool IsShowingInput() const { return mShowInput; }
    bool IsShowingOutput() const { return mShowOutput; }
    bool IsShowingSysex() const { return mShowSysex; }
    void SetShowInput(bool show) { mShowInput = show; }
    void SetShowOutput(bool show) { mShowOutput = show; }
    void SetShowSysex(bool show) { mShowSysex = show; }

    // The command manager whose console commands (21 to 29) the context menu offers and runs; the
    // application's own (`Commands`) unless another is set.
    void SetCommandManager(juce::ApplicationCommandManager* manager);

    MidiTextLayout& GetLayout() { return *mLayout; }
    const MidiTextLayout& GetLayout() const { return *mLayout; }
    juce::Viewport& GetViewport() { return mViewport; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int kRefreshMilliseconds = 50;

private:
    void CopyToClipboard(const juce::String& text);

    juce::Viewport mViewport{"Midi Console Viewport"};
    std::unique_ptr<MidiTextLayout> mLayout;
    bool mShowInput = true;
    bool mShowOutput = true;
    bool mShowSysex = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiConsole)
};
} // namespace nrv
