// The librarian's view built from the shipped description under Xvfb: its place, the watched
// buttons and toggles, the sequence operations through the modal seam against the simulated
// synthesizer, every setting widget driven by mouse events, failing builds and drag texts.
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/DevicePresetTree.h"
#include "app/librarian/DragDescription.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/PresetBrowserListBoxRow.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "platform/ScriptedModal.h"
#include "tests/support/RemovedAtEnd.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/Slider.h"

#include <gtest/gtest.h>

#include <map>

using namespace nrv::test;
using Velmora::JuceVelmoraLib::ButtonControlled;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

namespace
{
// Builds the librarian's view from its description and works it by handing made-up mouse events
// straight to the widgets' handlers. What came of a gesture is read from the view's getters, the
// librarian's mode flags, the parameter descriptors and the simulated synthesizer's records. Tests
// that need a link plug the synthesizer in first, then open the librarian and connect it. A dialog
// runs inside the click that opens it, so its answer is queued on the scripted modal before the
// click. Sequence writes reach the synthesizer later and are waited for with PumpUntil.
juce::MouseEvent MouseEventOn(juce::Component& component, juce::Point<float> down, juce::Point<float> at)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    // The event counts as one click and is not flagged as dragged, even when DragUp makes it. A
    // widget that follows the pointer has to take the distance from `at` and `down`.
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, down, now, 1, false);
}

// A press and release in the middle of the component.
void Click(juce::Component& component)
{
    const juce::Point<float> centre(component.getWidth() / 2.0f, component.getHeight() / 2.0f);
    // Calling the handlers directly skips JUCE's hit test and event dispatch, so a widget covered
    // by another one is reached all the same.
    component.mouseDown(MouseEventOn(component, centre, centre));
    component.mouseUp(MouseEventOn(component, centre, centre));
}

// A press dragged `pixels` upwards, then released.
void DragUp(juce::Component& component, float pixels)
{
    const juce::Point<float> centre(component.getWidth() / 2.0f, component.getHeight() / 2.0f);
    // Screen y grows downwards, so up is minus. A negative `pixels` drags down, which the settings
    // test uses for sliders in their upper half.
    const juce::Point<float> moved = centre.translated(0.0f, -pixels);
    component.mouseDown(MouseEventOn(component, centre, centre));
    // The down point stays at the centre while the pointer moves on, so drag and release both
    // report the full distance from the press.
    component.mouseDrag(MouseEventOn(component, centre, moved));
    component.mouseUp(MouseEventOn(component, centre, moved));
}

// Reads the value from the descriptors' singleton and not from the widget, so a widget that
// changes its looks but not its parameter is noticed.
float Stored(int id)
{
    return BasicParametersDescriptors::GetInstance()->GetDescriptor(id).mValue;
}

// Taken from the resources folder fixed at build time, whereas Variant writes its altered copies
// under DataRoot().
juce::File ShippedDescription()
{
    return juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRodaru_gui.xml");
}

// OpenLibrarian has to come before View() and Find(), because both go through the librarian's view
// pointer without checking it.
class LibrarianViewTest : public LibrarianTest
{
protected:
    TorvikRodaruView& View() { return *librarian.GetView(); }
    // The lookup goes to the view's present builder, so after a BuildView the same name has to be
    // looked up again: a pointer from before belongs to the former build.
    SmartComponent* Find(const std::string& name) { return View().GetBuilder()->FindComponent(name); }

    // A copy of the shipped description beside it, with `from` replaced by `to`.
    std::string Variant(const std::string& name, const std::string& from, const std::string& to)
    {
        juce::String text = ShippedDescription().loadFileAsString();
        // Without this check a `from` that no longer occurs in the shipped description would leave
        // the copy unchanged, and the test would quietly build the ordinary view.
        EXPECT_TRUE(text.contains(from));
        text = text.replace(from, to);
        const juce::File file = DataRoot().getChildFile("resources/okvar").getChildFile(name);
        WriteFile(file, text.toStdString());
        return file.getFullPathName().toStdString();
    }

    // Each write is three numbers. The reset test groups them by the first and adds up the third.
    std::vector<std::array<int, 3>> Writes(SynthesizerPersonality* synth) { return synth->GetSequenceWrites(); }

    nrv::platform::ScriptedModal modal;
    // Declared after `modal`, which it refers to: members are destroyed in reverse order, so the
    // scope ends while the modal still exists.
    nrv::platform::ScopedModal scoped{modal};
};
} // namespace

TEST_F(LibrarianViewTest, TheShippedDescriptionBuildsInPlaceAndWatchesItsFiveComponents)
{
    // The capture has to begin before the librarian opens, since the two counted lines are logged
    // while the view is being made.
    CapturedLogLines log("gui info\n");
    OpenLibrarian();
    TorvikRodaruView& view = View();
    EXPECT_EQ(view.getName(), "MAIN VIEW");
    EXPECT_EQ(view.GetListenerName(), "TorvikRodaruView_Listener");
    TorvikRodaruViewComp* component = view.GetViewComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getName(), "Device View Component");
    EXPECT_EQ(component->getParentComponent(), &view);
    EXPECT_TRUE(component->isVisible());
    EXPECT_TRUE(view.isVisible());
    // The view sits at the origin and is exactly as large as the component built from the
    // description, which the next lines pin to 1020 by 700.
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, component->getWidth(), component->getHeight()));
    EXPECT_EQ(component->getWidth(), 1020);
    EXPECT_EQ(component->getHeight(), 700);

    // These five comparisons would also hold if both sides were null, which is why the loop below
    // asserts that each pointer is set.
    EXPECT_EQ(view.GetResetButton(), Find("QuandorReset Sequences"));
    EXPECT_EQ(view.GetLoadButton(), Find("QuandorLoad Sequences"));
    EXPECT_EQ(view.GetSaveButton(), Find("QuandorSave Sequences"));
    EXPECT_EQ(view.GetPresetModeToggle(), Find("QuandorModePreset"));
    EXPECT_EQ(view.GetSequenceModeToggle(), Find("QuandorModeSequence"));
    // The toggles are ButtonControlled pointers; the casts give the braced list one element type.
    for (SmartComponent* watched : {view.GetResetButton(), view.GetLoadButton(), view.GetSaveButton(),
                                    static_cast<SmartComponent*>(view.GetPresetModeToggle()),
                                    static_cast<SmartComponent*>(view.GetSequenceModeToggle())})
        ASSERT_NE(watched, nullptr);
    EXPECT_TRUE(view.IsPresetModeOn());
    EXPECT_TRUE(view.IsSequenceModeOn());
    EXPECT_EQ(Find("Message Manager") != nullptr, true);

    // Exactly one line of each kind means that opening the librarian makes and initializes the
    // view once.
    EXPECT_EQ(log.Count("TK Window Contruction."), 1);
    EXPECT_EQ(log.Count("TK Window Initialization."), 1);
}

TEST_F(LibrarianViewTest, EachGridToggleStartsInTheModeItsBrowserShows)
{
    OpenLibrarian();
    // The first pair names its type so that the type of the braced list can be deduced; the second
    // follows from it.
    for (const auto& [toggleName, browserName] :
         {std::pair<std::string, std::string>{"QuandorComputerGrid", "QuandorComputerBrowser"},
          {"QuandorDeviceGrid", "QuandorDeviceBrowser"}})
    {
        auto* toggle = dynamic_cast<Velmora::JuceVelmoraLib::Button*>(Find(toggleName));
        auto* browser = dynamic_cast<Velmora::TorvikRodaru::PresetBrowser*>(Find(browserName));
        ASSERT_NE(toggle, nullptr) << toggleName;
        ASSERT_NE(browser, nullptr) << browserName;
        EXPECT_EQ(toggle->GetToggleState(), browser->IsGridMode()) << toggleName;
        // The state is flipped from whatever it was, so the check works for either starting mode.
        // Setting the state without a click is enough for the browser to follow.
        toggle->SetToggleState(!toggle->GetToggleState());
        EXPECT_EQ(toggle->GetToggleState(), browser->IsGridMode()) << toggleName;
    }
}

TEST_F(LibrarianViewTest, OnceConnectedTheSynthesizersBrowserShowsItsPresetsAndTheEditPanelStays)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    // Seeded before the librarian opens, yet row 0 still reads \"Preset1-1\" until
    // ConnectLibrarian: the names are fetched with the connection.
    synth->SeedPresets();
    OpenLibrarian();
    auto* device = dynamic_cast<Velmora::TorvikRodaru::PresetBrowser*>(Find("QuandorDeviceBrowser"));
    auto* title = dynamic_cast<juce::Component*>(Find("QuandorEditPanel_Title"));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(title, nullptr);
    // Kept as a copy of the text, to compare once the connection has refreshed the other browser.
    const std::string panelBefore = Find("QuandorEditPanel_Title")->GetText();
    EXPECT_EQ(device->GetPresetList().GetRowText(0), "0 - Preset1-1");

    ConnectLibrarian();
    EXPECT_EQ(device->GetPresetList().GetRowText(0), "0 - " + SynthesizerPersonality::SeededName(0));
    // Row 15 is the last of the bank's 16 presets, so a refresh that stopped partway would show
    // here.
    EXPECT_EQ(device->GetPresetList().GetRowText(15), "15 - " + SynthesizerPersonality::SeededName(15));
    // What the synthesizer holds is shown; the user's place in the computer's presets is kept.
    EXPECT_EQ(Find("QuandorEditPanel_Title")->GetText(), panelBefore);
}

// Folders and files named with bytes that are no UTF-8, and a preset whose name holds such bytes:
// the browser shows each name with the replacement character, and the presets still go to the
// synthesizer and come from it into that folder.
TEST_F(LibrarianViewTest, NamesOnDiskThatAreNoUtf8AreShownReplacedAndStayUsable)
{
    namespace fs = std::filesystem;
    // The three bytes are the UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    const fs::path root = fs::path(Templates()) / "Quandor/Local";
    fs::path project;
    {
        // A tree of its own writes a project to disk and is gone at the end of the block, before
        // the folders are renamed under it.
        Velmora::TorvikRodaru::ComputerPresetTree made(nullptr);
        made.Load(root.string());
        ASSERT_EQ(made.CreateProject("Mine"), 0);
        // The bank's folder lies inside the project's folder, so its parent is the project.
        project = made.GetBank(0, 0).folder.parent_path();
    }
    // 0x80 is a continuation byte with nothing before it and 0xFF occurs nowhere in UTF-8, so one
    // stands wrongly at each end of the name.
    const fs::path renamed = root / "\x80Mine\xFF";
    // The guard is made before the rename, so it also runs when an assertion leaves the test
    // early.
    const nrv::test::RemovedAtEnd removed(renamed);
    fs::rename(project, renamed);
    // 0xC3 opens a two-byte character that the end of the name cuts short.
    fs::rename(renamed / "01-Mine-B1", renamed / "01-B\xC3");
    const fs::path bank = renamed / "01-B\xC3";
    fs::path presetFile;
    // A directory is listed in no fixed order, so the first preset's file is found by its \"01-\"
    // prefix and its extension.
    for (const auto& entry : fs::directory_iterator(bank))
        if (entry.path().filename().string().rfind("01-", 0) == 0 && entry.path().extension() == ".ovp")
            presetFile = entry.path();
    ASSERT_FALSE(presetFile.empty());
    Velmora::TorvikRodaru::Preset preset;
    ASSERT_TRUE(IPresetTree::ReadPreset(presetFile, preset));
    // The name stored in the file is broken as well as the file's own name, so both ways into the
    // tree are covered.
    preset.name = "\x80Lead";
    // Left in place, the old file would be a second one numbered 01 in the same bank.
    fs::remove(presetFile);
    presetFile = bank / "01-\x80Lead.ovp";
    ASSERT_TRUE(IPresetTree::SavePreset(presetFile, preset));

    SynthesizerPersonality* synth = PlugSynthesizer();
    synth->SeedPresets();
    OpenLibrarian();
    auto* computer = dynamic_cast<Velmora::TorvikRodaru::PresetBrowser*>(Find("QuandorComputerBrowser"));
    ASSERT_NE(computer, nullptr);
    computer->SetDisplayMode(Velmora::TorvikRodaru::PresetBrowser::kListMode);
    computer->ShowSelection(0, 0, 0);
    // Reads the text of the row component itself and not GetRowText, so it tells what was put on
    // the row. The fallback text makes a row without a component readable in a failure.
    const auto shown = [](Velmora::TorvikRodaru::PresetBrowserListBox& list, int row)
    {
        auto* component =
            dynamic_cast<Velmora::TorvikRodaru::PresetBrowserListBoxRow*>(list.getComponentForRowNumber(row));
        return component != nullptr ? component->GetText() : std::string("(no row)");
    };
    EXPECT_EQ(shown(computer->GetProjectList(), 0), r + "Mine" + r);
    EXPECT_EQ(shown(computer->GetBankList(), 0), "A - B" + r);
    EXPECT_EQ(shown(computer->GetPresetList(), 0), "0 - " + r + "Lead");

    // Usable: the preset goes to the synthesizer (whose names are printable ASCII) and one comes
    // back into the folder of that name.
    ConnectLibrarian();
    ComputerPresetTree& local = librarian.GetComputerTree();
    DevicePresetTree& device = librarian.GetDeviceTree();
    // The tree keeps the raw bytes in the path, whatever the rows show; a path rebuilt from the
    // shown name would point to no file.
    ASSERT_EQ(local.GetPreset(0, 0, 0).path, presetFile);
    EXPECT_TRUE(device.CopyPreset(1, local, 0, 0, 0, 0, 2, 3, false)) << device.GetFailure();
    // 0x80 is not printable ASCII, so the synthesizer's side holds a question mark in its place.
    EXPECT_EQ(device.GetPreset(0, 2, 3).name, "?Lead");
    EXPECT_TRUE(local.CopyPreset(2, device, 0, 1, 4, 0, 0, 1, false)) << local.GetFailure();
    // Bank 1, preset 4 on the device is number 1 * 16 + 4 = 20 in the seeded order.
    EXPECT_EQ(local.GetPreset(0, 0, 1).name, SynthesizerPersonality::SeededName(20));
    EXPECT_EQ(local.GetPreset(0, 0, 1).path.parent_path(), bank);
    EXPECT_TRUE(fs::is_regular_file(local.GetPreset(0, 0, 1).path));
}

TEST_F(LibrarianViewTest, ARebuildReleasesTheFormerBuildAndWatchesOnlyControlledToggles)
{
    OpenLibrarian();
    TorvikRodaruView& view = View();
    // Changes the element but keeps the title, so the name is still found while the widget behind
    // it is no ButtonControlled.
    const std::string plain =
        Variant("plain.xml", R"(<buttoncontrolled title="QuandorModePreset")", R"(<button title="QuandorModePreset")");
    ASSERT_TRUE(view.BuildView(plain, false));
    EXPECT_EQ(view.GetPresetModeToggle(), nullptr);
    // With no toggle to ask, the view answers that the mode is off.
    EXPECT_FALSE(view.IsPresetModeOn());
    ASSERT_NE(view.GetSequenceModeToggle(), nullptr);
    EXPECT_EQ(view.GetResetButton(), Find("QuandorReset Sequences"));
    // One child means that the component of the former build has left the view.
    EXPECT_EQ(view.getNumChildComponents(), 1);

    // The plain button clicked is no mode toggle: the flags stay.
    librarian.SetPresetMode(false);
    Click(*Find("QuandorModePreset"));
    // The flag was set to false by hand just before, so a click wrongly taken for a mode toggle
    // would have turned it on.
    EXPECT_FALSE(librarian.IsPresetModeOn());
    EXPECT_TRUE(librarian.IsSequenceModeOn());

    // Only the widgets of the latest build are listed with the controller.
    ASSERT_TRUE(view.BuildView(ShippedDescription().getFullPathName().toStdString(), false));
    const auto listed = librarian.GetParameterControllers();
    // This is the third build of the view. A toggle still listed from an earlier one would raise
    // the count above two.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const LinkedParameter& entry) { return entry.id == kModePreset; }),
              2 /* the test's own and the toggle's */);
}

TEST_F(LibrarianViewTest, AnUnknownOrBrokenDescriptionFailsTheBuildWithItsLine)
{
    OpenLibrarian();
    TorvikRodaruView& view = View();
    struct Case
    {
        const char* name;
        std::string path;
    };
    // The three ways to fail are an element the builder does not know, a closing tag turned into
    // an unfinished opening one, and a file that is not there.
    const std::vector<Case> cases = {
        {"unknown element", Variant("unknown.xml", R"(<smartcomponent title="QuandorPanels")",
                                    R"(<presetbrowserpanel title="Browser"/><smartcomponent title="QuandorPanels")")},
        {"broken", Variant("broken.xml", "</rootnode>", "<rootnode")},
        {"missing", DataRoot().getChildFile("none.xml").getFullPathName().toStdString()},
    };
    // All cases use the same view, so the second and third also show that a build can be tried
    // again after a failure.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLogLines log("gui info\n");
        EXPECT_FALSE(view.BuildView(c.path, true));
        EXPECT_EQ(log.Count("assert fail  => isGuiValid"), 1);
        EXPECT_EQ(log.Count("Build ui failed for file " + c.path), 1);
        // The new component and builder stay, unshown and unwatched.
        ASSERT_NE(view.GetViewComponent(), nullptr);
        EXPECT_NE(view.GetBuilder(), nullptr);
        EXPECT_EQ(view.GetViewComponent()->getParentComponent(), nullptr);
        // The librarian's own build had set these pointers before the first case, so null means
        // they were cleared and do not point into the former build.
        EXPECT_EQ(view.GetResetButton(), nullptr);
        EXPECT_EQ(view.GetPresetModeToggle(), nullptr);
    }
}

TEST_F(LibrarianViewTest, OneModeStaysSelectedAndTheFlagsFollowTheToggles)
{
    OpenLibrarian();
    ButtonControlled& preset = *View().GetPresetModeToggle();
    ButtonControlled& sequence = *View().GetSequenceModeToggle();

    // Both modes start on, so this click leaves the preset toggle as the last one active.
    Click(sequence);
    EXPECT_FALSE(sequence.GetToggleState());
    EXPECT_TRUE(librarian.IsPresetModeOn());
    EXPECT_FALSE(librarian.IsSequenceModeOn());
    // Id 4 is the parameter behind the sequence toggle: 0 after it goes off, 1 once it is on
    // again.
    EXPECT_FLOAT_EQ(Stored(4), 0.0f);

    // The only active toggle stays on, with its parameter, and the flags do not change.
    Click(preset);
    EXPECT_TRUE(preset.GetToggleState());
    EXPECT_FLOAT_EQ(Stored(kModePreset), 1.0f);
    EXPECT_TRUE(View().IsPresetModeOn());
    EXPECT_TRUE(librarian.IsPresetModeOn());
    EXPECT_FALSE(librarian.IsSequenceModeOn());

    Click(sequence);
    EXPECT_TRUE(librarian.IsPresetModeOn());
    EXPECT_TRUE(librarian.IsSequenceModeOn());
    EXPECT_FLOAT_EQ(Stored(4), 1.0f);
}

TEST_F(LibrarianViewTest, TheResetSendsTheFactorySequencesOnlyWhenConfirmed)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    OpenLibrarian();
    ConnectLibrarian();

    // The answer is queued first, because the click does not return until the dialog has been
    // answered.
    modal.PressButton("Cancel");
    Click(*View().GetResetButton());
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Reset All Sequences");
    EXPECT_EQ(modal.Records()[0].text, "You are about to reset all the sequences to factory default.\nAre you sure?");
    EXPECT_EQ(modal.Records()[0].items, juce::StringArray({"OK", "Cancel"}));
    EXPECT_TRUE(Writes(synth).empty());

    modal.PressButton("OK");
    Click(*View().GetResetButton());
    // The writes arrive while messages are pumped, so the test waits. Ten writes for eight keys
    // mean that some sequence is sent in more than one part.
    ASSERT_TRUE(PumpUntil([&] { return Writes(synth).size() >= 10; }));
    std::map<int, int> steps;
    for (const auto& write : Writes(synth))
        steps[write[0]] += write[2];
    // The sums, 288 in all, come out right whichever way a sequence is split into parts, but fall
    // short if a part is missing.
    EXPECT_EQ(steps, (std::map<int, int>{{0, 16}, {1, 16}, {2, 32}, {3, 32}, {4, 32}, {5, 64}, {6, 32}, {7, 64}}));
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(LibrarianViewTest, SequencesLoadAndSaveThroughTheButtons)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    OpenLibrarian();
    ConnectLibrarian();
    const juce::File folder = DataRoot().getChildFile("sequences");
    folder.createDirectory();
    const juce::File saved = folder.getChildFile("seqs.ovseq");

    // Typed without extension: written with it.
    modal.ChooseFiles({folder.getChildFile("seqs")});
    // Answers are used in the order they were queued: the chooser's file first, then this one for
    // the second question.
    modal.PressButton("Cancel"); // no MIDI files
    Click(*View().GetSaveButton());
    ASSERT_TRUE(saved.existsAsFile());
    EXPECT_EQ(modal.Records().front().title, "Save Sequences");
    EXPECT_EQ(modal.Records().front().text, "*.ovseq");
    // Kept to compare with the file written again after the overwrite is confirmed.
    const juce::String written = saved.loadFileAsString();
    EXPECT_FALSE(written.isEmpty());

    // The name with the extension added exists: asked first, and a cancel keeps the file.
    WriteFile(saved, "kept");
    modal.ChooseFiles({folder.getChildFile("seqs")});
    modal.PressButton("Cancel");
    const std::size_t asked = modal.Records().size();
    Click(*View().GetSaveButton());
    // Two more records, the chooser and the overwrite question. The question about MIDI files does
    // not follow once the save is given up.
    ASSERT_EQ(modal.Records().size(), asked + 2);
    EXPECT_EQ(modal.Records().back().kind, nrv::platform::ScriptedModal::Kind::Alert);
    EXPECT_TRUE(modal.Records().back().text.contains("seqs.ovseq"));
    EXPECT_EQ(saved.loadFileAsString(), "kept");

    modal.ChooseFiles({folder.getChildFile("seqs")});
    modal.PressButton("OK");
    modal.PressButton("Cancel"); // no MIDI files
    Click(*View().GetSaveButton());
    // The file is back to the text of the first save, so \"kept\" was replaced as a whole and not
    // added to.
    EXPECT_EQ(saved.loadFileAsString(), written);

    // Loading sends the file's sequences to the synthesizer; a cancelled chooser does nothing.
    modal.CancelFileChooser();
    Click(*View().GetLoadButton());
    // No write has been recorded up to here, so saving sends no sequences either.
    EXPECT_TRUE(Writes(synth).empty());
    modal.ChooseFiles({saved});
    Click(*View().GetLoadButton());
    ASSERT_TRUE(PumpUntil([&] { return !Writes(synth).empty(); }));
    EXPECT_EQ(modal.Records().back().title, "Load Sequences");
    // Each queued answer was used, so no expected question was left out along the way.
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(LibrarianViewTest, WithoutALinkTheSequenceButtonsDoNothing)
{
    OpenLibrarian();
    // A second view, made without the librarian behind it; it still builds and has its three
    // buttons.
    TorvikRodaruView view(nullptr);
    ASSERT_TRUE(view.BuildView(ShippedDescription().getFullPathName().toStdString(), false));
    for (SmartComponent* button : {view.GetResetButton(), view.GetLoadButton(), view.GetSaveButton()})
        Click(*button);
    // The buttons give up before asking anything: no dialog is recorded, and no answer was queued
    // for one.
    EXPECT_TRUE(modal.Records().empty());
}

TEST_F(LibrarianViewTest, EverySettingWidgetDrivesItsParameterAndTheSynthesizer)
{
    PlugSynthesizer();
    OpenLibrarian();
    ConnectLibrarian();
    struct Case
    {
        const char* widget;
        int id;
    };
    // The ids run from 10 to 21 without a gap, one widget for each.
    const std::vector<Case> cases = {
        {"QuandorChannelIN", 10},    {"QuandorChannelOUT", 11},     {"QuandorAudioGateThreshold", 12},
        {"QuandorKeyboardMode", 13}, {"QuandorLegato", 14},         {"QuandorRetrigLFO", 15},
        {"QuandorVelocityCurb", 16}, {"QuandorAftertouchCurb", 17}, {"QuandorArpHold", 18},
        {"QuandorBendRange", 19},    {"QuandorClkSync", 20},        {"QuandorSeqTranspose", 21},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.widget);
        SmartComponent* widget = Find(c.widget);
        ASSERT_NE(widget, nullptr);
        // Value and command count are taken anew for each widget, since the earlier ones have
        // already changed both.
        const float before = Stored(c.id);
        const std::size_t sent = SetCommands().size();
        // The kind of widget decides the gesture: a menu choice, a drag or a click. A slider in
        // its lower half is dragged 40 pixels up and otherwise 40 down, so it is not pushed
        // against the end it already rests on.
        if (dynamic_cast<Velmora::JuceVelmoraLib::Combobox*>(widget) != nullptr)
        {
            const auto items = BasicParametersDescriptors::GetInstance()->GetDescriptor(c.id).mItemTexts.size();
            // Turns the value from 0 to 1 into an item index. With four items 0.5 gives 2, while
            // 1.0 gives 4 and is held to the last index, 3.
            const int current =
                std::min(static_cast<int>(before * static_cast<float>(items)), static_cast<int>(items) - 1);
            // Menu items count from 1, so item 1 is index 0. Choosing item 2 when index 0 is
            // current, and item 1 otherwise, makes sure the value changes.
            modal.ChooseMenuItem(current == 0 ? 2 : 1);
            Click(*widget);
        }
        else if (dynamic_cast<Velmora::JuceVelmoraLib::Slider*>(widget) != nullptr)
            DragUp(*widget, before < 0.5f ? 40.0f : -40.0f);
        else
            Click(*widget);
        EXPECT_NE(Stored(c.id), before);
        // One command for each gesture: press, drag and release of a slider together must not send
        // more.
        EXPECT_EQ(SetCommands().size(), sent + 1);
    }
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST(DragDescriptionTest, TextsRoundTripAndMalformedOnesParseEmpty)
{
    // The position has its own separator, \"::\", which the split at \":dnd:\" must leave alone.
    const std::string made = MakeDragDescription("Comp", "DragTypeBank", "0::3");
    EXPECT_EQ(made, "Comp:dnd:DragTypeBank:dnd:0::3");
    struct Case
    {
        std::string text;
        std::string tree, kind, position;
    };
    // One leading separator is accepted, two are not. The position may be empty if its separator
    // is there; with a piece missing or one too many, all three fields come back empty.
    const std::vector<Case> cases = {
        {made, "Comp", "DragTypeBank", "0::3"},
        {":dnd:" + made, "Comp", "DragTypeBank", "0::3"},
        {"Devi:dnd:DragTypePreset:dnd:", "Devi", "DragTypePreset", ""},
        {"CompDragTypeBank0::3", "", "", ""},
        {"Comp:dnd:DragTypeBank", "", "", ""},
        {made + ":dnd:extra", "", "", ""},
        {":dnd::dnd:" + made, "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const DragDescription parsed = ParseDragDescription(c.text);
        EXPECT_EQ(parsed.treeName, c.tree);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.position, c.position);
    }
    juce::Component source;
    // The overload for JUCE's drag details reads the same text from the description; the source
    // component and the position play no part in the result.
    const juce::DragAndDropTarget::SourceDetails details(juce::var(juce::String(made)), &source, {});
    EXPECT_EQ(ParseDragDescription(details).position, "0::3");
}
