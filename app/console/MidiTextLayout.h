#pragma once

#include "app/console/MidiTextBuffer.h"

namespace nrv
{
// The console's text area inside its viewport: paints the rows that meet the clip, keeps the
// mouse selection and opens the console's context menu.
class MidiConsole::MidiTextLayout : public juce::Component
{
public:
    explicit MidiTextLayout(juce::Viewport& viewport);

    // Stores the line as rows cut to the given width in pixels.
    void AddLine(const MidiTextLine& line, int width);
    // The same for a message's line given by its parts.
    void AddLine(const std::uint8_t* bytes, int count, const juce::String& text, int colourId, bool isInput, int width);
    void Clear();

    MidiTextBuffer& GetBuffer() { return mBuffer; }
    const MidiTextBuffer& GetBuffer() const { return mBuffer; }

    bool IsHexDisplay() const { return mBuffer.IsHexDisplay(); }
    void SetHexDisplay(bool hex);

    int GetMaxWidth() const { return mMaxWidth; }
    int GetTotalHeight() const { return mTotalHeight; }
    int GetLineHeight() const { return mLineHeight; }
    float GetCharWidth() const;
    // Pixel width of a row of that many characters in the console font.
    int RowWidth(int characters) const;
    const juce::Font& GetFont() const { return mFont; }

    // The display indexes of the rows that meet a clip band of the given top and height, as
    // [first, last]; empty when there are none.
    juce::Range<int> RowsInClip(int clipTop, int clipHeight) const;

    // The application's command manager (`Commands`) unless another one was set.
    void SetCommandManager(juce::ApplicationCommandManager* manager) { mCommandManager = manager; }
    juce::ApplicationCommandManager* GetCommandManager() const;
    // Console commands by id, with names, ticks and enabled states from the command manager.
    void FillContextMenu(juce::PopupMenu& menu) const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    MidiTextBuffer::Caret CaretAt(juce::Point<int> position) const;
    int CharsPerRow(int width) const { return static_cast<int>(static_cast<float>(width) / GetCharWidth()); }
    void Stored(int longestRow);
    void ShowContextMenu();

    juce::Viewport& mViewport;
    juce::Font mFont;
    MidiTextBuffer mBuffer;
    int mMaxWidth = 0;
    int mTotalHeight = 0;
    int mLineHeight = 0;
    mutable float mCharWidth = 0.0f; // 0 until first measured
    bool mClickInSelection = false;
    juce::ApplicationCommandManager* mCommandManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiTextLayout)
};
} // namespace nrv
