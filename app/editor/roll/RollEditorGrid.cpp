/*
 * Handles what the step grids have in common: pointer and key input, hovering, selection, note and
 * velocity drags, shared painting and text dumps. The step model's state steers the background
 * gestures: a press or drag sets it, later drag events act on it, and the release settles it. Note
 * drags come in from the cells and run through JUCE's drag and drop. Hit testing and painting both
 * rely on the geometry built in resized, while the hovered step and row are kept in the editor so
 * that its other parts can share them.
 */
#include "app/editor/roll/RollEditorGrid.h"

#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/editor/roll/RollEditor.h"
#include "app/editor/roll/RollEditorCell.h"
#include "platform/KnownFolders.h"

#include <algorithm>

namespace nrv
{
namespace
{
const juce::Colour kHoverGrey(80, 80, 80);
} // namespace

// ---- tooltip --------------------------------------------------------------------------------

RollEditorTooltip::RollEditorTooltip()
{
    setSize(100, 20);
    // The tooltip appears close to the pointer in the middle of a drag, so it must let mouse
    // events pass to what lies below.
    setInterceptsMouseClicks(false, false);
}

void RollEditorTooltip::timerCallback()
{
    // JUCE timers repeat until stopped. The tooltip is only hidden, not destroyed, and the next
    // ShowTooltip starts the timer again.
    stopTimer();
    setVisible(false);
}

void RollEditorTooltip::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    g.drawText(mText, getLocalBounds(), juce::Justification::centred, true);
    g.drawRect(getLocalBounds(), 1);
}

// ---- grid -----------------------------------------------------------------------------------

RollEditorGrid::RollEditorGrid(RollEditor& editor, RollEditorLayout& layout)
    : mEditor(editor)
    , mLayout(layout)
{
    setWantsKeyboardFocus(true);
}

RollEditorGrid::~RollEditorGrid() = default;

void RollEditorGrid::SetLengthHolder(HolderPtr length)
{
    GetModel().SetLengthHolder(std::move(length));
}

int RollEditorGrid::ToGridX(int editorX)
{
    return getLocalPoint(&mEditor, juce::Point<int>(editorX, 0)).x;
}

void RollEditorGrid::resized()
{
    // The geometry comes first because RowAt, ColumnAt and the painting read it; the editor then
    // gets the same boundaries before the cells are laid out.
    mGeometry = RollGeometry::Make(mEditor.GetStepCount(), mEditor.GetRowCount(), getWidth(), getHeight());
    mEditor.SetBoundaries(mGeometry.rows, mGeometry.columns);
    LayoutCells();
}

void RollEditorGrid::RepaintCells()
{
    repaint();
}

void RollEditorGrid::SetHoverFrom(int x, int y)
{
    SetHovered(ColumnAt(x), HoverRowAt(y));
}

void RollEditorGrid::SetHovered(int step, int rowFromTop)
{
    // Mouse moves arrive far more often than the hovered step or row changes, so the layout is
    // repainted only on a real change.
    if (step != mEditor.GetHoveredStep() || rowFromTop != mEditor.GetHoveredRow())
    {
        mEditor.SetHoveredStep(step);
        mEditor.SetHoveredRow(rowFromTop);
        mLayout.repaint();
    }
}

void RollEditorGrid::UpdateHoveredRow(const juce::MouseEvent& event)
{
    // The event may come from another component, so its y is converted to grid coordinates first.
    // Only the row changes; the hovered step stays as it was.
    const int y = event.getEventRelativeTo(this).y;
    const int row = HoverRowAt(y);
    if (row != mEditor.GetHoveredRow())
    {
        mEditor.SetHoveredRow(row);
        mLayout.repaint();
    }
}

void RollEditorGrid::SetVelocityDragActive(bool active)
{
    if (active != mVelocityDragActive)
    {
        mVelocityDragActive = active;
        repaint();
    }
}

// ---- background pointer ---------------------------------------------------------------------

void RollEditorGrid::mouseEnter(const juce::MouseEvent&)
{
    // Taking the focus on entry lets keyPressed work without a click on the grid first.
    grabKeyboardFocus();
}

void RollEditorGrid::mouseMove(const juce::MouseEvent& event)
{
    SetHoverFrom(event.x, event.y);
}

void RollEditorGrid::mouseExit(const juce::MouseEvent&)
{
    // -1 stands for no hover; PaintHighlights skips negative values.
    mEditor.SetHoveredStep(-1);
    mEditor.SetHoveredRow(-1);
    mLayout.repaint();
}

void RollEditorGrid::mouseDown(const juce::MouseEvent& event)
{
    // The second press of a double click arms painting, so holding the button and dragging from
    // there draws notes. Released without a drag, it ends in mouseDoubleClick, which creates a
    // single note.
    if (event.getNumberOfClicks() >= 2 && event.mods.isLeftButtonDown() && !event.mods.isRightButtonDown())
        GetModel().SetState(RollStepModel::kPaintingNotes);
}

void RollEditorGrid::mouseDrag(const juce::MouseEvent& event)
{
    RollStepModel& model = GetModel();
    mPointer = event.getPosition();
    const int state = model.GetState();
    // A rubber band needs more than 10 pixels of travel, so a slightly shaky click still counts as
    // a click. A drag already painting notes is left alone.
    if ((state == RollStepModel::kIdle || state == RollStepModel::kSelection) && event.mods.isLeftButtonDown() &&
        !event.mods.isRightButtonDown() && event.getDistanceFromDragStart() > kRubberBandThreshold)
    {
        // Takes the point of the press, not the current one, so the band also covers the distance
        // used up by the threshold.
        mDragStart = event.getMouseDownPosition();
        model.SetState(RollStepModel::kRubberBand);
    }
    // The state is read again because the block above may just have switched it to the rubber
    // band.
    switch (model.GetState())
    {
    case RollStepModel::kPaintingNotes:
        PaintNotes(event);
        // The highlighted row stays at the one pressed while the column follows the pointer.
        SetHovered(ColumnAt(event.x), HoverRowAt(event.getMouseDownY()));
        repaint();
        break;
    case RollStepModel::kRubberBand:
        mEditor.SetHoveredStep(-1);
        mEditor.SetHoveredRow(-1);
        mLayout.repaint();
        repaint();
        break;
    default:
        SetHoverFrom(event.x, event.y);
        repaint();
        break;
    }
}

void RollEditorGrid::mouseUp(const juce::MouseEvent& event)
{
    RollStepModel& model = GetModel();
    switch (model.GetState())
    {
    case RollStepModel::kSelection:
        ClearSelection();
        model.SetState(RollStepModel::kIdle);
        break;
    case RollStepModel::kPaintingNotes:
        model.SetState(RollStepModel::kIdle);
        break;
    case RollStepModel::kRubberBand:
    {
        // The button can be released outside the grid, so the end point is pulled back to its
        // edges before it is turned into a step and a row.
        const int x = juce::jlimit(0, getWidth(), event.x);
        const int y = juce::jlimit(0, getHeight(), event.y);
        int first = ColumnAt(mDragStart.x);
        int last = ColumnAt(x);
        if (first > last)
            std::swap(first, last);
        // The right edge itself is a permitted x, so the last column is also held to the highest
        // cell index.
        last = std::min(last, GetCellCount() - 1);
        const int rowA = RowAt(mDragStart.y);
        const int rowB = RowAt(y);
        if (!event.mods.isCtrlDown())
            ClearSelection();
        // RowAt counts from the bottom, so a band drawn downwards starts at the higher row; min
        // and max put the rows in the order the call expects.
        SelectInRectangle(first, last, std::min(rowA, rowB), std::max(rowA, rowB));
        // Looks at the whole selection and not just this band's catch, since with Ctrl held
        // earlier notes may still be selected.
        if (model.GetSelection().empty())
            model.SetState(RollStepModel::kIdle);
        repaint();
        break;
    }
    default:
        break;
    }
}

void RollEditorGrid::mouseDoubleClick(const juce::MouseEvent& event)
{
    // JUCE sends this after the release of the second click, when mouseUp has already ended the
    // painting state.
    if (event.mods.isLeftButtonDown() && !event.mods.isRightButtonDown())
    {
        CreateNoteAt(event);
        GetModel().SetState(RollStepModel::kIdle);
        repaint();
    }
}

bool RollEditorGrid::keyPressed(const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    bool used = true;
    // Each branch that handles a key also sets the state to match the selection it leaves, except
    // the dump, which changes neither. Letters are compared in both cases because the key code may
    // arrive as either.
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        DeleteSelection();
        GetModel().SetState(RollStepModel::kIdle);
    }
    else if (mods.isCommandDown() && mods.isShiftDown() && (code == 'P' || code == 'p'))
    {
        DumpState();
    }
    else if (mods.isCommandDown() && !mods.isShiftDown() && (code == 'A' || code == 'a'))
    {
        SelectAll();
        GetModel().SetState(RollStepModel::kSelection);
    }
    else if (mods.isCommandDown() && !mods.isShiftDown() && (code == 'D' || code == 'd'))
    {
        DuplicateSelection();
        GetModel().SetState(RollStepModel::kSelection);
    }
    else
    {
        used = false;
    }
    repaint();
    // Other keys stop here too, except the program's shortcuts.
    return used || !Commands::IsShortcut(key);
}

// ---- selection ------------------------------------------------------------------------------

void RollEditorGrid::SelectAll()
{
    GetModel().SelectAll();
    repaint();
}

void RollEditorGrid::ClearSelection()
{
    GetModel().ClearSelection();
    repaint();
}

void RollEditorGrid::ToggleSelection(int index, bool add)
{
    GetModel().ToggleSelection(index, add);
    repaint();
}

void RollEditorGrid::DeleteNote(int index, bool fromClick)
{
    GetModel().DeleteNote(index, fromClick);
    repaint();
}

void RollEditorGrid::DeleteSelection()
{
    GetModel().DeleteSelection();
    repaint();
}

// ---- note drags -----------------------------------------------------------------------------

void RollEditorGrid::StartNoteDrag(int index, const juce::MouseEvent& event)
{
    RollStepModel& model = GetModel();
    // Grabbing a note outside the selection gives the selection up and drags that note alone;
    // grabbing a selected one takes the whole selection along.
    if (model.GetState() == RollStepModel::kSelection && !model.IsSelected(index))
    {
        model.ClearSelection();
        model.SetState(RollStepModel::kIdle);
    }
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    // Meant to be called repeatedly during a drag: startDragging runs only while no drag is
    // active, whereas the pointer, hover and scrolling below are updated on each call.
    if (!isDragAndDropActive() && event.mods.isLeftButtonDown() && !event.mods.isRightButtonDown())
    {
        mDragStart = inGrid.getMouseDownPosition();
        mNoNoteDrag = false;
        mNoteDragActive = true;
        RollEditorCell* cell = GetCell(index);
        if (model.GetState() == RollStepModel::kSelection)
        {
            juce::Point<int> offset;
            const juce::ScaledImage image = CreateDragImage(inGrid.getPosition(), offset);
            // CreateDragImage returns an invalid image for fewer than two selected notes. JUCE
            // then makes its own picture of the source cell, so no offset is passed.
            startDragging(GetDragDescription(), cell, image, false, image.getImage().isValid() ? &offset : nullptr);
        }
        else
        {
            model.ListAlone(index);
            startDragging(GetDragDescription(), cell);
        }
    }
    mPointer = inGrid.getPosition();
    // While the button is held, JUCE sends mouse events to the cell that was pressed, so the
    // grid's mouseMove can't keep the hover up to date.
    SetHoverFrom(inGrid.x, inGrid.y);
    repaint();
    mLayout.AutoScroll(mLayout.getLocalPoint(this, inGrid.getPosition()));
    mEditor.AutoScroll(mEditor.getLocalPoint(this, inGrid.getPosition()));
}

void RollEditorGrid::EndNoteDrag()
{
    // Ends the drag for IsNoteDragInProgress at once, even if JUCE still reports it as active, so
    // the drag highlights and the red tint go away with the next paint.
    mNoNoteDrag = true;
    mNoteDragActive = false;
    OnNoteDragEnded();
}

juce::ScaledImage RollEditorGrid::CreateDragImage(juce::Point<int> pointer, juce::Point<int>& offset)
{
    const RollStepModel& model = GetModel();
    if (model.GetState() != RollStepModel::kSelection || model.GetSelection().size() < 2)
        return {};
    juce::Rectangle<int> box;
    bool first = true;
    for (const int index : model.GetSelection())
    {
        if (RollEditorCell* cell = GetCell(index))
        {
            box = first ? cell->getBounds() : box.getUnion(cell->getBounds());
            first = false;
        }
    }
    if (box.isEmpty())
        return {};
    // Starts out fully transparent, so the gaps between the selected notes stay see-through in the
    // drag image.
    juce::Image image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g(image);
    for (const int index : model.GetSelection())
    {
        if (RollEditorCell* cell = GetCell(index))
        {
            // setOrigin adds to the current origin, so it has to be undone after each cell or the
            // next one would be drawn displaced.
            juce::Graphics::ScopedSaveState state(g);
            g.setOrigin(cell->getPosition() - box.getPosition());
            cell->paintEntireComponent(g, false);
        }
    }
    // Top-left corner of the image as seen from the pointer: a box at (40, 60) with the pointer at
    // (55, 70) gives (-15, -10), which keeps the notes where they were picked up.
    offset = box.getPosition() - pointer;
    return juce::ScaledImage(image);
}

bool RollEditorGrid::isInterestedInDragSource(const SourceDetails& details)
{
    return details.description.toString() == GetDragDescription();
}

bool RollEditorGrid::IsNoteDragInProgress() const
{
    return const_cast<RollEditorGrid*>(this)->isDragAndDropActive() && !mNoNoteDrag;
}

bool RollEditorGrid::IsAltDown()
{
    // Asks for the live modifier state because the details JUCE passes to a drop target carry no
    // modifier keys.
    return juce::ModifierKeys::currentModifiers.isAltDown();
}

// ---- velocity and tooltip -------------------------------------------------------------------

void RollEditorGrid::DragVelocity(int index, const juce::MouseEvent& event, int& lastY)
{
    RollEditorCell* cell = GetCell(index);
    if (cell == nullptr)
        return;
    const juce::MouseEvent inCell = event.getEventRelativeTo(cell);
    // Passes on only the movement since the previous call, upwards being positive: from y 30 to y
    // 26 gives +4. Storing the new y in lastY at the end is what keeps the steps from adding up
    // twice.
    GetModel().DragVelocity(index, lastY - inCell.y);
    repaint();
    const juce::Point<int> at = getLocalPoint(cell, juce::Point<int>(cell->GetDrawnWidth(), cell->getHeight()));
    ShowTooltip(cell->GetVelocityText(), at, cell->GetDrawnWidth());
    lastY = inCell.y;
}

void RollEditorGrid::ShowTooltip(const juce::String& text, juce::Point<int> point, int noteWidth)
{
    if (mTooltip == nullptr)
    {
        mTooltip = std::make_unique<RollEditorTooltip>();
        mTooltip->setVisible(false);
        addChildComponent(*mTooltip);
    }
    // The 100 pixel wide tooltip sits 10 pixels right of the note, or left of it if that would
    // overrun the grid. With a grid width of 800, a point at 700 and a note 30 wide, x becomes
    // 560, so it ends at 660, 10 pixels before the note's left edge at 670.
    int x = point.x + 10;
    if (point.x + 110 > getWidth())
        x = point.x - noteWidth - 110;
    int y = point.y;
    if (point.y + 20 > getHeight())
        y = getHeight() - 21;
    mTooltip->setBounds(x, y, 100, 20);
    mTooltip->SetText(text);
    // Restarts the countdown on every update, so the tooltip stays up while the value keeps
    // changing.
    mTooltip->startTimer(RollEditorTooltip::kHideAfterMs);
    mTooltip->repaint();
    if (!mTooltip->isVisible())
        mTooltip->setVisible(true);
    // False leaves the keyboard focus where it is.
    mTooltip->toFront(false);
}

// ---- painting -------------------------------------------------------------------------------

void RollEditorGrid::PaintHighlights(juce::Graphics& g)
{
    const bool dragging = IsNoteDragInProgress();
    const int step = mEditor.GetHoveredStep();
    const auto& columns = mGeometry.columns;
    // The range check covers both -1 and a hover left over from a larger grid.
    if (step >= 0 && step < mGeometry.StepCount())
    {
        g.setColour(kHoverGrey.withAlpha(dragging ? 0.4f : 0.1f));
        g.fillRect(columns[static_cast<size_t>(step)], 0, mGeometry.ColumnWidth(step), getHeight());
    }
    const int row = mEditor.GetHoveredRow();
    const auto& rows = mGeometry.rows;
    if (row >= 0 && row < mGeometry.RowCount())
    {
        g.setColour(kHoverGrey.withAlpha(dragging ? 0.4f : 0.2f));
        g.fillRect(0, rows[static_cast<size_t>(row)], getWidth(),
                   rows[static_cast<size_t>(row) + 1] - rows[static_cast<size_t>(row)]);
    }
}

void RollEditorGrid::PaintOverlays(juce::Graphics& g)
{
    if (GetModel().GetState() == RollStepModel::kRubberBand)
    {
        g.setColour(juce::Colours::white);
        // The rectangle is built from two opposite corners in any order, so the band may be drawn
        // in any direction.
        g.drawRect(juce::Rectangle<int>(mDragStart, mPointer), 1);
    }
    if (IsNoteDragInProgress() && !IsDropPositionValid())
    {
        g.setColour(juce::Colour(255, 0, 0).withAlpha(0.3f));
        g.fillAll();
    }
}

void RollEditorGrid::PaintColumnLines(juce::Graphics& g)
{
    const auto& columns = mGeometry.columns;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        g.setColour(i % 4 == 0 ? juce::Colour(80, 80, 80) : juce::Colour(52, 52, 52));
        g.drawVerticalLine(columns[i], 0.0f, static_cast<float>(getHeight()));
    }
}

void RollEditorGrid::PaintStepNumbers(juce::Graphics& g, juce::Colour colour, float maxFont)
{
    const auto& rows = mGeometry.rows;
    const auto& columns = mGeometry.columns;
    // The font follows the row height: rows of 17 pixels give 14, which is then held between 4 and
    // maxFont. maxFont must therefore be at least 4.
    const int first = rows.size() >= 2 ? rows[1] - rows[0] - 3 : 10;
    const float font = juce::jlimit(4.0f, maxFont, static_cast<float>(first));
    g.setColour(colour);
    g.setFont(font);
    // Placed from the visible part and not the full height, so the numbers stay at the bottom of
    // the view when scrolled: top 100, height 300 and font 12 give y 386.
    const int y = mEditor.GetVisibleTop() + mEditor.GetVisibleHeight() - static_cast<int>(font) - 2;
    for (int step = 0; step < mGeometry.StepCount(); ++step)
        g.drawText(juce::String(step + 1), columns[static_cast<size_t>(step)], y, mGeometry.ColumnWidth(step),
                   static_cast<int>(font), juce::Justification::centred, false);
}

void RollEditorGrid::PaintLengthOverlay(juce::Graphics& g)
{
    // Without a length holder there is nothing to shade.
    const int length = GetModel().GetLength();
    const auto& columns = mGeometry.columns;
    // A length equal to the step count uses the whole grid and needs no shade. With 16 steps,
    // length 12 shades the columns numbered 13 to 16, and length 0 shades everything.
    if (length < 0 || length >= mGeometry.StepCount() || length >= static_cast<int>(columns.size()))
        return;
    const int x = columns[static_cast<size_t>(length)];
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(x, 0, getWidth() - x, getHeight());
    g.setColour(juce::Colours::white);
    g.drawVerticalLine(x, 0.0f, static_cast<float>(getHeight()));
}

// ---- diagnostic dumps -----------------------------------------------------------------------

bool RollEditorGrid::WriteDump(const juce::String& fileName, const std::string& text)
{
    const auto desktop = platform::GetKnownFolder(platform::KnownFolder::Desktop);
    const juce::File folder = desktop ? juce::File(juce::String(*desktop)) : juce::File();
    if (!desktop || !folder.isDirectory())
    {
        CSingleton<CLog>::GetInstance()->LogError("gui", "No desktop folder to write ", fileName.toStdString(),
                                                  " into");
        return false;
    }
    const juce::File file = folder.getChildFile(fileName);
    // Replaces an earlier dump of the same name; the text goes out as UTF-8 without a byte order
    // mark and with plain line feeds on every platform.
    if (!file.replaceWithText(juce::String(text), false, false, "\n"))
    {
        CSingleton<CLog>::GetInstance()->LogError("gui", "Could not write ", file.getFullPathName().toStdString());
        return false;
    }
    return true;
}
} // namespace nrv
