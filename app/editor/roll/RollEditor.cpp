/*
 * Scrolls, zooms and labels a step editor built from two nested viewports. The outer viewport
 * moves the whole layout vertically; the inner one, inside that layout, moves the grid
 * horizontally, so the note column beside it keeps its place. A zoom resizes the layout, whose
 * resized() passes the new size on to grid and note column. The row and step edges stored by
 * SetBoundaries are the shared geometry: painting, zoom limits and ShowNotes read them. A layout
 * has to be handed over through ViewLayout before scrolling, zooming or SetLengthHolder has an
 * effect.
 */
#include "app/editor/roll/RollEditor.h"

#include "app/editor/roll/RollEditorGrid.h"

#include <algorithm>

namespace nrv
{
namespace
{
const juce::Colour kHoverBlue(24, 135, 239);

// Runs a framework scroll with the horizontal bar kept where it was: the outer viewport's own
// horizontal position never moves, the bar stands for the inner viewport's.
template <typename Action> void KeepingHorizontalBar(juce::Viewport& viewport, Action action)
{
    juce::ScrollBar& bar = viewport.getHorizontalScrollBar();
    const double start = bar.getCurrentRangeStart();
    action();
    // The framework scroll sets the bar from the outer viewport's own x, which would lose the
    // grid's position. Writing the old start back also notifies scrollBarMoved, which puts the
    // inner viewport at the same place.
    bar.setCurrentRangeStart(start, juce::sendNotificationAsync);
}
} // namespace

// ---- outer viewport -------------------------------------------------------------------------

RollEditorViewport::RollEditorViewport(RollEditor& editor)
    : juce::Viewport(juce::String())
    , mEditor(editor)
{
    setScrollBarThickness(RollEditor::kScrollBarThickness);
}

void RollEditorViewport::scrollBarMoved(juce::ScrollBar* bar, double start)
{
    if (bar == &getVerticalScrollBar())
    {
        KeepingHorizontalBar(*this, [&] { juce::Viewport::scrollBarMoved(bar, start); });
        return;
    }
    // The base class is not called for the horizontal bar: it would move the whole layout and take
    // the note column out of view.
    if (RollEditorLayout* layout = mEditor.GetLayout())
    {
        juce::Viewport& inner = layout->GetInnerViewport();
        inner.setViewPosition(juce::roundToInt(start), inner.getViewPositionY());
    }
}

void RollEditorViewport::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (event.mods.isCtrlDown())
    {
        if (wheel.deltaY > 0)
            mEditor.ZoomHorizontally(1.1, event.getEventRelativeTo(&mEditor).x);
        else if (wheel.deltaY < 0)
            mEditor.ZoomHorizontally(0.9, event.getEventRelativeTo(&mEditor).x);
        // Returns for a zero deltaY too, so that a Ctrl wheel event does not fall through to
        // scrolling.
        return;
    }
    if (event.mods.isShiftDown())
    {
        RollEditorLayout* layout = mEditor.GetLayout();
        if (getViewedComponent() == nullptr || layout == nullptr)
            return;
        const int d = wheel.deltaX > 0 ? 30 : -30;
        juce::Viewport& inner = layout->GetInnerViewport();
        inner.setViewPosition(inner.getViewPositionX() + d, inner.getViewPositionY());
        // The inner viewport does not report its position to this bar, so both are moved by the
        // same 30 pixels. The notification then sets the inner viewport from the bar, which makes
        // the bar's clamped value the final one.
        juce::ScrollBar& bar = getHorizontalScrollBar();
        bar.setCurrentRangeStart(bar.getCurrentRangeStart() + d, juce::sendNotificationAsync);
        return;
    }
    if (!getVerticalScrollBar().isVisible())
        return;
    juce::MouseWheelDetails vertical = wheel;
    // Sideways movement is dropped, since the outer viewport would apply it to the layout, note
    // column included.
    vertical.deltaX = 0.0f;
    KeepingHorizontalBar(*this, [&] { juce::Viewport::mouseWheelMove(event, vertical); });
}

// ---- layout ---------------------------------------------------------------------------------

RollEditorLayout::RollEditorLayout(RollEditor& editor)
    : mEditor(editor)
    , mInner(juce::String())
{
    // The last two arguments also forbid scrolling without bars, so wheel movement that reaches
    // the inner viewport is passed up to the outer one.
    mInner.setScrollBarsShown(false, false, false, false);
}

RollEditorLayout::~RollEditorLayout() = default;

void RollEditorLayout::Attach(RollEditorGrid* grid, juce::Component* notes, int height)
{
    // The inner viewport deletes the grid, but the note column is merely added as a child and
    // stays owned by the caller. Both pointers must be valid, as notes is dereferenced below.
    mInner.setViewedComponent(grid, true);
    // The starting width of 690 fits an editor 750 wide: SetBounds later computes the same value
    // as 750 - 60.
    mInner.setBounds(RollEditor::kNoteColumnWidth, 0, 690, height);
    notes->setBounds(0, 0, RollEditor::kNoteColumnWidth, height);
    addAndMakeVisible(mInner);
    addAndMakeVisible(notes);
}

void RollEditorLayout::resized()
{
    // Only the height follows the layout. The width is the visible window on the grid and is set
    // by SetBounds, so a horizontal zoom must leave it alone.
    mInner.setSize(mInner.getWidth(), getHeight());
    if (RollEditorGrid* grid = GetGrid())
    {
        // The grid takes the full zoomed width: a layout of 1050 gives a grid of 1000, of which
        // the inner viewport shows a part.
        grid->setSize(getWidth() - RollEditor::kNoteColumnWidth, getHeight());
        grid->repaint();
    }
    if (juce::Component* notes = GetNotes())
    {
        notes->setSize(RollEditor::kNoteColumnWidth, getHeight());
        notes->repaint();
    }
}

void RollEditorLayout::AutoScroll(juce::Point<int> point)
{
    // The inner viewport starts to the right of the note column, so layout x 60 becomes 10 there.
    // Without the conversion the scroll borders would be 50 pixels off.
    const juce::Point<int> inInner = mInner.getLocalPoint(this, point);
    mInner.autoScroll(inInner.x, inInner.y, RollEditorGrid::kAutoScrollBorder, RollEditorGrid::kAutoScrollSpeed);
}

// ---- note column ----------------------------------------------------------------------------

RollEditorNotes::RollEditorNotes(RollEditor& editor)
    : mEditor(editor)
{
}

void RollEditorNotes::mouseMove(const juce::MouseEvent& event)
{
    // The column keeps no hover state of its own; the grid works out the row. The layout is used
    // without a null check, so the editor must have one before the column receives mouse events.
    if (RollEditorGrid* grid = mEditor.GetLayout()->GetGrid())
        grid->UpdateHoveredRow(event);
}

void RollEditorNotes::mouseDown(const juce::MouseEvent& event)
{
    if (RollEditorGrid* grid = mEditor.GetLayout()->GetGrid())
        grid->SelectNotesInRow(event, event.mods.isCtrlDown());
}

void RollEditorNotes::mouseDrag(const juce::MouseEvent& event)
{
    if (RollEditorGrid* grid = mEditor.GetLayout()->GetGrid())
    {
        // Passes what mouseDown passes with Ctrl held, whichever keys are down, for the rows swept
        // by the drag.
        grid->SelectNotesInRow(event, true);
        // JUCE sends no mouseMove while a button is held, so the hovered row has to be updated
        // here as well.
        grid->UpdateHoveredRow(event);
    }
}

void RollEditorNotes::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!event.mods.isCtrlDown() || wheel.deltaY == 0)
        return;
    // ZoomVertically expects y within the outer viewport; the event's own y counts from the top of
    // the scrolled column.
    const int y = event.getEventRelativeTo(&mEditor.GetViewport()).y;
    mEditor.ZoomVertically(wheel.deltaY > 0 ? 1.1 : 0.9, y);
}

void PianoRollNotes::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const std::vector<int>& b = mEditor.GetRowBoundaries();
    const int rows = mEditor.GetRowCount();
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(0, 0.0f, static_cast<float>(w));
    // Painting needs one edge more than there are rows. Until the boundaries are set, just the
    // background and the top line appear.
    if (static_cast<int>(b.size()) < rows + 1)
        return;
    const auto at = [&](int i) { return b[static_cast<size_t>(i)]; };

    // The edges of the white keys.
    std::vector<int> keys{0};
    // Row i counts from the top and holds pitch 127 - i. Remainders 3 and 8 are the E/F and B/C
    // borders, where two white keys meet with no black key between them. The other cases are
    // black-key rows, whose white-key border lies inside the row: for a row from 20 to 40 it is 30
    // at remainder 11, 28 at 1 or 6, and 32 at 4 or 9. Stopping at rows - 1 keeps at(i + 1) within
    // the vector.
    for (int i = 1; i <= rows - 1; ++i)
    {
        const int n = i % 12;
        if (n == 3 || n == 8)
        {
            g.setColour(juce::Colours::black);
            g.drawHorizontalLine(at(i), 0.0f, static_cast<float>(w));
            keys.push_back(at(i));
        }
        else if (n == 11)
            keys.push_back((at(i) + at(i + 1)) / 2);
        else if (n == 1 || n == 6)
            keys.push_back(static_cast<int>(0.6 * at(i) + 0.4 * at(i + 1)));
        else if (n == 4 || n == 9)
            keys.push_back(static_cast<int>(0.4 * at(i) + 0.6 * at(i + 1)));
    }
    keys.push_back(h);

    const int hovered = mEditor.GetHoveredRow();
    if (hovered >= 0 && hovered < rows)
    {
        const int n = hovered % 12;
        // These remainders are the white keys G, F, E, D, C, B and A. Black rows are highlighted
        // further down, after their black fill.
        if (n == 0 || n == 2 || n == 3 || n == 5 || n == 7 || n == 8 || n == 10)
        {
            // Finds the first key edge below the top of the row; the key runs from the edge before
            // it. With rows 20 high, row 2 starts at 40, the edges around it are 28 and 60, and
            // that band is filled. The search needs keys sorted, which adding them from top to
            // bottom ensures.
            const auto found = std::upper_bound(keys.begin(), keys.end(), at(hovered));
            const int k = static_cast<int>(found - keys.begin());
            if (k >= 1 && k - 1 < static_cast<int>(keys.size()) - 1)
            {
                g.setColour(kHoverBlue.withAlpha(0.5f));
                g.fillRect(0, keys[static_cast<size_t>(k) - 1], w,
                           keys[static_cast<size_t>(k)] - keys[static_cast<size_t>(k) - 1]);
            }
        }
    }

    g.setColour(juce::Colours::black);
    // The first and last entries are the column's own top and bottom, so they get no line here.
    for (size_t k = 1; k + 1 < keys.size(); ++k)
        g.drawHorizontalLine(keys[k], 0.0f, static_cast<float>(w));

    int octave = 8;
    for (int i = 1; i <= rows; ++i)
    {
        const int n = i % 12;
        const int rowHeight = at(i) - at(i - 1);
        // Row i holds the C itself (pitch 127 - i), the row the grid beside it plays as that C.
        if (n == 7 && i < rows)
        {
            const int cHeight = at(i + 1) - at(i);
            g.setColour(juce::Colours::black);
            g.setFont(static_cast<float>(juce::jlimit(6, 14, cHeight)));
            g.drawText("C" + juce::String(octave--), w / 2, at(i), w / 2, cHeight, juce::Justification::centred);
        }
        // Edge i is the lower edge of row i - 1, so the black key painted is one row above the
        // label case: remainder 7 fills row 6, pitch 121, a C sharp. The labels count down from C8
        // at pitch 120, which makes pitch 60 C3.
        if (n == 7 || n == 2 || n == 5 || n == 10 || n == 0)
        {
            g.setColour(juce::Colours::black);
            g.fillRect(0, at(i - 1), w / 2, rowHeight);
            if (i - 1 == hovered)
            {
                g.setColour(kHoverBlue.withAlpha(0.7f));
                g.fillRect(0, at(i - 1), w / 2, rowHeight);
            }
        }
    }
}

void DrumEditorNotes::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const std::vector<int>& b = mEditor.GetRowBoundaries();
    const int rows = mEditor.GetRowCount();
    g.fillAll(juce::Colour(45, 45, 45));
    g.setColour(juce::Colour(80, 80, 80));
    g.drawVerticalLine(w - 1, 0.0f, static_cast<float>(h));
    g.setColour(juce::Colour(52, 52, 52));
    for (const int y : b)
        g.drawHorizontalLine(y, 0.0f, static_cast<float>(w));
    if (static_cast<int>(b.size()) < rows + 1)
        return;
    const int hovered = mEditor.GetHoveredRow();
    if (hovered >= 0 && hovered < rows)
    {
        g.setColour(kHoverBlue.withAlpha(0.5f));
        g.fillRect(0, b[static_cast<size_t>(hovered)], w,
                   b[static_cast<size_t>(hovered) + 1] - b[static_cast<size_t>(hovered)]);
    }
    g.setColour(juce::Colour(144, 144, 144));
    // The first row stands for the others: a height of 12 gives size 9, and a height of 20 gives
    // 17, limited to 14.
    const int font = b.size() >= 2 ? b[1] - b[0] - 3 : 10;
    g.setFont(static_cast<float>(juce::jlimit(8, 14, font)));
    for (int i = 1; i <= rows; ++i)
    {
        const juce::String name = juce::String("PAD") + (i < 10 ? "  " : "") + juce::String(i);
        g.drawText(name, 4, b[static_cast<size_t>(i) - 1], w, b[static_cast<size_t>(i)] - b[static_cast<size_t>(i) - 1],
                   juce::Justification::centredLeft);
    }
}

// ---- editor ---------------------------------------------------------------------------------

RollEditor::RollEditor(int stepCount)
    : mViewport(std::make_unique<RollEditorViewport>(*this))
    , mStepCount(std::max(0, stepCount))
{
    mComponent = this;
    mViewport->setSize(750, 400);
    addAndMakeVisible(*mViewport);
}

RollEditor::~RollEditor()
{
    // mLayout owns the layout and is destroyed before mViewport, so the viewport lets go of it
    // while both still exist. The false keeps it from deleting the layout.
    mViewport->setViewedComponent(nullptr, false);
}

void RollEditor::ViewLayout(std::unique_ptr<RollEditorLayout> layout)
{
    mLayout = std::move(layout);
    mViewport->setViewedComponent(mLayout.get(), false);
}

void RollEditor::Update()
{
    if (RollEditorGrid* grid = GetLayout() != nullptr ? GetLayout()->GetGrid() : nullptr)
    {
        grid->LayoutCells();
        grid->repaint();
        // New values (a template loaded, a recall) whose notes are all out of view bring them in.
        if (mNotesShown)
        {
            const std::vector<int> rows = grid->GetNoteRows();
            const juce::Range<int> view(mViewport->getViewPositionY(),
                                        mViewport->getViewPositionY() + mViewport->getViewHeight());
            const bool anyInView =
                std::any_of(rows.begin(), rows.end(), [&](int row) { return RowExtent(row).intersects(view); });
            // One visible note is enough to keep the user's scroll position, and an empty pattern
            // does not move the view either.
            if (!rows.empty() && !anyInView)
                ShowNotes();
        }
    }
}

juce::Range<int> RollEditor::RowExtent(int row) const
{
    // Rows are counted from the bottom; the boundaries run from the top.
    const int count = static_cast<int>(mRowBoundaries.size()) - 1;
    if (row < 0 || row >= count)
        return {};
    // With 128 rows, row 60 lies between edges 67 and 68; at 20 pixels a row that is 1340 to 1360.
    return {mRowBoundaries[static_cast<size_t>(count - 1 - row)], mRowBoundaries[static_cast<size_t>(count - row)]};
}

void RollEditor::ShowNotes()
{
    RollEditorGrid* grid = GetLayout() != nullptr ? GetLayout()->GetGrid() : nullptr;
    const int count = static_cast<int>(mRowBoundaries.size()) - 1;
    if (grid == nullptr || count <= 0)
        return;
    std::vector<int> rows = grid->GetNoteRows();
    // A row outside the grid has an empty extent at 0, which would pull the view to the top if it
    // took part in the minimum or maximum.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int row) { return row < 0 || row >= count; }),
               rows.end());
    // Without notes the fallback is capped at the top row: a grid of 16 rows uses row 15 instead
    // of 60.
    const int low = rows.empty() ? std::min(kMiddleC, count - 1) : *std::min_element(rows.begin(), rows.end());
    const int high = rows.empty() ? low : *std::max_element(rows.begin(), rows.end());
    const int top = RowExtent(high).getStart();
    const int bottom = RowExtent(low).getEnd();
    const int height = mViewport->getViewHeight();
    // Notes from 1000 to 1100 in a view of 400 give 850, which leaves 150 above and below. If they
    // do not fit, the highest note goes to the top edge.
    const int y = bottom - top <= height ? (top + bottom - height) / 2 : top;
    mViewport->setViewPosition(mViewport->getViewPositionX(), std::max(0, y));
}

void RollEditor::SetBounds(int x, int y, int width, int height)
{
    setBounds(x, y, width, height);
    mViewport->setSize(std::max(0, width - kScrollBarThickness), std::max(0, height - kScrollBarThickness));
    if (RollEditorLayout* layout = GetLayout())
    {
        juce::Viewport& inner = layout->GetInnerViewport();
        // 60 is the note column plus the scroll bar. For a width of 800 the outer viewport gets
        // 790 and the inner one 740, which with the column of 50 fills it exactly.
        inner.setSize(std::max(0, width - 60), inner.getHeight());
    }
    // The editor opens on its notes once the panel gives it room.
    if (!mNotesShown && mViewport->getViewHeight() > 0)
    {
        // Set once, so later resizing leaves the scroll position to the user.
        mNotesShown = true;
        ShowNotes();
    }
}

void RollEditor::SetLengthHolder(std::unique_ptr<FieldHolderBroadcaster> length)
{
    // Without a grid the holder is destroyed on return, so the layout must be installed first.
    if (RollEditorGrid* grid = GetLayout() != nullptr ? GetLayout()->GetGrid() : nullptr)
        grid->SetLengthHolder(std::move(length));
}

void RollEditor::SetBoundaries(std::vector<int> rows, std::vector<int> steps)
{
    // Edges run from top to bottom with one more entry than there are rows, which RowExtent and
    // the painting rely on. Nothing is repainted here.
    mRowBoundaries = std::move(rows);
    mStepBoundaries = std::move(steps);
}

void RollEditor::AutoScroll(juce::Point<int> point)
{
    const juce::Point<int> inViewport = mViewport->getLocalPoint(this, point);
    // The middle of the width is given as x to stay clear of the side borders, so the drag scrolls
    // vertically.
    mViewport->autoScroll(mViewport->getWidth() / 2, inViewport.y, RollEditorGrid::kAutoScrollBorder,
                          RollEditorGrid::kAutoScrollSpeed);
}

bool RollEditor::ZoomVertically(double factor, int yInViewport)
{
    RollEditorLayout* layout = GetLayout();
    if (layout == nullptr)
        return false;
    const int rowHeight = mRowBoundaries.size() >= 2 ? mRowBoundaries[1] - mRowBoundaries[0] : 0;
    // Rows stay between 10 and 30 pixels: 28 * 1.1 = 30.8 is refused, and so is 11 * 0.9 = 9.9.
    // Zooming out also stops when the layout would no longer fill the viewport. Without boundaries
    // both directions are refused.
    const bool allowed = factor >= 1.0
                             ? mRowBoundaries.size() >= 2 && rowHeight * factor < 30
                             : rowHeight * factor > 10 && layout->getHeight() * factor >= mViewport->getHeight();
    if (!allowed)
        return false;
    // a is the layout y under the pointer. With the view at 300 and the pointer at 100 it is 400;
    // a zoom of 1.1 moves that point to 440, so the view goes to 340. The layout must grow first,
    // because setViewPosition limits the position to the current content size.
    const double a = mViewport->getViewPositionY() + yInViewport;
    layout->setSize(layout->getWidth(), static_cast<int>(layout->getHeight() * factor));
    mViewport->setViewPosition(mViewport->getViewPositionX(), static_cast<int>(a * factor - yInViewport));
    return true;
}

bool RollEditor::ZoomHorizontally(double factor, int xInEditor)
{
    RollEditorLayout* layout = GetLayout();
    RollEditorGrid* grid = layout != nullptr ? layout->GetGrid() : nullptr;
    if (grid == nullptr)
        return false;
    const int colWidth = mStepBoundaries.size() >= 2 ? mStepBoundaries[1] - mStepBoundaries[0] : 0;
    const bool allowed = factor >= 1.0 ? mStepBoundaries.size() >= 2 && colWidth * factor < 200
                                       : colWidth * factor > 10 && layout->getWidth() * factor >= mViewport->getWidth();
    if (!allowed)
        return false;
    juce::Viewport& inner = layout->GetInnerViewport();
    // c is the share of the note column's width taken off the pointer's x: 50 at the grid's left
    // edge, falling to 0 at its right edge.
    const double c = (1.0 - grid->ToGridX(xInEditor) / static_cast<double>(std::max(1, grid->getWidth()))) * 50;
    const int n = static_cast<int>(xInEditor - c) + inner.getViewPositionX();
    inner.setViewPosition(n, inner.getViewPositionY());
    layout->setSize(static_cast<int>(layout->getWidth() * factor), layout->getHeight());
    const int x2 = xInEditor;
    // n is the content position held under the pointer. For x 325, c 25 and a view at 100 it is
    // 400; a factor of 1.1 makes it 440, and subtracting the 300 gives a start of 140.
    const int start = static_cast<int>(n * factor - static_cast<int>(x2 - c));
    inner.setViewPosition(start, inner.getViewPositionY());
    // Resizing the layout made the outer viewport refresh this bar from its own x, so the grid's
    // start is written last.
    mViewport->getHorizontalScrollBar().setCurrentRangeStart(start, juce::sendNotificationAsync);
    return true;
}
} // namespace nrv
