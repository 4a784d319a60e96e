#pragma once

#include "app/core/ProgramFolders.h"
#include "app/editor/roll/RollSteps.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/ItemType.h"
#include "app/model/ProtocolFactory.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace nrv::test
{
// The shipped sequencer description loaded for real: item 1 a 16-step piano roll (step fields
// velocity, gate, pitch, on; length associated), item 2 a drum editor of 16 lanes of 16 steps
// (velocity, gate, shift, on), item 3 a keyboard piano roll of 16 steps of 8 notes (tie per step;
// velocity and pitch per note; length and sequence gate associated).
class SequencerDevice
{
public:
    SequencerDevice()
        : mRegistration("velmora_v2",
                        [this](const Device&)
                        {
                            auto made = std::make_unique<RecordingProtocol>();
                            protocol = made.get();
                            return made;
                        })
    {
        InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir());
        Reload();
    }
    // Loads the description again: every value back to its default.
    void Reload()
    {
        const juce::Result loaded = device.SetDevice("Stepra.json");
        EXPECT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
    }
    ~SequencerDevice() { device.SetProtocol(nullptr); }

    const Item* Melody() const { return &device.items.at("1"); }
    const Item* Drums() const { return &device.items.at("2"); }
    const Item* Phrase() const { return &device.items.at("3"); }

    static HolderPtr Holder(const Item* item, int fieldIndex)
    {
        return std::make_unique<FieldHolderBroadcaster>(
            item, item->GetType()->GetFields()[static_cast<size_t>(fieldIndex)], nullptr);
    }
    static HolderPtr Associated(const Item* item, int index)
    {
        return std::make_unique<FieldHolderBroadcaster>(item, item->GetAssociatedFields()[static_cast<size_t>(index)],
                                                        nullptr);
    }
    static int Value(const Item* item, int fieldIndex)
    {
        return Editor::GetInstance()->GetFieldValue(item,
                                                    item->GetType()->GetFields()[static_cast<size_t>(fieldIndex)]);
    }

    const Item* MelodyStep(int step) const { return Melody()->GetSubItems()[static_cast<size_t>(step)]; }
    const Item* DrumStep(int step, int lane) const
    {
        return Drums()->GetSubItems()[static_cast<size_t>(lane)]->GetSubItems()[static_cast<size_t>(step)];
    }
    const Item* PhraseStep(int step) const { return Phrase()->GetSubItems()[static_cast<size_t>(step)]; }
    const Item* PhraseNote(int step, int voice) const
    {
        return PhraseStep(step)->GetSubItems()[static_cast<size_t>(voice)];
    }

    // Every step of the piano roll bound, in the field order of the step type.
    void BindMelody(QTPPianoRollSteps& steps) const
    {
        for (int step = 0; step < steps.GetStepCount(); ++step)
        {
            const Item* item = MelodyStep(step);
            steps.Bind(step, Holder(item, 0), Holder(item, 1), Holder(item, 2), Holder(item, 3));
        }
        steps.SetLengthHolder(Associated(Melody(), 0));
    }
    void BindDrums(QTPDrumSteps& steps) const
    {
        for (int step = 0; step < steps.GetStepCount(); ++step)
            for (int lane = 0; lane < QTPDrumSteps::kLanes; ++lane)
            {
                const Item* item = DrumStep(step, lane);
                steps.Bind(steps.CellIndex(step, lane), Holder(item, 0), Holder(item, 1), Holder(item, 2),
                           Holder(item, 3));
            }
        steps.SetLengthHolder(Associated(Drums(), 0));
    }
    void BindPhrase(LMTPianoRollSteps& steps) const
    {
        steps.SetGateHolder(Associated(Phrase(), 1));
        for (int step = 0; step < steps.GetStepCount(); ++step)
        {
            steps.SetTieHolder(step, Holder(PhraseStep(step), 0));
            for (int voice = 0; voice < LMTPianoRollSteps::kVoices; ++voice)
                steps.BindNote(step, voice, Holder(PhraseNote(step, voice), 0), Holder(PhraseNote(step, voice), 1));
        }
        steps.SetLengthHolder(Associated(Phrase(), 0));
    }

    Device& device = *Device::GetInstance();
    RecordingProtocol* protocol = nullptr;

private:
    ProtocolFactory::ScopedRegistration mRegistration;
};
} // namespace nrv::test
