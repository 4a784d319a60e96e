/*
 * Tests the updater that leaves a burn to the librarian instead of sending MIDI itself. A scripted
 * link plays the librarian: RunTransfer drives the updater, which hands the link the file's path
 * and bytes, polls it until it reports the end, and takes outcome and status text from it. The
 * tests compare what the link recorded and what the fake helper saw with the expected progress,
 * error text and code, and check that a device manager passes its link on to the updater it
 * creates.
 */
#include "app/firmware/OkvarFWUpdater.h"
#include "tests/app/firmware/support/Transfer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using namespace nrv::testing;

// The librarian's MIDI manager: finishes after `checks` polls with the given outcome.
class ScriptedLink : public nrv::IOkvarFirmwareLink
{
public:
    // In the initializer list `checks` is the parameter, which hides the public poll counter of
    // the same name; that counter still starts at 0.
    ScriptedLink(int checks, bool success, std::string status)
        : mChecksLeft(checks)
        , mSuccess(success)
        , mStatus(std::move(status))
    {
    }

    juce::Result CheckFirmwareFile(const juce::MemoryBlock&) override { return juce::Result::ok(); }
    void StartFirmwareUpdate(const juce::String& path, const juce::MemoryBlock& bytes) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        started = path;
        sent = bytes;
    }
    bool IsFirmwareUpdateFinished() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++checks;
        // With 3 left, three polls return false and the fourth, finding 0, returns true and leaves
        // -1. A start value of -1 fails the first comparison, so it is never decremented and never
        // ends.
        return mChecksLeft >= 0 && mChecksLeft-- == 0;
    }
    double GetFirmwareUpdateProgress() override { return 0.25 * checks; }
    bool IsFirmwareUpdateSuccessful() override { return mSuccess; }
    std::string GetUpdateStatusText() override { return mStatus; }

    std::mutex mMutex;
    juce::String started;
    juce::MemoryBlock sent;
    int checks = 0;

private:
    int mChecksLeft; // -1: never finishes
    const bool mSuccess;
    const std::string mStatus;
};

juce::File SynthFile()
{
    const juce::File file = nrv::test::DataRoot().getChildFile("synth.fw");
    file.replaceWithText("firmware");
    return file;
}

TEST(OkvarHandOff, FollowsTheLibrarianUntilItsUpdateEnds)
{
    struct Row
    {
        const char* name;
        int checks;
        bool success;
        const char* failure;
        std::vector<double> progress;
    };
    // Progress is expected only after a poll that found the update still running: three such polls
    // give 0.25, 0.5 and 0.75, and the fourth, which ends it, adds nothing. An empty failure text
    // means success, as a juce::Result that is ok has no message.
    const Row rows[] = {
        {"ended at the first check", 0, true, "", {}},
        {"failed at the first check", 0, false, "Update failed", {}},
        {"three polls then success", 3, true, "", {0.25, 0.5, 0.75}},
        {"two polls then failure", 2, false, "Update failed", {0.25, 0.5}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScriptedLink link(row.checks, row.success, "SYNTH_ERR_12");
        FakeFWHelper helper;
        nrv::OkvarFWUpdater updater(&link);
        // Messages passed on by the runner change nothing.
        updater.HandleMidiMessage(juce::MidiMessage::noteOn(1, 60, 1.0f));
        const juce::File file = SynthFile();
        const TransferOutcome outcome = RunTransfer(updater, helper, file);
        EXPECT_EQ(outcome.result.getErrorMessage(), row.failure);
        EXPECT_EQ(link.started, file.getFullPathName());
        EXPECT_EQ(link.sent, juce::MemoryBlock("firmware", 8));
        EXPECT_EQ(helper.GetProgress(), row.progress);
        EXPECT_TRUE(helper.GetSent().empty());
        // The link's status text is the error code in the successful rows too.
        EXPECT_EQ(updater.GetErrorCode(), "SYNTH_ERR_12");
    }
}

TEST(OkvarHandOff, NoLibrarianAndExitRequestEndTheHandOff)
{
    nrv::OkvarFWUpdater orphan(nullptr);
    FakeFWHelper helper;
    EXPECT_EQ(RunTransfer(orphan, helper, SynthFile()).result.getErrorMessage(), nrv::OkvarFWUpdater::kNoLibrarianText);
    EXPECT_EQ(orphan.GetErrorCode(), "");

    ScriptedLink endless(-1, true, "");
    nrv::OkvarFWUpdater updater(&endless);
    helper.RequestExit();
    EXPECT_EQ(RunTransfer(updater, helper, SynthFile()).result.getErrorMessage(),
              "The burn process has been canceled.");
    // The link would never finish, so only the exit request can end this run, after a single poll.
    EXPECT_EQ(endless.checks, 1);
}

TEST(OkvarHandOff, ManagerHandsItsLibrarianToTheUpdater)
{
    nrv::FirmwareUpdater record;
    record.present = true;
    record.name = "okvar";
    std::unique_ptr<nrv::IDevManager> manager(nrv::CreateDevManager(record));
    auto* okvar = dynamic_cast<nrv::OkvarDevManager*>(manager.get());
    ASSERT_NE(okvar, nullptr);
    EXPECT_FALSE(okvar->HasLibrarianController());
    ScriptedLink link(0, true, "");
    okvar->SetLibrarianController(&link);
    EXPECT_TRUE(okvar->HasLibrarianController());
    std::unique_ptr<nrv::IFWUpdater> updater(manager->CreateUpdater());
    FakeFWHelper helper;
    EXPECT_TRUE(RunTransfer(*updater, helper, SynthFile()).result.wasOk());
    EXPECT_EQ(link.checks, 1);
}
} // namespace
