// The librarian controller against the simulated synthesizer: its start, the lookups of its
// parameter list, the way changes go out and reported values come in, and its parameter
// controllers.
#include "tests/app/librarian/LibrarianRig.h"

#include "platform/ScriptedModal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace nrv::test;
using Velmora::JuceVelmoraLib::IParameterController;

namespace
{
// A librarian controller that records what its parameter controllers hand on.
class HandedOn final : public TorvikRodaruController
{
public:
    // No owner is given, so there is nobody whose lights or labels could be asked to change. Init
    // is not called on it in these tests either; it serves as a list of controllers and a receiver
    // of their changes.
    HandedOn()
        : TorvikRodaruController(nullptr)
    {
    }
    // Replaces the base class's handling instead of extending it, so a change ends here as a
    // recorded pair and no command is attempted.
    void OnParameterChanged(int id, float value) override { calls.emplace_back(id, value); }

    std::vector<std::pair<int, float>> calls;
};

// A registry-backed controller that counts what the librarian asks of it.
class CountingController final : public Velmora::JuceVelmoraLib::BasicParameterController
{
public:
    explicit CountingController(int id)
        : BasicParameterController(id, nullptr)
    {
    }
    // Counts the call, then answers through the base class, so a lookup still returns the real
    // registry value while the test can tell which controller was asked.
    float GetValue() override
    {
        ++reads;
        return BasicParameterController::GetValue();
    }
    // Keeps the notify flag beside the value, because the lookup test checks that the librarian
    // passes on true, and then lets the write take its normal course.
    void SetValue(float value, bool notify) override
    {
        writes.emplace_back(value, notify);
        BasicParameterController::SetValue(value, notify);
    }

    int reads = 0;
    std::vector<std::pair<float, bool>> writes;
};

// Tells whether the librarian lists exactly this object. Entries are compared by address and never
// dereferenced, so null entries do no harm and the address of an already destroyed controller may
// be asked about.
bool Listed(TorvikRodaruController& librarian, const IParameterController* controller)
{
    const std::vector<LinkedParameter> list = librarian.GetParameterControllers();
    return std::any_of(list.begin(), list.end(),
                       [controller](const LinkedParameter& entry) { return entry.controller == controller; });
}
} // namespace

// Projects whose files are incomplete are left out as the librarian opens, and the user is told
// once which ones and why (the tree's tests put the file back).
TEST_F(LibrarianTest, OpeningTellsOnceWhichProjectsWereLeftOutAndWhy)
{
    namespace fs = std::filesystem;
    // The folder must be the one the librarian derives from Templates() for its computer tree;
    // projects made elsewhere would not be met on opening.
    const fs::path root = fs::path(Templates()) / "Quandor" / "Local";
    fs::path missing;
    {
        // A separate tree writes three complete projects to disk before the librarian exists. The
        // files are then deleted directly, so the librarian's own tree is the one that finds the
        // gaps.
        ComputerPresetTree made(nullptr);
        made.Load(root.string());
        ASSERT_EQ(made.CreateProject("Live"), 0);
        ASSERT_EQ(made.CreateProject("Studio"), 1);
        ASSERT_EQ(made.CreateProject("Kept"), 2);
        // Indices count from zero while folder and file names count from one: project 0, bank 3,
        // slot 0 is preset file 01 in "04-Live-B4", and project 1, bank 15, slot 15 is file 16 in
        // "16-Studio-B16".
        missing = made.GetPreset(0, 3, 0).path;
        fs::remove(made.GetPreset(1, 15, 15).path);
    }
    fs::remove(missing);

    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    // The answer is scripted before the librarian opens, so it is ready when the warning appears.
    modal.PressButton("OK");
    OpenLibrarian();
    ASSERT_EQ(librarian.GetComputerTree().GetProjectCount(), 1);
    // Said once the librarian has opened.
    EXPECT_TRUE(modal.Records().empty());
    // The warning arrives through the message loop, so it has to be pumped for; checking right
    // after opening would find no record.
    ASSERT_TRUE(PumpUntil([&] { return !modal.Records().empty(); }));
    // Whatever the opening posted has come by now: no second warning follows.
    ASSERT_TRUE(DeliverPosted());
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Projects not loaded");
    const std::string text = modal.Records()[0].text.toStdString();
    // Just the decisive part of each line is searched for, with the bank folder's full path, so
    // the wording around it may change without breaking the test.
    for (const std::string& part :
         {std::string("\"Live\": preset file 01 is missing in bank folder \"") + (root / "Live" / "04-Live-B4").string(),
          std::string("\"Studio\": preset file 16 is missing in bank folder \"") +
              (root / "Studio" / "16-Studio-B16").string()})
        EXPECT_NE(text.find(part), std::string::npos) << text;
    // The complete project must not be named, or the user would look for damage where there is
    // none.
    EXPECT_EQ(text.find("Kept"), std::string::npos) << text;
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(LibrarianTest, InitAnswersForEachModelAndParameterFile)
{
    struct Case
    {
        const char* name;
        std::string model;
        std::string file; // "shipped", "missing" or the file's text
        bool emptyDataFolder;
        bool result;
        // Whether a link exists after Init, which is separate from its result: a known model gets
        // one even when its parameter file is missing or broken.
        bool link;
        std::string line; // logged in category "gui"
    };
    // "Pirrel" is accepted as a model, but the folder holds the Quandor's files alone, so it fails
    // at the parameter file. "Foo" fails earlier, at the device lookup, and gets no link.
    const std::vector<Case> cases = {
        {"shipped", "Quandor", "shipped", false, true, true, ""},
        {"missing", "Quandor", "missing", false, false, true, "Unable to find the param XML file: "},
        {"broken", "Quandor", "<rootnode><param name=", false, false, true, "Cannot initialize param XML file: "},
        {"other model", "Pirrel", "shipped", false, false, true, "Unable to find the param XML file: "},
        {"unknown model", "Foo", "shipped", false, false, false, "Cannot find Device called Foo"},
        {"empty data folder", "Quandor", "shipped", true, true, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File root = DataRoot().getChildFile(c.name);
        const juce::File okvar = root.getChildFile("resources/okvar");
        // An empty name matches no shipped file, so nothing is skipped. In the other cases the
        // parameter file is left out, and it stays absent unless the case's own text is written in
        // its place.
        CopyShippedLibrarianFiles(okvar, c.file == "shipped" ? "" : "QuandorRizazi.xml");
        if (c.file != "shipped" && c.file != "missing")
            WriteFile(okvar.getChildFile("QuandorRizazi.xml"), c.file);
        // Only this case's folder is searched.
        Velmora::Resources::ReleaseInstance();
        Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString());
        // The registry is shared by the whole process. Without this release, descriptors read by
        // an earlier case could make the name check below succeed for a file that was never read.
        BasicParametersDescriptors::ReleaseInstance();

        // Capturing starts before the controller is made, so the lines logged during Init are
        // counted for this case.
        CapturedLogLines log("gui info\n");
        TorvikRodaruController tested(&owner);
        const std::string data = root.getChildFile("templates").getFullPathName().toStdString() + "/";
        EXPECT_EQ(tested.Init(c.model, c.emptyDataFolder ? std::string() : data), c.result);
        EXPECT_EQ(tested.IsInitialised(), c.result);
        EXPECT_EQ(tested.GetMidiManager() != nullptr, c.link);
        if (!c.line.empty())
        {
            EXPECT_EQ(log.Count(c.line), 1);
        }
        if (c.file == "broken")
        {
            EXPECT_EQ(log.Count("Cannot initialize param XML file: " +
                                okvar.getChildFile("QuandorRizazi.xml").getFullPathName().toStdString()),
                      1);
        }
        if (c.result)
        {
            EXPECT_EQ(BasicParametersDescriptors::GetInstance()->GetDescriptor(kShippedLegato).mName, "TorvikLegato");
        }

        // The preset trees are the Quandor's alone, in the templates folder or beside the resources.
        const bool quandor = c.model == "Quandor";
        // These checks also run for the missing and broken parameter files: the Quandor's trees
        // are made even though Init answers false.
        EXPECT_EQ(root.getChildFile("templates/Quandor/Device/Reserved").isDirectory(), quandor && !c.emptyDataFolder);
        EXPECT_EQ(root.getChildFile("templates/Quandor/Local").isDirectory(), quandor && !c.emptyDataFolder);
        EXPECT_EQ(root.getChildFile("resources/preset/Reserved").isDirectory(), quandor && c.emptyDataFolder);
        // The device tree has its single project before any synthesizer is connected.
        EXPECT_EQ(tested.GetDeviceTree().GetProjectCount(), quandor ? 1 : 0);
        // The computer tree never takes the device's mirror for a project.
        EXPECT_EQ(tested.GetComputerTree().GetProjectCount(), 0);
        EXPECT_EQ(tested.GetComputerTree().GetRoot().empty(), !quandor);
    }
}

TEST_F(LibrarianTest, LookupsTakeTheFirstListedControllerOfTheId)
{
    // Init is not called in this test, so the descriptors have to be loaded by hand before the
    // controllers look up their id.
    BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRizazi.xml");
    TorvikRodaruController tested(nullptr);
    CountingController first(kShippedLegato);
    CountingController second(kShippedLegato);
    // A null controller is accepted and takes a place in the list, so the lookups below have to
    // step over it to reach the first real one.
    tested.SetParameterController(nullptr);
    tested.SetParameterController(&first);
    tested.SetParameterController(&second);
    ASSERT_EQ(tested.GetParameterControllers().size(), 3u);
    EXPECT_EQ(tested.GetParameterControllers()[0].controller, nullptr);
    EXPECT_EQ(tested.GetParameterControllers()[1].id, kShippedLegato);

    // Written to the registry directly and without notification, so neither controller records a
    // write and the counts below come from the librarian's calls alone.
    BasicParametersDescriptors::GetInstance()->SetValue(kShippedLegato, 1.0f, false);
    EXPECT_FLOAT_EQ(tested.GetParameterValue(kShippedLegato), 1.0f);
    tested.SetParameterValue(kShippedLegato, 0.25f);
    EXPECT_EQ(first.reads, 1);
    EXPECT_EQ(second.reads, 0);
    EXPECT_EQ(first.writes, (std::vector<std::pair<float, bool>>{{0.25f, true}}));
    EXPECT_TRUE(second.writes.empty());

    // An id nobody serves answers 0 and changes nothing; a null entry is never asked.
    EXPECT_FLOAT_EQ(tested.GetParameterValue(-1), 0.0f);
    tested.SetParameterValue(-1, 0.5f);
    EXPECT_FLOAT_EQ(tested.GetParameterValue(77), 0.0f);
    tested.SetParameterValue(77, 0.5f);

    // Once the first leaves, the second answers.
    tested.RemoveParameterController(&first);
    EXPECT_FALSE(Listed(tested, &first));
    tested.SetParameterValue(kShippedLegato, 0.75f);
    EXPECT_EQ(second.writes, (std::vector<std::pair<float, bool>>{{0.75f, true}}));
    // Still the single write of 0.25 from before: the removed controller did not see 0.75.
    EXPECT_EQ(first.writes.size(), 1u);
}

TEST_F(LibrarianTest, ChangesGoOutOnlyWhenConnectedAndIdleAndReportedValuesAreNotSentBack)
{
    PlugSynthesizer();
    // Before Init there is no link: a change goes nowhere.
    TorvikParameterController early(kShippedLegato, nullptr, &librarian);
    early.SetValue(1.0f, true);
    EXPECT_EQ(owner.flashOut, 0);

    OpenLibrarian();
    ConnectLibrarian();
    ASSERT_TRUE(SetCommands().empty());
    MidiManager* link = librarian.GetMidiManager();
    // The flashes are compared with this count from after connecting, so the checks below measure
    // just the changes made from here on.
    const int flashesBefore = owner.flashOut;

    // The states are forced on the link by hand. kConnected is not among them, and in each one a
    // change must neither send a command nor flash the outgoing light.
    for (int state : {0, 2, 3, 4, 5, 6, 8, 9, 10, 12})
    {
        link->SetState(state);
        Parameter(kShippedLegato).SetValue(0.0f, true);
        EXPECT_TRUE(SetCommands().empty()) << state;
        EXPECT_EQ(owner.flashOut, flashesBefore) << state;
    }

    link->SetState(MidiManager::kConnected);
    Parameter(kShippedLegato).SetValue(1.0f, true);
    // The pair is command and value: 1.0 on this two-way switch goes out as value 1 under command
    // 13. The list keeps growing, so a size that stays at 1 further down means nothing new was
    // sent.
    EXPECT_EQ(SetCommands(), (std::vector<std::pair<int, int>>{{13, 1}}));
    EXPECT_EQ(owner.flashOut, flashesBefore + 1);

    // A parameter without a command sends nothing and shows no traffic.
    Parameter(kModePreset).SetValue(0.0f, true);
    EXPECT_EQ(SetCommands().size(), 1u);
    EXPECT_EQ(owner.flashOut, flashesBefore + 1);

    // A value the synthesizer reported reaches the widget and is not echoed.
    Widget(kShippedLegato).told.clear();
    librarian.SetParameterValue(kShippedLegato, 0.0f);
    EXPECT_EQ(Widget(kShippedLegato).told, std::vector<int>{kShippedLegato});
    EXPECT_FLOAT_EQ(Parameter(kShippedLegato).GetValue(), 0.0f);
    EXPECT_EQ(SetCommands().size(), 1u);
    EXPECT_EQ(owner.flashOut, flashesBefore + 1);

    // The user's next change of the same parameter goes out again.
    Parameter(kShippedLegato).SetValue(1.0f, false);
    EXPECT_EQ(SetCommands().size(), 2u);
}

TEST_F(LibrarianTest, ConnectingReadsEverySettingIntoItsControllerAndSendsNothingBack)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    // Loaded ahead of Init because the ids, names and item values are needed now, to set up the
    // synthesizer before it is read.
    BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRizazi.xml");
    struct Expected
    {
        int id;
        int index; // the item; -1 for a continuous setting
        int byte;
    };
    std::vector<Expected> settings;
    for (int id : BasicParametersDescriptors::GetInstance()->GetParamIds())
    {
        const auto description = BasicParametersDescriptors::GetInstance()->GetDescriptor(id);
        // The command is found through the parameter's name; a negative answer means the
        // synthesizer has no such setting, and the parameter is left out.
        const int code = MidiManager::GetCommandIndex(description.mName);
        if (code < 0)
            continue;
        // Discrete settings take an item past the middle, wrapping round: with 2 items (1 + 1) % 2
        // gives item 0, with 4 items (2 + 1) % 4 gives item 3. A continuous setting has no items
        // and keeps index -1 with byte 33.
        const int count = static_cast<int>(description.mItemValues.size());
        // Never the item or value the file starts with.
        Expected expected{id, count > 0 ? (count / 2 + 1) % count : -1, 33};
        // For a discrete setting the synthesizer holds the item's value, not its index, so the
        // item's text is turned into the byte to store.
        if (count > 0)
            expected.byte = std::stoi(description.mItemValues[static_cast<std::size_t>(expected.index)]);
        synth->SetSetting(code, static_cast<std::uint8_t>(expected.byte));
        settings.push_back(expected);
    }
    // Guards against an empty run: if names and commands no longer matched, the loop further down
    // would check nothing and still pass.
    ASSERT_GE(settings.size(), 10u);
    // Answers slow enough that the read still runs at one of the link's ticks, when the incoming
    // light flashes.
    nrv::devicesim::Faults slow;
    slow.replyDelayMs = 20;
    devices.back()->SetFaults(slow);

    OpenLibrarian();
    ConnectLibrarian();
    for (const Expected& expected : settings)
    {
        SCOPED_TRACE(BasicParametersDescriptors::GetInstance()->GetDescriptor(expected.id).mName);
        if (expected.index >= 0)
        {
            EXPECT_EQ(Parameter(expected.id).GetDiscreteIndex(), expected.index);
        }
        else
        {
            // A continuous byte is stored as its share of 127, so 33 becomes about 0.26. Scaling
            // it back allows a comparison in bytes with a small rounding margin.
            EXPECT_NEAR(Parameter(expected.id).GetValue() * 127.0f, static_cast<float>(expected.byte), 0.01f);
        }
        EXPECT_FALSE(Widget(expected.id).told.empty());
    }
    // Each value read was written into a controller, the same route a user's change takes, yet
    // none may return to the synthesizer as a command.
    EXPECT_TRUE(SetCommands().empty());
    EXPECT_FLOAT_EQ(librarian.GetParameterValue(kConnection), 1.0f);
    EXPECT_GT(owner.flashIn, 0);
    EXPECT_GT(owner.labels, 0);
    EXPECT_EQ(owner.flashOut, 0);

    // After the shut-down step nobody is told anything.
    const RecordingOwner before = owner;
    EXPECT_TRUE(librarian.ClearParameterData());
    EXPECT_EQ(librarian.GetMidiManager()->GetState(), MidiManager::kIdle);
    librarian.NotifyTransferRunning();
    librarian.NotifyTransferEnded();
    Widget(kShippedLegato).told.clear();
    // Notification is asked for and the controllers still exist, so the widget's silence shows
    // that the shut-down step cut them off from the registry.
    BasicParametersDescriptors::GetInstance()->SetValue(kShippedLegato, 0.0f, true);
    EXPECT_TRUE(Widget(kShippedLegato).told.empty());
    EXPECT_EQ(owner.flashIn, before.flashIn);
    EXPECT_EQ(owner.labels, before.labels);
}

TEST_F(LibrarianTest, ConnectingFillsTheDeviceTreeWithTheSynthesizersPresetsAndTellsItsListeners)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    synth->SeedPresets();
    OpenLibrarian();
    DevicePresetTree& tree = librarian.GetDeviceTree();
    // The path is noted before connecting, to show later that reading the device renames the entry
    // but leaves its file where it was.
    const std::filesystem::path placeholder = tree.GetPreset(0, 2, 5).path;
    EXPECT_EQ(tree.GetPreset(0, 2, 5).name, "Preset3-6");
    struct Counting final : IPresetTree::IListener
    {
        void OnSelectionChanged(IPresetTree&) override {}
        void OnTreeChanged(IPresetTree&) override { ++changes; }
        int changes = 0;
    } listener;
    // Added after opening, so changes made while the tree was first built are not counted.
    tree.AddListener(&listener);
    ConnectLibrarian();
    // The listener is a local object and the tree outlives it, so it is taken out before the first
    // assertion that could leave the test early.
    tree.RemoveListener(&listener);
    EXPECT_GE(listener.changes, 1);
    // Presets are numbered through all banks: bank 2, slot 5 is 2 * 16 + 5 = 37, whose type is 37
    // % 12 = 1.
    for (int bank = 0; bank < 16; ++bank)
        for (int slot = 0; slot < 16; ++slot)
            ASSERT_EQ(tree.GetPreset(0, bank, slot).name, SynthesizerPersonality::SeededName(bank * 16 + slot));
    EXPECT_EQ(tree.GetPreset(0, 2, 5).type, (2 * 16 + 5) % 12);
    EXPECT_EQ(tree.GetPreset(0, 2, 5).path, placeholder);
    EXPECT_EQ(tree.GetBank(0, 2).name, "HW BANK B3");
}

TEST_F(LibrarianTest, WithoutASynthesizerTheConnectionIndicatorEndsAtZero)
{
    OpenLibrarian();
    // Started directly, because ConnectLibrarian waits for the connected state, which cannot be
    // reached with nothing plugged in.
    librarian.GetMidiManager()->StartConnection();
    ASSERT_TRUE(PumpUntil([this] { return librarian.GetMidiManager()->GetState() == MidiManager::kNoSynthesizer; }));
    EXPECT_FLOAT_EQ(librarian.GetParameterValue(kConnection), 0.0f);
    EXPECT_EQ(owner.labels, 0);
}

TEST_F(LibrarianTest, ParameterControllersStoreTellAndHandOnEveryValue)
{
    BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRizazi.xml");
    struct Case
    {
        bool notify;
        int id;
        float stored;     // what the registry holds afterwards
        std::size_t told; // notifications of the widget
        float handedOn;   // the value the librarian controller receives
    };
    // Every case writes 1.0. For the unknown id 500 the registry answers 0.5, and that is also
    // what is handed on, so the receiver gets the value read back and not the argument. The notify
    // flag decides only about the widget.
    const std::vector<Case> cases = {
        {true, kShippedLegato, 1.0f, 1, 1.0f},
        {false, kShippedLegato, 1.0f, 0, 1.0f},
        {true, 500, 0.5f, 0, 0.5f},
        {false, 500, 0.5f, 0, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "notify " << c.notify << " id " << c.id);
        // A librarian controller releases the registry when it goes: each case reads it anew.
        BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_RESOURCES_DIR) +
                                                            "/okvar/QuandorRizazi.xml");
        // Starts from 0 so that writing 1.0 is a real change in each case.
        BasicParametersDescriptors::GetInstance()->SetValue(kShippedLegato, 0.0f, false);
        HandedOn handedOn;
        RecordingWidget widget;
        // Declared after the widget and the librarian it points to, so it is destroyed before
        // either of them.
        TorvikParameterController controller(c.id, &widget, &handedOn);
        ASSERT_TRUE(Listed(handedOn, &controller));
        controller.SetValue(1.0f, c.notify);
        EXPECT_FLOAT_EQ(BasicParametersDescriptors::GetInstance()->GetDescriptor(c.id).mValue, c.stored);
        EXPECT_EQ(widget.told.size(), c.told);
        // One call exactly, with or without notification: handing on does not depend on the flag.
        EXPECT_EQ(handedOn.calls, (std::vector<std::pair<int, float>>{{c.id, c.handedOn}}));
    }
    EXPECT_EQ(BasicParametersDescriptors::GetInstance()->FindDescriptor(500), nullptr);
}

TEST_F(LibrarianTest, TwoControllersOfOneIdSeeEachOthersWritesAndADestroyedOneIsGone)
{
    BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRizazi.xml");
    HandedOn handedOn;
    RecordingWidget first;
    TorvikParameterController a(kShippedLegato, &first, &handedOn);
    auto secondWidget = std::make_unique<RecordingWidget>();
    // Held on the heap so it can be destroyed in the middle of the test while the first controller
    // lives on.
    auto b = std::make_unique<TorvikParameterController>(kShippedLegato, secondWidget.get(), &handedOn);

    a.SetValue(1.0f, true);
    EXPECT_EQ(secondWidget->told, std::vector<int>{kShippedLegato});
    b->SetValue(0.0f, true);
    // Told twice, once for its own controller's write and once for the other's, because both
    // listen to the same registry entry.
    EXPECT_EQ(first.told, (std::vector<int>{kShippedLegato, kShippedLegato}));
    EXPECT_FLOAT_EQ(a.GetValue(), 0.0f);

    // The destroyed one and its widget are neither listed nor told (the sanitizer would see it).
    const IParameterController* gone = b.get();
    // The controller goes before its widget, since it holds a plain pointer to it.
    b.reset();
    secondWidget.reset();
    EXPECT_FALSE(Listed(handedOn, gone));
    EXPECT_EQ(handedOn.GetParameterControllers().size(), 1u);
    handedOn.SetParameterValue(kShippedLegato, 1.0f);
    // The third notice comes from the librarian's write, which now reaches the one controller
    // left.
    EXPECT_EQ(first.told.size(), 3u);
    EXPECT_FLOAT_EQ(handedOn.GetParameterValue(kShippedLegato), 1.0f);
}
