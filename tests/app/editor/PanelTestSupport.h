/*
 * Writes an invented device description, its picture layout and a plain grey photograph into the
 * resources folder, loads them into the Device singleton and offers lookups into the loaded model.
 * LoadPanelFixture has to succeed before ControlNamed or FieldWithId is used, since both read
 * whatever device is loaded at that moment. Separately, ScopedRecordingEditors swaps the step
 * editor factory for one that makes RecordingStepEditor objects. These keep the indices and
 * holders handed to them, so a test can compare the binding calls with the description.
 */
#pragma once

#include "app/core/ProgramFolders.h"
#include "app/editor/StepEditorBinding.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace nrv::test
{
// A description with one control per way an item becomes a tab: a plain knob, a piano roll with
// a step of the wrong field count, a drum editor of 2 lanes x 3 steps, a keyboard roll whose second
// step has the wrong field count, an empty keyboard roll, an item with plain sub-items (nested
// tabs), an item of display type 4, an item with nothing to show and an always-displayed master.
// Global fields: a picture slider, a check box, a bit editor and a big-data value of two digits.
inline const char* const kPanelDescription = R"({
    "name": "Panel Fixture",
    "imagePath": "PanelFixture.png",
    "templateExtension": ".pfx",
    "protocol": "velmora_v2",
    "deviceGlobalParametersId": 40,
    "globalFields": [{"group": "Main", "fields": [20, 21, 22]}, {"group": "Tempo", "fields": [24, 23]}],
    "fields": [
        {"id": 1, "name": "Level", "paramId": 1, "type": "RANGE", "minValue": 0, "maxValue": 127, "defaultValue": 10},
        {"id": 2, "name": "Velocity", "paramId": 2, "type": "RANGE", "minValue": 0, "maxValue": 127, "defaultValue": 100},
        {"id": 3, "name": "Gate", "paramId": 3, "type": "RANGE", "minValue": 0, "maxValue": 127},
        {"id": 4, "name": "Pitch", "paramId": 4, "type": "RANGE", "minValue": 0, "maxValue": 127, "defaultValue": 60},
        {"id": 5, "name": "On", "paramId": 5, "type": "RANGE", "minValue": 0, "maxValue": 1},
        {"id": 6, "name": "Tie", "paramId": 6, "type": "RANGE", "minValue": 0, "maxValue": 1},
        {"id": 7, "name": "Length", "paramId": 7, "type": "RANGE", "minValue": 1, "maxValue": 16, "defaultValue": 16},
        {"id": 8, "name": "Seq Gate", "paramId": 8, "type": "RANGE", "minValue": 0, "maxValue": 100},
        {"id": 20, "name": "Speed", "paramId": 40, "globalParamId": 1, "type": "RANGE", "minValue": 0, "maxValue": 100,
         "defaultValue": 50},
        {"id": 21, "name": "Clock", "paramId": 40, "globalParamId": 2, "type": "RANGE", "minValue": 0, "maxValue": 127},
        {"id": 22, "name": "Flags", "paramId": 40, "globalParamId": 3, "type": "RANGE", "minValue": 0, "maxValue": 7},
        {"id": 23, "name": "Tempo Fine", "paramId": 40, "globalParamId": 5, "type": "HIDDEN", "minValue": 0,
         "maxValue": 127, "defaultValue": 56},
        {"id": 24, "name": "Tempo", "paramId": 40, "globalParamId": 4, "type": "RANGE", "minValue": 0, "maxValue": 127,
         "defaultValue": 9, "bigdata_linked_fields_id": [23], "bigdata_precision": 1, "bigdata_minvalue": 300,
         "bigdata_maxvalue": 3000}
    ],
    "itemTypes": [
        {"id": "knob", "fields": [1]},
        {"id": "roll", "fields": [7]},
        {"id": "step4", "fields": [2, 3, 4, 5]},
        {"id": "step3", "fields": [2, 3, 4]},
        {"id": "lane", "fields": []},
        {"id": "kstep", "fields": [6]},
        {"id": "note", "fields": [2, 4]},
        {"id": "sub", "fields": [1, 3]}
    ],
    "controls": [
        {"id": "knob", "items": [{"id": 1, "name": "Knob", "type": "knob", "hierarchy": "Knob"}]},
        {"id": "piano", "items": [{"id": 10, "name": "Piano", "type": "roll", "subitems_display_type": "QTP_PIANO_ROLL",
            "associated_fields_id": [8],
            "subitems": [{"id": 0, "name": "S0", "type": "step4"}, {"id": 1, "name": "S1", "type": "step3"},
                         {"id": 2, "name": "S2", "type": "step4"}]}]},
        {"id": "drum", "items": [{"id": 11, "name": "Drum", "type": "roll", "subitems_display_type": "QTP_DRUM_EDITOR",
            "subitems": [{"id": [0, 1, "#"], "name": "Lane #", "type": "lane",
                          "subitems": [{"id": [0, 2, "$"], "name": "Step $", "type": "step4"}]}]}]},
        {"id": "keys", "items": [{"id": 12, "name": "Keys", "type": "roll", "subitems_display_type": "LMT_PIANO_ROLL",
            "associated_fields_id": [7, 8],
            "subitems": [{"id": 0, "name": "K0", "type": "kstep",
                          "subitems": [{"id": 0, "name": "N0", "type": "note"}, {"id": 1, "name": "N1", "type": "note"}]},
                         {"id": 1, "name": "K1", "type": "step4", "subitems": [{"id": 0, "name": "N0", "type": "note"}]}]}]},
        {"id": "emptykeys", "items": [{"id": 13, "name": "Empty Keys", "type": "roll",
            "subitems_display_type": "LMT_PIANO_ROLL"}]},
        {"id": "group", "items": [{"id": 14, "name": "Group", "type": "knob",
            "subitems": [{"id": 0, "name": "A", "type": "sub"}, {"id": 1, "name": "B", "type": "sub"}]}]},
        {"id": "rethik", "items": [{"id": 15, "name": "Rethik", "type": "knob",
            "subitems_display_type": "RETHIK_DRUM_EDITOR", "subitems": [{"id": 0, "name": "R0", "type": "sub"}]}]},
        {"id": "bare", "items": [{"id": 16, "name": "Bare", "type": "lane", "hierarchy": "Bare"}]},
        {"id": "master", "always_displayed": 1,
         "items": [{"id": 17, "name": "Master", "type": "knob", "hierarchy": "Master"}]},
        {"id": "testonly", "displayed_on_test_only": 1,
         "items": [{"id": 18, "name": "Light", "type": "knob", "hierarchy": "Light"}]}
    ]
})";

// The ids tie this layout to the description: those under uicontrols name controls, those under
// uiparameditors name the global fields 20, 21 and 22. PictureTests relies on the numbers and on
// the order, taking editor 0 as the slider, 1 as the check box and 2 as the bit editor, and it
// scales the knob's 100, 100, 50, 50 by hand. A changed rectangle here needs new expected values
// there.
inline const char* const kPanelDescriptionUi = R"({
    "uicontrols": [
        {"id": "knob", "x": 100, "y": 100, "width": 50, "height": 50, "shape": "ellipse"},
        {"id": "piano", "x": 200, "y": 100, "width": 50, "height": 50, "shape": "rectangle"},
        {"id": "testonly", "x": 300, "y": 100, "width": 20, "height": 20, "shape": "ellipse"}
    ],
    "uiparameditors": [
        {"id": 20, "componentType": "slider", "x": 400, "y": 20, "width": 40, "height": 60},
        {"id": 21, "componentType": "checkbox", "x": 400, "y": 100, "width": 90, "height": 20, "panelName": "Ext"},
        {"id": 22, "componentType": "bitCheckbox", "x": 400, "y": 130, "width": 90, "height": 20,
         "panelName": "A dis_B C"}
    ]
})";

// Writes the fixture (and a photograph of the given size, none for 0 x 0) and loads it.
inline void LoadPanelFixture(int photoWidth = 1000, int photoHeight = 600)
{
    // Written afresh on every call, because a test may have replaced the description, as the
    // duplicate id case in PictureTests does.
    WriteFile(kResourcesDir().getChildFile("PanelFixture.json"), kPanelDescription);
    WriteFile(kResourcesDir().getChildFile("PanelFixture.ui"), kPanelDescriptionUi);
    const juce::File photo = kResourcesDir().getChildFile("PanelFixture.png");
    // A juce::FileOutputStream appends to an existing file, so without the deletion a new PNG
    // would land behind the old one and the old size would be read. For 0 x 0 the deletion also
    // removes a photograph left by an earlier test.
    photo.deleteFile();
    if (photoWidth > 0 && photoHeight > 0)
    {
        juce::Image image(juce::Image::RGB, photoWidth, photoHeight, true);
        juce::Graphics(image).fillAll(juce::Colours::darkgrey);
        // The stream lives only until the end of this block; its destructor flushes it, so the PNG
        // is complete before SetDevice runs.
        juce::FileOutputStream out(photo);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    const juce::Result loaded = Device::GetInstance()->SetDevice("PanelFixture.json");
    // A failed ASSERT returns from this helper only. The calling test goes on unless it checks for
    // the fatal failure itself.
    ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
}

// Returns the first match in list order, or null when no control has the id. The pointer leads
// into the loaded device, so look the control up again after another SetDevice.
inline const Control* ControlNamed(const juce::String& id)
{
    for (const Control* control : Device::GetInstance()->controlList)
        if (control->GetId() == id)
            return control;
    return nullptr;
}

// An unknown id makes at() throw instead of giving null, so the result can be used unchecked.
inline const Field* FieldWithId(int id)
{
    return &Device::GetInstance()->fields.at(id);
}

// A step editor that records what it was bound to.
class RecordingStepEditor : public juce::Component, public IUpdatable, public StepEditorBinding
{
public:
    RecordingStepEditor(int type, int size)
        : displayType(type)
        , stepCount(size)
    {
        // The editor is its own component; the inherited pointer therefore leads back to this same
        // object and owns nothing.
        mComponent = this;
    }

    // Both getters answer with this object, so an Update made through the binding's updatable
    // shows up in the updates counter.
    juce::Component& GetEditorComponent() override { return *this; }
    IUpdatable& GetUpdatable() override { return *this; }
    void Update() override { ++updates; }

    void SetStep(int index, Holder a, Holder b, Holder c, Holder d) override
    {
        steps.push_back(index);
        Keep(std::move(a), std::move(b), std::move(c), std::move(d));
    }
    void SetNote(int step, int voice, Holder velocity, Holder pitch) override
    {
        // The pair holds the step first and the voice second. One note adds two holders, velocity
        // before pitch.
        notes.push_back({step, voice});
        Keep(std::move(velocity), std::move(pitch));
    }
    void SetTieHolder(int step, Holder tie) override
    {
        ties.push_back(step);
        Keep(std::move(tie));
    }
    void SetLengthHolder(Holder length) override
    {
        // The field is read before the holder is moved away; after Keep the parameter must not be
        // dereferenced.
        lengthField = length->GetField();
        Keep(std::move(length));
    }
    void SetSequenceGateHolder(Holder gate) override
    {
        gateField = gate->GetField();
        Keep(std::move(gate));
    }

    int displayType;
    int stepCount;
    int updates = 0;
    // Indices in the order of the calls, with repeats kept, so a step bound twice appears twice.
    std::vector<int> steps;
    std::vector<std::pair<int, int>> notes;
    std::vector<int> ties;
    // Null until a length holder arrives, which lets a test tell an unbound length from a bound
    // one. A second call overwrites the first.
    const Field* lengthField = nullptr;
    const Field* gateField = nullptr;
    // Owns what was handed over, in order of arrival, until the editor is destroyed. One step and
    // one tie make 4 + 1 = 5 entries.
    std::vector<Holder> holders;

private:
    // The comma fold pushes the arguments from left to right, which keeps the holders in parameter
    // order. It moves from each argument even when given an lvalue, so callers must be done with
    // them.
    template <typename... H> void Keep(H&&... each) { (holders.push_back(std::move(each)), ...); }
};

// Installs a factory of recording editors for as long as it lives.
class ScopedRecordingEditors
{
public:
    ScopedRecordingEditors()
    {
        SetStepEditorFactory([](int type, int size) -> std::unique_ptr<StepEditorBinding>
                             { return std::make_unique<RecordingStepEditor>(type, size); });
    }
    // Clears the factory instead of restoring an earlier one, so these scopes must not be nested:
    // the end of the inner one would leave the outer one without a factory. A test that wants the
    // real editors afterwards has to install them.
    ~ScopedRecordingEditors() { SetStepEditorFactory(nullptr); }
};
} // namespace nrv::test
