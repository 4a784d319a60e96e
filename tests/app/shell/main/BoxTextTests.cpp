// Every box that shows outside text (a name, a path, a server's or the system's words) beside the
// program's own explanation: an outside text of any length is cut as every outside text is, and
// the explanation stays whole in what the box shows.
#include "app/core/ShownText.h"
#include "app/firmware/DevManager.h"
#include "app/firmware/FirmwareUpdateFlow.h"
#include "app/firmware/UpdaterRunner.h"
#include "app/shell/ModalDialogs.h"
#include "app/shell/main/ApplicationUpdateCheck.h"
#include "app/synth/FirmwareDataFile.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/ScriptedModal.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace um = Velmora::UpdateManager;

// A box's explanation around its outside text: what comes before it and what follows it.
struct Explanation
{
    juce::String before;
    juce::String after;
};

// The download failure whose report carries `detail`, as the firmware download's box says it.
juce::String DownloadFailure(um::DownloadFailure failure, const juce::String& detail)
{
    um::DownloadReport report;
    report.failure = failure;
    report.received = 10;
    report.expected = 20;
    report.bound = 30;
    report.detail = detail.toStdString();
    return "Unable to download the firmware for Stepra 16: " +
           nrv::FirmwareUpdateFlow::DownloadFailureText(nrv::FirmwareUpdateFlow::DownloadEnd::Finished, {}, report);
}

// A folder at a path of more than 2,000 characters below the data root.
juce::File FolderAtALongPath()
{
    juce::File folder = nrv::test::DataRoot().getChildFile("long");
    for (int i = 0; i < 10; ++i)
        folder = folder.getChildFile(juce::String::repeatedString("p", 220));
    folder.createDirectory();
    return folder;
}

// A pipe named "firmware.syx" in that folder: a firmware file by its name, which no read takes.
juce::File PipeAtALongPath()
{
    const juce::File pipe = FolderAtALongPath().getChildFile("firmware.syx");
    if (!pipe.exists())
        ::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600);
    return pipe;
}

struct Row
{
    const char* name;
    juce::String title;
    // Shows the box with `outside` where the outside text goes; the outside text it took.
    std::function<juce::String(const juce::String& outside)> show;
    Explanation explanation;
};

TEST(BoxText, AnOutsideTextOfAnyLengthLeavesTheBoxItsExplanationWhole)
{
    const juce::String unable = "Unable to download the firmware for Stepra 16: ";
    const auto failure = [&](um::DownloadFailure kind, const char* before, const char* after = ")")
    {
        return Row{before,
                   nrv::FirmwareUpdateFlow::kDownloadFailedTitle,
                   [kind](const juce::String& outside)
                   {
                       nrv::ErrorWindow::Show(nrv::FirmwareUpdateFlow::kDownloadFailedTitle,
                                              DownloadFailure(kind, outside));
                       return outside;
                   },
                   {unable + before, after}};
    };
    nrv::FirmwareUpdater record;
    record.present = true;
    record.name = "zubron";
    record.firmwareFilePattern = "*.syx";
    nrv::ZubronDevManager zubron(record);
    const std::vector<Row> rows = {
        {"an existing file's name",
         "Confirm Overwrite",
         [](const juce::String& outside)
         {
             nrv::OverwriteWindow::Ask(outside);
             return outside;
         },
         {"", " already exists.\nDo you want to replace it ?"}},
        {"the service's version",
         "Updates available",
         [](const juce::String& outside)
         {
             nrv::OkCancelWindow::Ask("Updates available", nrv::ApplicationUpdateCheck::OfferText(outside));
             return outside;
         },
         {"A new update is available (version ", "). Do you want to install it ?"}},
        failure(um::DownloadFailure::NotReached, "the update service could not be reached ("),
        failure(um::DownloadFailure::CertificateRefused, "the update service's certificate was refused: ", ""),
        failure(um::DownloadFailure::NoAnswer, "the update service did not answer ("),
        failure(um::DownloadFailure::Unreadable, "the update service's answer could not be read ("),
        failure(um::DownloadFailure::Refused, "the update service refused it ("),
        failure(um::DownloadFailure::Stalled, "the update service stopped sending after 10 of 20 bytes ("),
        failure(um::DownloadFailure::LocalError, "the file could not be written ("),
        failure(um::DownloadFailure::PastPublishedSize,
                "the update service's file is larger than the published 20 bytes ("),
        failure(um::DownloadFailure::PastSizeBound,
                "the update service's file is larger than the 30 bytes a firmware file may have ("),
        failure(um::DownloadFailure::AddressRefused,
                "the update service published an address the program does not use ("),
        failure(um::DownloadFailure::RedirectRefused,
                "the update service sent it on to an address the program does not use ("),
        failure(um::DownloadFailure::TooManyRedirects, "the update service sent it on too many times ("),
        {"a firmware file's path",
         "Firmware Update Error",
         [&zubron](const juce::String&)
         {
             const juce::File pipe = PipeAtALongPath();
             nrv::RunFirmwareUpdate(&zubron, pipe);
             return pipe.getFullPathName();
         },
         {"The firmware file ", " can't be read (not a regular file).\nNothing was sent to the device."}},
        {"a synthesizer data file's path",
         "Loading error",
         [](const juce::String&)
         {
             const juce::File folder = FolderAtALongPath();
             Velmora::TorvikRodaru::ModalWindowHandler::ShowWarning(
                 "Loading error", Velmora::TorvikRodaru::FirmwareDataFile::DescribeUnreadable(folder));
             return folder.getFullPathName();
         },
         {"Unable to open the data file ", ":\nIs a directory"}},
    };
    const juce::String ellipsis = juce::String::charToString(0x2026);
    for (const Row& row : rows)
        for (const int length : {2001, 655360})
        {
            SCOPED_TRACE(juce::String(row.name) + ", " + juce::String(length) + " characters");
            nrv::platform::ScriptedModal modal;
            const nrv::platform::ScopedModal scope(modal);
            // Escape closes each of them.
            modal.PressKey(juce::KeyPress(juce::KeyPress::escapeKey));
            const juce::String outside = row.show(juce::String::repeatedString("Q", length));
            ASSERT_FALSE(modal.Records().empty());
            const auto& box = modal.Records().front();
            EXPECT_EQ(box.title, row.title);
            // The box breaks a word too wide for it into lines: read without them.
            const juce::String shown = box.text.removeCharacters("\n");
            const juce::String cut = nrv::text::Shown(outside);
            EXPECT_EQ(shown, (row.explanation.before + cut + row.explanation.after).removeCharacters("\n"));
            EXPECT_TRUE(cut.contains(ellipsis + " (" + juce::String(outside.length()) + " characters)")) << cut;
            EXPECT_EQ(modal.UnusedAnswers(), 0);
            EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        }
}
} // namespace
