// The command table and the menu bar built from it, the main controller's own commands, and the
// navigation between the device picture, the protocol and the field views.
#include "app/editor/ControlButton.h"
#include "app/editor/ItemFieldPanel.h"
#include "tests/app/shell/main/MainTestSupport.h"

#include "app/shell/main/Menu.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
struct MenuEntry
{
    juce::String text;
    bool enabled;
    bool ticked;
    int commandId;
    const juce::PopupMenu* subMenu;
};

std::vector<MenuEntry> Entries(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            entries.push_back({"|", false, false, 0, nullptr});
        else
            entries.push_back({item.text, item.isEnabled, item.isTicked, item.itemID, item.subMenu.get()});
    }
    return entries;
}

juce::StringArray Texts(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& entry : Entries(menu))
        texts.add(entry.text);
    return texts;
}

juce::StringArray MemoryNames(int count)
{
    juce::StringArray names{"Working Memory"};
    for (int memory = 1; memory <= count; ++memory)
        names.add("Memory " + juce::String(memory));
    return names;
}
} // namespace

class CommandTableTest : public MainControllerFixture
{
protected:
    Menu& TheMenu() { return *dynamic_cast<Menu*>(Commands::GetInstance()->GetMenu()); }
    juce::PopupMenu MenuNamed(const juce::String& name) { return TheMenu().getMenuForIndex(0, name); }

    const MenuEntry* SubMenu(const std::vector<MenuEntry>& entries, const juce::String& text)
    {
        for (const auto& entry : entries)
            if (entry.text == text && entry.subMenu != nullptr)
                return &entry;
        return nullptr;
    }
};

TEST_F(CommandTableTest, EveryCommandIsRegisteredWithItsCategoryAndTheMenuBarKeepsItsOrder)
{
    Start(false);
    Commands* commands = Commands::GetInstance();
    EXPECT_EQ(TheMenu().getMenuBarNames(), juce::StringArray({"File", "Device", "View", "Help"}));

    struct Row
    {
        juce::CommandID id;
        const char* name;
        const char* category;
        int key; // 0: none
    };
    const Row rows[] = {
        {1, "Sync", "Device", 'y'},
        {2, "New", "File", 'n'},
        {3, "Delete", "File", 0},
        {4, "Save", "File", 's'},
        {5, "Save As...", "File", 's'},
        {6, "Import", "File", 'i'},
        {7, "Export", "File", 'e'},
        {8, "Load", "File", 0},
        {10, "About Norvane", "Help", 0},
        {11, "Firmware Upgrade...", "Device", 0},
        {12, "Internal", "Device", 0},
        {13, "Auto-Update", "Device", 0},
        {20, "MIDI Console", "View", 'm'},
        {21, "Copy", "View", 'c'},
        {22, "Copy Line(s)", "View", 0},
        {23, "Copy MIDI Message(s)", "View", 0},
        {24, "Select All", "View", 'a'},
        {25, "Show Input", "View", 0},
        {26, "Show Output", "View", 0},
        {27, "Show Sysex", "View", 0},
        {28, "Hexadecimal Display", "View", 0},
        {29, "Clear", "View", 0},
        {30, "Open Manual", "Help", 0},
        {40, "Diagnosis", "View", 't'},
        {100, "Working Memory", "Device", 0},
        {200, "Working Memory", "Device", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        const juce::ApplicationCommandInfo* info = commands->getCommandForID(row.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->shortName, row.name);
        EXPECT_EQ(info->categoryName, row.category);
        if (row.key == 0)
            EXPECT_TRUE(info->defaultKeypresses.isEmpty());
        else
        {
            ASSERT_EQ(info->defaultKeypresses.size(), 1);
            EXPECT_EQ(info->defaultKeypresses[0].getKeyCode(), row.key);
            EXPECT_TRUE(info->defaultKeypresses[0].getModifiers().isCommandDown());
        }
        juce::ApplicationCommandInfo probe(row.id);
        EXPECT_NE(commands->getTargetForCommand(row.id, probe), nullptr);
    }
    EXPECT_TRUE(commands->getCommandForID(5)->defaultKeypresses[0].getModifiers().isShiftDown());
    EXPECT_EQ(commands->getCommandForID(100)->description,
              "Store the current template in the selected memory.\nThis will also overwrite the working memory.");
}

TEST_F(CommandTableTest, TheMenusFollowTheDevicesMemoriesAndStaleMemoryCommandsHaveNoTarget)
{
    Plug("Kestrel49");
    Start(false);
    // Nothing loaded yet: one disabled memory each, and no firmware item. The entries point into
    // the menu, which must stay alive while they are read.
    juce::PopupMenu menu = MenuNamed("Device");
    auto device = Entries(menu);
    EXPECT_EQ(Texts(menu), juce::StringArray({"Sync", "|", "Store To", "Recall From", "|"}));
    EXPECT_EQ(Texts(*SubMenu(device, "Store To")->subMenu), MemoryNames(0));
    EXPECT_FALSE(SubMenu(device, "Store To")->enabled);
    EXPECT_FALSE(SubMenu(device, "Recall From")->enabled);

    // The keyboard's dialect names no memory: it offers its working memory alone.
    mDevicePanel->ResetDeviceList();
    WaitForDevice("Kestrel 49");
    menu = MenuNamed("Device");
    device = Entries(menu);
    EXPECT_EQ(Texts(menu), juce::StringArray({"Sync", "|", "Store To", "Recall From", "|", "Firmware Upgrade..."}));
    const MenuEntry* store = SubMenu(device, "Store To");
    const MenuEntry* recall = SubMenu(device, "Recall From");
    EXPECT_EQ(Texts(*store->subMenu), MemoryNames(0));
    EXPECT_EQ(Texts(*recall->subMenu), MemoryNames(0));
    EXPECT_EQ(Entries(*store->subMenu).back().commandId, 100);
    EXPECT_EQ(Entries(*recall->subMenu).back().commandId, 200);
    EXPECT_TRUE(store->enabled);
    EXPECT_TRUE(recall->enabled);
    EXPECT_TRUE(device.back().enabled);
    EXPECT_FALSE(device.front().enabled); // the keyboard lists no "sync" action

    Select("Torran Pad");
    menu = MenuNamed("Device");
    device = Entries(menu);
    EXPECT_EQ(Texts(*SubMenu(device, "Store To")->subMenu), MemoryNames(8));
    EXPECT_EQ(Texts(*SubMenu(device, "Recall From")->subMenu), MemoryNames(8));
    EXPECT_EQ(Entries(*SubMenu(device, "Store To")->subMenu).back().commandId, 108);
    EXPECT_EQ(Entries(*SubMenu(device, "Recall From")->subMenu).back().commandId, 208);
    Commands* commands = Commands::GetInstance();
    ASSERT_NE(commands->getCommandForID(108), nullptr);

    Select("Kestrel 49");
    menu = MenuNamed("Device");
    device = Entries(menu);
    EXPECT_EQ(Texts(*SubMenu(device, "Store To")->subMenu), MemoryNames(0));
    for (juce::CommandID stale : {101, 108, 201, 208})
    {
        juce::ApplicationCommandInfo info(stale);
        EXPECT_EQ(commands->getTargetForCommand(stale, info), nullptr) << stale;
        EXPECT_FALSE(Invoke(stale));
    }
}

TEST_F(CommandTableTest, TheFileViewAndHelpMenusHoldTheirCommands)
{
    Start(false);
    EXPECT_EQ(Texts(MenuNamed("File")),
              juce::StringArray({"New", "|", "Save", "Save As...", "|", "Import", "Export", "|", "Auto-Update"}));
    EXPECT_EQ(Texts(MenuNamed("View")), juce::StringArray({"MIDI Console", "Diagnosis"}));
    EXPECT_EQ(Texts(MenuNamed("Help")), juce::StringArray({"Open Manual", "|", "About Norvane"}));
    EXPECT_TRUE(Texts(MenuNamed("Other")).isEmpty());
}

TEST_F(CommandTableTest, AutoUpdateTicksOnlyWhenEnabledAndToggles)
{
    struct Case
    {
        const char* stored; // nullptr: no value
        bool ticked;
        const char* afterToggle;
    };
    const Case cases[] = {
        {"AUTO_UPDATE_ENABLED", true, "AUTO_UPDATE_DISABLED"},
        {"AUTO_UPDATE_DISABLED", false, "AUTO_UPDATE_ENABLED"},
        {"sometimes", false, "AUTO_UPDATE_ENABLED"},
        {nullptr, false, "AUTO_UPDATE_ENABLED"},
    };
    Start(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "missing");
        if (c.stored != nullptr)
            WriteSetting(kAutoUpdateKey, c.stored);
        else
        {
            auto settings = OpenSettingsFile();
            settings->removeValue(kAutoUpdateKey);
            ASSERT_TRUE(settings->save());
        }
        EXPECT_EQ(IsTicked(CommandIds::kAutoUpdate), c.ticked);
        EXPECT_TRUE(Invoke(CommandIds::kAutoUpdate));
        EXPECT_EQ(ReadSetting(kAutoUpdateKey), c.afterToggle);
    }
}

TEST_F(CommandTableTest, TheAutoUpdateDefaultIsWrittenOnlyWhenMissing)
{
    EXPECT_FALSE(kPreferencesFile().existsAsFile());
    {
        MainController controller;
        EXPECT_EQ(ReadSetting(kAutoUpdateKey), kAutoUpdateEnabled);
    }
    WriteSetting(kAutoUpdateKey, kAutoUpdateDisabled);
    {
        MainController controller;
        EXPECT_EQ(ReadSetting(kAutoUpdateKey), kAutoUpdateDisabled);
    }
}

TEST_F(CommandTableTest, ADamagedSettingsFileNeverTurnsAutoUpdateOn)
{
    const std::string cut = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                            "  <VALUE name=\"DIAGNOSTIC_MODE\" val=\"QA\"/>\n  <VALUE name=\"AUTO_UP";
    WriteFile(kPreferencesFile(), cut);
    {
        CaptureStdout quiet;
        MainController controller;
    }
    EXPECT_EQ(ReadSetting(kAutoUpdateKey), kAutoUpdateDisabled);
    EXPECT_EQ(ReadSetting(kDiagnosticModeKey), "QA");
    const auto kept =
        kPreferencesFile().getParentDirectory().findChildFiles(juce::File::findFiles, false, "nrvu.pref.damaged-*");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFile(kept[0]), cut);
}

TEST_F(CommandTableTest, ConsoleDiagnosisAboutAndInternalActOnTheirViews)
{
    Plug("TorranPad");
    Start();
    // The console: visibility flips each time and the tick follows.
    EXPECT_FALSE(IsTicked(CommandIds::kMidiConsole));
    EXPECT_TRUE(Invoke(CommandIds::kMidiConsole));
    EXPECT_TRUE(mConsole->isVisible());
    EXPECT_TRUE(IsTicked(CommandIds::kMidiConsole));
    EXPECT_TRUE(Invoke(CommandIds::kMidiConsole));
    EXPECT_FALSE(mConsole->isVisible());

    // Diagnosis needs test suites; opening it picks the controller-map tab.
    const bool hasSuites = !Device::GetInstance()->testSuites.empty();
    EXPECT_EQ(IsActive(CommandIds::kDiagnosis), hasSuites);
    if (hasSuites)
    {
        juce::TabbedComponent& tabs = mMain->GetRodaruPanel().GetTabs();
        tabs.setCurrentTabIndex(0);
        EXPECT_TRUE(Invoke(CommandIds::kDiagnosis));
        EXPECT_TRUE(mTestPanel->isVisible());
        EXPECT_TRUE(IsTicked(CommandIds::kDiagnosis));
        EXPECT_EQ(tabs.getCurrentTabIndex(), tabs.getNumTabs() - 2);
    }
    Select("Kestrel 49");
    EXPECT_FALSE(IsActive(CommandIds::kDiagnosis));

    EXPECT_TRUE(Invoke(CommandIds::kAbout));
    EXPECT_TRUE(mAbout->isVisible());
    EXPECT_TRUE(mAbout->isAlwaysOnTop());

    EXPECT_TRUE(Invoke(CommandIds::kInternal));
    EXPECT_EQ(mDevicePanel->GetFirmwareButton().getButtonText(), "Unknown");
}

namespace
{
// Openers whose parent is this one, running or ended and not waited for. Other children do not
// count: JUCE's own theme query (gsettings) stays unreaped when it answers late.
int OpenerProcesses()
{
    const std::string self = std::to_string(::getpid());
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its last ")".
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto nameStart = stat.find('(');
        const auto nameEnd = stat.rfind(')');
        if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart)
            continue;
        std::istringstream rest(stat.substr(nameEnd + 1));
        std::string state, parent;
        rest >> state >> parent;
        count += parent == self && stat.substr(nameStart + 1, nameEnd - nameStart - 1) == "xdg-open" ? 1 : 0;
    }
    return count;
}

// Puts a folder first in PATH while it lives.
class PathFirst
{
public:
    explicit PathFirst(const juce::File& folder)
        : mPrevious(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "")
    {
        ::setenv("PATH", (folder.getFullPathName().toStdString() + ":" + mPrevious).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", mPrevious.c_str(), 1); }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::string mPrevious;
};
} // namespace

// The guide goes to the desktop's opener, a stand-in here found first in PATH; the opener is
// always reaped, and the user hears of a guide that is missing or that nothing could open.
TEST_F(CommandTableTest, OpenManualReportsWhatCannotBeOpenedAndLeavesNoChildBehind)
{
    Start(false);
    const juce::File bin = DataRoot().getChildFile("bin");
    bin.createDirectory();
    const juce::File record = bin.getChildFile("opened.txt");
    const juce::File opener = bin.getChildFile("xdg-open");
    const PathFirst pathFirst(bin);
    const juce::File manual = kResourcesDir().getChildFile("User_Guide.pdf");

    struct Case
    {
        bool present;
        int exitCode;
        const char* error; // empty: none
    };
    for (const Case& c :
         {Case{true, 0, ""}, Case{true, 3, "No program could open the manual"}, Case{false, 0, "was not found"}})
    {
        SCOPED_TRACE(c.exitCode);
        record.deleteFile();
        opener.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.getFullPathName() + "\"\nexit " +
                                   juce::String(c.exitCode) + "\n",
                               false, false, "\n");
        opener.setExecutePermission(true);
        if (c.present)
            manual.replaceWithText("%PDF-1.4");
        else
            manual.deleteFile();
        const std::size_t alertsBefore = mModal.Records().size();

        EXPECT_TRUE(Invoke(CommandIds::kOpenManual));

        if (c.present)
        {
            ASSERT_TRUE(PumpUntil([&] { return record.existsAsFile() && OpenerProcesses() == 0; }))
                << OpenerProcesses() << " opener(s) left";
            EXPECT_EQ(record.loadFileAsString(), manual.getFullPathName() + "\n");
        }
        if (juce::String(c.error).isEmpty())
        {
            Pump(100);
            EXPECT_EQ(mModal.Records().size(), alertsBefore);
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return mModal.Records().size() > alertsBefore; }));
        const auto& alert = mModal.Records().back();
        EXPECT_EQ(alert.title, "Error");
        EXPECT_TRUE(alert.text.contains(c.error)) << alert.text;
        EXPECT_TRUE(alert.text.contains(manual.getFullPathName())) << alert.text;
    }
}

TEST_F(CommandTableTest, FirmwareUpgradeNeedsASelectedDevice)
{
    Start(false);
    EXPECT_FALSE(IsActive(CommandIds::kFirmwareUpgrade));
    mDevicePanel->ResetDeviceList();
    WaitForDevice(mDevicePanel->GetDeviceSelector().getItemText(0));
    EXPECT_TRUE(IsActive(CommandIds::kFirmwareUpgrade));
}

TEST_F(CommandTableTest, PickedControlsAndIncomingControlsSelectTheirItem)
{
    Plug("TorranPad");
    Start();
    DeviceImageComponent& picture = Picture();
    const std::vector<juce::Button*> buttons = picture.GetControlButtons();
    ASSERT_GE(buttons.size(), 2u);
    const auto controlOf = [&](size_t index) { return dynamic_cast<ControlButton*>(buttons.at(index))->GetItem(); };
    // The control the centre panel's page of a control's tab shows.
    const auto shownWith = [&](const Control* control) -> const Control*
    {
        const ItemFieldPanel* page = mMain->GetRodaruPanel().GetFieldPanel(control->GetTabName());
        return page != nullptr ? page->GetShownControl() : nullptr;
    };
    EXPECT_EQ(shownWith(controlOf(0)), controlOf(0));

    // A click on a control of the picture.
    buttons[1]->triggerClick();
    Pump(50);
    EXPECT_EQ(shownWith(controlOf(1)), controlOf(1));

    // A control message from the device that matched a sub-item selects its control.
    const Control* control = controlOf(0);
    ASSERT_FALSE(control->GetItems().empty());
    const Item* item = control->GetItems().front();
    const Item* matched = item->GetSubItems().empty() ? item : item->GetSubItems().front();
    Script().selectedItem = matched;
    Script().lastControlNumber = 7;
    Script().lastControlValue = 100;
    Protocol()->sendSynchronousChangeMessage();
    EXPECT_TRUE(buttons[0]->getToggleState());
    EXPECT_FALSE(buttons[1]->getToggleState());
    EXPECT_EQ(shownWith(control), control);

    // With a suite running, the test panel receives the control of the reported item and both numbers.
    ASSERT_FALSE(mTestPanel->GetSuiteButtons().empty());
    mTestPanel->buttonClicked(mTestPanel->GetSuiteButtons().front().get());
    ASSERT_TRUE(
        PumpUntil([&] { return mTestPanel->GetCurrentSuite() == 0 && !mTestPanel->IsParameterCheckRunning(); }));
    Protocol()->sendSynchronousChangeMessage();
    EXPECT_TRUE(
        mTestPanel->GetStatusText().contains(" : Received : " + control->GetId() + " | 7 | 100 HexFormat 7 | 64"))
        << mTestPanel->GetStatusText();

    // One that matched nothing still reaches the test panel, without a control.
    Script().selectedItem = nullptr;
    Script().lastControlNumber = 9;
    Protocol()->sendSynchronousChangeMessage();
    EXPECT_TRUE(mTestPanel->GetStatusText().contains(" : Received :  | 9 | 100")) << mTestPanel->GetStatusText();
    EXPECT_TRUE(buttons[0]->getToggleState());
}
