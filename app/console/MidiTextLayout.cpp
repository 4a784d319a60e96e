#include "app/console/MidiTextLayout.h"

#include "app/console/ConsoleCommands.h"
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/shell/Look.h"
#include "platform/Modal.h"

namespace nrv
{
namespace
{
juce::Font ConsoleFont()
{
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain);
}

// A menu item for a registered command, described by its target as the command manager would;
// the console runs the chosen command itself, whichever modal seam showed the menu.
void AddCommandItem(juce::PopupMenu& menu, juce::ApplicationCommandManager* manager, juce::CommandID id)
{
    if (manager == nullptr)
        return;
    const auto* registered = manager->getCommandForID(id);
    if (registered == nullptr)
        return;
    juce::ApplicationCommandInfo info(*registered);
    auto* target = manager->getTargetForCommand(id, info);

    juce::PopupMenu::Item item(info.shortName);
    item.itemID = static_cast<int>(id);
    item.isEnabled = target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    item.isTicked = (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    if (auto* mappings = manager->getKeyMappings())
    {
        const auto keys = mappings->getKeyPressesAssignedToCommand(id);
        if (!keys.isEmpty())
            item.shortcutKeyDescription = keys.getReference(0).getTextDescriptionWithIcons();
    }
    menu.addItem(std::move(item));
}
} // namespace

MidiConsole::MidiTextLayout::MidiTextLayout(juce::Viewport& viewport)
    : mViewport(viewport)
    , mFont(ConsoleFont())
    , mBuffer(MidiTextBuffer::CapacityFromSetting(ReadSetting(kMidiConsoleBufferLengthKey)))
{
    mLineHeight = static_cast<int>(mFont.getHeight()) + 4;
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

float MidiConsole::MidiTextLayout::GetCharWidth() const
{
    // Measured when first needed: a console that is never shown never loads its font.
    if (mCharWidth <= 0.0f)
        mCharWidth = juce::jmax(1.0f, mFont.getStringWidthFloat("a"));
    return mCharWidth;
}

void MidiConsole::MidiTextLayout::AddLine(const MidiTextLine& line, int width)
{
    Stored(mBuffer.AddLine(line, CharsPerRow(width)));
}

void MidiConsole::MidiTextLayout::AddLine(const std::uint8_t* bytes, int count, const juce::String& text, int colourId,
                                          bool isInput, int width)
{
    Stored(mBuffer.AddLine(bytes, count, text, colourId, isInput, CharsPerRow(width)));
}

void MidiConsole::MidiTextLayout::Stored(int longestRow)
{
    // The console font is monospaced, so a row's pixel width is its length in characters times
    // the width of one; measuring each row's glyphs would cost more than storing it.
    mMaxWidth = juce::jmax(mMaxWidth, RowWidth(longestRow));
    mTotalHeight = mBuffer.GetLineCount() * mLineHeight;
}

int MidiConsole::MidiTextLayout::RowWidth(int characters) const
{
    return juce::roundToInt(static_cast<float>(characters) * GetCharWidth());
}

void MidiConsole::MidiTextLayout::Clear()
{
    setSize(0, 0);
    mTotalHeight = 0;
    mMaxWidth = 0;
    mBuffer.Clear();
    mClickInSelection = false;
    repaint();
}

void MidiConsole::MidiTextLayout::SetHexDisplay(bool hex)
{
    mBuffer.SetHexDisplay(hex);
    repaint();
}

juce::Range<int> MidiConsole::MidiTextLayout::RowsInClip(int clipTop, int clipHeight) const
{
    const int count = mBuffer.GetLineCount();
    const int first = juce::jmin(clipTop / mLineHeight, count - 1);
    const int last = juce::jmin((clipTop + clipHeight) / mLineHeight + 1, count - 1);
    if (first < 0 || last < first)
        return {};
    return {first, last + 1};
}

void MidiConsole::MidiTextLayout::paint(juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    const auto rows = RowsInClip(clip.getY(), clip.getHeight());
    if (rows.isEmpty())
        return;

    const auto start = mBuffer.GetSelectionStart();
    const auto end = mBuffer.GetSelectionEnd();
    const auto selection = findColour(Look::consoleSelectionColourId);
    const auto frame = findColour(Look::consoleCaretFrameColourId);
    const bool hex = mBuffer.IsHexDisplay();
    const float width = static_cast<float>(getWidth());
    g.setFont(mFont);

    for (int i = rows.getStart(); i < rows.getEnd(); ++i)
    {
        const int top = i * mLineHeight;
        if (i >= start.line && i <= end.line)
        {
            const int left = i == start.line ? static_cast<int>(start.column * GetCharWidth()) : 0;
            const int right = i == end.line ? static_cast<int>(end.column * GetCharWidth()) : getWidth();
            g.setColour(selection);
            const int from = juce::jmin(left, right);
            g.fillRect(from, top, right - from, mLineHeight);
        }
        g.setColour(frame);
        if (i == start.line)
            g.drawLine(0.0f, top + 0.5f, width, top + 0.5f, 1.0f);
        if (i == end.line)
            g.drawLine(0.0f, top + mLineHeight - 0.5f, width, top + mLineHeight - 0.5f, 1.0f);

        const auto& row = mBuffer.GetLine(i);
        g.setColour(getLookAndFeel().findColour(row.mColourId));
        g.drawText(row.GetText(hex), 0, top + 2, getWidth(), mLineHeight, juce::Justification::centredLeft, true);
    }
}

MidiConsole::MidiTextBuffer::Caret MidiConsole::MidiTextLayout::CaretAt(juce::Point<int> position) const
{
    return mBuffer.PositionToCaret(position.x, position.y, mLineHeight, GetCharWidth());
}

void MidiConsole::MidiTextLayout::mouseDown(const juce::MouseEvent& event)
{
    const auto caret = CaretAt(event.getPosition());
    if (event.mods.isPopupMenu())
    {
        if (!mBuffer.IsInsideSelection(caret))
        {
            mBuffer.SetActiveEnd(MidiTextBuffer::collapse);
            mBuffer.SetSelectionPoint(caret);
            repaint();
        }
        ShowContextMenu();
        return;
    }

    mBuffer.SetActiveEnd(event.mods.isShiftDown() ? MidiTextBuffer::nearerEnd : MidiTextBuffer::collapse);
    if (mBuffer.IsInsideSelection(caret))
        mClickInSelection = true;
    else
    {
        beginDragAutoRepeat(100);
        mBuffer.SetSelectionPoint(caret);
    }
    repaint();
}

void MidiConsole::MidiTextLayout::mouseDrag(const juce::MouseEvent& event)
{
    if (mClickInSelection)
        return;
    mBuffer.SetSelectionPoint(CaretAt(event.getPosition()));
    const auto view = mViewport.getViewPosition();
    mViewport.autoScroll(event.x - view.x, event.y - view.y, 20, 20);
    repaint();
}

void MidiConsole::MidiTextLayout::mouseUp(const juce::MouseEvent& event)
{
    beginDragAutoRepeat(0);
    if (mClickInSelection)
    {
        mBuffer.SetSelectionPoint(CaretAt(event.getPosition()));
        repaint();
    }
    mClickInSelection = false;
}

juce::ApplicationCommandManager* MidiConsole::MidiTextLayout::GetCommandManager() const
{
    return mCommandManager != nullptr ? mCommandManager : Commands::GetInstance();
}

void MidiConsole::MidiTextLayout::FillContextMenu(juce::PopupMenu& menu) const
{
    using namespace ConsoleCommands;
    juce::ApplicationCommandManager* manager = GetCommandManager();
    for (const auto id : {copy, copyLines, copyMidiMessages})
        AddCommandItem(menu, manager, id);
    menu.addSeparator();
    AddCommandItem(menu, manager, selectAll);
    menu.addSeparator();
    AddCommandItem(menu, manager, clear);
    menu.addSeparator();
    juce::PopupMenu display;
    for (const auto id : {showInput, showOutput, showSysex, hexadecimalDisplay})
        AddCommandItem(display, manager, id);
    menu.addSubMenu("Display", display, true);
}

void MidiConsole::MidiTextLayout::ShowContextMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    FillContextMenu(menu);
    platform::GetModal().ShowMenuAsync(menu, juce::PopupMenu::Options(),
                                       [manager = GetCommandManager()](int chosen)
                                       {
                                           if (chosen != 0 && manager != nullptr)
                                               manager->invokeDirectly(chosen, true);
                                       });
}
} // namespace nrv
