/*
 * Shows one level of a preset tree as a list that serves as its own JUCE model, and acts as the
 * drop target for items dragged over it. Names become cached row texts, which
 * refreshComponentForRow hands to reusable row components together with the drag state. While an
 * item hovers, itemDragMove settles on an insertion marker, a highlighted row or a row waiting to
 * be opened. itemDropped works the target out again from the release position before the owner
 * moves anything. One timer serves both edge scrolling and delayed opening, and mAutoscrolling
 * tells which of the two is running.
 */
#include "app/librarian/PresetBrowserListBox.h"

#include "app/core/ShownText.h"
#include "app/librarian/DragDescription.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/PresetBrowserListBoxRow.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <utility>

namespace Velmora::TorvikRodaru
{
PresetBrowserListBox::PresetBrowserListBox(PresetBrowser* owner, int level)
    : PresetBrowserView(owner, kListKind)
    , juce::ListBox({}, nullptr)
    , mLevel(level)
    , mDragType(TorvikRodaru::GetDragTypeText(level))
{
    setModel(this);
}

PresetBrowserListBox::~PresetBrowserListBox()
{
    stopTimer();
    // The list is its own model: it lets go of it before the model part goes.
    setModel(nullptr);
}

void PresetBrowserListBox::SetNames(std::vector<std::string> names, std::vector<bool> unreadable)
{
    // Missing flags count as readable, so the comparison below works on one flag per name.
    unreadable.resize(names.size(), false);
    // The same rows again (a project's banks shown once more) leave the rows as they are: every
    // change of a row's look refreshes the list itself.
    if (names != mNames || unreadable != mUnreadable)
    {
        mNames = std::move(names);
        mUnreadable = std::move(unreadable);
        mRowTexts.clear();
        mRowTexts.reserve(mNames.size());
        // GetRowText reads mNames and mUnreadable, so both must be replaced before the texts are
        // built.
        for (int row = 0; row < static_cast<int>(mNames.size()); ++row)
            mRowTexts.push_back(nrv::text::Shown(nrv::text::TextFromBytes(GetRowText(row))));
        updateContent();
    }
    // Capped at once: a list as tall as all its rows would make a component for every row.
    const int height = static_cast<int>(mNames.size()) * getRowHeight();
    // A negative maximum means no cap. Ten rows of 20 pixels give a height of 200; with a maximum
    // of 120 the list stays at 120 and scrolls.
    setSize(getWidth(), mMaximumHeight < 0 ? height : std::min(height, mMaximumHeight));
}

// Bank rows get a letter that wraps after 26, so row 0 starts with "A - " and row 27 with "B - ".
// Preset rows get their zero-based number, and the unreadable mark goes between that and the name.
// A row out of range gives an empty text.
std::string PresetBrowserListBox::GetRowText(int row) const
{
    if (row < 0 || row >= static_cast<int>(mNames.size()))
        return {};
    const std::string& name = mNames[static_cast<std::size_t>(row)];
    if (mLevel == kBankLevel)
        return std::string(1, static_cast<char>('A' + row % 26)) + " - " + name;
    if (mLevel == kPresetLevel)
        return std::to_string(row) + " - " + (IsUnreadable(row) ? kUnreadableMark : "") + name;
    return name;
}

// Changes only how rows are drawn: the list keeps its selection, and refreshComponentForRow
// combines it with this flag.
void PresetBrowserListBox::SetShowSelection(bool show)
{
    mShowSelection = show;
    updateContent();
}

// Null for a negative row and for a row that has no component at the moment, such as one scrolled
// far out of view, so callers must test the result.
PresetBrowserListBoxRow* PresetBrowserListBox::RowComponent(int row) const
{
    return row < 0 ? nullptr : dynamic_cast<PresetBrowserListBoxRow*>(getComponentForRowNumber(row));
}

void PresetBrowserListBox::SetHighlightedRow(int row, bool sameType)
{
    if (PresetBrowserListBoxRow* old = RowComponent(mHighlightedRow))
        old->SetHighlighted(false, false);
    // Must be set before updateContent, because refreshComponentForRow compares rows with it. A
    // row of -1 just clears the highlight.
    mHighlightedRow = row;
    if (PresetBrowserListBoxRow* now = RowComponent(row))
        now->SetHighlighted(true, sameType);
    updateContent();
}

void PresetBrowserListBox::SetInsertMarker(int index)
{
    for (int row : {mInsertMarker - 1, mInsertMarker})
        if (PresetBrowserListBoxRow* old = mInsertMarker >= 0 ? RowComponent(row) : nullptr)
            old->SetInsertionLine(0);
    mInsertMarker = index;
    if (index >= 0)
    {
        if (PresetBrowserListBoxRow* above = RowComponent(index - 1))
            above->SetInsertionLine(2);
        if (PresetBrowserListBoxRow* below = RowComponent(index))
            below->SetInsertionLine(1);
    }
    updateContent();
}

// Returns the gap an item would be inserted at, or -1 when the drop is meant for the row itself.
// Only the top and bottom fifth of a row count as gaps: with a height of 20, the first 4 pixels
// give `row`, offsets above 16 give `row + 1`, and the middle gives -1.
int PresetBrowserListBox::GetInsertIndex(const juce::String& description, const std::string& currentPath, int row,
                                         int y) const
{
    const DragDescription parts = ParseDragDescription(description.toStdString());
    // An item of the other tree is dropped onto a row, never inserted.
    if (parts.treeName != mOwner->GetTreeName())
        return -1;
    const std::vector<std::string> source = PresetBrowser::SplitPath(parts.position);
    const std::vector<std::string> current = PresetBrowser::SplitPath(currentPath);
    // Projects are never reordered; an item moves only among its siblings.
    if (source.size() < 2 || source.size() != current.size() ||
        !std::equal(source.begin(), source.end() - 1, current.begin()))
        return -1;
    int sourceRow = 0;
    if (!PresetBrowser::ReadIndex(source.back(), sourceRow) || row == sourceRow)
        return -1;
    // Taken relative to the list, with scrolling included, to match the coordinates of `y`.
    const int top = getRowPosition(row, true).getY();
    const int height = getRowHeight();
    const int fifth = height / 5;
    // The gaps on both sides of the dragged row would leave it where it is. With source row 2, the
    // top of row 3 and the bottom of row 1 both mean gap 2, so both give -1.
    if (y < top + fifth)
        return row == sourceRow + 1 ? -1 : row;
    if (y > top + height - fifth)
        return sourceRow == row + 1 ? -1 : row + 1;
    return -1;
}

bool PresetBrowserListBox::IsSameDragType(const juce::String& description) const
{
    return ParseDragDescription(description.toStdString()).kind == mDragType;
}

int PresetBrowserListBox::GetRowOfComponent(const juce::Component* component) const
{
    for (int row = 0; row < static_cast<int>(mNames.size()); ++row)
        if (getComponentForRowNumber(row) == component)
            return row;
    return -1;
}

juce::String PresetBrowserListBox::GetDragDescription()
{
    return MakeDragDescription(mOwner->GetTreeName(), mDragType, mOwner->GetSelectedPathText(mLevel));
}

void PresetBrowserListBox::OnDragStarted()
{
    if (mLevel == kBankLevel)
        mOwner->OnBankDragStarted(true);
    else if (mLevel == kPresetLevel)
        mOwner->OnPresetDragStarted(true);
}

void PresetBrowserListBox::OnDragEnded()
{
    stopTimer();
    mOwner->EndDragAfterDrop(mLevel);
}

bool PresetBrowserListBox::IsUnreadable(int row) const
{
    return row >= 0 && row < static_cast<int>(mUnreadable.size()) && mUnreadable[static_cast<std::size_t>(row)];
}

int PresetBrowserListBox::getNumRows()
{
    return static_cast<int>(mNames.size());
}

juce::Component* PresetBrowserListBox::refreshComponentForRow(int row, bool isSelected, juce::Component* existing)
{
    auto* component = dynamic_cast<PresetBrowserListBoxRow*>(existing);
    if (existing != nullptr && component == nullptr)
    {
        // JUCE passes ownership of the existing component to this method, so one that is not
        // returned has to be deleted here.
        delete existing;
        return nullptr;
    }
    if (component == nullptr)
    {
        component = new PresetBrowserListBoxRow(this, mLevel);
        component->setInterceptsMouseClicks(true, false);
    }
    const bool highlighted = row >= 0 && row == mHighlightedRow;
    // Row components are reused for other rows while scrolling: the marker's line follows the row.
    const int line = mInsertMarker < 0 ? 0 : row == mInsertMarker ? 1 : row == mInsertMarker - 1 ? 2 : 0;
    static const juce::String none;
    component->SetUnreadable(IsUnreadable(row));
    const bool inRange = row >= 0 && row < static_cast<int>(mRowTexts.size());
    if (component->Update(inRange ? mRowTexts[static_cast<std::size_t>(row)] : none, isSelected && mShowSelection,
                          highlighted, highlighted && component->IsTargetSameType(), line))
        component->repaint();
    return component;
}

void PresetBrowserListBox::selectedRowsChanged(int lastRowSelected)
{
    // A negative row means that nothing is selected any more; the owner is not told and keeps
    // showing what it had.
    if (lastRowSelected >= 0)
        mOwner->OnRowSelected(mLevel, lastRowSelected);
}

void PresetBrowserListBox::deleteKeyPressed(int lastRowSelected)
{
    if (mLevel == kProjectLevel)
        mOwner->DeleteProject(lastRowSelected);
}

// Deeper levels have higher numbers, so a list takes items of its own level and of those below it:
// a preset may hover over the bank list, but a bank is refused by the preset list.
bool PresetBrowserListBox::isInterestedInDragSource(const SourceDetails& source)
{
    return GetDragType(ParseDragDescription(source).kind) >= mLevel;
}

void PresetBrowserListBox::itemDragMove(const SourceDetails& source)
{
    const DragDescription parts = ParseDragDescription(source);
    const int dragLevel = GetDragType(parts.kind);
    // Kept for timerCallback, which gets no pointer position of its own.
    mLastDragX = source.localPosition.x;
    mLastDragY = source.localPosition.y;
    const int row = getRowContainingPosition(mLastDragX, mLastDragY);

    if (mLastDragY < kScrollBand || getHeight() - mLastDragY < kScrollBand)
    {
        // A timer running here without mAutoscrolling is waiting to open a row; it is stopped so
        // that scrolling starts with its own interval.
        if (isTimerRunning() && !mAutoscrolling)
            stopTimer();
        mAutoscrolling = true;
        if (!isTimerRunning())
            startTimer(kScrollIntervalMs);
    }
    else
    {
        if (isTimerRunning() && mAutoscrolling)
            stopTimer();
        mAutoscrolling = false;
    }

    if (row < 0)
    {
        if (dragLevel == mLevel)
        {
            SetInsertMarker(-1);
            updateContent();
        }
        stopTimer();
        mPendingRow = -1;
        return;
    }

    if (dragLevel != mLevel)
    {
        // A deeper item over a parent list: the row it rests on opens after a while, and only an
        // opened row (the one whose children are shown) is part of the drop target.
        if (row == mHighlightedRow)
            CancelPendingOpen();
        else if (!mAutoscrolling)
        {
            // Each call restarts the wait, so the row opens once no further move has arrived for
            // kHoverOpenMs.
            stopTimer();
            mPendingRow = row;
            startTimer(kHoverOpenMs);
        }
        return;
    }

    const int index = GetInsertIndex(source.description.toString(), mOwner->GetPathText(mLevel), row, mLastDragY);
    if (index < 0)
        SetInsertMarker(-1);
    else
    {
        // Marker and highlight exclude each other: a drop goes either between rows or onto one.
        SetHighlightedRow(-1, false);
        SetInsertMarker(index);
    }
    updateContent();

    if (mInsertMarker < 0 && row != mHighlightedRow)
    {
        // The highlight comes first, since SetDragPath stores the path as it stands at that
        // moment.
        SetHighlightedRow(row, true);
        mOwner->SetDragPath(mLevel);
    }
}

void PresetBrowserListBox::CancelPendingOpen()
{
    // While autoscrolling, the timer belongs to the scrolling and must keep running.
    if (!mAutoscrolling)
        stopTimer();
    mPendingRow = -1;
}

void PresetBrowserListBox::itemDragExit(const SourceDetails& source)
{
    // For a deeper item the highlight stays, as it marks the opened row that is part of the
    // target.
    if (GetDragType(ParseDragDescription(source).kind) == mLevel)
    {
        if (PresetBrowserListBoxRow* old = RowComponent(mHighlightedRow))
            old->SetHighlighted(false, false);
        mHighlightedRow = -1;
        updateContent();
        SetInsertMarker(-1);
        updateContent();
    }
    // A row not yet opened stays closed: the shown one remains the target.
    stopTimer();
    mAutoscrolling = false;
    mPendingRow = -1;
}

void PresetBrowserListBox::itemDropped(const SourceDetails& source)
{
    stopTimer();
    const int row = getRowContainingPosition(source.localPosition.x, source.localPosition.y);
    const juce::String description = source.description.toString();
    // Deeper items may hover here to open rows, but dropping one on this list does nothing.
    if (!IsSameDragType(description) || row < 0)
        return;
    const DragDescription parts = ParseDragDescription(description.toStdString());
    const int index = GetInsertIndex(description, mOwner->GetDragPath(), row, source.localPosition.y);
    if (index < 0)
    {
        // The target is the row under the pointer in what the lists show at this moment.
        SetHighlightedRow(row, true);
        mOwner->SetDragPath(mLevel);
    }
    // A gap reorders among siblings, while a row receives the item itself. A project dropped on a
    // project row matches no branch and changes nothing.
    if (index >= 0)
        mOwner->Reorder(mLevel, parts.position, index);
    else if (mLevel == kBankLevel)
        mOwner->DropBank(parts, parts.position);
    else if (mLevel == kPresetLevel)
        mOwner->DropPreset(parts, parts.position);
}

void PresetBrowserListBox::timerCallback()
{
    if (mAutoscrolling)
    {
        // Repeats at the timer's interval while the pointer rests in the band; 20 limits the speed
        // of the scrolling.
        getViewport()->autoScroll(mLastDragX, mLastDragY, kScrollBand, 20);
        return;
    }
    stopTimer();
    // Opening happens once per wait: the pending row is cleared before the owner is called.
    const int row = mPendingRow;
    mPendingRow = -1;
    mOwner->PreviewRow(mLevel, row);
}
} // namespace Velmora::TorvikRodaru
