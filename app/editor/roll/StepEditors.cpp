/*
 * Builds the three step editors and passes field holders down to their grids. Each editor creates
 * its layout in its own constructor, and the layout creates the grid and the notes component and
 * attaches both. Holders then travel from the binding interface through the editor and GetGrid to
 * the grid, so a layout must be in view before the first holder arrives. MakeRollEditor picks the
 * editor by display type and wraps it in BoundEditor, which lets one interface serve all three.
 */
#include "app/editor/roll/StepEditors.h"

namespace nrv
{
namespace
{
constexpr int kLayoutWidth = 3000;
// Spread over 128 pitch rows this is 12.5 pixels a row, so whole-pixel boundaries (0, 12, 25, 37,
// 50) give rows of 12 and 13 in turn.
constexpr int kPianoHeight = 1600;
// Gives 16 lanes of exactly 25 pixels; QTPDrumEditor::SetBounds replaces this height.
constexpr int kDrumHeight = 400;
} // namespace

// ---- layouts --------------------------------------------------------------------------------

QTPPianoRollLayout::QTPPianoRollLayout(RollEditor& editor)
    : RollEditorLayout(editor)
    , mGrid(new QTPPianoRollGrid(editor, *this))
    , mNotes(std::make_unique<PianoRollNotes>(editor))
{
    setSize(kLayoutWidth, kPianoHeight);
    // The layout keeps a plain pointer to the grid but stays the owner of the notes, so only the
    // grid's lifetime passes to the viewport.
    Attach(mGrid, mNotes.get(), kPianoHeight);
}

QTPPianoRollLayout::~QTPPianoRollLayout()
{
    // The grid holds references to this layout, so it is detached here, while the layout's members
    // still exist, and not later when the base class is destroyed.
    mInner.setViewedComponent(nullptr);
}

QTPDrumEditorLayout::QTPDrumEditorLayout(RollEditor& editor)
    : RollEditorLayout(editor)
    , mGrid(new QTPDrumEditorGrid(editor, *this))
    , mNotes(std::make_unique<DrumEditorNotes>(editor))
{
    setSize(kLayoutWidth, kDrumHeight);
    Attach(mGrid, mNotes.get(), kDrumHeight);
}

QTPDrumEditorLayout::~QTPDrumEditorLayout()
{
    // Must stay in this destructor's body: mNotes is destroyed right after it, and the grid has to
    // be gone from the viewport by then.
    mInner.setViewedComponent(nullptr);
}

LMTPianoRollLayout::LMTPianoRollLayout(RollEditor& editor)
    : RollEditorLayout(editor)
    , mGrid(new LMTPianoRollGrid(editor, *this))
    , mNotes(std::make_unique<PianoRollNotes>(editor))
{
    setSize(kLayoutWidth, kPianoHeight);
    Attach(mGrid, mNotes.get(), kPianoHeight);
}

LMTPianoRollLayout::~LMTPianoRollLayout()
{
    mInner.setViewedComponent(nullptr);
}

// ---- editors --------------------------------------------------------------------------------

QTPPianoRoll::QTPPianoRoll(int stepCount)
    : RollEditor(stepCount)
{
    // Runs in this constructor's body because virtual calls such as GetRowCount reach this class's
    // version only once the base is constructed.
    ViewLayout(std::make_unique<QTPPianoRollLayout>(*this));
}

QTPPianoRollGrid& QTPPianoRoll::GetGrid()
{
    // The cast is unchecked and holds only because the constructor put this layout type in view;
    // viewing another type would break it.
    return static_cast<QTPPianoRollLayout*>(GetLayout())->GetModelGrid();
}

void QTPPianoRoll::SetStep(int step, HolderPtr velocity, HolderPtr gateLength, HolderPtr pitch, HolderPtr on)
{
    GetGrid().SetStep(step, std::move(velocity), std::move(gateLength), std::move(pitch), std::move(on));
}

QTPDrumEditor::QTPDrumEditor(int stepCount)
    : RollEditor(stepCount)
{
    ViewLayout(std::make_unique<QTPDrumEditorLayout>(*this));
}

QTPDrumEditorGrid& QTPDrumEditor::GetGrid()
{
    return static_cast<QTPDrumEditorLayout*>(GetLayout())->GetModelGrid();
}

void QTPDrumEditor::SetStep(int cellIndex, HolderPtr velocity, HolderPtr gateLength, HolderPtr shift, HolderPtr on)
{
    // The index names a cell and not a step: 35 is lane 3 of step 2.
    GetGrid().SetStep(cellIndex, std::move(velocity), std::move(gateLength), std::move(shift), std::move(on));
}

void QTPDrumEditor::SetBounds(int x, int y, int width, int height)
{
    RollEditor::SetBounds(x, y, width, height);
    // Fits the lanes to the window while keeping the scrolled width. A height of 420 leaves 400,
    // or 25 pixels a lane; anything below 20 gives 0 and never a negative size.
    GetLayout()->setSize(GetLayout()->getWidth(), std::max(0, height - 20));
}

LMTPianoRoll::LMTPianoRoll(int stepCount)
    : RollEditor(stepCount)
{
    // The layout comes first because the scroll position is computed from its height: 1600 in a
    // viewport of 400 starts at 600, with as much hidden above as below.
    ViewLayout(std::make_unique<LMTPianoRollLayout>(*this));
    // The middle octaves show first.
    mViewport->setViewPosition(0, (GetLayout()->getHeight() - mViewport->getHeight()) / 2);
}

LMTPianoRollGrid& LMTPianoRoll::GetGrid()
{
    return static_cast<LMTPianoRollLayout*>(GetLayout())->GetModelGrid();
}

void LMTPianoRoll::SetNote(int step, int voice, HolderPtr velocity, HolderPtr pitch)
{
    GetGrid().SetNote(step, voice, std::move(velocity), std::move(pitch));
}

void LMTPianoRoll::SetTieHolder(int step, HolderPtr tie)
{
    GetGrid().SetTieHolder(step, std::move(tie));
}

void LMTPianoRoll::SetSequenceGateHolder(HolderPtr gate)
{
    GetGrid().SetSequenceGateHolder(std::move(gate));
}

// ---- binding for the item field panel -------------------------------------------------------

namespace
{
// The editor itself is the binding, so the tab that deletes the component deletes the binding
// with it.
template <typename Editor> class BoundEditor : public Editor, public StepEditorBinding
{
public:
    explicit BoundEditor(int size)
        : Editor(size)
    {
    }

    // Both getters return this same object, so the references are valid only as long as the
    // binding lives.
    juce::Component& GetEditorComponent() override { return *this; }
    IUpdatable& GetUpdatable() override { return *this; }

    void SetStep(int index, Holder velocity, Holder gateLength, Holder pitchOrShift, Holder on) override
    {
        // The keyboard editor has no SetStep of this shape, and the discarded branch is not
        // instantiated, so the template still compiles for it. The call then does nothing, and the
        // holders end with their parameters.
        if constexpr (!std::is_same_v<Editor, LMTPianoRoll>)
            Editor::SetStep(index, std::move(velocity), std::move(gateLength), std::move(pitchOrShift), std::move(on));
    }
    void SetNote(int step, int voice, Holder velocity, Holder pitch) override
    {
        if constexpr (std::is_same_v<Editor, LMTPianoRoll>)
            Editor::SetNote(step, voice, std::move(velocity), std::move(pitch));
    }
    void SetTieHolder(int step, Holder tie) override
    {
        if constexpr (std::is_same_v<Editor, LMTPianoRoll>)
            Editor::SetTieHolder(step, std::move(tie));
    }
    // The qualified name matters: without it the override would call itself endlessly.
    void SetLengthHolder(Holder length) override { Editor::SetLengthHolder(std::move(length)); }
    void SetSequenceGateHolder(Holder gate) override
    {
        if constexpr (std::is_same_v<Editor, LMTPianoRoll>)
            Editor::SetSequenceGateHolder(std::move(gate));
    }
};
} // namespace

std::unique_ptr<StepEditorBinding> MakeRollEditor(int displayType, int size)
{
    // The size is a step count for each type, also for drums, where SetStep later takes cell
    // indices. Callers must test for null before binding.
    switch (displayType)
    {
    case 1:
        return std::make_unique<BoundEditor<QTPPianoRoll>>(size);
    case 2:
        return std::make_unique<BoundEditor<QTPDrumEditor>>(size);
    case 3:
        return std::make_unique<BoundEditor<LMTPianoRoll>>(size);
    default:
        return nullptr;
    }
}

void InstallStepEditors()
{
    SetStepEditorFactory(&MakeRollEditor);
}
} // namespace nrv
