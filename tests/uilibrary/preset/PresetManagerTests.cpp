/*
 * Drives a preset manager through import, export, saving, loading, naming and notification, with a
 * fake browser in place of the database. Presets go from memory through the archive text to files
 * below a base folder, and saved ones are then indexed in the fake, where tests look them up.
 * Parameter values live in one process-wide registry, which tests load first when they need live
 * values to replace those of a given preset. Listeners are told on the message thread, so tests
 * that use other threads pump messages before checking.
 */
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetArchive.h"
#include "uilibrary/preset/PresetFiles.h"

#include "app/core/Exception.h"
#include "platform/AtomicFile.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/preset/FakePresetBrowser.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "ziptool/ZipFile.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace Velmora::JuceVelmoraLib;
namespace fs = std::filesystem;

namespace
{
std::string PresetsRoot()
{
    return nrv::test::DataRoot().getFullPathName().toStdString();
}

// Stores one value, named after the Cut parameter that LoadParameters registers, so a check on
// that number tells whether a file got the preset's own value or the live one.
PresetData Preset(const std::string& pack, const std::string& name, float cut = 0.5f, int instrument = 2)
{
    PresetData preset;
    preset.id.pack = pack;
    preset.id.name = name;
    preset.id.instrument = instrument;
    preset.values = {{"Cut", cut}};
    return preset;
}

// Where the manager saves a user preset of instrument 2.
std::string UserFile(const std::string& pack, const std::string& name)
{
    return PresetsRoot() + "/" + GetInstrumentFullName(2) + "/User/" + pack + "/" + name;
}

// A manager saving below the data root, with a fake database it keeps a pointer to.
struct ManagerWithFront
{
    ManagerWithFront()
    {
        manager.SetBaseFolder(PresetsRoot());
        auto owned = std::make_unique<nrv::test::FakePresetBrowser>();
        // The raw pointer must be taken before the move empties the unique_ptr. The manager owns
        // the fake, so the pointer is good only while the manager keeps that controller.
        front = owned.get();
        manager.SetPresetBrowserController(std::move(owned));
    }
    BasicPresetManager manager;
    nrv::test::FakePresetBrowser* front = nullptr;
};

// Cut (part 0), Res (part 1) and a text parameter Label.
void LoadParameters()
{
    const juce::File file = nrv::test::DataRoot().getChildFile("params.xml");
    nrv::test::WriteFile(file, R"(<rootnode>
  <param name="Cut" paramid="1" singleid="0"/>
  <param name="Res" paramid="2" singleid="1"/>
  <param name="Label" paramid="3" data="abc"/>
</rootnode>)");
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // carry on with the registry as it is.
    ASSERT_TRUE(BasicParametersDescriptors::GetInstance()->LoadFile(file.getFullPathName().toStdString()));
}

// Copies a text parameter's bytes by their stored size, so no terminating zero is needed. The id
// must be registered, as the descriptor is used without a null check; a parameter without data
// gives an empty string.
std::string Block(int id)
{
    const ParameterDescriptor* description = BasicParametersDescriptors::GetInstance()->FindDescriptor(id);
    const auto* bytes = reinterpret_cast<const char*>(description->GetData());
    return bytes != nullptr ? std::string(bytes, description->GetDataSize()) : "";
}

// Entries come from a map, so they are added in the order of their names, and tests rely on that
// when they compare imported presets by position. Each call replaces the same bundle.zip.
std::string WriteBundle(const std::map<std::string, std::string>& entries)
{
    Velmora::zip::ZipFile zip;
    for (const auto& [name, content] : entries)
    {
        std::istringstream stream(content);
        // ASSERT macros need a function returning void, so this helper can only use EXPECT.
        EXPECT_TRUE(zip.AddFile(name, stream));
    }
    std::ostringstream bytes;
    zip.WriteToStream(bytes);
    const std::string path = PresetsRoot() + "/bundle.zip";
    // The unnamed stream is closed at the end of this statement, so the whole file is on disk
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes.str();
    return path;
}

std::map<std::string, std::string> ReadBundle(const std::string& path)
{
    Velmora::zip::ZipFile zip;
    std::ifstream stream(path, std::ios::binary);
    zip.ReadFromStream(stream);
    return zip.GetData();
}

// Turns each callback into a string in one list, so a test can compare kind, payload and order in
// a single check.
struct RecordingListener : IPresetManager::IListener
{
    void PresetManagerChanged() override { calls.push_back("manager"); }
    void CurrentPresetChanged() override
    {
        calls.push_back("current");
        // Stays false after a single call on a wrong thread, so later correct calls cannot hide
        // it.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    void PresetIdChanged(const PresetDataId& id, bool isSlot) override
    {
        calls.push_back("id " + id.name + (isSlot ? " slot" : ""));
    }
    std::vector<std::string> calls;
    bool onMessageThread = true;
};
} // namespace

TEST(PresetManager, ImportPlacesClashingPresetsApart)
{
    // The known pairs are put into the fake database, the bundle pairs into the zip, and the
    // imported pairs are expected in the same order as the bundle's.
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> known; // pack, name already in the database
        std::vector<std::pair<std::string, std::string>> bundle;
        std::vector<std::pair<std::string, std::string>> imported;
    };
    // In the second case the bundle's Bank_1 clashes and its base Bank is taken as well, so "_1"
    // is added to the full name, giving Bank_1_1. In the third the first preset, A/Lead, does not
    // clash, so pack A is kept for all; Pad from B then meets the known A/Pad and becomes Pad_1.
    const Case cases[] = {
        {"a known preset moves the bundle to a new pack",
         {{"Bank", "Lead"}},
         {{"Bank", "Lead"}, {"Bank", "Pad"}},
         {{"Bank_1", "Lead"}, {"Bank_1", "Pad"}}},
        {"a suffixed pack whose base is taken gets a second suffix",
         {{"Bank_1", "Lead"}, {"Bank", "X"}},
         {{"Bank_1", "Lead"}, {"Bank_1", "Pad"}},
         {{"Bank_1_1", "Lead"}, {"Bank_1_1", "Pad"}}},
        {"everything joins the first pack, a clashing name gets a suffix",
         {{"A", "Pad"}},
         {{"A", "Lead"}, {"B", "Pad"}},
         {{"A", "Lead"}, {"A", "Pad_1"}}},
        {"nothing known keeps pack and names", {}, {{"New", "Lead"}}, {{"New", "Lead"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh manager and fake for each case, so names indexed by one import do not count as
        // known in the next.
        ManagerWithFront setup;
        for (const auto& [pack, name] : c.known)
            setup.front->Know(name, 2, pack);
        std::map<std::string, std::string> entries;
        for (const auto& [pack, name] : c.bundle)
        {
            PresetData preset = Preset(pack, name);
            // Marked as factory so that the check further down proves the import clears the flag
            // and the file lands in the User folder.
            preset.id.factory = true;
            entries[pack + "/" + name] = WritePresetArchive(preset);
        }
        const std::vector<PresetData> imported = setup.manager.ImportPresets(WriteBundle(entries));

        ASSERT_EQ(imported.size(), c.imported.size());
        for (std::size_t i = 0; i < imported.size(); ++i)
        {
            const auto& [pack, name] = c.imported[i];
            EXPECT_EQ(imported[i].id.pack, pack);
            EXPECT_EQ(imported[i].id.name, name);
            EXPECT_FALSE(imported[i].id.factory);
            PresetData stored;
            ASSERT_TRUE(LoadPresetFile(UserFile(pack, name), stored, false)) << pack << "/" << name;
            EXPECT_EQ(stored, imported[i]);
            EXPECT_EQ(setup.front->GetPresetFilePath(imported[i].id), UserFile(pack, name));
        }
        // The filters are refreshed once for the whole import, even when it brings in two presets.
        EXPECT_EQ(setup.front->filterUpdates, 1);
    }
}

// Damage to the container itself must give an empty result, without an exception and without a
// partly imported file.
TEST(PresetManager, ABundleThatCannotBeReadImportsNothing)
{
    PresetData good = Preset("Bank", "Lead");
    std::istringstream content(WritePresetArchive(good));
    Velmora::zip::ZipFile zip;
    ASSERT_TRUE(zip.AddFile("Bank/Lead", content));
    std::ostringstream whole;
    zip.WriteToStream(whole);

    // A zip ends with a directory record of at least 22 bytes, so dropping the last 10 leaves its
    // entries intact but the closing record incomplete.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a zip", "just some text"},
        {"cut short", whole.str().substr(0, whole.str().size() - 10)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ManagerWithFront setup;
        nrv::test::CapturedLogLines log("preset info\n");
        const std::string path = PresetsRoot() + "/damaged.zip";
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::vector<PresetData> imported;
        EXPECT_NO_THROW(imported = setup.manager.ImportPresets(path));
        EXPECT_TRUE(imported.empty());
        EXPECT_FALSE(fs::exists(UserFile("Bank", "Lead")));
    }
    ManagerWithFront setup;
    nrv::test::CapturedLogLines log("preset info\n");
    // A folder exists but is not a regular file, so it is turned away with its own log line.
    EXPECT_TRUE(setup.manager.ImportPresets(PresetsRoot()).empty());
    EXPECT_EQ(log.Count("can only import regular files : " + PresetsRoot()), 1);
}

TEST(PresetManager, ImportSkipsBadEntriesAndSavesTheOthers)
{
    ManagerWithFront setup;
    nrv::test::CapturedLogLines log("preset info\n");
    // This archive parses well, unlike entry B, and fails only when its name ".." is to become a
    // file name. The two bad entries therefore fail at different stages.
    PresetData unsafe = Preset("Bank", "..");
    const std::string path = WriteBundle({{"Bank/A", WritePresetArchive(Preset("Bank", "A", 0.1f))},
                                          {"Bank/B", "22 serialization::archive 10 garbage"},
                                          {"Bank/C", WritePresetArchive(Preset("Bank", "C", 0.3f))},
                                          {"Bank/D", WritePresetArchive(unsafe)}});

    const std::vector<PresetData> imported = setup.manager.ImportPresets(path);

    // Indexing below needs exactly two results. A and C keep their order, with the failures
    // between and after them dropped.
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].id.name, "A");
    EXPECT_EQ(imported[1].id.name, "C");
    EXPECT_TRUE(fs::exists(UserFile("Bank", "A")));
    EXPECT_TRUE(fs::exists(UserFile("Bank", "C")));
    EXPECT_EQ(log.Count("Bank/B"), 1);
    EXPECT_EQ(log.Count("Import : could not save to file p : .. "), 1);
    // Only presets that reached the disk are indexed, so the refused ones cannot be found later.
    EXPECT_EQ(setup.front->indexed.size(), 2u);
}

TEST(PresetManager, ExportWritesOneEntryPerPackAndNameWithTheLiveCurrentPreset)
{
    LoadParameters();
    ManagerWithFront setup;
    // Only the preset with the current pack and name is exported with live values. The registry is
    // changed after this call, so 0.75 can come from nowhere but the registry.
    setup.manager.SetCurrentPreset(Preset("Bank", "Lead", 0.1f), 0);
    BasicParametersDescriptors::GetInstance()->SetValue(1, 0.75f, false);
    const std::string path = PresetsRoot() + "/out.zip";

    ASSERT_TRUE(setup.manager.ExportPresets(
        path, {Preset("Bank", "Pad", 0.2f), Preset("Bank", "Lead", 0.1f), Preset("Bank", "Pad", 0.9f)}));

    const auto entries = ReadBundle(path);
    // Three presets give two entries, because Bank/Pad appears twice. The first one counts: 0.2 is
    // expected below, not 0.9.
    ASSERT_EQ(entries.size(), 2u);
    PresetData pad;
    PresetData lead;
    ReadPresetArchive(entries.at("Bank/Pad"), pad);
    ReadPresetArchive(entries.at("Bank/Lead"), lead);
    EXPECT_FLOAT_EQ(pad.values.at("Cut"), 0.2f);
    EXPECT_FLOAT_EQ(lead.values.at("Cut"), 0.75f);
    // The exported preset was given no texts, so this one can only come from the registry.
    EXPECT_EQ(lead.texts.at("Label"), "abc");

    // Another zip reader agrees on the entries.
    const std::string listing = PresetsRoot() + "/listing.txt";
    // Needs an unzip program on the machine running the tests; a missing command makes the shell
    // return non-zero and fails here.
    ASSERT_EQ(std::system(("unzip -l '" + path + "' > '" + listing + "'").c_str()), 0);
    const std::string text = nrv::test::ReadFile(juce::File(listing));
    EXPECT_NE(text.find("Bank/Pad"), std::string::npos);
    EXPECT_NE(text.find("Bank/Lead"), std::string::npos);
}

TEST(PresetManager, ExportReplacesAnExistingFileOnlyWhenTheNewOneIsWritten)
{
    ManagerWithFront setup;
    nrv::test::CapturedLogLines log("preset info\n");
    const std::string path = PresetsRoot() + "/out.zip";
    nrv::test::WriteFile(juce::File(path), "old bundle");

    // With the rename failing, the new bundle cannot take the old one's place, so the old bytes
    // must still be there. The fault is cleared before the checks, as the second export has to
    // succeed.
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::Rename);
    const bool failed = setup.manager.ExportPresets(path, {Preset("Bank", "Lead")});
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
    EXPECT_FALSE(failed);
    EXPECT_EQ(nrv::test::ReadFile(juce::File(path)), "old bundle");

    EXPECT_TRUE(setup.manager.ExportPresets(path, {Preset("Bank", "Lead")}));
    EXPECT_EQ(ReadBundle(path).count("Bank/Lead"), 1u);
    // The capture covers both attempts, and only one of them may log this line.
    EXPECT_EQ(log.Count("This file is already existing, delete it before exporting: " + path), 1);
}

TEST(PresetManager, SaveWritesAUserPresetWithTheLiveValuesAndIndexesIt)
{
    LoadParameters();
    ManagerWithFront setup;
    // The live 0.25 must win over the 0.9 in the preset that is passed in.
    BasicParametersDescriptors::GetInstance()->SetValue(1, 0.25f, false);
    // Set beforehand, so the later check shows that a save clears the mark rather than that it was
    // never set.
    setup.manager.SetModified(true);
    PresetData factory = Preset("Bank", "Lead", 0.9f);
    factory.id.factory = true;

    ASSERT_TRUE(setup.manager.SavePreset(factory, 0));

    PresetData stored;
    ASSERT_TRUE(LoadPresetFile(UserFile("Bank", "Lead"), stored, false));
    EXPECT_FALSE(stored.id.factory);
    EXPECT_FLOAT_EQ(stored.values.at("Cut"), 0.25f);
    EXPECT_EQ(setup.manager.GetState().preset.id.name, "Lead");
    EXPECT_FALSE(setup.manager.IsModified());
    ASSERT_EQ(setup.front->indexed.size(), 1u);
    EXPECT_EQ(setup.front->GetPresetFilePath(stored.id), UserFile("Bank", "Lead"));

    PresetData byId;
    // Goes back from an identity to the file through the index that the save has just filled.
    EXPECT_TRUE(setup.manager.LoadPresetById(stored.id, byId));
    EXPECT_EQ(byId, stored);

    const std::string folder = PresetsRoot() + "/" + GetInstrumentFullName(2);
    EXPECT_TRUE(stored.DeleteFromFolder(folder));
    EXPECT_FALSE(fs::exists(UserFile("Bank", "Lead")));
    // The first delete removed the file, so the second finds nothing and says so with false.
    EXPECT_FALSE(stored.DeleteFromFolder(folder));
    // An empty pack cannot form a path, so the save is refused.
    EXPECT_FALSE(setup.manager.SavePreset(Preset("", "Nameless"), 0));
}

// The path the save popup asks about is the file the save writes, whatever the factory flag,
// the sound-design mode and the slot extracted from a multi-host preset.
TEST(PresetManager, TheSavePathIsTheFileTheSaveWrites)
{
    // Makes the sound-design answer switchable per case. Only with it on does a factory preset go
    // to the Factory folder; otherwise it is saved as a user preset.
    struct DesignManager : BasicPresetManager
    {
        bool IsSoundDesignMode() override { return soundDesign; }
        bool soundDesign = false;
    };
    struct Case
    {
        const char* what;
        bool factory;
        bool soundDesign;
        int slot;
        const char* expected;
    };
    const Case cases[] = {
        {"user", false, false, 0, "User/Bank/Lead"},
        {"factory outside sound design", true, false, 0, "User/Bank/Lead"},
        {"factory in sound design", true, true, 0, "Factory/Bank/Lead"},
        {"slot of a multi-host preset", false, false, 1, "User/Bank/Lead"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Three of the four cases expect the same path, so a file left by an earlier one would
        // satisfy the exists check.
        fs::remove_all(PresetsRoot() + "/" + GetInstrumentFullName(2));
        DesignManager manager;
        manager.SetBaseFolder(PresetsRoot());
        auto owned = std::make_unique<nrv::test::FakePresetBrowser>();
        nrv::test::FakePresetBrowser* front = owned.get();
        manager.SetPresetBrowserController(std::move(owned));
        manager.soundDesign = c.soundDesign;
        PresetData preset = Preset("Bank", "Lead");
        preset.id.factory = c.factory;
        // Slot 0 stands for the preset itself and slot 1 for its first child. The host takes the
        // preset's identity as that child, then replaces the preset, so the save has to extract
        // the slot again.
        if (c.slot > 0)
        {
            PresetData host = Preset("Hosts", "Both", 0.5f, kMultiHostInstrument);
            host.id.mode = 1;
            host.children = {preset.id};
            host.grandchildren = {{}};
            preset = host;
        }
        // Bound only after the swap above, so it refers into the final preset. In the slot case
        // the path follows the child's instrument 2, name and pack, not the host's.
        const PresetDataId& saved = c.slot > 0 ? preset.children[0] : preset.id;
        const std::string path = manager.GetPresetSavePath(saved);
        EXPECT_EQ(path, PresetsRoot() + "/" + GetInstrumentFullName(2) + "/" + c.expected);

        ASSERT_TRUE(manager.SavePresetToDisk(preset, c.slot));
        EXPECT_TRUE(fs::exists(path));
        ASSERT_EQ(front->indexed.size(), 1u);
        EXPECT_EQ(front->GetPresetFilePath(front->indexed[0]), path);
    }
}

TEST(PresetManager, AnInstrumentWithoutAFullNameSavesAndImportsStraightBelowTheBaseFolder)
{
    // Instrument 0 is the manager's default; an index the catalogue lacks has no full name either.
    for (const int instrument : {0, 42})
    {
        SCOPED_TRACE(instrument);
        // States the precondition: with an empty full name the path must go straight from the base
        // to User, without an empty element between them.
        ASSERT_EQ(GetInstrumentFullName(instrument), "");
        fs::remove_all(PresetsRoot() + "/User");
        ManagerWithFront setup;
        const PresetData lead = Preset("Bank", "Lead", 0.5f, instrument);
        EXPECT_EQ(setup.manager.GetPresetSavePath(lead.id), PresetsRoot() + "/User/Bank/Lead");
        ASSERT_TRUE(setup.manager.SavePresetToDisk(lead, 0));
        EXPECT_TRUE(fs::exists(PresetsRoot() + "/User/Bank/Lead"));

        // What an export writes, an import takes back.
        const std::string bundle = PresetsRoot() + "/instrument" + std::to_string(instrument) + ".zip";
        ASSERT_TRUE(setup.manager.ExportPresets(
            bundle, {Preset("Tour", "One", 0.1f, instrument), Preset("Tour", "Two", 0.2f, instrument)}));
        // A second manager whose fake knows none of these presets, so no clash arises and pack and
        // names arrive unchanged.
        ManagerWithFront other;
        const std::vector<PresetData> imported = other.manager.ImportPresets(bundle);
        ASSERT_EQ(imported.size(), 2u);
        for (const char* name : {"One", "Two"})
        {
            PresetData stored;
            ASSERT_TRUE(LoadPresetFile(PresetsRoot() + "/User/Tour/" + name, stored, false)) << name;
            EXPECT_EQ(stored.id.instrument, instrument);
        }
        EXPECT_EQ(other.front->indexed.size(), 2u);
    }
}

TEST(PresetManager, LoadWithoutPackChangesNothing)
{
    LoadParameters();
    ManagerWithFront setup;
    nrv::test::CapturedLogLines log("preset info\n");
    setup.manager.SetCurrentPreset(Preset("Bank", "Lead", 0.1f), 0);
    setup.manager.SetModified(true);
    // A copy of the state, so that a refused load can be compared with it as a whole.
    const PresetData before = setup.manager.GetState().preset;

    EXPECT_FALSE(setup.manager.LoadPreset(Preset("", "Orphan", 0.9f), 0));

    EXPECT_EQ(setup.manager.GetState().preset, before);
    EXPECT_TRUE(setup.manager.IsModified());
    // Zero is the value from loading the parameters. The 0.9 of the refused preset never arrived,
    // nor did the 0.1 above, since making a preset current does not apply its values.
    EXPECT_FLOAT_EQ(BasicParametersDescriptors::GetInstance()->GetDescriptor(1).mValue, 0.0f);
    EXPECT_EQ(log.Count("can not load a preset that has no bank nor preset name : p : Orphan"), 1);

    EXPECT_TRUE(setup.manager.LoadPreset(Preset("Bank", "Pad", 0.9f), 0));
    EXPECT_FLOAT_EQ(BasicParametersDescriptors::GetInstance()->GetDescriptor(1).mValue, 0.9f);
    EXPECT_EQ(setup.manager.GetState().preset.id.name, "Pad");
    EXPECT_FALSE(setup.manager.IsModified());

    // Without a wrapper there is nothing that could apply values, and the manager throws instead
    // of returning false.
    setup.manager.SetPresetParamWrapper(nullptr);
    try
    {
        setup.manager.LoadPreset(Preset("Bank", "Pad"), 0);
        // Reached only if the call above returns, so a missing exception is reported as a failure.
        FAIL() << "no wrapper";
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_EQ(std::string(error.what()).rfind("You need to define a mPresetParamWrapper to use this function ", 0),
                  0u);
    }
}

TEST(PresetManager, TheDatabaseFrontComesFromTheRegisteredFactory)
{
    nrv::test::CapturedLogLines log("preset info\n");
    BasicPresetManager manager;
    try
    {
        manager.GetPresetBrowserController();
        FAIL() << "no front yet";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "The preset Browser Controller hasn't been created yet");
    }
    PresetBrowserControllerArgs args;
    args.databasePath = "db";
    manager.CreatePresetBrowserController(args);
    // With no factory registered, creating the front logs a line and leaves the manager without
    // one, so asking for it still throws.
    EXPECT_THROW(manager.GetPresetBrowserController(), std::runtime_error);
    EXPECT_EQ(log.Count("preset browser controller is not created"), 1);

    std::string seenPath;
    RegisterPresetBrowserControllerFactory(
        [&](const PresetBrowserControllerArgs& given)
        {
            seenPath = given.databasePath;
            return std::make_unique<nrv::test::FakePresetBrowser>();
        });
    manager.CreatePresetBrowserController(args);
    // The factory is registered for the whole process and refers to a local of this test, so it
    // has to be removed before the test ends.
    RegisterPresetBrowserControllerFactory(nullptr);
    EXPECT_EQ(seenPath, "db");
    EXPECT_NO_THROW(manager.GetPresetBrowserController());
    manager.ResetPresetBrowserController();
    EXPECT_THROW(manager.GetPresetBrowserController(), std::runtime_error);

    float value = 1.0f;
    // With the front reset, reading a preference answers false rather than throwing as the getter
    // does.
    EXPECT_FALSE(manager.GetFloatPreference("zoom", value));
    EXPECT_EQ(GetCurrentInstrumentId(), 0);
}

TEST(PresetManager, NamesGetANumberSuffixUntilTheyAreFree)
{
    // Without a database front no name counts as taken, so the number suffix is dropped and the
    // bare base returned.
    EXPECT_EQ(BasicPresetManager().MakeUniquePackName("Bank_2"), "Bank");
    ManagerWithFront setup;
    setup.front->Know("Lead", 2, "Bank");
    setup.front->Know("Lead_1", 2, "Bank_1");
    setup.front->Know("Pad", 2, "Bank_2");
    // The base without its number is tried first and used if free; otherwise numbers from 1 up are
    // added to the full text. "Bank" finds Bank, Bank_1 and Bank_2 taken and becomes Bank_3, while
    // "Lead_7" finds Lead taken and becomes Lead_7_1. Only the last suffix is cut, as in A_B_12,
    // and it must start with digits: Bank_3x loses its end, Bank_x does not. 99999999999 does not
    // fit a 32-bit integer, and that name stays whole.
    const struct
    {
        const char* text;
        const char* stripped;
        const char* pack;
        const char* name;
    } cases[] = {
        {"Bank", "Bank", "Bank_3", "Bank"},
        {"Bank_2", "Bank", "Bank_2_1", "Bank"},
        {"Lead", "Lead", "Lead", "Lead_2"},
        {"Lead_7", "Lead", "Lead", "Lead_7_1"},
        {"Plain", "Plain", "Plain", "Plain"},
        {"Bank_x", "Bank_x", "Bank_x", "Bank_x"},
        {"Bank_", "Bank_", "Bank_", "Bank_"},
        {"Bank_3x", "Bank", "Bank_3x_1", "Bank"},
        {"A_B_12", "A_B", "A_B", "A_B"},
        {"Big_99999999999", "Big_99999999999", "Big_99999999999", "Big_99999999999"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setup.manager.StripNumberSuffix(c.text), c.stripped);
        EXPECT_EQ(setup.manager.MakeUniquePackName(c.text), c.pack);
        EXPECT_EQ(setup.manager.MakeUniquePresetName(c.text), c.name);
    }
}

TEST(PresetManager, TheBasicWrapperAppliesAndStoresByName)
{
    LoadParameters();
    // Counts calls to show that applying a preset changes the registry without telling its
    // listeners.
    struct Counting : IParameterListener
    {
        void OnParameterChanged(int) override { ++changes; }
        std::string GetValueText(int) override { return {}; }
        int changes = 0;
    } listener;
    auto* registry = BasicParametersDescriptors::GetInstance();
    registry->AddListener(1, &listener);
    registry->AddListener(3, &listener);
    BasicPresetManager manager;
    IPresetParamWrapper& wrapper = *manager.GetPresetParamWrapper();

    PresetData preset = Preset("Bank", "Lead", 0.3f);
    // Gives a text parameter both a number and a text. The text must win, and the number must not
    // turn up among the live values later.
    preset.values["Label"] = 0.9f;
    preset.texts["Label"] = "xyz";
    EXPECT_TRUE(wrapper.ApplyPreset(preset, 2));

    EXPECT_FLOAT_EQ(registry->GetDescriptor(1).mValue, 0.3f);
    // Res is not in the preset, so it keeps its earlier value.
    EXPECT_FLOAT_EQ(registry->GetDescriptor(2).mValue, 0.0f);
    EXPECT_EQ(Block(3), "xyz");
    EXPECT_EQ(listener.changes, 0);

    registry->SetValue(2, 0.125f, false);
    // The wrapper takes values from the registry but the identity from the manager, so the current
    // id is set before the live preset is read.
    manager.SetCurrentPresetId(preset.id);
    const PresetData live = wrapper.GetPresetData(1);
    EXPECT_EQ(live.id, preset.id);
    EXPECT_EQ(live.values, (std::map<std::string, float>{{"Cut", 0.3f}, {"Res", 0.125f}}));
    EXPECT_EQ(live.texts, (std::map<std::string, std::string>{{"Label", "xyz"}}));
    EXPECT_EQ(wrapper.GetPartParameterIds(1, 0), std::vector<int>{2});
    EXPECT_EQ(wrapper.GetPartPresetData(0, 0).values, (std::map<std::string, float>{{"Cut", 0.3f}}));
    // The registry outlives this test while the listener is a local, so leaving it registered
    // would keep a dangling pointer.
    registry->RemoveListener(1, &listener);
    registry->RemoveListener(3, &listener);
}

TEST(PresetManager, NotificationsFromAThreadArriveOnTheMessageThread)
{
    // Held by pointer so that the end of the test can destroy the manager while a notification is
    // still waiting.
    auto manager = std::make_unique<BasicPresetManager>();
    RecordingListener listener;
    manager->AddListener(&listener);
    PresetDataId id;
    id.name = "Kid";
    std::thread(
        [&]
        {
            manager->NotifyPresetId(id, true);
            manager->PostNotification(1);
            manager->PostNotification(2);
            manager->PostNotification(7);
        })
        .join();
    // The thread has finished, yet nothing has been told, because the message queue has not run
    // since. Telling the listener directly from the thread would show up here.
    EXPECT_TRUE(listener.calls.empty());
    ASSERT_TRUE(nrv::test::PumpUntil([&] { return listener.calls.size() >= 3; }));
    // The order of posting is kept. Code 1 stands for the current preset and 2 for the manager,
    // and 7 matches no callback.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"id Kid slot", "current", "manager"}));
    EXPECT_TRUE(listener.onMessageThread);

    // On the message thread it is told at once.
    listener.calls.clear();
    manager->PostNotification(1);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"current"});

    // What a destroyed manager posted reaches nobody.
    listener.calls.clear();
    std::thread([&] { manager->PostNotification(1); }).join();
    // Destroyed between posting and delivery: the waiting message must then neither reach the
    // listener nor touch the dead manager.
    manager.reset();
    ASSERT_TRUE(nrv::test::DeliverPosted());
    EXPECT_TRUE(listener.calls.empty());
}

TEST(PresetManager, AViewMayRebuildItsListenersWhileBeingTold)
{
    BasicPresetManager manager;
    // Two components listening; the one told first rebuilds the view, which destroys both (the
    // one being told included) and makes two new ones.
    struct View
    {
        struct Component : IPresetManager::IListener
        {
            Component(View& owner)
                : view(owner)
            {
                view.manager.AddListener(this);
            }
            // Removes itself on destruction, so the manager's list changes in the middle of the
            // notification that caused the rebuild.
            ~Component() override { view.manager.RemoveListener(this); }
            void PresetManagerChanged() override {}
            void CurrentPresetChanged() override
            {
                // The owner is taken into a local first, because Rebuild destroys this object and
                // its members must not be touched afterwards.
                View& owner = view;
                ++owner.told;
                owner.Rebuild(); // this component is gone now
            }
            View& view;
        };
        explicit View(BasicPresetManager& owner)
            : manager(owner)
        {
            Rebuild();
        }
        // Clearing first destroys the old components and so unregisters them; only then are two
        // new ones added, which leaves two listeners after each rebuild.
        void Rebuild()
        {
            components.clear();
            components.push_back(std::make_unique<Component>(*this));
            components.push_back(std::make_unique<Component>(*this));
        }
        BasicPresetManager& manager;
        std::vector<std::unique_ptr<Component>> components;
        int told = 0;
    } view(manager);

    manager.SetCurrentPreset(Preset("Bank", "Lead"), 0);
    // One call, not more: the second old component was destroyed before its turn, and the new ones
    // must not hear the notification during which they were added. If they did, each would rebuild
    // again.
    EXPECT_EQ(view.told, 1);
    manager.PostNotification(1);
    EXPECT_EQ(view.told, 2);
}

TEST(PresetManager, RenamingASlotNotifiesOnlyAChange)
{
    BasicPresetManager manager;
    RecordingListener listener;
    manager.AddListener(&listener);
    PresetData multi = Preset("Bank", "Multi", 0.5f, 1);
    multi.id.mode = 1;
    multi.children.resize(2);
    multi.children[0].name = "Kid";
    manager.SetCurrentPreset(multi, 0);
    // Making the preset current notifies too, so the list is emptied to leave only what renaming
    // causes.
    listener.calls.clear();

    // Three calls without effect: slot 1 already has that name, slot 3 is beyond the two children,
    // and slot 0 is no child slot, as slots count from 1.
    manager.RenameSlotPreset("Kid", 1);
    manager.RenameSlotPreset("Other", 3);
    manager.RenameSlotPreset("Other", 0);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(manager.IsModified());

    manager.RenameSlotPreset("Boy", 1);
    // An empty name leaves the slot called Boy but still notifies, which is why the same entry is
    // expected twice.
    manager.RenameSlotPreset("", 1);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"id Boy slot", "id Boy slot"}));
    EXPECT_TRUE(manager.IsModified());
    EXPECT_EQ(manager.GetModifiedMarker(), "*");
    // Declared after the manager, the listener is destroyed before it, so it is taken off the list
    // first.
    manager.RemoveListener(&listener);
}
