// Every box that shows outside text (a name, a path, a server's or the system's words) beside the
// program's own explanation: an outside text of any length is cut as every outside text is, and
// the explanation stays whole in what the box shows.
#include "app/core/Resources.h"
#include "app/editor/GlobalPanel.h"
#include "app/firmware/DevManager.h"
#include "app/firmware/FirmwareUpdateFlow.h"
#include "app/firmware/UpdaterRunner.h"
#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/PresetBrowser.h"
#include "app/model/Device.h"
#include "app/model/TemplateList.h"
#include "app/shell/ModalDialogs.h"
#include "app/shell/main/ApplicationUpdateCheck.h"
#include "app/synth/FirmwareDataFile.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/ExactName.h"
#include "platform/ScriptedModal.h"
#include "platform/ShownText.h"
#include "platform/Utf8.h"
#include "tests/support/AlertText.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace um = Velmora::UpdateManager;

// A box's explanation around its outside text: what comes before it and what follows it. Where a
// second outside text follows, derived from the first, what follows is made from the first.
struct Explanation
{
    juce::String before;
    juce::String after;
    std::function<juce::String(const juce::String& outside)> following = nullptr;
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

// A folder whose path is outside text shaped as `outside`: of more than 2,000 characters, or, for an
// outside text of many lines, named by a hundred lines.
juce::File FolderShapedAs(const juce::String& outside)
{
    juce::File folder = nrv::test::DataRoot().getChildFile("long");
    if (outside.containsChar('\n'))
        folder = folder.getChildFile(juce::String::repeatedString("p\n", 100));
    else
        for (int i = 0; i < 10; ++i)
            folder = folder.getChildFile(juce::String::repeatedString("p", 220));
    folder.createDirectory();
    return folder;
}

// A pipe named `name` in that folder: a file by its name, which no read takes.
juce::File PipeShapedAs(const juce::String& outside, const juce::String& name = "firmware.syx")
{
    const juce::File pipe = FolderShapedAs(outside).getChildFile(name);
    if (!pipe.exists())
        ::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600);
    return pipe;
}

// The outside texts every box is shown with: 2,001 characters, a megabyte, and 10,000 lines.
const std::vector<juce::String>& OutsideTexts()
{
    static const std::vector<juce::String> texts = {juce::String::repeatedString("Q", 2001),
                                                    juce::String::repeatedString("Q", 1 << 20),
                                                    juce::String::repeatedString("Q\n", 10000)};
    return texts;
}

juce::String Described(const juce::String& outside)
{
    return juce::String(outside.length()) + " characters in " +
           juce::String(juce::StringArray::fromLines(outside).size()) + " lines";
}

// The box as the program's seam shows it: each of its words within it, and it within the screen.
testing::AssertionResult HoldsItsWordsOnTheScreen(const nrv::platform::ScriptedModal::Record& box)
{
    juce::AlertWindow window(box.title, box.text, juce::MessageBoxIconType::NoIcon);
    window.addButton("OK", 0);
    return nrv::test::HoldsItsWords(window);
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
         [&zubron](const juce::String& outside)
         {
             const juce::File pipe = PipeShapedAs(outside);
             nrv::RunFirmwareUpdate(&zubron, pipe);
             return pipe.getFullPathName();
         },
         {"The firmware file ", " can't be read (not a regular file).\nNothing was sent to the device."}},
        {"a synthesizer data file's path",
         "Loading error",
         [](const juce::String& outside)
         {
             const juce::File folder = FolderShapedAs(outside);
             Velmora::TorvikRodaru::ModalWindowHandler::ShowWarning(
                 "Loading error", Velmora::TorvikRodaru::FirmwareDataFile::DescribeUnreadable(folder));
             return folder.getFullPathName();
         },
         {"Unable to open the data file ", ":\nIs a directory"}},
        // The texts below are built where the path or the name is at hand, below the box that
        // shows them.
        {"the computer presets' folder",
         "New project failed",
         [](const juce::String& outside)
         {
             Velmora::Resources::GetInstance()->AddNewResourcesPath(std::string(NRV_RESOURCES_DIR) + "/okvar");
             const juce::File root = FolderShapedAs(outside).getChildFile("Local");
             Velmora::TorvikRodaru::ComputerPresetTree tree(nullptr);
             tree.Load(root.getFullPathName().toStdString());
             // Gone after the load: the new project has nowhere to go.
             root.deleteRecursively();
             Velmora::TorvikRodaru::PresetBrowser browser("Computer", &tree, nullptr);
             browser.NewProject();
             return root.getFullPathName();
         },
         {"The project \"New project\" cannot be made: \"", "\" cannot be written (No such file or directory)."}},
        {"a device settings file's path",
         "Error",
         [](const juce::String& outside)
         {
             const juce::File pipe = PipeShapedAs(outside, "settings.nrvt_ds");
             nrv::ErrorWindow::Show("Error", nrv::GlobalPanel::ImportDeviceSettings(pipe).getErrorMessage());
             return pipe.getFullPathName();
         },
         {"The device settings could not be read from ", " (not a regular file)."}},
        {"a device settings file's folder",
         "Error",
         [](const juce::String& outside)
         {
             const juce::File file = FolderShapedAs(outside).getChildFile("gone").getChildFile("s.nrvt_ds");
             nrv::ErrorWindow::Show("Error", nrv::GlobalPanel::ExportDeviceSettings(file).getErrorMessage());
             return file.getFullPathName();
         },
         // The file's path, then its folder's.
         {"The device settings could not be written to ", "",
          [](const juce::String& path)
          {
              return ":\nCannot create a temporary file in " +
                     nrv::text::Shown(path.upToLastOccurrenceOf("/", false, false)) + ": No such file or directory";
          }}},
        {"an imported template's path",
         "Error",
         [](const juce::String& outside)
         {
             nrv::Device::GetInstance()->name = "Tester";
             nrv::Device::GetInstance()->templateExtension = ".nrvt";
             nrv::TemplateList::GetInstance()->Rescan();
             const juce::File pipe = PipeShapedAs(outside, "Imported.nrvt");
             nrv::ErrorWindow::Show("Error", nrv::TemplateList::GetInstance()->Import({pipe}).getErrorMessage());
             return pipe.getFullPathName();
         },
         {"Could not import:\n", ": not a regular file"}},
        {"a dropped path that is not text",
         "Unreadable name: " + juce::String::charToString(0xFFFD),
         [](const juce::String& outside)
         {
             const std::string path = "/" + outside.toStdString() + "/\xFF";
             const std::optional<nrv::platform::UnclearName> unclear = nrv::platform::FindUnreadablePart(path);
             if (unclear)
                 nrv::platform::GetModal().RunMessageBox(nrv::platform::UnclearNameBox(*unclear));
             return nrv::text::TextFromBytes(path);
         },
         {"The name of ", " is not text the program can read (each byte it cannot read shows as " +
                              juce::String::charToString(0xFFFD) +
                              "), so the file cannot be opened or written under this name. Rename it, then try "
                              "again."}},
    };
    const juce::String ellipsis = juce::String::charToString(0x2026);
    for (const Row& row : rows)
        for (const juce::String& shape : OutsideTexts())
        {
            SCOPED_TRACE(juce::String(row.name) + ", " + Described(shape));
            nrv::platform::ScriptedModal modal;
            const nrv::platform::ScopedModal scope(modal);
            // Escape closes each of them.
            modal.PressKey(juce::KeyPress(juce::KeyPress::escapeKey));
            const juce::String outside = row.show(shape);
            ASSERT_FALSE(modal.Records().empty());
            const auto& box = modal.Records().front();
            EXPECT_EQ(box.title, row.title);
            // The box breaks a word too wide for it into lines: read without them.
            const juce::String shown = box.text.removeCharacters("\n");
            const juce::String cut = nrv::text::Shown(outside);
            const juce::String after =
                row.explanation.following ? row.explanation.following(outside) : row.explanation.after;
            EXPECT_EQ(shown, (row.explanation.before + cut + after).removeCharacters("\n"));
            EXPECT_TRUE(cut.contains(ellipsis + " (" + juce::String(outside.length()) + " characters)")) << cut;
            EXPECT_TRUE(HoldsItsWordsOnTheScreen(box));
            EXPECT_EQ(modal.UnusedAnswers(), 0);
            EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        }
}

// A box that lists outside names, one a line, before its closing words: however many names there
// are, it shows its first names within a list's bounds, then how many more there are, and its
// closing words whole.
struct ListRow
{
    const char* name;
    juce::String title;
    // Shows the box for `count` names.
    std::function<void(int count)> show;
    // The box's text before its list, and its closing words.
    std::function<juce::String(int count)> heading;
    juce::String closing;
};

TEST(BoxText, ALongListLeavesTheBoxItsClosingWords)
{
    namespace fs = std::filesystem;
    const fs::path lookalikes = fs::path(nrv::test::DataRoot().getFullPathName().toStdString()) / "lookalikes";
    const std::vector<ListRow> rows = {
        {"imported templates", "Error",
         [](int count)
         {
             nrv::Device::GetInstance()->name = "Tester";
             nrv::Device::GetInstance()->templateExtension = ".nrvt";
             nrv::TemplateList::GetInstance()->Rescan();
             juce::Array<juce::File> files;
             for (int i = 0; i < count; ++i)
                 files.add(nrv::test::DataRoot().getChildFile("gone").getChildFile("T" + juce::String(i) + ".nrvt"));
             nrv::ErrorWindow::Show("Error", nrv::TemplateList::GetInstance()->Import(files).getErrorMessage());
         },
         [](int) { return juce::String("Could not import:"); }, ""},
        {"names that show alike", "Unreadable name: a" + juce::String::charToString(0xFFFD),
         [&](int count)
         {
             // Each a cut four-byte sequence: one U+FFFD.
             fs::remove_all(lookalikes);
             fs::create_directories(lookalikes);
             for (int i = 0; i < count; ++i)
             {
                 const std::string name = {'a', static_cast<char>(0xF1 + i / 4096),
                                           static_cast<char>(0x80 + i / 64 % 64), static_cast<char>(0x80 + i % 64)};
                 std::ofstream(lookalikes / name).put('x');
             }
             const std::optional<nrv::platform::UnclearName> unclear = nrv::platform::FindUnclearChoice(
                 juce::File(juce::String(lookalikes.string()) + "/a" + juce::String::charToString(0xFFFD)));
             if (unclear)
                 nrv::platform::GetModal().RunMessageBox(nrv::platform::UnclearNameBox(*unclear));
         },
         [&](int count)
         {
             return juce::String(count) + " files of " + juce::String(lookalikes.string()) + " show as a" +
                    juce::String::charToString(0xFFFD) + ":";
         },
         "\nThe program cannot tell which one is meant, so it takes neither. Rename the one whose name is not text, "
         "then try again."},
    };
    for (const ListRow& row : rows)
        for (const int count : {2, 10000})
        {
            SCOPED_TRACE(juce::String(row.name) + ", " + juce::String(count) + " names");
            nrv::platform::ScriptedModal modal;
            const nrv::platform::ScopedModal scope(modal);
            modal.PressKey(juce::KeyPress(juce::KeyPress::escapeKey));
            row.show(count);
            ASSERT_FALSE(modal.Records().empty());
            const auto& box = modal.Records().front();
            EXPECT_EQ(box.title, row.title);
            const juce::String text = box.text;
            const juce::String heading = row.heading(count);
            ASSERT_TRUE(text.startsWith(heading)) << text.substring(0, 400);
            ASSERT_TRUE(text.endsWith(row.closing)) << text.substring(text.length() - 400);
            // One name a line, then how many more.
            const juce::StringArray lines = juce::StringArray::fromLines(
                text.substring(heading.length() + 1, text.length() - row.closing.length()));
            int names = lines.size();
            if (count > 2)
            {
                ASSERT_GE(lines.size(), 2) << text;
                names = lines.size() - 1;
                EXPECT_EQ(lines[names], "and " + juce::String(count - names) + " more") << text;
            }
            EXPECT_GE(names, 1) << text;
            EXPECT_LE(names, nrv::text::kShownListLines) << text;
            EXPECT_LE(text.length(), nrv::text::kShownBoxCharacters) << text;
            EXPECT_TRUE(HoldsItsWordsOnTheScreen(box));
            EXPECT_EQ(modal.UnusedAnswers(), 0);
            EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        }
    fs::remove_all(lookalikes);
}
} // namespace
