/*
 * Shows the preset rows in two text columns and turns mouse, keyboard and drag input into changes
 * of selection, favourites and playlist positions. Painting, hit tests and scrolling share one row
 * height derived from the width, so UpdateAfterChildrenLoading has to convert the pixel sizes
 * before any of them gives usable results. The selection is a list of row indices in order of
 * selection, and its last entry is the anchor for range selection and arrow keys. A drag runs from
 * mouseDrag through itemDragMove to itemDropped, which share the dragged indices and the lifted
 * row. Listeners are called after the list has changed its own data.
 */
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "platform/Utf8.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Both glyphs are code points from Unicode's private use area, so they have a shape only in this
// icon font. Drawing them with the text font would not show the marks.
constexpr const char* kIconFont = "NorvaneIcons.ttf";
constexpr juce::juce_wchar kFavoriteGlyph = 0xE961;
constexpr juce::juce_wchar kFaintFavoriteGlyph = 0xE970;
} // namespace

PresetBrowserResultList::PresetBrowserResultList(const std::string& name, juce::Colour colour0, juce::Colour colour1,
                                                 juce::Colour colour2, juce::Colour colour3, juce::Colour colour4,
                                                 juce::Colour colour5, juce::Colour colour6,
                                                 const std::string& fontName, float fontSize, float lineHeight)
    : DeclarativeUI::SmartComponent(name)
    , mClock([] { return juce::Time::currentTimeMillis(); })
    , mColours{colour0, colour1, colour2, colour3, colour4, colour5, colour6}
    , mFontName(fontName)
    , mFontSize(fontSize)
    , mLineHeight(lineHeight)
{
    // Counting starts at construction, so a release that follows within the double-click time is
    // ignored by mouseUp.
    mLastClickTime = mClock();
    setWantsKeyboardFocus(true);
    RegisterSignal("ListChanged", 0, &mListChanged);
    RegisterSignal("ListDoubleClicked", 0, &mListDoubleClicked);
    RegisterSignal("StartDraggingPreset", 1, &mStartDraggingPreset);
    RegisterSignal("StartDraggingPresetList", 1, &mStartDraggingPresetList);
}

PresetBrowserResultList::~PresetBrowserResultList()
{
    // Slots are detached before the members are destroyed, so no connection is left pointing at a
    // signal of this list.
    mListChanged.disconnect_all_slots();
    mListDoubleClicked.disconnect_all_slots();
    mStartDraggingPreset.disconnect_all_slots();
    mStartDraggingPresetList.disconnect_all_slots();
}

// Reads every constant before allocating, so a missing one throws without leaving a half-built
// list behind. The caller receives a raw pointer and takes over the object.
PresetBrowserResultList* PresetBrowserResultList::Create(DeclarativeUI::XmlNode*, const std::string& name,
                                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const float lineHeight = ReadBrowserNumber(context, "BROWSER_LINE_HEIGHT");
    const float fontSize = ReadBrowserNumber(context, "BROWSER_FONTSIZE_TEXT");
    const std::string font = ReadBrowserText(context, "BROWSER_FONT");
    const juce::Colour glob2 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_2");
    const juce::Colour spec3 = ReadBrowserColour(context, "BROWSER_SPEC_COLOR_3");
    const juce::Colour spec4 = ReadBrowserColour(context, "BROWSER_SPEC_COLOR_4");
    const juce::Colour glob3 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_3");
    const juce::Colour glob6 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_6");
    const juce::Colour spec2 = ReadBrowserColour(context, "BROWSER_SPEC_COLOR_2");
    const juce::Colour glob1 = ReadBrowserColour(context, "BROWSER_GLOB_COLOR_1");
    // The argument order fixes the index in mColours, which the painting code uses by number: 0
    // plain text, 1 text of a hovered or highlighted row, 2 text of a selected row, 3 background,
    // 4 bar of a hovered or highlighted row, 5 bar of a selected row, 6 dividing line of the drag
    // image.
    return new PresetBrowserResultList(name, glob1, spec2, glob6, glob3, spec4, spec3, glob2, font, fontSize,
                                       lineHeight);
}

// Replaces the time source used to tell clicks from double clicks. The function must be callable,
// since it is invoked at once: the last click time is read again because times from two different
// clocks cannot be subtracted.
void PresetBrowserResultList::SetClickClock(std::function<juce::int64()> clock)
{
    mClock = std::move(clock);
    mLastClickTime = mClock();
}

// The line height is a fraction of the width once loading is done, so rows scale with the list. A
// height of 25 at width 400 becomes 0.0625; at width 600 that gives 37.5, cut to 37. A very narrow
// list can reach 0, which is why callers that divide by this value test it first.
int PresetBrowserResultList::GetRowHeight() const
{
    return static_cast<int>(static_cast<float>(Width()) * mLineHeight);
}

// Replaces the content but leaves the selection and the highlighted row as they are, so a caller
// whose indices no longer fit has to reset them. The signal comes last so that its slots see the
// new rows and the new height.
void PresetBrowserResultList::SetRows(const std::vector<Row>& rows)
{
    mHoveredRow = -1;
    mRows = rows;
    // The counter marks indices taken from the previous rows as outdated; a drag in progress
    // remembers the value it started with.
    ++mRowsGeneration;
    setSize(Width(), GetRowHeight() * static_cast<int>(mRows.size()));
    repaint();
    mListChanged();
}

void PresetBrowserResultList::SetSelectedRows(const std::vector<int>& rows, bool scroll)
{
    // Compared before the assignment below, so setting the same single row again after a refresh
    // does not pull the view back from where the user has scrolled. Several rows give no single
    // target and do not scroll.
    if (scroll && rows.size() == 1 && rows != mSelectedRows)
        ScrollToRow(rows[0], 3 * GetRowHeight(), INT_MAX);
    mSelectedRows = rows;
    repaint();
}

void PresetBrowserResultList::ClearSelection()
{
    mSelectedRows.clear();
    repaint();
}

// Invalid rows, including the -1 that GetRowAt returns, and rows already selected are ignored, so
// callers can pass a hit test result unchecked. The row goes to the end and thereby becomes the
// new anchor.
void PresetBrowserResultList::AddToSelection(int row)
{
    if (IsValidRow(row) && !IsRowSelected(row))
    {
        mSelectedRows.push_back(row);
        repaint();
    }
}

void PresetBrowserResultList::ToggleRowSelection(int row)
{
    if (IsRowSelected(row))
        RemoveFromSelection(row);
    else
        AddToSelection(row);
}

void PresetBrowserResultList::RemoveFromSelection(int row)
{
    const auto found = std::find(mSelectedRows.begin(), mSelectedRows.end(), row);
    if (found == mSelectedRows.end())
        return;
    // The remaining order is kept, so when the anchor is removed the row selected before it takes
    // over.
    mSelectedRows.erase(found);
    repaint();
}

// Selects everything between the anchor and the given row, both included, and does nothing without
// an anchor. The result is stored in ascending order, so the highest row is the next anchor: with
// anchor 5, a range to 2 selects 2 to 5 and leaves 5 as the anchor, while a range to 8 leaves 8.
void PresetBrowserResultList::SelectRange(int row)
{
    if (mSelectedRows.empty())
        return;
    const int anchor = mSelectedRows.back();
    mSelectedRows.clear();
    const int low = std::min(anchor, row);
    const int high = std::max(anchor, row);
    for (int i = low; i <= high; ++i)
    {
        if (IsValidRow(i))
        {
            mSelectedRows.push_back(i);
            repaint();
        }
    }
    repaint();
}

bool PresetBrowserResultList::IsRowSelected(int row) const
{
    return std::find(mSelectedRows.begin(), mSelectedRows.end(), row) != mSelectedRows.end();
}

// Converts a y position in list coordinates to a row index, or -1 if there is none there. With
// rows of 20 pixels, y 59 is row 2.
int PresetBrowserResultList::GetRowAt(int y) const
{
    const int h = GetRowHeight();
    if (h <= 0)
        return -1;
    const int row = y / h;
    if (row < 0 || row >= static_cast<int>(mRows.size()))
        return -1;
    return row;
}

// Gives the first row to paint: one above the topmost visible row, never below 0. With rows of 20
// and a view starting at y 100, the top row is 5 and the result is 4. Without a viewport, painting
// starts at the first row.
int PresetBrowserResultList::GetPageUpRow() const
{
    const int count = static_cast<int>(mRows.size());
    const int h = GetRowHeight();
    if (mViewport == nullptr || h <= 0)
        return 0;
    int r = mViewport->GetViewArea().getY() / h;
    if (r < 0 || r >= count)
        r = -1;
    r = r - 1;
    return r < 0 ? 0 : std::min(r, count);
}

// Gives the end of the paint range, one past the last row to draw. With rows of 20, a view from y
// 100 and 200 high gives (100 + 200 - 20) / 20 = 14, so the result is 15. It never exceeds the row
// count, which is what lets the painting loops index mRows without a test.
int PresetBrowserResultList::GetPageDownRow() const
{
    const int count = static_cast<int>(mRows.size());
    const int h = GetRowHeight();
    if (mViewport == nullptr || h <= 0)
        return count;
    const auto area = mViewport->GetViewArea();
    int r = (area.getY() + area.getHeight() - h) / h;
    if (r < 0 || r >= count)
        r = -1;
    r = r + 1;
    return std::min(r, count);
}

// An invalid row maps to 0, so scrolling to it goes to the top of the list.
int PresetBrowserResultList::GetRowPosition(int row) const
{
    return IsValidRow(row) ? row * GetRowHeight() : 0;
}

void PresetBrowserResultList::ScrollToRow(int row, int border, int speed)
{
    if (mViewport == nullptr)
        return;
    mViewport->ScrollToPosition(0, GetRowPosition(row), border, speed);
}

// The read-only flag matters only together with playlist mode: removing, reordering and the X mark
// all need a playlist that is not read-only. No repaint is requested here, so the look changes
// with the next one.
void PresetBrowserResultList::SetPlaylistMode(bool playlist, bool readOnly)
{
    mPlaylistMode = playlist;
    mReadOnlyPlaylist = readOnly;
}

// A negative row removes the mark and leaves the scroll position alone. The highlight is separate
// from the selection and is drawn like the hovered row.
void PresetBrowserResultList::SetHighlightedRow(int row)
{
    mHighlightedRow = row;
    if (row >= 0)
        ScrollToRow(row, 3 * GetRowHeight(), INT_MAX);
    repaint();
}

// Turns the font size and line height from pixels at the initial width into fractions of it, after
// which both follow the width. It must run once only, because a second call would divide the
// fractions again. A zero width has no ratio and leaves the values unchanged.
void PresetBrowserResultList::UpdateAfterChildrenLoading()
{
    mLoaded = true;
    const float w = static_cast<float>(Width());
    if (w > 0.0f)
    {
        mFontSize = mFontSize / w;
        mLineHeight = mLineHeight / w;
    }
}

void PresetBrowserResultList::InitAfterAllGUILoaded(DeclarativeUI::SmartComponent*)
{
    FindViewport();
}

// The list may be placed in its viewport before or after the rest of the interface is loaded, so
// the search runs here as well as in InitAfterAllGUILoaded.
void PresetBrowserResultList::parentHierarchyChanged()
{
    DeclarativeUI::SmartComponent::parentHierarchyChanged();
    FindViewport();
}

void PresetBrowserResultList::FindViewport()
{
    // The zoomable component holds the list through its JUCE viewport, so it is an ancestor.
    auto* zoomable = findParentComponentOfClass<ZoomableComponent>();
    // The name test makes sure the ancestor scrolls this very list; an outer zoomable component
    // that shows something else must not be taken, since view area and scrolling would then refer
    // to the wrong content.
    if (zoomable != nullptr && zoomable->GetZoomedComponentName() == getName().toStdString())
        mViewport = zoomable;
}

void PresetBrowserResultList::UpdateChildrenBounds()
{
    DeclarativeUI::SmartComponent::UpdateChildrenBounds();
    // A new width changes the row height, so the total height has to be recomputed here or the
    // rows and the scroll range would no longer match.
    const int height = GetRowHeight() * static_cast<int>(mRows.size());
    if (getHeight() != height)
        setSize(Width(), height);
}

void PresetBrowserResultList::PaintComponent(juce::Graphics& g)
{
    // Until loading is done the sizes are still pixels, and multiplying them by the width would
    // give absurd rows: 25 at width 400 would be 10000 pixels high.
    if (!mLoaded)
        return;
    const int w = Width();
    const int h = GetRowHeight();
    // Margin and column width are shared by both columns. At width 400 the margin is 20 and a
    // column 180 wide, so the first text starts at 30 and the second at 220, on either side of the
    // divider at 200.
    const int m = static_cast<int>(static_cast<float>(w) * 0.05f);
    const int c = w / 2 - m;
    const bool multiMode = GetCurrentInstrumentId() == 1;
    const int first = GetPageUpRow();
    const int end = GetPageDownRow();

    g.fillAll(mColours[3]);
    // Dividing each channel by 1.1 makes the stripe slightly darker than the background, for
    // example 200 becomes 181.
    const juce::Colour stripe(static_cast<juce::uint8>(mColours[3].getRed() / 1.1f),
                              static_cast<juce::uint8>(mColours[3].getGreen() / 1.1f),
                              static_cast<juce::uint8>(mColours[3].getBlue() / 1.1f), mColours[3].getAlpha());
    for (int i = first; i < end; ++i)
    {
        // Selection wins over hover and highlight, and those win over the stripe. Plain odd rows
        // are skipped because the background fill already covers them.
        const bool marked = i == mHoveredRow || i == mHighlightedRow;
        if (IsRowSelected(i))
            g.setColour(mColours[5]);
        else if (marked)
            g.setColour(mColours[4]);
        else if (i % 2 == 0)
            g.setColour(stripe);
        else
            continue;
        g.fillRect(m, i * h, w - 2 * m, h);
    }
    g.setColour(mColours[3]);
    // Drawn after the bars in the background colour, so it cuts each bar into two columns.
    g.drawVerticalLine(w / 2, 0.0f, static_cast<float>(getHeight()));

    const float pixels = static_cast<float>(w) * mFontSize;
    juce::Font font = AFont::GetInstance()->GetFont(mFontName);
    juce::Font icons = AFont::GetInstance()->GetFont(kIconFont);
    for (int i = first; i < end; ++i)
    {
        const Row& row = mRows[static_cast<std::size_t>(i)];
        const int top = i * h;
        const bool selected = IsRowSelected(i);
        const bool marked = i == mHoveredRow || i == mHighlightedRow;
        const juce::Colour text = selected ? mColours[2] : (marked ? mColours[1] : mColours[0]);
        g.setFont(font.withHeight(pixels));
        g.setColour(text);
        g.drawText(nrv::text::TextFromBytes(row.name), m + 10, top, c, h, juce::Justification::centredLeft, false);
        g.drawText(nrv::text::TextFromBytes(row.secondText), c + 2 * m, top, c, h, juce::Justification::centredLeft,
                   false);
        if (multiMode && !row.name.empty())
        {
            // One circle marks a single preset, two overlapping ones a multi. With width 400, row
            // height 30 and margin 20 the diameter is 10, the first circle starts at x 365 and the
            // second at 360. Rows without a name, such as emptied playlist positions, get none.
            const float d = static_cast<float>(h) / 3.0f;
            const float x = static_cast<float>(w) - (d / 2.0f + d + static_cast<float>(m));
            const float y = static_cast<float>(top) + static_cast<float>(h) / 2.0f - d / 2.0f;
            g.drawEllipse(x, y, d, d, 1.5f);
            if (row.multi)
                g.drawEllipse(x - d / 2.0f, y, d, d, 1.5f);
        }
        // This box starts 2.5 row heights from the right edge and is one row height wide; mouseUp
        // tests the same span, so both have to change together.
        const int favoriteX = static_cast<int>(static_cast<float>(w) - 2.5f * static_cast<float>(h));
        if (row.favorite)
        {
            g.setFont(icons.withHeight(pixels * 2.0f));
            g.drawText(juce::String::charToString(kFavoriteGlyph), favoriteX, top, h, h,
                       juce::Justification::centredLeft, false);
        }
        else if (i == mHoveredRow)
        {
            g.setFont(icons.withHeight(pixels * 2.0f));
            g.setColour(mColours[1].withAlpha(0.2f));
            g.drawText(juce::String::charToString(kFaintFavoriteGlyph), favoriteX, top, h, h,
                       juce::Justification::centredLeft, false);
        }
        if (mPlaylistMode && !mReadOnlyPlaylist && i == mHoveredRow && !row.name.empty())
        {
            g.setFont(font.withHeight(pixels * 0.9f));
            g.setColour(mColours[0]);
            // The box is the last row height before the right edge, the same area that mouseUp
            // treats as a click on remove.
            g.drawText("X", w - h, top, h, h, juce::Justification::centred, false);
        }
    }
    if (mPlaylistMode)
    {
        g.setFont(font.withHeight(pixels * 0.6f));
        g.setColour(mColours[0]);
        // Positions are shown from 1 while the row indices start at 0.
        for (int i = first; i < end; ++i)
            g.drawText(juce::String(i + 1), h / 4, i * h, (2 * h) / 4, h, juce::Justification::centredRight, false);
    }
}

void PresetBrowserResultList::mouseMove(const juce::MouseEvent& event)
{
    DeclarativeUI::SmartComponent::mouseMove(event);
    const int row = GetRowAt(event.y);
    // Repaints only when the pointer enters another row, not for every pixel it moves.
    if (row != mHoveredRow)
    {
        mHoveredRow = row;
        repaint();
    }
}

void PresetBrowserResultList::mouseExit(const juce::MouseEvent& event)
{
    DeclarativeUI::SmartComponent::mouseExit(event);
    if (mHoveredRow != -1)
    {
        mHoveredRow = -1;
        repaint();
    }
}

void PresetBrowserResultList::NotifySelection()
{
    // Iterates over a copy, so a listener can add or remove itself during the call without
    // breaking the loop. The selection is passed by reference, so a change made by one listener is
    // what the next one sees.
    for (IListener* listener : std::set<IListener*>(mListeners))
        listener->OnSelectionChanged(mSelectedRows);
}

// Handles a click on release, in a fixed order of precedence: modifier keys first, then the remove
// box, then the favourite box, then plain selection. At width 400 and row height 20 the remove box
// is x above 380 and the favourite box lies between 350 and 370. The selection is announced in
// every handled case, even when only a favourite changed.
void PresetBrowserResultList::mouseUp(const juce::MouseEvent& event)
{
    // The release that ends a drag must not count as a click, or it would change the selection.
    if (mDragging)
    {
        mDragging = false;
        return;
    }
    const juce::int64 now = mClock();
    const juce::int64 elapsed = now - mLastClickTime;
    // The second release of a double click falls within this time and is dropped, so a toggle is
    // not undone by it. The stored time moves on only for handled clicks.
    if (elapsed < juce::MouseEvent::getDoubleClickTimeout())
        return;
    std::cout << elapsed << std::endl;

    const int w = Width();
    const float h = static_cast<float>(GetRowHeight());
    const int row = GetRowAt(event.y);
    const int x = event.x;
    const float fx = static_cast<float>(x);
    if (event.mods.isCommandDown())
        ToggleRowSelection(row);
    else if (event.mods.isShiftDown() && !mSelectedRows.empty())
        SelectRange(row);
    else if (mPlaylistMode && !mReadOnlyPlaylist && static_cast<float>(x) > static_cast<float>(w) - h && row >= 0)
    {
        // The slot is emptied, not erased, so the rows below keep their positions. Listeners get
        // -1 as the sign that the position no longer holds a row.
        mRows[static_cast<std::size_t>(row)] = Row();
        for (IListener* listener : std::set<IListener*>(mListeners))
            listener->OnPlaylistItemChanged(row, -1);
        repaint();
    }
    else if (fx > static_cast<float>(w) - 2.5f * h && fx < static_cast<float>(w) - 1.5f * h && row >= 0)
    {
        Row& contents = mRows[static_cast<std::size_t>(row)];
        contents.favorite = !contents.favorite;
        // Listeners get a copy because one that sets new rows in response would invalidate the
        // reference into mRows.
        const Row copy = contents;
        for (IListener* listener : std::set<IListener*>(mListeners))
            listener->OnFavoriteChanged(row, copy);
        repaint();
    }
    else if (mSelectedRows.size() >= 2 || !IsRowSelected(row))
    {
        // A release in a mark's box outside every row lands here too: a click below the last row.
        ClearSelection();
        AddToSelection(row);
    }
    NotifySelection();
    mLastClickTime = now;
}

// The signal carries no row. The first click of the pair has already updated the selection, which
// is where a slot can find the row.
void PresetBrowserResultList::mouseDoubleClick(const juce::MouseEvent& event)
{
    DeclarativeUI::SmartComponent::mouseDoubleClick(event);
    mListDoubleClicked();
}

// Arrow keys move from the anchor, replace the whole selection by one row and wrap at both ends.
// With 10 rows, down from row 9 gives 10 and wraps to 0. Returning false leaves the key to other
// components, as happens when nothing is selected.
bool PresetBrowserResultList::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::deleteKey)
        return mPlaylistMode && !mReadOnlyPlaylist;
    const bool up = key.getKeyCode() == juce::KeyPress::upKey;
    const bool down = key.getKeyCode() == juce::KeyPress::downKey;
    if ((!up && !down) || mSelectedRows.empty())
        return false;
    const int count = static_cast<int>(mRows.size());
    const int unwrapped = mSelectedRows.back() + (up ? -1 : 1);
    int n = unwrapped;
    if (n < 0)
        n += count;
    if (n >= count)
        n -= count;
    mSelectedRows = {n};
    NotifySelection();
    // The distance is 0 for an ordinary step and the row count after a wrap. It sets the scroll
    // speed: 1.5 row heights normally, but 10 row heights for a wrap in a list of 10, so the jump
    // to the other end does not crawl.
    const double d = std::abs(unwrapped - n);
    const int h = GetRowHeight();
    ScrollToRow(n, 3 * h, static_cast<int>(static_cast<double>(h) * std::max(d, 1.5)));
    repaint();
    return true;
}

// Relies on mDraggedRows being filled already. The offset places the image relative to the mouse:
// its left side goes back by the x of the press, and it is centred vertically, so three rows of 20
// give a y of -30.
juce::Image PresetBrowserResultList::CreateDragImage(const juce::MouseEvent& event, juce::Point<int>& offset) const
{
    const int w = Width();
    const int h = GetRowHeight();
    const int m = static_cast<int>(static_cast<float>(w) * 0.05f);
    const int c = w / 2 - m;
    const int k = static_cast<int>(mDraggedRows.size());
    // Both sides are kept at 1 or more, because nothing dragged or a tiny list would otherwise ask
    // for an image without area.
    const int imageWidth = std::max(1, w - 2 * m);
    const int imageHeight = std::max(1, h * k);
    juce::Image image(juce::Image::ARGB, imageWidth, imageHeight, true);
    offset = {-event.getMouseDownX(), -(h * k) / 2};
    juce::Graphics g(image);
    g.fillAll(mColours[5]);
    g.setColour(mColours[6]);
    g.drawVerticalLine((w - 2 * m) / 2, 0.0f, static_cast<float>(h * k));
    g.setColour(mColours[2]);
    g.setFont(AFont::GetInstance()->GetFont(mFontName).withHeight(static_cast<float>(w) * mFontSize));
    for (int j = 0; j < k; ++j)
    {
        const int row = mDraggedRows[static_cast<std::size_t>(j)];
        if (!IsValidRow(row))
            continue;
        const Row& contents = mRows[static_cast<std::size_t>(row)];
        g.drawText(nrv::text::TextFromBytes(contents.name), m + 10, j * h, c, h, juce::Justification::centredLeft,
                   false);
        g.drawText(nrv::text::TextFromBytes(contents.secondText), c + 2 * m, j * h, c, h,
                   juce::Justification::centredLeft, false);
    }
    return image;
}

// The first call past the threshold starts the drag; later calls only watch for the pointer
// leaving the list. The selection is changed temporarily, with the same modifier rules as a click,
// to find out which rows to drag, and is then put back.
void PresetBrowserResultList::mouseDrag(const juce::MouseEvent& event)
{
    DeclarativeUI::SmartComponent::mouseDrag(event);
    if (mDragging)
    {
        const bool outside = event.x < 0 || event.x >= Width() || event.y < 0 || event.y >= getHeight();
        // itemDragMove blanks the lifted row while the pointer is over the list, so it is restored
        // here once the pointer leaves. The saved copy is kept, which allows the row to be lifted
        // again if the pointer returns.
        if (mDraggedRows.size() == 1 && outside && !mSavedRow.name.empty() && IsValidRow(mDraggedRows[0]))
        {
            mRows[static_cast<std::size_t>(mDraggedRows[0])] = mSavedRow;
            repaint();
        }
        return;
    }
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (event.getDistanceFromDragStart() <= 1 || container == nullptr)
        return;
    // Set even if no drag starts below, for example on an unnamed row, so that the following
    // release is still not taken for a click.
    mDragging = true;
    const std::vector<int> kept = mSelectedRows;
    const int row = GetRowAt(event.y);
    if (event.mods.isCommandDown())
        ToggleRowSelection(row);
    else if (event.mods.isShiftDown() && !mSelectedRows.empty())
        SelectRange(row);
    else if (!IsRowSelected(row))
    {
        ClearSelection();
        AddToSelection(row);
    }
    mDraggedRows = mSelectedRows;
    // Rows are selected in click order; sorting makes the image follow the list from top to bottom
    // and makes the first entry the topmost row.
    std::stable_sort(mDraggedRows.begin(), mDraggedRows.end());
    // The dragged indices are valid only for the current rows. If SetRows runs during the drag
    // they would point at other presets.
    mDragRowsGeneration = mRowsGeneration;
    juce::Point<int> offset;
    const juce::Image image = CreateDragImage(event, offset);
    mSelectedRows = kept;
    if (!mDraggedRows.empty() && !mRows.empty() && IsValidRow(mDraggedRows[0]) &&
        !mRows[static_cast<std::size_t>(mDraggedRows[0])].name.empty())
    {
        // An empty name in the saved row means that nothing has been lifted yet, so leftovers from
        // an earlier drag have to be cleared before this one starts.
        mSavedRow = Row();
        container->startDragging(kRowDragDescription, this, juce::ScaledImage(image), false, &offset);
        mStartDraggingPresetList(static_cast<int>(mDraggedRows.size()));
        if (mDraggedRows.size() == 1 && IsValidRow(mDraggedRows[0]))
            mStartDraggingPreset(mRows[static_cast<std::size_t>(mDraggedRows[0])].multi ? 1 : 0);
    }
}

bool PresetBrowserResultList::isInterestedInDragSource(const SourceDetails& details)
{
    // Only a single row can be dropped, and only onto an editable playlist. The move and drop
    // handlers repeat this test because the rows or the mode may change while the drag is under
    // way.
    return details.description.toString() == kRowDragDescription && mPlaylistMode && !mReadOnlyPlaylist &&
           mDraggedRows.size() == 1 && !IsDragStale();
}

void PresetBrowserResultList::itemDragMove(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details))
        return;
    const int h = GetRowHeight();
    mHoveredRow = GetRowAt(details.localPosition.y);
    // Scrolls gently, half a row height at a time with a border of two rows, so that targets
    // beyond the visible part can be reached.
    ScrollToRow(mHoveredRow, 2 * h, h / 2);
    const int dragged = mDraggedRows[0];
    if (IsValidRow(dragged))
    {
        // Only the first move finds the row still filled and saves it. Later moves must not save
        // again, since the row has been blanked by then and the copy would be lost.
        if (mSavedRow.name.empty())
            mSavedRow = mRows[static_cast<std::size_t>(dragged)];
        mRows[static_cast<std::size_t>(dragged)] = Row();
    }
    repaint();
}

void PresetBrowserResultList::itemDropped(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details) || mDraggedRows.empty())
        return;
    const int t = GetRowAt(details.localPosition.y);
    const int s = mDraggedRows[0];
    if (!IsValidRow(s))
        return;
    // Dropping a row on its own position only undoes the lifting; the order has not changed, so
    // listeners are not told.
    if (t == s)
    {
        mRows[static_cast<std::size_t>(s)] = mSavedRow;
        mSavedRow = Row();
        repaint();
        return;
    }
    if (IsValidRow(t))
        mRows[static_cast<std::size_t>(t)] = mRows[static_cast<std::size_t>(s)];
    const std::string placed = IsValidRow(t) ? mRows[static_cast<std::size_t>(t)].name : std::string();
    CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, "Add row ", placed, " on idx ", t);
    // The target is reported first, together with the source index, and only then is the source
    // reported as emptied with -1. In the opposite order a listener would clear the source before
    // hearing where it went.
    for (IListener* listener : std::set<IListener*>(mListeners))
        listener->OnPlaylistItemChanged(t, s);
    mRows[static_cast<std::size_t>(s)] = Row();
    for (IListener* listener : std::set<IListener*>(mListeners))
        listener->OnPlaylistItemChanged(s, -1);
    repaint();
}
} // namespace Velmora::JuceVelmoraLib
