#pragma once

#include "app/editor/StepEditorBinding.h"
#include "app/editor/roll/RollEditor.h"
#include "app/editor/roll/RollGrids.h"

#include <memory>

namespace nrv
{
class QTPPianoRollLayout : public RollEditorLayout
{
public:
    explicit QTPPianoRollLayout(RollEditor& editor);
    ~QTPPianoRollLayout() override;
    RollEditorGrid* GetGrid() override { return mGrid; }
    juce::Component* GetNotes() override { return mNotes.get(); }
    QTPPianoRollGrid& GetModelGrid() { return *mGrid; }

private:
    QTPPianoRollGrid* mGrid; // owned by the inner viewport
    std::unique_ptr<PianoRollNotes> mNotes;
};

class QTPDrumEditorLayout : public RollEditorLayout
{
public:
    explicit QTPDrumEditorLayout(RollEditor& editor);
    ~QTPDrumEditorLayout() override;
    RollEditorGrid* GetGrid() override { return mGrid; }
    juce::Component* GetNotes() override { return mNotes.get(); }
    QTPDrumEditorGrid& GetModelGrid() { return *mGrid; }

private:
    QTPDrumEditorGrid* mGrid;
    std::unique_ptr<DrumEditorNotes> mNotes;
};

class LMTPianoRollLayout : public RollEditorLayout
{
public:
    explicit LMTPianoRollLayout(RollEditor& editor);
    ~LMTPianoRollLayout() override;
    RollEditorGrid* GetGrid() override { return mGrid; }
    juce::Component* GetNotes() override { return mNotes.get(); }
    LMTPianoRollGrid& GetModelGrid() { return *mGrid; }

private:
    LMTPianoRollGrid* mGrid;
    std::unique_ptr<PianoRollNotes> mNotes;
};

// The step sequencer's piano roll: 128 pitch rows.
class QTPPianoRoll : public RollEditor
{
public:
    explicit QTPPianoRoll(int stepCount);
    int GetRowCount() const override { return 128; }
    QTPPianoRollGrid& GetGrid();
    void SetStep(int step, HolderPtr velocity, HolderPtr gateLength, HolderPtr pitch, HolderPtr on);
};

// The step sequencer's drum editor: 16 lanes.
class QTPDrumEditor : public RollEditor
{
public:
    explicit QTPDrumEditor(int stepCount);
    int GetRowCount() const override { return 16; }
    QTPDrumEditorGrid& GetGrid();
    // `cellIndex` = step x 16 + lane, the grid's own cell index.
    void SetStep(int cellIndex, HolderPtr velocity, HolderPtr gateLength, HolderPtr shift, HolderPtr on);
    void SetBounds(int x, int y, int width, int height) override;
};

// The keyboard controller's piano roll: 128 pitch rows, eight voices per step.
class LMTPianoRoll : public RollEditor
{
public:
    explicit LMTPianoRoll(int stepCount);
    int GetRowCount() const override { return 128; }
    LMTPianoRollGrid& GetGrid();
    void SetNote(int step, int voice, HolderPtr velocity, HolderPtr pitch);
    void SetTieHolder(int step, HolderPtr tie);
    void SetSequenceGateHolder(HolderPtr gate);
};

// Makes the step editor of a sequencer display type (1, 2 or 3) for `size` steps, bound through
// the item field panel's binding; null for other types.
std::unique_ptr<StepEditorBinding> MakeRollEditor(int displayType, int size);

// Installs MakeRollEditor as the item field panel's step-editor factory. The program calls it
// once at start-up.
void InstallStepEditors();
} // namespace nrv
