/*
 * Shows one preset tree, either as project, bank and preset lists or as a grid of banks and
 * presets, with the project list visible only for an editable tree. Choosing a row fills the level
 * below it, and the last level hands the whole position to the tree. The tree's notifications come
 * back here and move the rows only when they differ. Drags and drops name their ends by index
 * paths such as "2::5::9", which are split and checked before the tree is asked to copy, swap or
 * move. Two browsers can be partners, so that a drag prepares and ends its preview in both.
 */
#include "app/librarian/PresetBrowser.h"

#include "app/core/ShownText.h"
#include "app/synth/ModalWindowHandler.h"
#include "basictools/NumberReaders.h"
#include "platform/Utf8.h"
#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace Velmora::TorvikRodaru
{
namespace
{
using JuceVelmoraLib::DeclarativeUI::SmartComponent;

const juce::Colour kProjectColumn(36, 41, 47);
const juce::Colour kBankColumn(36, 60, 86);
const juce::Colour kPresetColumn(36, 79, 124);
const juce::Colour kFrame(88, 88, 88);
const juce::Colour kRowLine(52, 52, 52);
} // namespace

// Whether this is the computer's browser is decided by the tree being editable, not by its name; a
// null tree counts as not editable. Later code relies on this: where mIsComputer is true, mTree
// was given, so NewProject and DeleteProject use it without a null check of their own.
PresetBrowser::PresetBrowser(const std::string& name, IPresetTree* tree, TorvikRodaruController* controller)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mProjectList(this, kProjectLevel)
    , mBankList(this, kBankLevel)
    , mPresetList(this, kPresetLevel)
    , mGrid(this)
    , mTree(tree)
    , mController(controller)
    , mNewProjectButton(std::make_unique<JuceVelmoraLib::Button>("New project button", false))
    , mIsComputer(tree != nullptr && tree->IsEditable())
{
    // The slot folds its number into the two modes: anything above zero is the grid, zero and
    // below the lists.
    RegisterSlot("setdisplaymode", 1,
                 JuceVelmoraLib::DeclarativeUI::SlotFunction<int>(
                     [this](int mode) { SetDisplayMode(mode > 0 ? kGridMode : kListMode); }));
    addChildComponent(mProjectList);
    mProjectList.setVisible(mIsComputer);
    addAndMakeVisible(mBankList);
    addAndMakeVisible(mPresetList);
    addChildComponent(mGrid);
    if (mTree != nullptr)
        mTree->AddListener(this);
    if (mIsComputer)
    {
        addAndMakeVisible(mNewProjectButton.get());
        mNewProjectButton->AddListener(this);
        mNewProjectButton->SetText("New project");
        mNewProjectButton->SetTextColour(juce::Colour(166, 166, 166));
        mNewProjectButton->SetBackgroundColour(kProjectColumn);
        mNewProjectButton->SetBorderShown(true);
        mNewProjectButton->SetBorderColour(kFrame);
    }
    // The grid state is set directly here. SetDisplayMode would also run ShowSelection, which
    // fills the lists from the tree and selects their first rows.
    mGridMode = true;
    mBankList.setVisible(false);
    mPresetList.setVisible(false);
    mGrid.setVisible(true);
}

PresetBrowser::~PresetBrowser()
{
    // The button exists for both kinds of tree, though only the computer's browser shows it and
    // listens to it, so this call needs no check.
    mNewProjectButton->RemoveListener(this);
    // The tree keeps a plain pointer to its listeners, so the browser has to leave the list before
    // it goes. The tree must therefore still exist at this point.
    if (mTree != nullptr)
        mTree->RemoveListener(this);
    mTree = nullptr;
    mController = nullptr;
    mPartner = nullptr;
}

// The caller owns the returned browser. Without an element or a "displaymode" attribute it ends in
// list mode, although the constructor starts with the grid. The attribute's number goes on
// unmapped, so here only the exact value of kGridMode gives the grid, unlike in the slot.
PresetBrowser* PresetBrowser::Create(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& name,
                                     IPresetTree* tree, TorvikRodaruController* controller)
{
    int mode = kListMode;
    if (const auto* attribute = element != nullptr ? element->first_attribute("displaymode") : nullptr)
        mode = Numbers::ToInt(std::string(attribute->value(), attribute->value_size()));
    auto browser = std::make_unique<PresetBrowser>(name, tree, controller);
    browser->SetDisplayMode(mode);
    return browser.release();
}

std::string PresetBrowser::GetTreeName() const
{
    return mTree != nullptr ? mTree->GetName() : std::string();
}

void PresetBrowser::Fill(PresetBrowserListBox& list, std::vector<std::string> names)
{
    list.SetNames(std::move(names));
}

// Flags and names are matched by position, so both must come from the same project and bank. An
// invalid position gives two empty vectors and thus an empty list. The tree is used unchecked:
// callers test it first.
void PresetBrowser::FillPresets(int project, int bank)
{
    std::vector<bool> unreadable;
    for (const IPresetTree::Preset& preset : mTree->GetPresets(project, bank))
        unreadable.push_back(!preset.unreadable.empty());
    mPresetList.SetNames(mTree->GetPresetNames(project, bank), std::move(unreadable));
}

// Changing the mode does not keep the selection: it goes back to the first preset of the first
// project. In list mode this reaches the tree as well, because selecting the preset row ends in
// SelectInTree.
void PresetBrowser::SetDisplayMode(int mode)
{
    mGridMode = mode == kGridMode;
    mBankList.setVisible(!mGridMode);
    mPresetList.setVisible(!mGridMode);
    mGrid.setVisible(mGridMode);
    repaint();
    ShowSelection(0, 0, 0);
}

// Brings every visible level to the given position, from the top down. The order matters:
// selecting a project refills the banks and selecting a bank refills the presets, both through
// OnRowSelected, so a lower row can be selected only once the level above has settled.
void PresetBrowser::ShowSelection(int project, int bank, int preset)
{
    if (mTree == nullptr)
        return;
    // A row is selected afresh so that its selection always reaches OnRowSelected; clearing a list
    // whose selection moves anyway would only refresh its rows once more.
    const auto select = [](PresetBrowserListBox& list, int row)
    {
        if (list.getSelectedRow() == row || row < 0 || row >= list.getNumRows())
            list.deselectAllRows();
        list.selectRow(row, false, true);
    };
    Fill(mProjectList, mTree->GetProjectNames());
    // With no projects there is no project row whose selection would refill the lower lists, so
    // they are emptied here through the invalid index -1.
    if (mProjectList.getNumRows() == 0)
    {
        Fill(mBankList, mTree->GetBankNames(-1));
        FillPresets(-1, -1);
    }
    // While this is set, OnRowSelected still fills the lower levels but does not jump to their
    // first row, which would override the bank and preset asked for here.
    mUpdating = true;
    if (!mGridMode)
    {
        if (mProjectList.getSelectedRow() == project)
        {
            mBankList.deselectAllRows();
            mPresetList.deselectAllRows();
        }
        select(mProjectList, project);
        mProjectList.scrollToEnsureRowIsOnscreen(project);
        select(mBankList, bank);
        select(mPresetList, preset);
    }
    else
    {
        select(mProjectList, project);
        FillGrid(project);
        mGrid.SelectPreset(bank, preset);
    }
    mUpdating = false;
    // The refilled lists may have grown, so their heights are capped last.
    FitLists();
}

// Reacts to a row chosen by the user or by ShowSelection. A user's click on a project in list mode
// cascades: banks are filled and bank 0 selected, which comes back here to fill the presets and
// select preset 0, which comes back once more and tells the tree. The tree thus hears of one
// complete position, such as (3, 0, 0), and not of the steps between.
void PresetBrowser::OnRowSelected(int level, int row)
{
    if (mTree == nullptr)
        return;
    if (mGridMode)
    {
        // In grid mode the bank and preset lists are hidden and the grid holds both values, so
        // only a project row has an effect.
        if (level != kProjectLevel)
            return;
        FillGrid(row);
        if (!mUpdating)
            mGrid.SelectPreset(0, 0);
        return;
    }
    if (level == kProjectLevel)
    {
        // Row 0 may already be selected from the previous project; it is cleared so that selecting
        // it below counts as a change and carries the cascade on.
        if (!mUpdating)
            mBankList.deselectAllRows();
        Fill(mBankList, mTree->GetBankNames(row));
        if (!mUpdating)
            mBankList.selectRow(0, false, true);
    }
    else if (level == kBankLevel)
    {
        if (!mUpdating)
            mPresetList.deselectAllRows();
        FillPresets(mProjectList.getSelectedRow(), row);
        if (!mUpdating)
        {
            mPresetList.selectRow(0, false, true);
            // Selecting the preset row has come back into this method, and that call ends by
            // fitting the lists.
            return;
        }
    }
    else if (level == kPresetLevel)
        SelectInTree();
    FitLists();
}

// Passes the shown position to the tree. The grid without a current cell is stopped here; in list
// mode a missing row goes through as -1 and the tree ignores the invalid position. The tree also
// ignores the position it already has, which keeps a selection that came from the tree from going
// round in circles.
void PresetBrowser::SelectInTree()
{
    if (mTree == nullptr)
        return;
    int bank = 0;
    int preset = 0;
    if (mGridMode)
    {
        bank = mGrid.GetCurrentBank();
        preset = mGrid.GetCurrentPreset();
        if (bank < 0 || preset < 0)
            return;
    }
    else
    {
        bank = mBankList.getSelectedRow();
        preset = mPresetList.getSelectedRow();
    }
    mTree->SetCurrentSelection(mProjectList.getSelectedRow(), bank, preset);
}

void PresetBrowser::NewProject()
{
    if (!mIsComputer)
        return;
    // 0 is also the first project's index: only a longer list tells that one was made.
    const int count = mTree->GetProjectCount();
    const int project = mTree->CreateProject("");
    // The list is left as it was on failure, and the tree's own reason is preferred to the general
    // sentence.
    if (mTree->GetProjectCount() <= count)
    {
        ModalWindowHandler::ShowWarning("New project failed",
                                        nrv::text::TextFromBytes(mTree->GetFailure().empty()
                                                                     ? std::string("The project could not be made.")
                                                                     : mTree->GetFailure()));
        return;
    }
    ShowSelection(project, 0, 0);
    mProjectList.scrollToEnsureRowIsOnscreen(project);
}

void PresetBrowser::DeleteProject(int row)
{
    if (!mIsComputer || !mTree->IsValidProjectIndex(row))
        return;
    // A whole folder of presets goes at once: the user confirms first.
    const std::string name = mTree->GetProjectNames()[static_cast<std::size_t>(row)];
    if (!ModalWindowHandler::AskOkCancel("Delete Project", "Delete the project " +
                                                               nrv::text::Shown(nrv::text::TextFromBytes(name)) +
                                                               " and all its presets?"))
        return;
    // The shown rows are read before the delete, since the tree's notifications may move them
    // while it runs. The list pair and the grid pair are both kept; the mode decides below which
    // one is used.
    const int selected = mProjectList.getSelectedRow();
    const int bank = mBankList.getSelectedRow();
    const int preset = mPresetList.getSelectedRow();
    const int gridBank = mGrid.GetCurrentBank();
    const int gridPreset = mGrid.GetCurrentPreset();
    const int count = mTree->GetProjectCount();
    const bool done = mTree->DeleteProject(row);
    // A delete that failed may still have taken the project off the list (what is left of it no
    // longer loads): the lists follow the tree either way.
    const bool gone = mTree->GetProjectCount() < count;
    // Keeps the same project selected although its row may shift. With row 3 selected, deleting
    // row 1 gives 2 and deleting row 5 gives 3; deleting row 3 itself gives -1, which falls back
    // to the very first preset. When nothing left the list, the selection stays.
    const int shown = !gone || row > selected ? selected : row < selected ? selected - 1 : -1;
    if (shown < 0)
        ShowSelection(0, 0, 0);
    else if (mGridMode)
        ShowSelection(shown, gridBank, gridPreset);
    else
        ShowSelection(shown, bank, preset);
    if (!done)
        ModalWindowHandler::ShowWarning(
            "Delete failed", mTree->GetFailure().empty()
                                 ? "The project " + nrv::text::Shown(nrv::text::TextFromBytes(name)) +
                                       " could not be deleted."
                                 : nrv::text::TextFromBytes(mTree->GetFailure()));
}

// Copies the state of each preset of a project into its grid cell without touching the selection.
// For an invalid project, such as -1 when no row is selected, the tree answers with its empty
// record, so the cells of the project shown before do not linger.
void PresetBrowser::FillGrid(int project)
{
    if (mTree == nullptr)
        return;
    for (int bank = 0; bank < PresetBrowserMatrix::kCount; ++bank)
        for (int preset = 0; preset < PresetBrowserMatrix::kCount; ++preset)
        {
            const IPresetTree::Preset& record = mTree->GetPreset(project, bank, preset);
            mGrid.SetCellFlags(bank, preset, record.empty, record.highlighted, !record.unreadable.empty());
        }
}

// Lowers lists that reach past the bottom margin; it never makes one taller. Before the first
// layout the height is zero and nothing is done, as the limit would be negative.
void PresetBrowser::FitLists()
{
    const int height = getHeight();
    if (height < 1)
        return;
    const int most = height - kTop - kBottomMargin;
    const auto cap = [most](PresetBrowserListBox& list)
    { list.setSize(list.getWidth(), std::min(list.getHeight(), most)); };
    if (mIsComputer)
        cap(mProjectList);
    if (!mGridMode)
    {
        cap(mBankList);
        cap(mPresetList);
    }
}

std::string PresetBrowser::GetPathText(int level) const
{
    return PathText(level, true);
}

std::string PresetBrowser::GetSelectedPathText(int level) const
{
    return PathText(level, false);
}

// Builds the text that names a row or cell for a drag, down to the given level: project 2, bank 5,
// preset 9 gives "2::5::9" at preset level and "2::5" at bank level. A level with nothing chosen
// is written as -1, which ReadIndex later refuses, so such a path cannot name an entry.
std::string PresetBrowser::PathText(int level, bool hovered) const
{
    // With `hovered`, a highlighted row wins over the selected one, as during a drag the highlight
    // marks the row being previewed. The grid's drop cell follows the same rule below.
    const auto chosen = [hovered](const PresetBrowserListBox& list)
    { return hovered && list.GetHighlightedRow() >= 0 ? list.GetHighlightedRow() : list.getSelectedRow(); };
    const auto cell = [hovered](int drop, int current) { return hovered && drop >= 0 ? drop : current; };
    std::string path = std::to_string(chosen(mProjectList));
    if (level >= kBankLevel)
    {
        const int bank = mGridMode ? cell(mGrid.GetDropBank(), mGrid.GetCurrentBank()) : chosen(mBankList);
        path += "::" + std::to_string(bank);
    }
    if (level >= kPresetLevel)
    {
        const int preset = mGridMode ? cell(mGrid.GetDropPreset(), mGrid.GetCurrentPreset()) : chosen(mPresetList);
        path += "::" + std::to_string(preset);
    }
    return path;
}

// Splits at each "::", so "2::5" gives "2" and "5". There is always at least one part: an empty
// path gives a single empty one, and a separator at the end gives an empty last part. ReadIndex
// refuses empty parts.
std::vector<std::string> PresetBrowser::SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = path.find("::", start);
        parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 2;
    }
    return parts;
}

// Accepts plain digits only, so signs and spaces fail, and leaves `value` untouched on failure.
// The limit of 10 characters keeps std::stoll within its range; what still exceeds an int, such as
// 2147483648, is caught by the comparison after it.
bool PresetBrowser::ReadIndex(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long long number = std::stoll(text);
    if (number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

// Both paths must have the same depth, so a bank lands on a bank and a preset on a preset. Equal
// paths are refused only within one tree, where they mean the same entry; between two trees "0::1"
// to "0::1" is an ordinary copy.
bool PresetBrowser::CanDrop(const std::string& treeName, const std::vector<std::string>& source,
                            const std::vector<std::string>& target) const
{
    if (source.size() != target.size())
        return false;
    if (treeName != GetTreeName())
        return true;
    return source != target;
}

namespace
{
// Every part read as a row index; false when one is not.
bool ReadIndices(const std::vector<std::string>& parts, std::vector<int>& values)
{
    values.assign(parts.size(), 0);
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!PresetBrowser::ReadIndex(parts[i], values[i]))
            return false;
    return true;
}
} // namespace

// Turns a drop into a source tree and two index lists of exactly `depth` entries, 2 for a bank and
// 3 for a preset. The outputs may be partly filled when it returns false, so callers use them only
// after true.
bool PresetBrowser::ReadDrop(const DragDescription& parts, const std::string& sourcePath, std::size_t depth,
                             IPresetTree*& sourceTree, std::vector<int>& from, std::vector<int>& to) const
{
    const std::vector<std::string> source = SplitPath(sourcePath);
    const std::vector<std::string> target = SplitPath(mDragPath);
    if (mTree == nullptr || !CanDrop(parts.treeName, source, target))
        return false;
    // A name other than this tree's is taken to mean the partner's tree. Without a partner, or
    // when the partner has no tree, this is null and the drop is refused below.
    sourceTree = parts.treeName == GetTreeName() ? mTree : (mPartner != nullptr ? mPartner->GetTree() : nullptr);
    return source.size() == depth && target.size() == depth && ReadIndices(source, from) && ReadIndices(target, to) &&
           sourceTree != nullptr;
}

void PresetBrowser::DropBank(const DragDescription& parts, const std::string& sourcePath)
{
    IPresetTree* sourceTree = nullptr;
    std::vector<int> from;
    std::vector<int> to;
    if (!ReadDrop(parts, sourcePath, 2, sourceTree, from, to))
        return;
    // A plain drop asks the tree to exchange the two entries; holding Alt asks for a copy that
    // leaves the source alone.
    const bool move = !juce::ModifierKeys::getCurrentModifiers().isAltDown();
    const int kind = IPresetTree::KindFromName(parts.treeName);
    if (!mTree->CopyBank(kind, *sourceTree, from[0], from[1], to[0], to[1], move))
    {
        // A failed drop is worded as a swap only when both ends lie in trees of the same kind.
        WarnFailedDrop("bank", move && kind == mTree->GetKind());
        return;
    }
    ShowSelection(to[0], to[1], 0);
}

void PresetBrowser::DropPreset(const DragDescription& parts, const std::string& sourcePath)
{
    IPresetTree* sourceTree = nullptr;
    std::vector<int> from;
    std::vector<int> to;
    if (!ReadDrop(parts, sourcePath, 3, sourceTree, from, to))
        return;
    const bool move = !juce::ModifierKeys::getCurrentModifiers().isAltDown();
    const int kind = IPresetTree::KindFromName(parts.treeName);
    if (!mTree->CopyPreset(kind, *sourceTree, from[0], from[1], from[2], to[0], to[1], to[2], move))
    {
        WarnFailedDrop("preset", move && kind == mTree->GetKind());
        return;
    }
    ShowSelection(to[0], to[1], to[2]);
}

void PresetBrowser::WarnFailedDrop(const std::string& what, bool swap)
{
    // The views already show what the tree holds now; the user must learn that the drop did not
    // happen, and from the tree that refused it, which side failed and why.
    // Only the computer's tree swaps; a drop onto the synthesizer always copies.
    const bool swapped = swap && mTree->IsEditable();
    std::string text = "The " + what + " could not be " + (swapped ? "swapped." : "copied.");
    if (!mTree->GetFailure().empty())
        text += "\n" + mTree->GetFailure();
    ModalWindowHandler::ShowWarning("Drop failed", nrv::text::TextFromBytes(text));
}

// Moves an entry within its own bank or project. `insertIndex` counts the gaps between rows, not
// the rows. Taking the entry out shifts the later rows up by one, so row 2 dropped at gap 5 ends
// as row 4, while row 5 dropped at gap 2 ends as row 2; the selection follows it there.
void PresetBrowser::Reorder(int level, const std::string& sourcePath, int insertIndex)
{
    if (mTree == nullptr)
        return;
    const std::vector<std::string> source = SplitPath(sourcePath);
    std::vector<int> at;
    // A move that did not happen leaves the entry where it was, and the selection with it.
    if (level == kBankLevel && source.size() == 2 && ReadIndices(source, at))
    {
        const bool moved = mTree->MoveBank(at[0], at[1], insertIndex);
        ShowSelection(at[0], !moved ? at[1] : insertIndex >= at[1] ? insertIndex - 1 : insertIndex, 0);
        if (!moved)
            WarnFailedMove("bank");
    }
    else if (level == kPresetLevel && source.size() == 3 && ReadIndices(source, at))
    {
        const bool moved = mTree->MovePreset(at[0], at[1], at[2], insertIndex);
        ShowSelection(at[0], at[1], !moved ? at[2] : insertIndex >= at[2] ? insertIndex - 1 : insertIndex);
        if (!moved)
            WarnFailedMove("preset");
    }
}

void PresetBrowser::WarnFailedMove(const std::string& what)
{
    std::string text = "The " + what + " could not be moved.";
    if (!mTree->GetFailure().empty())
        text += "\n" + mTree->GetFailure();
    ModalWindowHandler::ShowWarning("Move failed", nrv::text::TextFromBytes(text));
}

// While something is dragged over a row, shows what lies below that row without changing any
// selection, so EndDragPreview can restore the view from the selected rows.
void PresetBrowser::PreviewRow(int level, int row)
{
    if (row < 0 || mTree == nullptr)
        return;
    if (mGridMode)
    {
        if (level == kProjectLevel)
        {
            mProjectList.SetHighlightedRow(row, false);
            FillGrid(row);
        }
        return;
    }
    if (level == kBankLevel)
    {
        // The project comes from the highlight, not the selection, because the drag may have
        // previewed another project. BeginDragPreview has to run first: it puts the highlight on
        // the selected project, so there is one even before a project row is hovered.
        FillPresets(mProjectList.GetHighlightedRow(), row);
        mBankList.SetHighlightedRow(row, false);
        FitLists();
    }
    else if (level == kProjectLevel)
    {
        Fill(mBankList, mTree->GetBankNames(row));
        // A bank drag starts without a highlighted bank, so the selected row stands in until one
        // is hovered.
        const int bank =
            mBankList.GetHighlightedRow() >= 0 ? mBankList.GetHighlightedRow() : mBankList.getSelectedRow();
        FillPresets(row, bank);
        mProjectList.SetHighlightedRow(row, false);
        FitLists();
    }
}

void PresetBrowser::BeginDragPreview()
{
    mProjectList.SetShowSelection(false);
    mProjectList.SetHighlightedRow(mProjectList.getSelectedRow(), false);
    if (mGridMode)
        mGrid.SetShowSelection(false);
    else
    {
        mBankList.SetShowSelection(false);
        mPresetList.SetShowSelection(false);
    }
}

// Undoes the preview: contents are filled again from the selected rows, highlights are removed and
// the selection is drawn again. The selected rows still hold the position from before the drag
// unless a drop has moved it.
void PresetBrowser::EndDragPreview()
{
    mProjectList.SetHighlightedRow(-1, false);
    mProjectList.SetShowSelection(true);
    if (mGridMode)
    {
        FillGrid(mProjectList.getSelectedRow());
        mGrid.SetShowSelection(true);
        return;
    }
    if (mTree != nullptr)
    {
        Fill(mBankList, mTree->GetBankNames(mProjectList.getSelectedRow()));
        FillPresets(mProjectList.getSelectedRow(), mBankList.getSelectedRow());
    }
    mBankList.SetHighlightedRow(-1, false);
    mPresetList.SetHighlightedRow(-1, false);
    FitLists();
    mBankList.SetShowSelection(true);
    mPresetList.SetShowSelection(true);
}

// `both` is true in the browser where the drag begins. It passes false to its partner, so the
// partner prepares itself without calling back.
void PresetBrowser::OnBankDragStarted(bool both)
{
    // An end still waiting from an earlier drop would otherwise run during this drag and wipe out
    // its preview.
    if (both)
        EndDueDrags();
    BeginDragPreview();
    if (both && mPartner != nullptr)
        mPartner->OnBankDragStarted(false);
}

void PresetBrowser::OnPresetDragStarted(bool both)
{
    if (both)
        EndDueDrags();
    BeginDragPreview();
    // A preset drag needs a bank as well: with this highlight, PreviewRow and the hovered path
    // have one before any bank row is hovered.
    if (!mGridMode)
        mBankList.SetHighlightedRow(mBankList.getSelectedRow(), false);
    if (both && mPartner != nullptr)
        mPartner->OnPresetDragStarted(false);
}

void PresetBrowser::OnBankDragEnded(bool both)
{
    EndDragPreview();
    mBankList.SetInsertMarker(-1);
    if (both && mPartner != nullptr)
        mPartner->OnBankDragEnded(false);
}

void PresetBrowser::OnPresetDragEnded(bool both)
{
    EndDragPreview();
    mPresetList.SetInsertMarker(-1);
    if (both && mPartner != nullptr)
        mPartner->OnPresetDragEnded(false);
}

// Puts the end of the drag off until the current message has been handled. mEndDue remembers which
// kind of drag is to end, and EndDueDrags may be called sooner by a new drag.
void PresetBrowser::EndDragAfterDrop(int level)
{
    if (level != kBankLevel && level != kPresetLevel)
        return;
    mEndDue = level;
    // The browser may be deleted before the message is delivered; the safe pointer is then null
    // and nothing is done.
    juce::Component::SafePointer<PresetBrowser> browser(this);
    juce::MessageManager::callAsync(
        [browser]
        {
            if (browser != nullptr)
                browser->EndDueDrags();
        });
}

// Looks at the partner too, as the waiting end may have been noted in either browser.
void PresetBrowser::EndDueDrags()
{
    for (PresetBrowser* browser : {this, mPartner})
    {
        if (browser == nullptr)
            continue;
        // The mark is cleared before the drag is ended, so each one is carried out once: if a new
        // drag got here first, the queued message finds 0 and does nothing.
        const int level = std::exchange(browser->mEndDue, 0);
        if (level == kBankLevel)
            browser->OnBankDragEnded(true);
        else if (level == kPresetLevel)
            browser->OnPresetDragEnded(true);
    }
}

void PresetBrowser::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    const int height = getHeight() - kTop - kBottomMargin;
    if (mIsComputer)
    {
        // The bank list's left edge serves as the project column's width even in grid mode, where
        // that list is hidden but still laid out at the grid's left edge. The columns are filled
        // to full height because a list with few rows is shorter.
        g.setColour(kProjectColumn);
        g.fillRect(0, kTop, mBankList.getX(), height);
    }
    if (!mGridMode)
    {
        g.setColour(kBankColumn);
        g.fillRect(mBankList.getX(), kTop, mBankList.getWidth(), height);
        g.setColour(kPresetColumn);
        g.fillRect(mPresetList.getX(), kTop, mPresetList.getWidth(), height);
    }
}

void PresetBrowser::PaintOverChildrenComponent(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const float top = static_cast<float>(kTop);
    const float bottom = static_cast<float>(height - kBottomMargin);
    g.setColour(kFrame);
    if (mIsComputer)
        g.drawVerticalLine(mBankList.getX(), top, bottom);
    if (!mGridMode)
        g.drawVerticalLine(mPresetList.getX(), top, bottom);
    g.drawRect(0, kTop, width, height - kTop - kBottomMargin, 1);
    // Without a project list the grid fills the whole width, so there are no list rows to
    // separate.
    if (mGridMode && !mIsComputer)
        return;
    // In grid mode the row lines stop at the project column. Fifteen lines are enough to divide
    // the 16 rows.
    const float right = static_cast<float>(mGridMode ? mBankList.getX() : width);
    g.setColour(kRowLine);
    for (int i = 1; i < 16; ++i)
        g.drawHorizontalLine(kTop + i * mRowHeight, 0.0f, right);
}

void PresetBrowser::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int height = getHeight();
    // Whole pixels only: 405 usable pixels give rows of 25 and leave 5 free at the bottom. The
    // value is kept because the row lines are painted from it.
    mRowHeight = (height - kTop - kBottomMargin) / 16;
    for (PresetBrowserListBox* list : {&mProjectList, &mBankList, &mPresetList})
    {
        list->setRowHeight(mRowHeight);
        list->SetMaximumHeight(height >= 1 ? std::max(0, height - kTop - kBottomMargin) : -1);
    }
    const int most = height - kTop - kBottomMargin;
    const auto place = [most](PresetBrowserListBox& list, int x, int listWidth)
    { list.setBounds(x, kTop, listWidth, std::min(list.getNumRows() * list.getRowHeight(), std::max(most, 0))); };
    if (mIsComputer)
    {
        place(mProjectList, 0, width / 3);
        place(mBankList, width / 3, width / 3);
        // The last column takes what is left up to the right edge, so a width of 100 is split into
        // 33, 33 and 34.
        place(mPresetList, (2 * width) / 3, width - (2 * width) / 3);
        mNewProjectButton->setBounds(0, 0, 100, 25);
        // The thickness is kept per width, so it is set once the button has one.
        mNewProjectButton->SetBorderThickness(1);
        mGrid.setBounds(width / 3, kTop, width - width / 3, height - kTop);
    }
    else
    {
        place(mBankList, 0, width / 2);
        place(mPresetList, width / 2, width - width / 2);
        mGrid.setBounds(0, kTop, width, height - kTop);
    }
    FitLists();
    repaint();
}

void PresetBrowser::InitAfterAllGUILoaded(SmartComponent*)
{
    // The builder's notice that the whole view exists: the browser fills itself from its tree.
    OnUIBuilt();
}

void PresetBrowser::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    if (mIsComputer && component == mNewProjectButton.get())
        NewProject();
}

void PresetBrowser::OnUIBuilt()
{
    ShowSelection(0, 0, 0);
}

// A selection made in this browser comes back here with its rows already in place; the comparison
// then skips ShowSelection, which would select everything again. The count goes up in either case,
// since OnPresetClicked uses it to tell whether a click led to a notification.
void PresetBrowser::OnSelectionChanged(IPresetTree& tree)
{
    ++mSelectionsSeen;
    const IPresetTree::Position at = tree.GetCurrentSelection();
    const bool shown = mGridMode ? mProjectList.getSelectedRow() == at.project && mGrid.GetCurrentBank() == at.bank &&
                                       mGrid.GetCurrentPreset() == at.slot
                                 : mProjectList.getSelectedRow() == at.project &&
                                       mBankList.getSelectedRow() == at.bank && mPresetList.getSelectedRow() == at.slot;
    if (!shown)
        ShowSelection(at.project, at.bank, at.slot);
}

void PresetBrowser::OnTreeChanged(IPresetTree& tree)
{
    // Names, projects and cells may all have changed: everything is shown afresh, at the tree's
    // selection (which a new or imported project moves), or at the start when there is none.
    const IPresetTree::Position at = tree.GetCurrentSelection();
    // The check is needed because the tree's selection starts as -1 in all three values and is
    // cleared when its project is removed.
    const bool valid =
        tree.IsValidProjectIndex(at.project) && IPresetTree::IsValidSlot(at.bank) && IPresetTree::IsValidSlot(at.slot);
    if (valid)
        ShowSelection(at.project, at.bank, at.slot);
    else
        ShowSelection(0, 0, 0);
}

// `selectionsBefore` is compared with the running count of notifications: if they are equal, the
// tree has reported no selection since that value was taken.
void PresetBrowser::OnPresetClicked(unsigned int selectionsBefore)
{
    // A click on the preset already current selects nothing new; the tree is told all the same,
    // so that the views showing the other tree come back to this one.
    if (selectionsBefore == mSelectionsSeen && mTree != nullptr)
        mTree->AnnounceSelection();
}
} // namespace Velmora::TorvikRodaru
