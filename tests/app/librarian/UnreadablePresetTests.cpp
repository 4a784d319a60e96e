// Preset files the program cannot read, for every reason one may not read, against every edit,
// copy, move, export and send of the librarian: the preset is shown marked under its file's name,
// and its file stays the user's, byte for byte.
#include "tests/app/librarian/LibrarianRig.h"
#include "tests/app/librarian/FolderSnapshot.h"

#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/record/PresetFile.h"
#include "platform/ScriptedModal.h"
#include "tests/support/FileShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace nrv::test;
namespace fs = std::filesystem;

namespace
{
// The same contents wherever they are: what a move may change.
std::multiset<std::string> Contents(const std::map<std::string, std::string>& snapshot)
{
    std::multiset<std::string> contents;
    for (const auto& [path, bytes] : snapshot)
        contents.insert(bytes);
    return contents;
}

// A preset as the program writes it, as text.
std::string PresetText(const std::string& name, int type)
{
    const fs::path file = fs::path(DataRoot().getFullPathName().toStdString()) / "written.ovp";
    Preset preset;
    preset.name = name;
    preset.type = type;
    preset.empty = false;
    EXPECT_TRUE(Velmora::TorvikRodaru::SavePreset(file, preset));
    return ReadFile(juce::File(file.string()));
}

// Each thing a preset's file may be that the program cannot read, and why, in the user's words.
struct Reason
{
    const char* name;
    std::function<bool(const fs::path&)> make; // puts it at the free path
    std::string why;
};

bool Write(const fs::path& file, const std::string& bytes)
{
    WriteFile(juce::File(file.string()), bytes);
    return fs::file_size(file) == bytes.size();
}

std::vector<Reason> Reasons()
{
    const std::string larger = "is larger than any preset file (" + std::to_string(Preset::kFileBound) + " bytes)";
    const std::string newer = "was written by a newer version of the program";
    std::string newerClass = PresetText("MyNewerSnd", 3);
    newerClass.replace(newerClass.find(" 10 0 1 "), 8, " 10 0 2 ");
    std::string newerArchive = PresetText("MyNewerSnd", 3);
    newerArchive.replace(newerArchive.find(" 10 "), 4, " 99 ");
    const std::string padded = PresetText("MyKeptSound", 3);
    return {
        {"one byte over its bound, blanks after a whole preset",
         [padded](const fs::path& f)
         { return Write(f, padded + std::string(Preset::kFileBound + 1 - padded.size(), ' ')); },
         larger},
        {"26 MB", [](const fs::path& f) { return MakeSparseFile(f.string(), std::size_t{26} << 20); }, larger},
        {"damaged text",
         [](const fs::path& f)
         { return Write(f, "22 serialization::archive 10 0 1 10 MyOtherSnd 3 0 0 18 0000000000000000zz garbage"); },
         "is damaged"},
        {"cut short", [](const fs::path& f) { return Write(f, "22 serialization::archive 10 0 1 10 MyOtherSnd 3"); },
         "is damaged"},
        {"another format", [](const fs::path& f) { return Write(f, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); },
         "is not a preset file"},
        {"text of another kind", [](const fs::path& f) { return Write(f, "<preset name=\"x\"/>\n"); },
         "is not a preset file"},
        {"empty", [](const fs::path& f) { return Write(f, ""); }, "is empty"},
        {"a newer preset version", [newerClass](const fs::path& f) { return Write(f, newerClass); }, newer},
        {"a newer archive version", [newerArchive](const fs::path& f) { return Write(f, newerArchive); }, newer},
        {"a pipe", [](const fs::path& f) { return ::mkfifo(f.c_str(), 0644) == 0; }, "is not a regular file"},
    };
}

class UnreadablePresetTest : public LibrarianTest
{
protected:
    void SetUp() override
    {
        synth = PlugSynthesizer();
        OpenLibrarian();
        ConnectLibrarian();
    }

    fs::path Root() const { return fs::path(Templates()) / "Quandor" / "Local"; }
    ComputerPresetTree& Local() { return librarian.GetComputerTree(); }

    // The presets the synthesizer was sent.
    int PresetWrites() const
    {
        int writes = 0;
        for (const juce::MidiMessage& message : devices.at(0)->GetReceivedMessages())
            writes += message.getRawDataSize() > 9 && message.getRawData()[8] == 27 ? 1 : 0;
        return writes;
    }

    SynthesizerPersonality* synth = nullptr;
};

// Where the tree now shows the preset whose file holds `bytes`; no place when none does.
IPresetTree::Position Showing(const IPresetTree& tree, int project, const std::string& bytes)
{
    for (int bank = 0; bank < IPresetTree::kBankCount; ++bank)
        for (int slot = 0; slot < IPresetTree::kSlotCount; ++slot)
        {
            const fs::path file = tree.GetPreset(project, bank, slot).path;
            std::error_code error;
            if (fs::is_regular_file(file, error) && ReadFile(juce::File(file.string())) == bytes)
                return {project, bank, slot};
        }
    return {};
}
} // namespace

// A preset file that does not read, for each reason, planted before the librarian loads or while it
// runs: every edit (favourite, type, characteristics, name, rename), every copy over it or from it
// (of the preset or its bank, within the computer or from the synthesizer), every export and every
// send to the synthesizer is refused, naming the file and why, and changes nothing on disk; the
// preset is then shown marked under its file's name. Moves carry the file along whole, still
// marked.
TEST_F(UnreadablePresetTest, NoEditCopyExportOrSendWritesOverItOrTakesItsContents)
{
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    int made = 0;
    for (const Reason& reason : Reasons())
        for (const bool atLoad : {true, false})
        {
            // A pipe keeps its project out of the load: it is only met once loaded.
            if (atLoad && reason.why == "is not a regular file")
                continue;
            SCOPED_TRACE(std::string(reason.name) + (atLoad ? ", at the load" : ", while loaded"));
            const std::string project = "Case" + std::to_string(made++);
            int p = Local().CreateProject(project);
            ASSERT_EQ(Local().GetFailure(), "");
            const fs::path file = Local().GetPreset(p, 2, 5).path;
            ASSERT_TRUE(fs::remove(file) && reason.make(file));
            const std::string name = Local().GetPreset(p, 2, 5).name;
            if (atLoad)
            {
                Local().Load(Root().string());
                // The load lists the projects in their folders' order.
                const std::vector<std::string> names = Local().GetProjectNames();
                p = static_cast<int>(std::find(names.begin(), names.end(), project) - names.begin());
                ASSERT_LT(p, Local().GetProjectCount());
                const Preset& shown = Local().GetPreset(p, 2, 5);
                EXPECT_EQ(shown.unreadable, reason.why);
                EXPECT_EQ(shown.name, name);
                EXPECT_FALSE(shown.favourite);
                const auto& lines = Local().GetPresetsNotRead();
                EXPECT_EQ(std::count(lines.begin(), lines.end(), "\"" + file.string() + "\" " + reason.why), 1);
            }
            // Each case has a project of its own, and takes it away at its end: the others are not
            // read again and again.
            const fs::path folder = Root() / project;
            const auto before = FolderSnapshot(folder);
            const auto edited = [&](const std::function<void(Preset&)>& edit)
            {
                Preset record = Local().GetPreset(p, 2, 5);
                edit(record);
                return Local().SetPresetAt({p, 2, 5}, record);
            };
            const auto exported = [&](const std::string& extension)
            {
                Local().SetCurrentSelection(p, 2, 5);
                const fs::path archive = out / ("x" + extension);
                return Local().Export(archive) || fs::exists(archive);
            };
            DevicePresetTree& device = librarian.GetDeviceTree();
            const int writes = PresetWrites();
            const struct
            {
                const char* name;
                std::function<bool()> run;
                const IPresetTree* failing;
            } refused[] = {
                {"favourite", [&] { return edited([](Preset& r) { r.favourite = true; }); }, &Local()},
                {"type", [&] { return edited([](Preset& r) { r.type = 7; }); }, &Local()},
                {"characteristic", [&] { return edited([](Preset& r) { r.characteristics.set(4); }); }, &Local()},
                {"name", [&] { return edited([](Preset& r) { r.name = "Renamed"; }); }, &Local()},
                {"rename",
                 [&]
                 {
                     return edited(
                         [&](Preset& r)
                         {
                             r.name = "Renamed";
                             r.path = file.parent_path() / "06-Renamed.ovp";
                         });
                 },
                 &Local()},
                {"store",
                 [&]
                 {
                     Preset record;
                     record.path = file;
                     return Local().StorePreset(record);
                 },
                 &Local()},
                {"copy onto it", [&] { return Local().CopyPreset(1, Local(), p, 0, 0, p, 2, 5, false); }, &Local()},
                {"copy from it", [&] { return Local().CopyPreset(1, Local(), p, 2, 5, p, 0, 0, false); }, &Local()},
                {"copy a bank onto its bank", [&] { return Local().CopyBank(1, Local(), p, 0, p, 2, false); },
                 &Local()},
                {"copy its bank onto another", [&] { return Local().CopyBank(1, Local(), p, 2, p, 0, false); },
                 &Local()},
                {"a synthesizer preset onto it", [&] { return Local().CopyPreset(2, device, 0, 4, 3, p, 2, 5, false); },
                 &Local()},
                {"a synthesizer bank onto its bank", [&] { return Local().CopyBank(2, device, 0, 4, p, 2, false); },
                 &Local()},
                {"export the preset", [&] { return exported(".ovpz"); }, &Local()},
                {"export its bank", [&] { return exported(".ovbz"); }, &Local()},
                {"export its project", [&] { return exported(".ovprojz"); }, &Local()},
                {"send it to the synthesizer", [&] { return device.CopyPreset(1, Local(), p, 2, 5, 0, 4, 3, false); },
                 &device},
            };
            for (const auto& operation : refused)
            {
                SCOPED_TRACE(operation.name);
                EXPECT_FALSE(operation.run());
                const std::string failure = operation.failing->GetFailure();
                EXPECT_NE(failure.find("\"" + file.string() + "\" " + reason.why), std::string::npos) << failure;
                EXPECT_EQ(FolderSnapshot(folder), before);
                EXPECT_EQ(PresetWrites(), writes);
                if (reason.why != "is not a regular file")
                {
                    EXPECT_EQ(Local().GetPreset(p, 2, 5).unreadable, reason.why);
                    EXPECT_EQ(Local().GetPreset(p, 2, 5).name, name);
                }
            }

            const std::string bytes = before.at(file.string());
            const struct
            {
                const char* name;
                std::function<bool()> run;
            } moves[] = {
                {"move it", [&] { return Local().MovePreset(p, 2, 5, 0); }},
                {"swap it", [&] { return Local().CopyPreset(1, Local(), p, 2, 0, p, 7, 7, true); }},
                {"move its bank", [&] { return Local().MoveBank(p, 7, 0); }},
            };
            for (const auto& move : moves)
            {
                SCOPED_TRACE(move.name);
                move.run();
                EXPECT_EQ(Contents(FolderSnapshot(folder)), Contents(before));
                // A pipe in a bank keeps its project out of the reload that follows.
                if (reason.why == "is not a regular file")
                    break;
                const IPresetTree::Position at = Showing(Local(), p, bytes);
                ASSERT_NE(at, IPresetTree::Position{});
                EXPECT_EQ(Local().GetPreset(at.project, at.bank, at.slot).unreadable, reason.why);
            }
            fs::remove_all(folder);
            Local().Load(Root().string());
        }
}

// A preset shown as unreadable whose file reads again by the time an edit comes (the user put it
// back): the edit is not written over it; the preset shows what the file holds.
TEST_F(UnreadablePresetTest, AnEditOfAPresetShownUnreadableThatReadsAgainIsNotWritten)
{
    ASSERT_EQ(Local().CreateProject("Back"), 0);
    const fs::path file = Local().GetPreset(0, 1, 1).path;
    const std::string kept = ReadFile(juce::File(file.string()));
    WriteFile(juce::File(file.string()), "not a preset");
    Local().Load(Root().string());
    ASSERT_EQ(Local().GetPreset(0, 1, 1).unreadable, "is not a preset file");
    Preset edit = Local().GetPreset(0, 1, 1);
    WriteFile(juce::File(file.string()), kept);
    edit.favourite = true;
    EXPECT_FALSE(Local().SetPresetAt({0, 1, 1}, edit));
    EXPECT_NE(Local().GetFailure().find("\"" + file.string() + "\" has changed since it was shown"), std::string::npos)
        << Local().GetFailure();
    EXPECT_EQ(ReadFile(juce::File(file.string())), kept);
    EXPECT_EQ(Local().GetPreset(0, 1, 1).unreadable, "");
    EXPECT_EQ(Local().GetPreset(0, 1, 1).name, "Back-B2-P2");
    // Shown as it is, the next edit is written.
    edit = Local().GetPreset(0, 1, 1);
    edit.favourite = true;
    EXPECT_TRUE(Local().SetPresetAt({0, 1, 1}, edit));
    Preset read;
    ASSERT_TRUE(Velmora::TorvikRodaru::ReadPreset(file, read));
    EXPECT_TRUE(read.favourite);
}

// Preset files the load cannot read are told once, as the librarian opens: each file named with why,
// in the user's words, a long list cut after its first ten with how many more there are.
TEST_F(LibrarianTest, OpeningTellsOnceWhichPresetsCannotBeReadAndWhy)
{
    const fs::path root = fs::path(Templates()) / "Quandor" / "Local";
    std::vector<fs::path> files;
    {
        ComputerPresetTree made(nullptr);
        made.Load(root.string());
        ASSERT_EQ(made.CreateProject("Live"), 0);
        for (int slot = 0; slot < 12; ++slot)
            files.push_back(made.GetPreset(0, 3, slot).path);
    }
    for (const fs::path& file : files)
        WriteFile(juce::File(file.string()),
                  "22 serialization::archive 10 0 1 10 MyOtherSnd 3 0 0 18 0000000000000000zz");

    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    modal.PressButton("OK");
    OpenLibrarian();
    ASSERT_TRUE(PumpUntil([&] { return !modal.Records().empty(); }));
    ASSERT_TRUE(DeliverPosted());
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Presets not read");
    const std::string text = modal.Records()[0].text.toStdString();
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(text.find("\"" + files[i].string() + "\" is damaged") != std::string::npos, i < 10) << text;
    EXPECT_NE(text.find("and 2 more, which the log names."), std::string::npos) << text;
    for (const fs::path& file : files)
        EXPECT_EQ(ReadFile(juce::File(file.string())),
                  "22 serialization::archive 10 0 1 10 MyOtherSnd 3 0 0 18 0000000000000000zz");
}
