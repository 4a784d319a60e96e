#pragma once

#include "app/core/Log.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;

// Shows every line of the log engine, coloured by level. Lines may come from any thread: they are
// queued and the message thread inserts them at its next tick, so a logging thread never waits for
// it, nor makes a system call to wake it.
class LoggerOutputView : public DeclarativeUI::SmartComponent, public CLog::Output, private juce::Timer
{
public:
    // One token per line: the level named last in level order, or the previous line's level.
    class CodeTok : public juce::CodeTokeniser
    {
    public:
        int readNextToken(juce::CodeDocument::Iterator& source) override;
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    private:
        int mCurrentLevel = 0;
    };

    // The text of queued lines as the document shows it. Lines carry outside text (names, file
    // contents, device replies): what is no part of well-formed UTF-8 shows as the replacement
    // character.
    static juce::String DocumentText(const char* text, std::size_t size);

    explicit LoggerOutputView(const std::string& name);
    ~LoggerOutputView() override;

    void Write(const std::string& line) override;
    void resized() override;

    juce::CodeDocument& GetDocument() { return mDocument; }
    juce::CodeEditorComponent& GetEditor() { return mEditor; }
    // Inserts the queued lines now (message thread).
    void FlushPendingLines();

private:
    void timerCallback() override;

    CodeTok mTokeniser;
    juce::CodeDocument mDocument;
    juce::CodeEditorComponent mEditor;
    // Two text buffers, reserved and touched up front and swapped at each flush, so a logging
    // thread only copies bytes: no allocation, no page fault, while a burst fits the reserve.
    std::mutex mPendingMutex;
    std::string mPending;
    std::string mFlushing;
};

// Four buttons (Rebuild, Save, Load, Reset) whose clicks go to the listener given.
class DebugToolbar : public DeclarativeUI::SmartComponent
{
public:
    explicit DebugToolbar(DeclarativeUI::ISmartComponentListener* listener);
    ~DebugToolbar() override;

    Button* GetButton(int index) const { return mButtons[static_cast<std::size_t>(index)]; }

private:
    std::array<Button*, 4> mButtons{};
};
} // namespace Velmora::JuceVelmoraLib
