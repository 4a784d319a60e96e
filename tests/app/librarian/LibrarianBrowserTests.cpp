// The two preset browsers of the shipped librarian view under Xvfb, over the real computer tree and
// the device tree of the simulated Quandor: their build, partners and mode toggles, and real drags
// through the view's drag container between the computer and the synthesizer.
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/PresetBrowser.h"
#include "app/librarian/PresetBrowserListBoxRow.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "platform/ScriptedModal.h"
#include "tests/support/FileShapes.h"
#include "uilibrary/widgets/Button.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace nrv::test;
using Velmora::TorvikRodaru::PresetBrowser;
using Velmora::TorvikRodaru::PresetBrowserListBox;
using Velmora::TorvikRodaru::PresetBrowserListBoxRow;
namespace fs = std::filesystem;

namespace
{
std::vector<std::uint8_t> BrowserPattern(std::size_t size, int seed)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 5 + static_cast<std::size_t>(seed)) & 0xFF);
    return data;
}

class LibrarianBrowserTest : public LibrarianTest
{
protected:
    ~LibrarianBrowserTest() override
    {
        if (librarian.GetView() != nullptr && librarian.GetView()->isOnDesktop())
            librarian.GetView()->removeFromDesktop();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    TorvikRodaruView& View() { return *librarian.GetView(); }
    PresetBrowser& Browser(const std::string& name)
    {
        auto* browser = dynamic_cast<PresetBrowser*>(View().GetBuilder()->FindComponent(name));
        if (browser == nullptr)
            throw std::runtime_error("no browser " + name);
        return *browser;
    }
    PresetBrowser& Computer() { return Browser("QuandorComputerBrowser"); }
    PresetBrowser& Device() { return Browser("QuandorDeviceBrowser"); }

    // A copy of the shipped description with each first text replaced by the second.
    std::string Variant(const std::string& name, const std::vector<std::pair<std::string, std::string>>& changes)
    {
        juce::String text =
            juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRodaru_gui.xml").loadFileAsString();
        for (const auto& [from, to] : changes)
        {
            EXPECT_TRUE(text.contains(from)) << from;
            text = text.replace(from, to);
        }
        const juce::File file = DataRoot().getChildFile("resources/okvar").getChildFile(name);
        WriteFile(file, text.toStdString());
        return file.getFullPathName().toStdString();
    }

    // The view in a window of its own, beside the screen: the display's real pointer can never be
    // over it, so no crossing or motion event of the display (a button-less event ends a drag)
    // reaches the window, whatever moves the pointer and whenever the display's events are read.
    // The pointer is driven through the window's peer.
    void ShowView()
    {
        const juce::Rectangle<int> screens = juce::Desktop::getInstance().getDisplays().getTotalBounds(false);
        View().setTopLeftPosition(screens.getRight() + 100, screens.getY());
        View().addToDesktop(0);
        View().setVisible(true);
    }
    void Pointer(juce::Component& target, juce::Point<int> at, bool down, juce::ModifierKeys keys = {})
    {
        const juce::Point<float> local = View().getLocalPoint(&target, at).toFloat();
        View().getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, local,
                                           down ? keys.withFlags(juce::ModifierKeys::leftButtonModifier) : keys,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    // Presses on `from`, drags a little inside it, then onto `to`.
    void StartDrag(juce::Component& from, juce::Component& to, juce::Point<int> at, juce::ModifierKeys keys = {})
    {
        const juce::Point<int> centre = from.getLocalBounds().getCentre();
        Pointer(from, centre, false, keys);
        Pointer(from, centre, true, keys);
        Pointer(from, centre.translated(2, 1), true, keys);
        Pointer(to, at, true, keys);
        Pointer(to, at.translated(1, 0), true, keys);
    }
    void EndDrag(juce::Component& on, juce::Point<int> at, juce::ModifierKeys keys = {})
    {
        Pointer(on, at, false, keys);
        EXPECT_TRUE(PumpUntil([this] { return !View().isDragAndDropActive(); }));
    }

    static PresetBrowserListBoxRow& Row(PresetBrowserListBox& list, int row)
    {
        auto* component = dynamic_cast<PresetBrowserListBoxRow*>(list.getComponentForRowNumber(row));
        if (component == nullptr)
            throw std::runtime_error("no row " + std::to_string(row));
        return *component;
    }

    // Preset stores the synthesizer received.
    int PresetWrites() const
    {
        int writes = 0;
        for (const juce::MidiMessage& message : devices.at(0)->GetReceivedMessages())
            writes += message.getRawDataSize() > 9 && message.getRawData()[8] == 27 ? 1 : 0;
        return writes;
    }

    // The synthesizer's bank 4 holds "Dev0" to "Dev15"; the computer has the project "Mine" whose
    // preset (0, 2, 0) came from the synthesizer's slot (4, 3).
    SynthesizerPersonality* OpenWithSynthesizer()
    {
        SynthesizerPersonality* synth = PlugSynthesizer();
        for (int slot = 0; slot < 16; ++slot)
        {
            std::array<std::uint8_t, 32> info{};
            const std::string name = "Dev" + std::to_string(slot);
            std::copy(name.begin(), name.end(), info.begin() + 9);
            synth->SetSlot(4 * 16 + slot, info, BrowserPattern(64, slot));
        }
        OpenLibrarian();
        ConnectLibrarian();
        ComputerPresetTree& local = librarian.GetComputerTree();
        EXPECT_EQ(local.CreateProject("Mine"), 0);
        EXPECT_TRUE(local.CopyPreset(2, librarian.GetDeviceTree(), 0, 4, 3, 0, 2, 0, false));
        Computer().ShowSelection(0, 0, 0);
        ShowView();
        return synth;
    }
};
} // namespace

TEST_F(LibrarianBrowserTest, TheShippedViewHoldsTwoPartneredBrowsersWithTheirModeToggles)
{
    OpenLibrarian();
    PresetBrowser& computer = Computer();
    PresetBrowser& device = Device();
    EXPECT_EQ(computer.GetTree(), &librarian.GetComputerTree());
    EXPECT_EQ(device.GetTree(), &librarian.GetDeviceTree());
    EXPECT_EQ(computer.GetController(), &librarian);
    EXPECT_EQ(computer.GetPartner(), &device);
    EXPECT_EQ(device.GetPartner(), &computer);
    EXPECT_FALSE(computer.IsGridMode());
    EXPECT_FALSE(device.IsGridMode());
    EXPECT_NE(computer.GetNewProjectButton(), nullptr);
    EXPECT_EQ(device.GetNewProjectButton(), nullptr);
    // Built, both show the first preset of their tree.
    EXPECT_EQ(device.GetBankList().getSelectedRow(), 0);
    EXPECT_EQ(device.GetPresetList().getSelectedRow(), 0);
    EXPECT_EQ(device.GetProjectList().getSelectedRow(), 0);

    // Each toggle drives its browser's "setdisplaymode".
    auto* computerToggle = View().GetBuilder()->FindComponent("QuandorComputerGrid");
    auto* deviceToggle = View().GetBuilder()->FindComponent("QuandorDeviceGrid");
    ASSERT_NE(computerToggle, nullptr);
    ASSERT_NE(deviceToggle, nullptr);
    const auto click = [](juce::Component& component)
    {
        const juce::Point<float> centre = component.getLocalBounds().getCentre().toFloat();
        const juce::Time now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), centre,
                                     juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                     &component, now, centre, now, 1, false);
        component.mouseDown(event);
        component.mouseUp(event);
    };
    click(*computerToggle);
    EXPECT_TRUE(computer.IsGridMode());
    click(*computerToggle);
    EXPECT_FALSE(computer.IsGridMode());
    click(*deviceToggle);
    EXPECT_TRUE(device.IsGridMode());
    click(*deviceToggle);
    EXPECT_FALSE(device.IsGridMode());
    EXPECT_FALSE(computer.IsGridMode());
}

TEST_F(LibrarianBrowserTest, OnlyExactlyTwoBrowsersArePartnered)
{
    OpenLibrarian();
    const std::string deviceLine = R"(<devicepresetbrowser title="QuandorDeviceBrowser")";
    struct Case
    {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"one", Variant("one.xml", {{deviceLine, R"(<smartcomponent title="QuandorDeviceBrowser")"},
                                    {R"(dest="QuandorDeviceBrowser")", R"(dest="QuandorComputerBrowser")"}})},
        {"three",
         Variant("three.xml", {{deviceLine, R"(<devicepresetbrowser title="QuandorThird" x="0" y="0" w="90" h="90"/>)" +
                                                deviceLine}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(View().BuildView(c.path, false));
        EXPECT_EQ(Computer().GetPartner(), nullptr);
    }
}

TEST_F(LibrarianBrowserTest, ADisplayModeThatIsNoNumberFailsTheBuildWithTheReadersText)
{
    OpenLibrarian();
    for (const char* text : {"invalid stoi argument", "stoi argument out of range"})
    {
        SCOPED_TRACE(text);
        const std::string value = std::string(text) == "invalid stoi argument" ? "abc" : "99999999999";
        const std::string path = Variant("mode.xml", {{R"(<devicepresetbrowser title="QuandorDeviceBrowser")",
                                                       R"(<devicepresetbrowser title="QuandorDeviceBrowser" displaymode=")" +
                                                           value + R"(")"}});
        CapturedLogLines log("gui info\n");
        EXPECT_FALSE(View().BuildView(path, false));
        EXPECT_EQ(log.Count(text), 1);
    }
}

TEST_F(LibrarianBrowserTest, AComputerPresetRowDroppedOnADeviceCellWritesThatSlotOnce)
{
    SynthesizerPersonality* synth = OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    PresetBrowser& device = Device();
    device.SetDisplayMode(PresetBrowser::kGridMode);
    librarian.GetComputerTree().SetCurrentSelection(0, 2, 0);
    ASSERT_EQ(computer.GetPresetList().getSelectedRow(), 0);
    const int writesBefore = PresetWrites();

    juce::Component& cell = device.GetGrid().GetCell(9, 4);
    StartDrag(Row(computer.GetPresetList(), 0), cell, cell.getLocalBounds().getCentre());
    ASSERT_TRUE(View().isDragAndDropActive());
    EXPECT_TRUE(cell.isShowing());
    EXPECT_EQ(device.GetGrid().GetDropBank(), 9);
    EXPECT_EQ(device.GetGrid().GetDropPreset(), 4);
    EXPECT_FALSE(computer.GetProjectList().IsShowingSelection());
    EndDrag(cell, cell.getLocalBounds().getCentre().translated(1, 0));

    EXPECT_EQ(PresetWrites() - writesBefore, 1);
    EXPECT_EQ(synth->GetData(9 * 16 + 4), BrowserPattern(64, 3));
    EXPECT_EQ(librarian.GetDeviceTree().GetPreset(0, 9, 4).name, "Dev3");
    EXPECT_EQ(device.GetGrid().GetCurrentBank(), 9);
    EXPECT_EQ(device.GetGrid().GetCurrentPreset(), 4);
    EXPECT_TRUE(computer.GetProjectList().IsShowingSelection());
    EXPECT_TRUE(device.GetGrid().IsShowingSelection());
}

TEST_F(LibrarianBrowserTest, ADeviceBankDroppedOnTheSameComputerBankInTheGridIsCopied)
{
    OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    PresetBrowser& device = Device();
    computer.SetDisplayMode(PresetBrowser::kGridMode);
    device.SetDisplayMode(PresetBrowser::kGridMode);
    ASSERT_EQ(librarian.GetComputerTree().GetBank(0, 4).name, "Mine-B5");

    auto& bankCell = device.GetGrid().GetBankCell(4);
    auto& target = computer.GetGrid().GetBankCell(4);
    Pointer(bankCell, bankCell.getLocalBounds().getCentre(), false);
    StartDrag(bankCell, target, target.getLocalBounds().getCentre());
    ASSERT_TRUE(View().isDragAndDropActive());
    EXPECT_EQ(computer.GetGrid().GetDropBank(), 4);
    EndDrag(target, target.getLocalBounds().getCentre());

    EXPECT_EQ(librarian.GetComputerTree().GetBank(0, 4).name, "HW BANK B5");
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(librarian.GetComputerTree().GetPreset(0, 4, slot).name, "Dev" + std::to_string(slot));
    EXPECT_EQ(computer.GetGrid().GetCurrentBank(), 4);
    EXPECT_EQ(computer.GetGrid().GetCurrentPreset(), 0);
    EXPECT_EQ(computer.GetGrid().GetDropBank(), -1);
}

TEST_F(LibrarianBrowserTest, ADragRestingOnABankRowOpensIt)
{
    OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    librarian.GetComputerTree().SetCurrentSelection(0, 2, 5);
    PresetBrowserListBox& banks = computer.GetBankList();
    PresetBrowserListBox& presets = computer.GetPresetList();
    const auto middle = [&banks](int row) { return banks.getRowPosition(row, true).getCentre(); };
    const auto names = [this](int bank) { return librarian.GetComputerTree().GetPresetNames(0, bank); };

    // Driven by the timer's callback: the row waits, then opens.
    StartDrag(Row(presets, 5), banks, middle(7));
    ASSERT_TRUE(View().isDragAndDropActive());
    EXPECT_TRUE(banks.isTimerRunning());
    EXPECT_EQ(banks.GetPendingRow(), 7);
    EXPECT_EQ(presets.GetNames(), names(2));
    banks.timerCallback();
    EXPECT_FALSE(banks.isTimerRunning());
    EXPECT_EQ(banks.GetHighlightedRow(), 7);
    EXPECT_EQ(presets.GetNames(), names(7));

    // And by the real timer.
    Pointer(banks, middle(9), true);
    EXPECT_EQ(banks.GetPendingRow(), 9);
    EXPECT_TRUE(PumpUntil([&] { return presets.GetNames() == names(9); }));
    EXPECT_EQ(banks.GetHighlightedRow(), 9);

    // Dropped on the bank list, a preset does nothing; the end shows the selection again.
    EndDrag(banks, middle(9));
    EXPECT_EQ(presets.GetNames(), names(2));
    EXPECT_EQ(presets.getSelectedRow(), 5);
    EXPECT_EQ(banks.GetHighlightedRow(), -1);
    EXPECT_EQ(librarian.GetComputerTree().GetCurrentSelection(), (IPresetTree::Position{0, 2, 5}));
}

// Real drags through the view's container, in the order JUCE delivers a release: the dragged row's
// mouse-up, then the drop. A bank opened by resting on it is where the drop lands, in both
// directions, and once the drag has ended no row is drawn as a target any more.
TEST_F(LibrarianBrowserTest, ADropAfterABankHasOpenedLandsInItAndLeavesNoTargetDrawn)
{
    SynthesizerPersonality* synth = OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    PresetBrowser& device = Device();
    ComputerPresetTree& local = librarian.GetComputerTree();
    librarian.GetDeviceTree().SetCurrentSelection(0, 4, 2);
    ASSERT_EQ(computer.GetBankList().getSelectedRow(), 0);
    const auto middle = [](PresetBrowserListBox& list, int row) { return list.getRowPosition(row, true).getCentre(); };
    const auto noTargetDrawn = [&](PresetBrowser& browser)
    {
        for (PresetBrowserListBox* list : {&browser.GetBankList(), &browser.GetPresetList()})
        {
            if (list->GetHighlightedRow() != -1)
                return false;
            for (int row = 0; row < list->getNumRows(); ++row)
                if (Row(*list, row).IsHighlighted())
                    return false;
        }
        return true;
    };

    // "Dev2" of the synthesizer's bank E onto the computer's bank D, resting until it opens, then
    // over bank F without a pause onto preset row 5.
    PresetBrowserListBox& banks = computer.GetBankList();
    PresetBrowserListBox& presets = computer.GetPresetList();
    StartDrag(Row(device.GetPresetList(), 2), banks, middle(banks, 3));
    ASSERT_TRUE(PumpUntil([&] { return presets.GetNames() == local.GetPresetNames(0, 3); }));
    Pointer(banks, middle(banks, 5), true);
    Pointer(presets, middle(presets, 5), true);
    EXPECT_EQ(presets.GetHighlightedRow(), 5);
    const std::string untouched = local.GetPreset(0, 0, 5).name;
    EndDrag(presets, middle(presets, 5));
    EXPECT_EQ(local.GetPreset(0, 3, 5).name, "Dev2");
    EXPECT_EQ(local.GetPreset(0, 0, 5).name, untouched);
    ASSERT_TRUE(PumpUntil([&] { return presets.IsShowingSelection(); }));
    EXPECT_EQ(local.GetCurrentSelection(), (IPresetTree::Position{0, 3, 5}));
    EXPECT_TRUE(noTargetDrawn(computer));
    EXPECT_TRUE(noTargetDrawn(device));

    // With Alt, the computer's preset row 0 (of bank D now) onto the synthesizer's bank C, resting
    // until it opens, then onto its row 6: slot C7, not A7.
    const juce::ModifierKeys alt(juce::ModifierKeys::altModifier);
    PresetBrowserListBox& deviceBanks = device.GetBankList();
    PresetBrowserListBox& devicePresets = device.GetPresetList();
    const int writesBefore = PresetWrites();
    const auto slotA7 = synth->GetInfo(6);
    StartDrag(Row(presets, 0), deviceBanks, middle(deviceBanks, 2));
    ASSERT_TRUE(PumpUntil([&] { return deviceBanks.GetHighlightedRow() == 2; }));
    Pointer(devicePresets, middle(devicePresets, 6), true, alt);
    juce::ModifierKeys::currentModifiers = alt;
    EndDrag(devicePresets, middle(devicePresets, 6), alt);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ(PresetWrites() - writesBefore, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(synth->GetInfo(2 * 16 + 6).data()) + 9), "Mine-B4-P1");
    EXPECT_EQ(synth->GetInfo(6), slotA7);
    ASSERT_TRUE(PumpUntil([&] { return devicePresets.IsShowingSelection(); }));
    EXPECT_EQ(librarian.GetDeviceTree().GetCurrentSelection(), (IPresetTree::Position{0, 2, 6}));
    EXPECT_TRUE(noTargetDrawn(computer));
    EXPECT_TRUE(noTargetDrawn(device));
}

// Right after a drop on the computer's preset row 5, row 0 dragged onto the synthesizer is the
// preset sent.
TEST_F(LibrarianBrowserTest, TheDragAfterADropCarriesTheRowThePointerGrabbed)
{
    SynthesizerPersonality* synth = OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    PresetBrowser& device = Device();
    librarian.GetDeviceTree().SetCurrentSelection(0, 4, 2);
    PresetBrowserListBox& presets = computer.GetPresetList();
    PresetBrowserListBox& devicePresets = device.GetPresetList();
    const auto middle = [](PresetBrowserListBox& list, int row) { return list.getRowPosition(row, true).getCentre(); };

    StartDrag(Row(devicePresets, 2), presets, middle(presets, 5));
    EndDrag(presets, middle(presets, 5));
    EXPECT_EQ(librarian.GetComputerTree().GetPreset(0, 0, 5).name, "Dev2");

    StartDrag(Row(presets, 0), devicePresets, middle(devicePresets, 9));
    EndDrag(devicePresets, middle(devicePresets, 9));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(synth->GetInfo(4 * 16 + 9).data()) + 9), "Mine-B1-P1");
}

// A computer preset whose file went missing, was damaged, became a pipe or grew larger than any
// preset outside the program, dragged onto the synthesizer: the warning names the computer's file
// and what it is (a file that is there is never called missing), the connected synthesizer is not
// blamed and receives nothing.
TEST_F(LibrarianBrowserTest, ADropOfAComputerPresetWhoseFileIsGoneOrDamagedNamesThatFile)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    PresetBrowserListBox& slots = Device().GetPresetList();
    struct Case
    {
        const char* name;
        int slot;
        std::function<bool(const fs::path&)> make; // puts what the slot's file becomes in its place
        std::string why;
    };
    const Case cases[] = {
        {"deleted", 3, [](const fs::path&) { return true; }, "is missing."},
        {"damaged", 4,
         [](const fs::path& f)
         {
             WriteFile(juce::File(f.string()), "not a preset");
             return true;
         },
         "is not a preset file."},
        {"a pipe", 5, [](const fs::path& f) { return ::mkfifo(f.c_str(), 0644) == 0; }, "is not a regular file."},
        {"larger than any preset", 6,
         [](const fs::path& f) { return MakeSparseFile(f.string(), Velmora::TorvikRodaru::Preset::kFileBound + 1); },
         "is larger than any preset file (" + std::to_string(Velmora::TorvikRodaru::Preset::kFileBound) + " bytes)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        librarian.GetComputerTree().SetCurrentSelection(0, 1, c.slot);
        const fs::path file = librarian.GetComputerTree().GetPreset(0, 1, c.slot).path;
        ASSERT_TRUE(fs::remove(file));
        ASSERT_TRUE(c.make(file));
        const int writesBefore = PresetWrites();
        const std::size_t shown = modal.Records().size();
        modal.PressButton("OK");

        const juce::Point<int> at = slots.getRowPosition(6, true).getCentre();
        StartDrag(Row(computer.GetPresetList(), c.slot), slots, at);
        ASSERT_TRUE(View().isDragAndDropActive());
        EndDrag(slots, at);

        ASSERT_EQ(modal.Records().size(), shown + 1);
        EXPECT_EQ(modal.Records().back().title, "Drop failed");
        // The box breaks the file's path, a word wider than it, into lines it holds.
        EXPECT_EQ(modal.Records().back().text.removeCharacters("\n").toStdString(),
                  "The preset could not be copied.The computer's preset file \"" + file.string() + "\" " + c.why);
        EXPECT_EQ(PresetWrites(), writesBefore);
    }
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// The synthesizer switched off after connecting: a drop either way says it does not answer, and
// the computer's file stays as it was.
TEST_F(LibrarianBrowserTest, ADropWhileTheSynthesizerIsSwitchedOffSaysItDoesNotAnswer)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    OpenWithSynthesizer();
    PresetBrowser& computer = Computer();
    PresetBrowser& device = Device();
    librarian.GetComputerTree().SetCurrentSelection(0, 2, 0);
    const fs::path file = librarian.GetComputerTree().GetPreset(0, 2, 0).path;
    const std::string before = ReadFile(juce::File(file.string()));
    nrv::devicesim::Faults off;
    off.noReply = true;
    devices.at(0)->SetFaults(off);
    ShortWaits silence;

    const std::string answer = "The synthesizer does not answer. Is it connected and switched on?";
    PresetBrowserListBox& slots = device.GetPresetList();
    const juce::Point<int> onDevice = slots.getRowPosition(6, true).getCentre();
    modal.PressButton("OK");
    StartDrag(Row(computer.GetPresetList(), 0), slots, onDevice);
    EndDrag(slots, onDevice);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records().back().text.toStdString(), "The preset could not be copied.\n" + answer);

    PresetBrowserListBox& presets = computer.GetPresetList();
    const juce::Point<int> onComputer = presets.getRowPosition(0, true).getCentre();
    modal.PressButton("OK");
    StartDrag(Row(slots, 2), presets, onComputer);
    EndDrag(presets, onComputer);
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records().back().text.toStdString(), "The preset could not be copied.\n" + answer);
    EXPECT_EQ(ReadFile(juce::File(file.string())), before);
    EXPECT_EQ(librarian.GetComputerTree().GetPreset(0, 2, 0).path, file);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Each mode toggle names the mode its browser shows, in both modes.
TEST_F(LibrarianBrowserTest, EachModeToggleReadsTheModeItsBrowserShows)
{
    OpenLibrarian();
    for (const auto& [toggleName, browserName] :
         {std::pair<std::string, std::string>{"QuandorComputerGrid", "QuandorComputerBrowser"},
          {"QuandorDeviceGrid", "QuandorDeviceBrowser"}})
    {
        SCOPED_TRACE(toggleName);
        auto* toggle = dynamic_cast<Velmora::JuceVelmoraLib::Button*>(View().GetBuilder()->FindComponent(toggleName));
        ASSERT_NE(toggle, nullptr);
        PresetBrowser& browser = Browser(browserName);
        for (int flip = 0; flip < 3; ++flip)
        {
            EXPECT_EQ(toggle->GetText(), browser.IsGridMode() ? "Grid" : "Lists") << flip;
            toggle->SetToggleState(!toggle->GetToggleState());
        }
    }
}

// The computer's grid over a new project, whose presets are all empty, shows its selected cell.
TEST_F(LibrarianBrowserTest, TheGridShowsItsSelectedCellAlsoWhenThePresetIsEmpty)
{
    OpenLibrarian();
    ASSERT_EQ(librarian.GetComputerTree().CreateProject("Fresh"), 0);
    PresetBrowser& computer = Computer();
    computer.SetDisplayMode(PresetBrowser::kGridMode);
    librarian.GetComputerTree().SetCurrentSelection(0, 3, 5);
    auto& grid = computer.GetGrid();
    ASSERT_TRUE(grid.GetCell(3, 5).IsEmpty());
    ASSERT_EQ(grid.GetCurrentBank(), 3);
    ASSERT_EQ(grid.GetCurrentPreset(), 5);
    const auto selectionPixels = [](juce::Component& cell)
    {
        const juce::Image image = cell.createComponentSnapshot(cell.getLocalBounds());
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y).getPixelARGB().getNativeARGB() ==
                                 juce::Colour(24, 135, 240).getPixelARGB().getNativeARGB()
                             ? 1
                             : 0;
        return count;
    };
    EXPECT_GT(selectionPixels(grid.GetCell(3, 5)), 0);
    EXPECT_EQ(selectionPixels(grid.GetCell(3, 6)), 0);
    // While a drag runs the selection is hidden.
    grid.SetShowSelection(false);
    EXPECT_EQ(selectionPixels(grid.GetCell(3, 5)), 0);
    grid.SetShowSelection(true);
}

// The synthesizer's narrow grid keeps a gap between every two preset numbers, "10" to "16" too.
TEST_F(LibrarianBrowserTest, TheGridsPresetNumbersNeverRunTogether)
{
    OpenLibrarian();
    for (const char* name : {"QuandorDeviceBrowser", "QuandorComputerBrowser"})
    {
        SCOPED_TRACE(name);
        PresetBrowser& browser = Browser(name);
        browser.SetDisplayMode(PresetBrowser::kGridMode);
        auto& grid = browser.GetGrid();
        ASSERT_GT(grid.getWidth(), 0);
        for (int preset = 0; preset < 16; ++preset)
        {
            juce::Label& label = grid.GetNumberLabel(preset);
            const juce::Font font = label.getLookAndFeel().getLabelFont(label);
            const float text = font.getStringWidthFloat(label.getText());
            // Centred in its column, with three pixels free between two numbers.
            EXPECT_LE(text + 3.0f, static_cast<float>(label.getWidth())) << label.getText();
            EXPECT_GE(font.getHeight(), 7.0f) << label.getText();
        }
    }
}
