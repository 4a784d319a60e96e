#pragma once

#include "tests/app/firmware/support/FakeFWHelper.h"

#include <chrono>

namespace nrv::testing
{
struct TransferOutcome
{
    juce::Result result = juce::Result::fail("not run");
    std::chrono::milliseconds took{0};
};

// Runs one update as the burn runner would: helper, file, Update, then the input stopped before
// the updater goes.
inline TransferOutcome RunTransfer(nrv::IFWUpdater& updater, FakeFWHelper& helper, const juce::File& file)
{
    TransferOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    updater.SetHelper(&helper);
    helper.Connect(&updater);
    if (updater.SetFirmwareFile(file.getFullPathName()))
        outcome.result = updater.Update();
    updater.Finish();
    helper.Connect(nullptr);
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return outcome;
}
} // namespace nrv::testing
