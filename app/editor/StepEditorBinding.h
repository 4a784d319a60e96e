#pragma once

#include "app/editor/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nrv
{
// How the item field panel binds the step editor of a sequencer item to the item's values. The
// panel makes one editor per tab of an item whose sub-items are steps (display types 1 to 3),
// hands it one broadcaster per bound field and then adds the editor's component to the tab, which
// owns it from then on. Every call passes ownership of its broadcasters to the editor.
class StepEditorBinding
{
public:
    using Holder = std::unique_ptr<FieldHolderBroadcaster>;

    virtual ~StepEditorBinding() = default;

    // The editor as it sits in the tab below the rows, and the part the tab refresh and layout
    // call (Update after every refresh, SetBounds from the tab's layout). The tab deletes the
    // component, so the binding must be that component itself or be owned by it.
    virtual juce::Component& GetEditorComponent() = 0;
    virtual IUpdatable& GetUpdatable() = 0;

    // Display type 1: step `index`, fields velocity, gate length, pitch, on.
    // Display type 2: cell `index` = step x 16 + lane (the grid's 16 lanes), fields velocity, gate
    // length, shift, on.
    virtual void SetStep(int index, Holder velocity, Holder gateLength, Holder pitchOrShift, Holder on) = 0;
    // Display type 3: note `voice` of step `step`, and the tie of a step.
    virtual void SetNote(int step, int voice, Holder velocity, Holder pitch) = 0;
    virtual void SetTieHolder(int step, Holder tie) = 0;
    // The item's associated fields: the sequence length (all types) and the sequence gate (type 3).
    virtual void SetLengthHolder(Holder length) = 0;
    virtual void SetSequenceGateHolder(Holder gate) = 0;
};

// Makes the step editor of a display type (1 piano roll, 2 drum editor, 3 keyboard piano roll)
// for `size` steps; null for a type it has no editor for.
using StepEditorFactory = std::function<std::unique_ptr<StepEditorBinding>(int displayType, int size)>;

// The step editors come from a factory installed at start-up, so field editing holds no step
// editor code of its own and any editor set can be put in. Until one is installed, sequencer
// items get their field rows only.
void SetStepEditorFactory(StepEditorFactory factory);
const StepEditorFactory& GetStepEditorFactory();
} // namespace nrv
