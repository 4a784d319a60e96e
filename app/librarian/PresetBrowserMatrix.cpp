/*
 * Shows the 16 banks of a project as rows of 16 preset cells, with the bank letters on the left
 * and the preset numbers below, and handles selection, drag pictures and drops. mCurrentBank and
 * mCurrentPreset hold the selection; a valid bank with preset -1 means the whole bank, and the
 * drag methods choose their level from that. mDropBank and mDropPreset separately hold the marked
 * drop target: itemDragMove moves the mark, itemDropped hands the drop to the panel, and
 * ClearDropTarget removes it. The column and row edges are worked out in resized, so the size must
 * be set before painting or making a drag picture.
 */
#include "app/librarian/PresetBrowserMatrix.h"

#include "app/librarian/DragDescription.h"
#include "app/librarian/PresetBrowser.h"

namespace Velmora::TorvikRodaru
{
namespace
{
const juce::Colour kBackground(32, 32, 32);
const juce::Colour kLine(52, 52, 52);
const juce::Colour kGroupLine(88, 88, 88);
const juce::Colour kText(166, 166, 166);
const juce::Colour kDragColour(24, 135, 240);
constexpr float kNumberHeight = 10.0f;
constexpr float kNarrowestNumbers = 0.8f;
constexpr float kSmallestNumberHeight = 6.0f;

// The figures' font: 10 pixels high, narrowed and then made smaller when a column is too narrow to
// keep three pixels free between "10" to "16" (the synthesizer's grid has columns of 12 pixels), so
// that no two numbers run together.
juce::Font NumberFont(int column)
{
    // True when each number from 1 to 16 leaves three pixels of the column free: in a column of 12
    // the widest may take 9.
    const auto fits = [column](const juce::Font& font)
    {
        for (int preset = 1; preset <= PresetBrowserMatrix::kCount; ++preset)
            if (font.getStringWidthFloat(juce::String(preset)) + 3.0f > static_cast<float>(column))
                return false;
        return true;
    };
    juce::Font font(kNumberHeight);
    // Narrowing comes first, in steps of 0.05 down to about 0.8; only then does the height fall
    // from 10 in steps of 0.25 to 6. Both loops stop at their limit even if the numbers still do
    // not fit, so a column of width 0 cannot keep them running.
    while (!fits(font) && font.getHorizontalScale() > kNarrowestNumbers)
        font.setHorizontalScale(font.getHorizontalScale() - 0.05f);
    while (!fits(font) && font.getHeight() > kSmallestNumberHeight)
        font.setHeight(font.getHeight() - 0.25f);
    return font;
}
} // namespace

PresetBrowserMatrix::PresetBrowserMatrix(PresetBrowser* owner)
    : PresetBrowserView(owner, kGridKind)
{
    for (int bank = 0; bank < kCount; ++bank)
        for (int preset = 0; preset < kCount; ++preset)
        {
            PresetBrowserMatrixPreset& cell = GetCell(bank, preset);
            // Gives the cell its own position, which itemDragMove asks for when it finds the cell
            // under the mouse.
            cell.SetPlace(this, bank, preset);
            // Cells paint inside their bounds: no clip to set up for each of the 256.
            cell.setPaintingIsUnclipped(true);
            addAndMakeVisible(cell);
        }
    for (int bank = 0; bank < kCount; ++bank)
    {
        PresetBrowserMatrixBank& cell = GetBankCell(bank);
        // Bank 0 becomes "A" and bank 15 becomes "P".
        cell.SetPlace(this, bank, juce::String::charToString(static_cast<juce::juce_wchar>('A' + bank)));
        // Letters and numbers change only with the size: each is drawn once into its own image.
        cell.setBufferedToImage(true);
        addAndMakeVisible(cell);
    }
    for (int preset = 0; preset < kCount; ++preset)
    {
        juce::Label& label = GetNumberLabel(preset);
        addAndMakeVisible(label);
        label.setJustificationType(juce::Justification::centred);
        label.setColour(juce::Label::textColourId, kText);
        // Its font follows the column's width (resized). A column can be 12 pixels wide: JUCE's default label border would leave no room for "16".
        label.setBorderSize(juce::BorderSize<int>(0));
        label.setText(juce::String(preset + 1), juce::dontSendNotification);
        label.setBufferedToImage(true);
    }
}

// Leaves the bank selected as a whole: from bank 2, preset 5, SelectBank(3) ends with bank 3 and
// preset -1. The old cell is unmarked first, while the members still say which one it was. Unlike
// SelectPreset, this does not ask the panel to select in its tree.
void PresetBrowserMatrix::SelectBank(int bank)
{
    if (IsValid(mCurrentBank) && IsValid(mCurrentPreset))
    {
        GetCell(mCurrentBank, mCurrentPreset).SetSelected(false);
        GetCell(mCurrentBank, mCurrentPreset).repaint();
    }
    mCurrentPreset = -1;
    if (IsValid(bank))
    {
        mCurrentBank = bank;
        repaint();
    }
    else
        mCurrentBank = -1;
}

void PresetBrowserMatrix::SelectPreset(int bank, int preset)
{
    if (IsValid(mCurrentBank) && IsValid(mCurrentPreset))
    {
        GetCell(mCurrentBank, mCurrentPreset).SetSelected(false);
        GetCell(mCurrentBank, mCurrentPreset).repaint();
    }
    // Both indices must be valid, otherwise bank and preset are both cleared. The members are set
    // before the panel is called, so anything it reads back from the grid during that call is the
    // new selection.
    if (IsValid(bank) && IsValid(preset))
    {
        mCurrentBank = bank;
        mCurrentPreset = preset;
        GetCell(bank, preset).SetSelected(true);
        GetCell(bank, preset).repaint();
        mOwner->SelectInTree();
        repaint();
    }
    else
    {
        mCurrentBank = -1;
        mCurrentPreset = -1;
    }
}

void PresetBrowserMatrix::SetShowSelection(bool show)
{
    mShowSelection = show;
    repaint();
}

// Replaces all three flags at once, so a caller changing one must pass the present values of the
// others. Places outside the grid are ignored.
void PresetBrowserMatrix::SetCellFlags(int bank, int preset, bool empty, bool highlighted, bool unreadable)
{
    if (!IsValid(bank) || !IsValid(preset))
        return;
    PresetBrowserMatrixPreset& cell = GetCell(bank, preset);
    cell.SetEmpty(empty);
    cell.SetHighlighted(highlighted);
    cell.SetUnreadable(unreadable);
    cell.repaint();
}

juce::Image PresetBrowserMatrix::CreateBankDragImage()
{
    if (!IsValid(mCurrentBank))
        return {};
    const int top = GetRowTop(mCurrentBank);
    // Row heights are rounded down, so the last bank takes the pixels left over beneath it. With
    // 200 pixels above the number strip a row is 12 high and bank 15 starts at 180: its picture is
    // 20 high.
    const int bottom = mCurrentBank == kCount - 1 ? getHeight() - kNumberStrip : GetRowTop(mCurrentBank + 1);
    const int width = getWidth();
    juce::Image image(juce::Image::ARGB, juce::jmax(1, width), juce::jmax(1, bottom - top), true);
    juce::Graphics g(image);
    {
        // A component paints unclipped into an image of its own: the bank cell keeps to its place.
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(GetBankCell(mCurrentBank).getLocalBounds());
        GetBankCell(mCurrentBank).paintEntireComponent(g, true);
    }
    g.setColour(kDragColour);
    for (int preset = 0; preset < kCount; ++preset)
    {
        // Only columns holding a preset are filled, so the picture shows which places of the bank
        // are in use.
        if (GetCell(mCurrentBank, preset).IsEmpty())
            continue;
        const int left = GetColumnLeft(preset);
        // There is no column after the last one to ask for its left edge, so the picture's right
        // edge stands in.
        const int right = preset == kCount - 1 ? width : GetColumnLeft(preset + 1);
        g.fillRect(left, 0, right - left, image.getHeight());
    }
    g.setColour(kGroupLine);
    for (int preset = 0; preset < kCount; ++preset)
        g.drawVerticalLine(GetColumnLeft(preset), 0.0f, static_cast<float>(image.getHeight()));
    g.setColour(kDragColour);
    g.drawRect(image.getBounds(), 1);
    // Laid over everything drawn so far, the bank letter and the empty columns included, to tint
    // the whole picture.
    g.setColour(kDragColour.withAlpha(0.3f));
    g.fillRect(image.getBounds());
    return image;
}

juce::String PresetBrowserMatrix::GetDragDescription()
{
    if (!IsValid(mCurrentBank))
        return {};
    // The selection decides what is dragged: a selected preset goes alone, a bank without one goes
    // whole.
    const int level = IsValid(mCurrentPreset) ? kPresetLevel : kBankLevel;
    return MakeDragDescription(mOwner->GetTreeName(), GetDragTypeText(level), mOwner->GetSelectedPathText(level));
}

void PresetBrowserMatrix::OnDragStarted()
{
    if (!IsValid(mCurrentBank))
        return;
    if (IsValid(mCurrentPreset))
        mOwner->OnPresetDragStarted(true);
    else
        mOwner->OnBankDragStarted(true);
}

void PresetBrowserMatrix::OnDragEnded()
{
    // The level is read from the selection at this moment, not remembered from the start; a
    // selection changed during the drag would change the level reported.
    if (IsValid(mCurrentBank))
        mOwner->EndDragAfterDrop(IsValid(mCurrentPreset) ? kPresetLevel : kBankLevel);
}

void PresetBrowserMatrix::paint(juce::Graphics& g)
{
    g.setColour(kBackground);
    g.fillRect(GetColumnLeft(0), 0, getWidth() - GetColumnLeft(0), getHeight() - kNumberStrip);
}

// Runs after the children are painted, so the lines lie on top of cells whose bounds meet without
// a gap. Every fourth line is brighter, which splits the grid into blocks of four by four.
void PresetBrowserMatrix::paintOverChildren(juce::Graphics& g)
{
    const float bottom = static_cast<float>(getHeight() - kNumberStrip);
    for (int preset = 0; preset < kCount; ++preset)
    {
        g.setColour(preset % 4 == 0 ? kGroupLine : kLine);
        g.drawVerticalLine(GetColumnLeft(preset), 0.0f, bottom);
    }
    for (int bank = 1; bank < kCount; ++bank)
    {
        g.setColour(bank % 4 == 0 ? kGroupLine : kLine);
        g.drawHorizontalLine(GetRowTop(bank), 0.0f, static_cast<float>(getWidth()));
    }
}

void PresetBrowserMatrix::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // One extra column is counted for the bank letters. Columns are placed from the right edge, so
    // pixels lost in the division widen the letters: at width 220 a column is 12, the first preset
    // starts at 28 and the last at 208.
    const int column = width / (kCount + 1);
    const int row = (height - kNumberStrip) / kCount;
    for (int preset = 0; preset < kCount; ++preset)
        mColumnLefts[static_cast<std::size_t>(preset)] = width - (kCount - preset) * column;
    // Holds the tops of banks 1 to 15 only, hence the index one lower than the bank.
    for (int bank = 1; bank < kCount; ++bank)
        mRowTops[static_cast<std::size_t>(bank - 1)] = bank * row;
    for (int bank = 0; bank < kCount; ++bank)
    {
        GetBankCell(bank).setBounds(0, GetRowTop(bank), GetColumnLeft(0), row);
        for (int preset = 0; preset < kCount; ++preset)
            GetCell(bank, preset).setBounds(GetColumnLeft(preset), GetRowTop(bank), column, row);
    }
    const juce::Font numbers = NumberFont(column);
    for (int preset = 0; preset < kCount; ++preset)
    {
        GetNumberLabel(preset).setFont(numbers);
        GetNumberLabel(preset).setBounds(GetColumnLeft(preset), height - kNumberStrip, column, kNumberStrip);
    }
}

bool PresetBrowserMatrix::isInterestedInDragSource(const SourceDetails& source)
{
    const int level = GetDragType(ParseDragDescription(source).kind);
    return level == kBankLevel || level == kPresetLevel;
}

// Marks or unmarks a whole row of cells. An invalid bank is ignored, so itemDragMove can pass
// mDropBank while it is still -1.
void PresetBrowserMatrix::SetBankDropTarget(int bank, bool target)
{
    if (!IsValid(bank))
        return;
    for (int preset = 0; preset < kCount; ++preset)
    {
        GetCell(bank, preset).SetDropTarget(target);
        GetCell(bank, preset).repaint();
    }
}

void PresetBrowserMatrix::itemDragMove(const SourceDetails& source)
{
    const int level = GetDragType(ParseDragDescription(source).kind);
    if (level == kPresetLevel)
    {
        // The cast gives null over a bank letter, a number or bare background; the mark is then
        // removed, so a drop there does nothing.
        auto* cell = dynamic_cast<PresetBrowserMatrixPreset*>(getComponentAt(source.localPosition));
        if (cell != nullptr)
        {
            // Moving about inside the marked cell neither repaints it nor sets the panel's path
            // again.
            if (cell->GetBank() == mDropBank && cell->GetPreset() == mDropPreset)
                return;
            if (IsValid(mDropBank) && IsValid(mDropPreset))
            {
                GetCell(mDropBank, mDropPreset).SetDropTarget(false);
                GetCell(mDropBank, mDropPreset).repaint();
            }
            mDropBank = cell->GetBank();
            mDropPreset = cell->GetPreset();
            cell->SetDropTarget(true);
            cell->repaint();
            mOwner->SetDragPath(kPresetLevel);
        }
        else
        {
            if (IsValid(mDropBank) && IsValid(mDropPreset))
            {
                GetCell(mDropBank, mDropPreset).SetDropTarget(false);
                GetCell(mDropBank, mDropPreset).repaint();
            }
            mDropBank = -1;
            mDropPreset = -1;
        }
    }
    else if (level == kBankLevel)
    {
        // Only the mouse's height counts for a bank: the lookup uses the middle of the letter
        // column, x = 14 when it is 28 wide, so a bank can be dropped anywhere along its row.
        const juce::Rectangle<int> first = GetBankCell(0).getBounds();
        auto* cell = dynamic_cast<PresetBrowserMatrixBank*>(
            getComponentAt(first.getX() + first.getWidth() / 2, source.localPosition.y));
        if (cell == nullptr)
        {
            SetBankDropTarget(mDropBank, false);
            mDropBank = -1;
            mDropPreset = -1;
        }
        else if (cell->GetBank() != mDropBank)
        {
            // The old row must be unmarked before mDropBank is overwritten, as nothing else
            // remembers it.
            SetBankDropTarget(mDropBank, false);
            mDropBank = cell->GetBank();
            SetBankDropTarget(mDropBank, true);
            mOwner->SetDragPath(kBankLevel);
        }
    }
}

void PresetBrowserMatrix::ClearDropTarget()
{
    if (IsValid(mDropBank))
    {
        // A valid mDropPreset means one cell is marked, otherwise the whole row is. This relies on
        // bank drags leaving mDropPreset at -1.
        if (IsValid(mDropPreset))
        {
            GetCell(mDropBank, mDropPreset).SetDropTarget(false);
            GetCell(mDropBank, mDropPreset).repaint();
        }
        else
            SetBankDropTarget(mDropBank, false);
    }
    mDropBank = -1;
    mDropPreset = -1;
}

void PresetBrowserMatrix::itemDragExit(const SourceDetails&)
{
    ClearDropTarget();
}

void PresetBrowserMatrix::itemDropped(const SourceDetails& source)
{
    const DragDescription parts = ParseDragDescription(source);
    const int level = GetDragType(parts.kind);
    // Whether a bank may land on itself is the panel's to say: it compares the trees too.
    // The target is the marked cell or bank of the project the grid shows at this moment.
    if (level == kPresetLevel && IsValid(mDropBank) && IsValid(mDropPreset))
    {
        mOwner->SetDragPath(kPresetLevel);
        mOwner->DropPreset(parts, parts.position);
    }
    else if (level == kBankLevel && IsValid(mDropBank))
    {
        mOwner->SetDragPath(kBankLevel);
        mOwner->DropBank(parts, parts.position);
    }
    // Comes last because the branches above need the mark. When no target was marked, neither
    // branch runs and the drop changes nothing.
    ClearDropTarget();
}
} // namespace Velmora::TorvikRodaru
