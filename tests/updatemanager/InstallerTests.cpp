/*
 * These tests check how an installer record works out its state from two version strings and the
 * files on disk, how its confirm file is written, how names are taken from URLs, and how a worker
 * thread runs queued installers. They use real files under the test data root, and shell scripts
 * stand in for installers and leave a marker file when they run. States changed by the worker are
 * polled or read after it has stopped. The worker is shared through a static instance, so a test
 * that queues installs also has to destroy it.
 */
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "updatemanager/FileFunctions.h"
#include "updatemanager/Installer.h"
#include "updatemanager/Validation.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

using namespace Velmora::UpdateManager;
using nrv::test::DataRoot;
using nrv::test::LogCapture;
namespace fs = boost::filesystem;

namespace
{
// Only builds the path and creates nothing, so a test can also use it to name a file that must be
// missing.
fs::path InstallerPath(const std::string& name)
{
    return fs::path(DataRoot().getFullPathName().toStdString()) / name;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a caller hashes or runs it.
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << bytes;
}

std::string Contents(const fs::path& path)
{
    std::ifstream stream(path.string(), std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened reads as an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A shell script installer that records its arguments and exits with `code`, after waiting
// for `gate` when one is given.
fs::path MakeScript(const std::string& name, int code, const std::string& gate = "")
{
    const fs::path script = InstallerPath(name);
    std::string text = "#!/bin/sh\n";
    // The single quotes let the path contain spaces; a path that itself contains a single quote
    // would break the script.
    if (!gate.empty())
        text += "while [ ! -e '" + gate + "' ]; do sleep 0.02; done\n";
    // The marker holds the argument count and the arguments, so one /SILENT argument gives
    // "1:/SILENT". It is written before the exit, so a script with a failing code still leaves
    // proof that it ran.
    text += "echo \"$#:$*\" > '" + script.string() + ".ran'\nexit " + std::to_string(code) + "\n";
    WriteBytes(script, text);
    return script;
}

bool WaitForState(const Installer& installer, int state)
{
    return nrv::test::WaitUntil([&] { return installer.GetState() == state; });
}

// Being a destructor, this also stops the worker when a failed ASSERT returns from the test early.
struct InstallThreadScope
{
    ~InstallThreadScope() { InstallThread::DestroyInstance(); }
};
} // namespace

TEST(Installer, StateFromVersionsAndFiles)
{
    const fs::path file = InstallerPath("setup.bin");
    const std::string bytes(1000, 'a');
    // Hashes the same 1000 bytes that the rows write later, so a row's DIGEST matches the file on
    // disk.
    const std::string digest = [&] {
        WriteBytes(file, bytes);
        return ComputeFileMd5(file);
    }();
    const std::string confirm = file.string() + ".confirm";
    const std::string part = file.string() + ".part";

    const struct
    {
        const char* name;
        const char* local;
        const char* latest;
        // Only null or not null matters: the text is never written, and the file gets the 1000
        // bytes either way.
        const char* installer;  // nullptr: no installer file
        const char* confirmJson; // nullptr: no confirm file
        bool part;               // what a stopped download left beside the name
        int state;
        std::uint64_t downloaded;
        // Also the expected HoldsRecordedDownload. Rows that write a confirm file but expect false
        // require the constructor to delete a record that fails its check.
        bool confirmKept;
    } cases[] = {
        {"no latest version", "1.0", "", "x", nullptr, false, kStateUnknown, 0, false},
        {"one-part latest version", "1.0", "1", "x", nullptr, false, kStateUnknown, 0, false},
        {"equal versions", "1.2.3", "1.2.3", nullptr, nullptr, false, kStateUpToDate, 0, false},
        {"older latest", "1.3", "1.2.9", nullptr, nullptr, false, kStateUpToDate, 0, false},
        {"newer, nothing on disk", "1.2.3.4", "1.2.3.5", nullptr, nullptr, false, kStateUpdateNeeded, 0, false},
        {"partial file", "1.0", "1.1", nullptr, nullptr, true, kStateDownloadPaused, 1000, false},
        // a file at the name that no record speaks for is not the program's: never resumed onto
        {"a file without a record", "1.0", "1.1", "", nullptr, false, kStateUpdateNeeded, 0, false},
        {"a file without a record beside a part", "1.0", "1.1", "", nullptr, true, kStateDownloadPaused, 1000,
         false},
        {"confirmed file", "1.0", "1.1", "", "SIZE_AND_DIGEST", false, kStateInstallerAvailable, 0, true},
        {"confirm size differs", "1.0", "1.1", "", R"({"size": "999", "checksum": "DIGEST"})", false,
         kStateUpdateNeeded, 0, false},
        {"confirm without size", "1.0", "1.1", "", R"({"checksum": "DIGEST"})", false, kStateUpdateNeeded, 0, false},
        {"confirm not json", "1.0", "1.1", "", "{", false, kStateUpdateNeeded, 0, false},
        {"size matches, content does not", "1.0", "1.1", "",
         R"({"size": "1000", "checksum": "00000000000000000000000000000000"})", false, kStateUpdateNeeded, 0, false},
    };
    for (const auto& c : cases)
    {
        // Each row starts from an empty set of files. Removing a path that does not exist is not
        // an error, so the first pass works too.
        fs::remove(file);
        fs::remove(confirm);
        fs::remove(part);
        if (c.installer != nullptr)
            WriteBytes(file, bytes);
        if (c.part)
            WriteBytes(part, bytes);
        if (c.confirmJson != nullptr)
        {
            // The shorthand must be expanded before the search, because it contains DIGEST itself.
            // Rows without that word, such as "{", are written unchanged.
            std::string json = c.confirmJson;
            if (json == "SIZE_AND_DIGEST")
                json = R"({"size": "1000", "checksum": "DIGEST"})";
            const auto at = json.find("DIGEST");
            if (at != std::string::npos)
                json.replace(at, 6, digest);
            WriteBytes(confirm, json);
        }
        LogCapture log;
        // The state passed in is unknown in each row, so a different result comes from the
        // constructor's own look at the versions and files.
        Installer installer("https://x/setup.bin", file, kStateUnknown, c.local, c.latest);
        EXPECT_TRUE(installer.IsInitialized());
        EXPECT_EQ(installer.GetState(), c.state) << c.name;
        EXPECT_EQ(installer.GetDownloadedSize(), c.downloaded) << c.name;
        EXPECT_EQ(fs::exists(confirm), c.confirmKept) << c.name;
        EXPECT_EQ(installer.HoldsRecordedDownload(), c.confirmKept) << c.name;
    }
    // A leftover part file would turn the final update-needed expectation into a paused download,
    // as the table shows.
    fs::remove(part);

    // The file changed after it was confirmed: no longer available.
    WriteBytes(file, bytes);
    // Equal versions give an up-to-date start; the later Refresh with 1.1 is what makes the
    // confirm file count.
    Installer installer("https://x/setup.bin", file, kStateUnknown, "1.0", "1.0");
    installer.WriteConfirmFile("");
    installer.Refresh("1.0", "1.1");
    EXPECT_EQ(installer.GetState(), kStateInstallerAvailable);
    // The length stays 1000, so the recorded size still matches and only the content gives the
    // change away.
    WriteBytes(file, std::string(1000, 'b'));
    // Moves the time by two seconds, because both writes can fall in the same second and would
    // then look unchanged to a check based on modification time.
    fs::last_write_time(file, fs::last_write_time(file) + 2);
    installer.Refresh("1.0", "1.1");
    EXPECT_EQ(installer.GetState(), kStateUpdateNeeded);
    EXPECT_FALSE(installer.HoldsRecordedDownload());

    // Running downloads and installs are left alone.
    for (const int state : {kStateDownloadInProgress, kStateInstallInProgress})
    {
        // The record no longer matches the file here, so a real evaluation would give update
        // needed. An unchanged state shows that Refresh did not evaluate.
        installer.SetState(state);
        installer.Refresh("1.0", "1.1");
        EXPECT_EQ(installer.GetState(), state);
        EXPECT_EQ(installer.GetDownloadedSize(), 0u);
    }
}

TEST(Installer, ConfirmFileFormat)
{
    const fs::path file = InstallerPath("tiny.bin");
    WriteBytes(file, "abc");
    Installer installer("https://x/tiny.bin", file, kStateUnknown);
    EXPECT_EQ(installer.GetConfirmFile().string(), file.string() + ".confirm");

    // An empty checksum means the MD5 is computed from the file, here the three bytes "abc".
    installer.WriteConfirmFile("");
    EXPECT_EQ(Contents(installer.GetConfirmFile()),
              "{\n    \"size\": \"3\",\n    \"checksum\": \"900150983cd24fb0d6963f7d28e17f72\"\n}\n");
    // A given checksum is stored as it is, while the size still comes from the file. The new text
    // replaces the old record.
    installer.WriteConfirmFile("given");
    EXPECT_EQ(Contents(installer.GetConfirmFile()), "{\n    \"size\": \"3\",\n    \"checksum\": \"given\"\n}\n");

    // The folder does not exist, so the failure must reach the caller as an exception.
    Installer nowhere("https://x/a", InstallerPath("missing-folder/a.bin"), kStateUnknown);
    EXPECT_ANY_THROW(nowhere.WriteConfirmFile("x"));
}

TEST(Installer, ArgumentsAreAVectorWithoutQuotes)
{
    // The path with a space stays one element, so it needs no quotes; quotes already around a path
    // are stripped.
    EXPECT_EQ(Installer::BuildInstallerArguments("/tmp/my setup.bin", true),
              (std::vector<std::string>{"/tmp/my setup.bin", "/SILENT"}));
    EXPECT_EQ(Installer::BuildInstallerArguments("\"/tmp/my setup.bin\"", false),
              (std::vector<std::string>{"/tmp/my setup.bin"}));
    // A bare name gets "./" so that it refers to the current directory and not to a search of
    // PATH.
    EXPECT_EQ(Installer::BuildInstallerArguments("setup.bin", false), (std::vector<std::string>{"./setup.bin"}));
}

TEST(DownloadFileName, LastSegmentDecodedAndChecked)
{
    const struct
    {
        const char* url;
        // A generated name is expected when the decoded segment is empty, is "..", contains a
        // slash or has a bad escape. For example, "..%2Fevil.syx" decodes to "../evil.syx", and
        // only its extension is kept.
        const char* name; // nullptr: a generated name
        const char* extension;
    } cases[] = {
        {"https://x/fw/nrv1.syx", "nrv1.syx", ".syx"},
        {"https://x/fw/my%20setup.exe?token=1", "my setup.exe", ".exe"},
        {"https://x/fw/", nullptr, ""},
        {"https://x/fw/..", nullptr, ""},
        {"https://x/fw/%2e%2e", nullptr, ""},
        {"https://x/fw/..%2Fevil.syx", nullptr, ".syx"},
        {"https://x/fw/bad%zz.bin", nullptr, ".bin"},
        {"https://x", nullptr, ""},
    };
    for (const auto& c : cases)
    {
        const std::string name = DownloadFileNameFromUrl(c.url);
        if (c.name != nullptr)
            EXPECT_EQ(name, c.name) << c.url;
        else
        {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            EXPECT_EQ(name.rfind("download-", 0), 0u) << c.url << " -> " << name;
            EXPECT_EQ(fs::path(name).extension().string(), c.extension) << c.url << " -> " << name;
        }
        EXPECT_EQ(name.find('/'), std::string::npos) << c.url;
        EXPECT_EQ(DownloadFilePath("/downloads", c.url).parent_path(), fs::path("/downloads")) << c.url;
    }
    // Generated names must be repeatable, otherwise the same URL would point to a different file
    // on each call.
    EXPECT_EQ(DownloadFileNameFromUrl("https://x/a/.."), DownloadFileNameFromUrl("https://x/a/.."));
}

TEST(InstallThread, RunsOnlyVerifiedInstallers)
{
    InstallThreadScope scope;
    LogCapture log;
    const fs::path good = MakeScript("good.sh", 0);
    const fs::path failing = MakeScript("failing.sh", 1);
    const fs::path unverified = MakeScript("unverified.sh", 0);
    // Each script contains its own marker path, so this one hashes differently from good.sh, whose
    // checksum its row publishes.
    const fs::path tampered = MakeScript("tampered.sh", 0);

    const struct
    {
        fs::path file;
        std::string published;
        bool silent;
        // A refused or failing installer ends in error, but a missing file goes back to update
        // needed.
        int state;
        bool runs;
    } cases[] = {
        {good, ComputeFileMd5(good), true, kStateInstallComplete, true},
        {failing, ComputeFileMd5(failing), false, kStateError, true},
        {unverified, "", false, kStateError, false},
        {tampered, ComputeFileMd5(good), false, kStateError, false},
        {InstallerPath("missing.sh"), ComputeFileMd5(good), false, kStateUpdateNeeded, false},
    };
    // Holding pointers keeps each record at a fixed address while the vector grows and the worker
    // is already busy.
    std::vector<std::unique_ptr<Installer>> installers;
    for (const auto& c : cases)
    {
        auto installer = std::make_unique<Installer>("https://x/" + c.file.filename().string(), c.file, kStateUnknown);
        installer->SetPublishedChecksum(c.published);
        installer->SetSilent(c.silent);
        // No row expects this state at the end, so the wait below cannot succeed before the worker
        // has dealt with the record.
        installer->SetState(kStateInstallInProgress);
        ASSERT_TRUE(installer->QueueInstall());
        installers.push_back(std::move(installer));
    }
    for (std::size_t i = 0; i < installers.size(); ++i)
    {
        const auto& c = cases[i];
        EXPECT_TRUE(WaitForState(*installers[i], c.state)) << c.file << " state " << installers[i]->GetState();
        // Checked only after the final state is reached; before that, a missing marker would prove
        // nothing.
        EXPECT_EQ(fs::exists(c.file.string() + ".ran"), c.runs) << c.file;
    }
    EXPECT_EQ(Contents(good.string() + ".ran"), "1:/SILENT\n");
    EXPECT_TRUE(log.Contains("has no published checksum"));
    EXPECT_TRUE(log.Contains("does not match its published checksum"));
    EXPECT_TRUE(log.Contains("does not exist"));
}

TEST(InstallThread, StoppingFailsPendingRecordsAndAFullQueueRestoresTheState)
{
    LogCapture log("install info\n");
    // Only a name for now: the blocking script loops until this file exists, which keeps the
    // worker busy.
    const fs::path gate = InstallerPath("gate");
    const fs::path blocking = MakeScript("blocking.sh", 0, gate.string());
    const fs::path quick = MakeScript("quick.sh", 0);

    Installer first("https://x/blocking.sh", blocking, kStateUnknown);
    first.SetPublishedChecksum(ComputeFileMd5(blocking));
    first.SetState(kStateInstallInProgress);
    ASSERT_TRUE(first.QueueInstall());
    // Wait for the run to start so that the queue holds only what follows.
    ASSERT_TRUE(nrv::test::WaitUntil([&] { return log.Contains("Open installer"); }));

    // The running install has already left the queue, so exactly kCapacity more records fit.
    std::vector<std::unique_ptr<Installer>> pending;
    for (std::size_t i = 0; i < InstallThread::kCapacity; ++i)
    {
        auto installer = std::make_unique<Installer>("https://x/quick.sh", quick, kStateUnknown);
        installer->SetPublishedChecksum(ComputeFileMd5(quick));
        installer->SetState(kStateInstallInProgress);
        ASSERT_TRUE(installer->QueueInstall()) << i;
        pending.push_back(std::move(installer));
    }
    Installer overflow("https://x/quick.sh", quick, kStateUnknown);
    overflow.SetState(kStateInstallInProgress);
    // The refused record must not stay in progress, since nothing would ever finish it; it returns
    // to installer available.
    EXPECT_FALSE(overflow.QueueInstall());
    EXPECT_EQ(overflow.GetState(), kStateInstallerAvailable);
    EXPECT_TRUE(log.Contains("Install queue full"));

    // Destroying the instance waits for the running script, which waits for the gate. Calling it
    // on this thread would block before the gate could be opened.
    std::thread stopper([] { InstallThread::DestroyInstance(); });
    // The worker is being destroyed (it stops before it waits for the running install) when the
    // gate opens.
    ASSERT_TRUE(nrv::test::WaitUntil([] { return InstallThread::Existing() == nullptr; }));
    // Opening the gate earlier could let the worker go on to the pending scripts. The script tests
    // only that the file exists, so empty content is enough.
    WriteBytes(gate, "");
    stopper.join();

    // After the join the worker is gone, so states are read without polling. The install that was
    // already running still completes normally.
    EXPECT_EQ(first.GetState(), kStateInstallComplete);
    for (const auto& installer : pending)
        EXPECT_EQ(installer->GetState(), kStateError);
    // The pending records share one script, so a single missing marker shows that none of them
    // ran.
    EXPECT_FALSE(fs::exists(quick.string() + ".ran"));
    EXPECT_TRUE(log.Contains("Install thread stopped: "));
}
