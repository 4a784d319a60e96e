/*
 * Drives a multi-loader component built from XML strings and checks which presets its groups show,
 * which numbers they share, what signals they emit and what they ask of the preset manager. The
 * manager here is the library's own, with overrides that note calls in `calls`, while `BuildThree`
 * hooks the component's signals up to `emitted`. A typical test shows a preset, builds the view,
 * clears those records, acts by click or slot, and compares them with the loaders' texts. Menus
 * are answered by a scripted modal, so the choice has to be set before the click that opens the
 * menu.
 */
#include "platform/ScriptedModal.h"
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "tests/uilibrary/preset/FakePresetBrowser.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "tests/uilibrary/support/TestSavePopup.h"
#include "uilibrary/preset/components/PresetLoaderComponent.h"
#include "uilibrary/preset/components/PresetMultiLoaderComponent.h"
#include "uilibrary/widgets/Button.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::BasicPresetManager;
using Velmora::JuceVelmoraLib::Button;
using Velmora::JuceVelmoraLib::IPresetParamWrapper;
using Velmora::JuceVelmoraLib::PresetData;
using Velmora::JuceVelmoraLib::PresetDataId;
using Velmora::JuceVelmoraLib::PresetLoaderComponent;
using Velmora::JuceVelmoraLib::PresetMultiLoaderComponent;
namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;
using Strings = std::vector<std::string>;

// Two ids made from the same name alone compare equal, because the other fields get the same
// defaults; that is how one preset lands in several groups. Another `pack` under the same name
// makes a different preset, as the check with "Other" uses.
PresetDataId Id(const std::string& name, int mode = 0, const std::string& pack = "Bank")
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.instrument = 13;
    id.mode = mode;
    return id;
}

// Twelve parts of one "Level" parameter each; records what is applied.
class RecordingWrapper : public IPresetParamWrapper
{
public:
    using IPresetParamWrapper::IPresetParamWrapper;

    void ApplyParameter(const PresetData&, int id) override { applied.push_back(id); }
    // Values are keyed by parameter name, so storing a part that owns one parameter adds one
    // value. This is the "values 1" expected when a group's preset is saved.
    void StoreParameter(PresetData& preset, int id) override { preset.values[GetParameterName(id)] = 0.5f; }
    // Ids count from 0 and names from 1: id 0 is "Voice1_Level" and id 11 is "Voice12_Level".
    std::string GetParameterName(int id) override { return "Voice" + std::to_string(id + 1) + "_Level"; }
    // Part and id are the same number, which leaves each of the twelve parts with exactly one
    // parameter.
    int GetParameterPart(int id) override { return id; }
    void GetParameterIds(std::vector<int>& ids, int) override
    {
        // Clearing first keeps a vector that is passed in twice at twelve ids instead of
        // twenty-four. The second argument is ignored, so the answer is always 0 to 11.
        ids.clear();
        for (int id = 0; id < 12; ++id)
            ids.push_back(id);
    }

    std::vector<int> applied;
};

// The library's manager on the fake database front, writing down the calls the component makes.
struct RecordingManager : BasicPresetManager
{
    RecordingManager()
    {
        SetPresetParamWrapper(std::make_unique<RecordingWrapper>(*this));
        auto made = std::make_unique<FakePresetBrowser>();
        // The raw pointer has to be taken before the move, which leaves `made` empty. `front` does
        // not own the browser; the tests use it only to fill the list of indexed presets.
        front = made.get();
        SetPresetBrowserController(std::move(made));
    }
    bool CanSavePresets() override { return canSave; }
    // The call is written down before the base class runs, so a load that the base refuses with an
    // exception still appears in `calls`. The copy and build overrides keep the same order, and
    // the tests without a parameter wrapper depend on it.
    bool LoadChildPreset(const PresetDataId& id, int index) override
    {
        calls.push_back("load " + id.name + " " + std::to_string(index));
        return BasicPresetManager::LoadChildPreset(id, index);
    }
    bool ApplyPresetToSlot(int source, int destination) override
    {
        calls.push_back("copy " + std::to_string(source) + " " + std::to_string(destination));
        return BasicPresetManager::ApplyPresetToSlot(source, destination);
    }
    void BuildPartPresetData(PresetData& out, const PresetDataId& id, int part) override
    {
        calls.push_back("build " + id.name + " " + std::to_string(part));
        BasicPresetManager::BuildPartPresetData(out, id, part);
    }
    // The base class is not called, so nothing reaches the disk. Returning true reports success,
    // after which the component goes on to load the preset it has just saved.
    bool SavePresetToDisk(const PresetData& preset, int slot) override
    {
        calls.push_back("save " + preset.id.name + "/" + preset.id.pack + " mode " + std::to_string(preset.id.mode) +
                        " slot " + std::to_string(slot) + " values " + std::to_string(preset.values.size()));
        return true;
    }

    // Makes `preset` current with `children` (and `grandchildren`) and tells the listeners.
    void Show(PresetDataId preset, std::vector<PresetDataId> children,
              std::vector<std::vector<PresetDataId>> grandchildren = {}, bool modified = false)
    {
        // `grandchildren[i]` holds the children of `children[i]`. The preset and the modified flag
        // are both set before the notification goes out, so that listeners refreshing themselves
        // from the manager find the new state complete.
        PresetData data;
        data.id = std::move(preset);
        data.children = std::move(children);
        data.grandchildren = std::move(grandchildren);
        SetCurrentPreset(data, 0);
        SetModified(modified);
        PostNotification(1);
    }

    FakePresetBrowser* front = nullptr;
    bool canSave = true;
    Strings calls;
};

// A loader whose changes cannot be joined: it offers none of the common signals.
struct MutedLoader : PresetLoaderComponent
{
    MutedLoader(const std::string& name, Velmora::JuceVelmoraLib::IPresetManager* manager)
        : PresetLoaderComponent(name, manager, 2)
    {
        // An empty signal list leaves the object a real `PresetLoaderComponent`, so it is accepted
        // as a loader, yet a lookup of "ComponentChanged" fails. The build therefore stops at the
        // connection step and not at the type check.
        RegisterSharedSignals(nullptr, 0);
    }
};

// One group's components, each optional but the loader.
std::string GroupXml(int n, bool buttons = true, const std::string& loaderElement = "presetloader")
{
    const std::string k = std::to_string(n);
    // Groups are stacked 40 pixels apart: groups 1, 2 and 3 start at y 10, 50 and 90.
    const std::string y = std::to_string(10 + (n - 1) * 40);
    // The title stays the same whatever the element is, so another kind of component can sit
    // exactly where the loader is looked up.
    std::string xml = "<" + loaderElement + " title=\"PresetMultiLoader_Preset_Single" + k + "\" x=\"40\" y=\"" + y +
                      "\" w=\"150\" h=\"24\" bg-color=\"ff505050\"/>";
    if (buttons)
        xml += "<label title=\"PresetMultiLoader_SC_Group" + k + "\" x=\"10\" y=\"" + y +
               "\" w=\"24\" h=\"24\" bg-color=\"ff404040\"/>"
               "<button title=\"PresetMultiLoader_Button_Single" +
               k + "\" x=\"200\" y=\"" + y +
               "\" w=\"24\" h=\"24\" bg-color=\"ff808080\"/>"
               "<button title=\"PresetMultiLoader_Button_previous" +
               k + "\" x=\"230\" y=\"" + y +
               "\" w=\"24\" h=\"24\" bg-color=\"ff808080\"/>"
               "<button title=\"PresetMultiLoader_Button_next" +
               k + "\" x=\"260\" y=\"" + y +
               "\" w=\"24\" h=\"24\" bg-color=\"ff808080\"/>"
               "<button title=\"PresetMultiLoader_Button_save" +
               k + "\" x=\"290\" y=\"" + y + "\" w=\"24\" h=\"24\" bg-color=\"ff808080\"/>";
    return xml;
}

std::string MultiXml(const std::string& attributes, const std::string& groups)
{
    return "<presetmultiloader title=\"Multi\" x=\"0\" y=\"0\" w=\"400\" h=\"200\" " + attributes + ">" + groups +
           "</presetmultiloader>";
}

const char* const kPopup = R"(<testsavepopup title="PresetSavePopup" x="0" y="200" w="200" h="80"/>)";

std::string ThreeGroups()
{
    // The count is given as an expression: "1 + 2" has to be evaluated to the three groups that
    // follow. The popup is a sibling of the multi loader, not one of its children.
    return MultiXml("nb-child=\"1 + 2\"", GroupXml(1) + GroupXml(2) + GroupXml(3)) + kPopup;
}

// A menu's items as "text=id", headers as "#text" and separators as "-".
Strings MenuLines(const juce::PopupMenu& menu)
{
    Strings lines;
    // There is no increment part because `next()` both advances and reports whether an item is
    // there; it has to run once before `getItem()` may be called.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back("-");
        else if (item.isSectionHeader)
            lines.push_back("#" + item.text.toStdString());
        else
            lines.push_back(item.text.toStdString() + "=" + std::to_string(item.itemID));
    }
    return lines;
}

class PresetMultiLoaderTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        // Both factories must be known before a view is built, since the XML names these elements
        // by their registered tags.
        RegisterTestSavePopup();
        ui::RegisterComponentFactory("testmutedloader",
                                     [](const ui::ComponentFactoryArguments& a) -> ui::SmartComponent*
                                     { return new MutedLoader(a.title, a.presetManager); });
        UseSlot(0);
    }

    // A fresh builder on the recording manager, created with `slot`.
    void UseSlot(int slot)
    {
        // Replacing the root destroys the previous view. The builder works on a plain pointer to
        // the root, so it has to be renewed together with it, and titles are looked up in the new
        // view from then on.
        root = std::make_unique<ui::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<HarnessViewBuilder>(root.get(), nullptr, &manager, slot);
    }

    // Builds the three-group view and listens to the component's signals.
    PresetMultiLoaderComponent* BuildThree()
    {
        // Googletest's ASSERT macros need a function returning void, so failures here are only
        // recorded. Callers have to check the returned pointer themselves before going on.
        EXPECT_TRUE(BuildView("<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + ThreeGroups() +
                              "</components></rootnode>"));
        auto* multi = dynamic_cast<PresetMultiLoaderComponent*>(Find("Multi"));
        if (multi == nullptr)
            return nullptr;
        ui::SignalSlotEntry entry;
        EXPECT_TRUE(multi->GetSignal("Children_State_Changed", entry));
        // `SignalOf` is told the argument types by hand, so the entry's type is checked first: 2
        // goes with two ints, 4 with one string. Connecting happens after the build, so whatever
        // was emitted during it is not in `emitted`.
        EXPECT_EQ(entry.type, 2);
        ui::SignalOf<int, int>(entry)->connect(
            [this](int group, int active)
            { emitted.push_back("state " + std::to_string(group) + " " + std::to_string(active)); });
        for (const char* name : {"CurrentGroupChanged_PresetName", "CurrentGroupChanged_Id"})
        {
            EXPECT_TRUE(multi->GetSignal(name, entry));
            EXPECT_EQ(entry.type, 4);
            // Capturing `name` by value copies only the pointer, which is fine because it points
            // to a string literal that lives as long as the program.
            ui::SignalOf<const std::string&>(entry)->connect([this, name](const std::string& text)
                                                             { emitted.push_back(std::string(name) + " " + text); });
        }
        return multi;
    }

    PresetLoaderComponent* Loader(int n)
    {
        return dynamic_cast<PresetLoaderComponent*>(Find("PresetMultiLoader_Preset_Single" + std::to_string(n)));
    }
    // `kind` must match the spelling in the titles, including case: "Single", "previous", "next"
    // or "save". A missing title or another type gives null.
    Button* ButtonOf(const std::string& kind, int n)
    {
        return dynamic_cast<Button*>(Find("PresetMultiLoader_Button_" + kind + std::to_string(n)));
    }
    ui::SmartComponent* Label(int n) { return Find("PresetMultiLoader_SC_Group" + std::to_string(n)); }
    TestSavePopup* Popup() { return dynamic_cast<TestSavePopup*>(Find("PresetSavePopup")); }

    // All three loaders must exist, because the pointers are used unchecked; the helper fits only
    // views made by `BuildThree`.
    Strings LoaderTexts()
    {
        Strings texts;
        for (int n = 1; n <= 3; ++n)
            texts.push_back(Loader(n)->GetText());
        return texts;
    }
    Strings LabelTexts()
    {
        Strings texts;
        for (int n = 1; n <= 3; ++n)
            texts.push_back(Label(n)->GetText());
        return texts;
    }
    // Group numbers count from 0 while the labels show them from 1, so numbers {0, 1, 0} go with
    // labels "1", "2", "1".
    static std::vector<int> Numbers(const PresetMultiLoaderComponent& multi)
    {
        std::vector<int> numbers;
        for (const auto& group : multi.GetGroups())
            numbers.push_back(group.number);
        return numbers;
    }
    // Read from the manager and not from the view, so a test can tell a changed preset from a
    // loader that merely shows another text.
    Strings ChildNames()
    {
        Strings names;
        for (const PresetDataId& child : manager.GetCurrentChildren())
            names.push_back(child.name);
        return names;
    }

    // A press and release inside the component, as a user's click.
    static void Click(ui::SmartComponent& component)
    {
        const juce::MouseEvent event = MouseOn(component, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        component.mouseDown(event);
        component.mouseUp(event);
    }

    RecordingManager manager;
    platform::ScriptedModal modal;
    // Declared after `modal`, from which it is built, so it is destroyed first and never outlives
    // it.
    platform::ScopedModal scopedModal{modal};
    Strings emitted;
};

// With mode 0 the three groups share number 0 and only the first is active. With mode 1 equal
// children share a number, and the groups with the current number are active together: A, B, A
// gives 0, 1, 0 with groups 0 and 2 active.
TEST_F(PresetMultiLoaderTest, GroupsOfTheSamePresetShareANumberAndOnlyCurrentOnesAreActive)
{
    const struct
    {
        const char* what;
        int mode;
        Strings children;
        std::vector<int> numbers;
        Strings labels;
        // Each entry is "state", the group's position and 1 for active or 0 for not.
        Strings states;
        // Groups showing the first child, all of them current.
        std::size_t showingFirst;
    } cases[] = {
        {"single", 0, {"A", "B", "A"}, {0, 0, 0}, {"1", "1", "1"}, {"state 0 1", "state 1 0", "state 2 0"}, 2},
        {"multi", 1, {"A", "B", "A"}, {0, 1, 0}, {"1", "2", "1"}, {"state 0 1", "state 1 0", "state 2 1"}, 2},
        {"multi all different",
         1,
         {"C", "A", "B"},
         {0, 1, 2},
         {"1", "2", "3"},
         {"state 0 1", "state 1 0", "state 2 0"},
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<PresetDataId> children;
        for (const std::string& name : c.children)
            children.push_back(Id(name));
        manager.Show(Id("M", c.mode), children, {}, true);
        PresetMultiLoaderComponent* multi = BuildThree();
        ASSERT_NE(multi, nullptr);
        EXPECT_EQ(multi->GetGroupCount(), 3);
        ASSERT_EQ(multi->GetGroups().size(), 3u);
        EXPECT_EQ(multi->GetSavePopup(), static_cast<Velmora::JuceVelmoraLib::ISavePopup*>(Popup()));

        // The after-load hook shows the children: emitted again on the next change.
        emitted.clear();
        // The signals were connected only after the build, so a second notification is needed to
        // see the complete set: one state for each group, then the current group's name and its
        // number.
        manager.PostNotification(1);
        EXPECT_EQ(LoaderTexts(), c.children);
        EXPECT_EQ(Numbers(*multi), c.numbers);
        EXPECT_EQ(LabelTexts(), c.labels);
        EXPECT_EQ(multi->GetCurrentGroupNumber(), 0);
        Strings expected = c.states;
        // The star comes from the modified flag passed to `Show`; the id that follows is the group
        // number plus one.
        expected.push_back("CurrentGroupChanged_PresetName " + c.children[0] + "*");
        expected.push_back("CurrentGroupChanged_Id 1");
        EXPECT_EQ(emitted, expected);
        for (int n = 1; n <= 3; ++n)
        {
            EXPECT_TRUE(Loader(n)->isEnabled());
            EXPECT_FALSE(Loader(n)->GetMenu().IsShowingFilterMenu());
            EXPECT_EQ(Loader(n)->GetMenu().GetSelectedPresetId(), children[static_cast<std::size_t>(n - 1)]);
            EXPECT_EQ(multi->GetGroupPresetId(n - 1), children[static_cast<std::size_t>(n - 1)]);
        }
        // Positions just outside 0 to 2 on either side yield a default id instead of reading past
        // the groups.
        EXPECT_EQ(multi->GetGroupPresetId(-1), PresetDataId());
        EXPECT_EQ(multi->GetGroupPresetId(3), PresetDataId());

        // A renamed slot preset refreshes the loaders showing it, the current group's name too.
        emitted.clear();
        manager.NotifyPresetId(Id(c.children[0]), true);
        EXPECT_EQ(Loader(1)->GetText(), c.children[0] + "*");
        EXPECT_EQ(emitted, Strings(c.showingFirst, "CurrentGroupChanged_PresetName " + c.children[0] + "*"));
        emitted.clear();
        // Neither call may emit: the first carries false as its flag, and the second has a shown
        // name but another pack, so it matches no group.
        manager.NotifyPresetId(Id(c.children[0]), false);
        manager.NotifyPresetId(Id(c.children[0], 0, "Other"), true);
        EXPECT_TRUE(emitted.empty());

        // Clearing the log makes the counts cover this one notification; each refresh step has to
        // run once, not once per group.
        log.Clear();
        manager.PostNotification(2);
        EXPECT_EQ(log.Count("PresetMultiLoaderComponent : the preset manager has changed "), 1);
        EXPECT_EQ(log.Count("PresetMultiLoaderComponent : the current preset has changed "), 1);
        EXPECT_EQ(log.Count("PresetMultiLoaderComponent : send single state changed "), 1);

        // Gone with its view: the manager and the buttons no longer tell it anything.
        root.reset();
        // The manager outlives the view, so this notification would reach a destroyed component if
        // it were still registered as a listener.
        manager.PostNotification(1);
        UseSlot(0);
        emitted.clear();
    }
}

// The builder's slot decides whose children fill the groups: slot 1 is the first child, slot 2 the
// second, and the numbering follows the mode of that child. Left has mode 1 and gives 0, 1, 0;
// Right has mode 0 and gives 0, 0, 0.
TEST_F(PresetMultiLoaderTest, TheBuildersSlotSelectsThatSlotsPresetAndChildren)
{
    const PresetDataId host = Id("Host", 1);
    const std::vector<PresetDataId> slots{Id("Left", 1), Id("Right", 0)};
    const std::vector<std::vector<PresetDataId>> kids{{Id("L1"), Id("L2"), Id("L1")}, {Id("R1"), Id("R2"), Id("R3")}};
    const struct
    {
        int slot;
        Strings loaders;
        std::vector<int> numbers;
    } cases[] = {
        {1, {"L1", "L2", "L1"}, {0, 1, 0}},
        {2, {"R1", "R2", "R3"}, {0, 0, 0}},
        // Past the slots: the whole preset and its own children.
        {3, {"Left", "Right", "Host"}, {0, 1, 2}},
        {0, {"Left", "Right", "Host"}, {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        UseSlot(c.slot);
        // The host has two children for three loaders, so in the slot 0 and slot 3 cases the third
        // loader falls back to the host preset itself.
        manager.Show(host, slots, kids);
        PresetMultiLoaderComponent* multi = BuildThree();
        ASSERT_NE(multi, nullptr);
        EXPECT_EQ(multi->GetSlot(), c.slot);
        EXPECT_EQ(LoaderTexts(), c.loaders);
        EXPECT_EQ(Numbers(*multi), c.numbers);
        root.reset();
    }

    // Slot 0 is the whole preset even while the manager works on one of its slots.
    PresetDataId multiHost = host;
    // The manager's own current slot is moved to 1 before the view is built; the builder's slot 0
    // must still win, so the result equals the slot 0 row above.
    multiHost.instrument = 1;
    UseSlot(0);
    manager.Show(multiHost, slots, kids);
    manager.SetCurrentSlot(1);
    ASSERT_NE(BuildThree(), nullptr);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(LoaderTexts(), (Strings{"Left", "Right", "Host"}));
    manager.SetCurrentSlot(0);
}

// Only groups whose Single button is on can be reached by stepping, and the search wraps at both
// ends.
TEST_F(PresetMultiLoaderTest, SteppingTheCurrentGroupWrapsAndSkipsGroupsNotSingle)
{
    manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("C")});
    PresetMultiLoaderComponent* multi = BuildThree();
    ASSERT_NE(multi, nullptr);
    for (int n = 1; n <= 3; ++n)
        ButtonOf("Single", n)->SetToggleState(true);
    // Starting at 0, three steps forward visit 1, 2 and 0, and three steps back visit 2, 1 and 0.
    // The slots take a string because of their signature, but its content has no effect.
    const struct
    {
        const char* slot;
        int current;
    } steps[] = {{"EditNextGroup", 1},     {"EditNextGroup", 2},     {"EditNextGroup", 0},
                 {"EditPreviousGroup", 2}, {"EditPreviousGroup", 1}, {"EditPreviousGroup", 0}};
    for (const auto& step : steps)
    {
        CallSlot<const std::string&>(*multi, step.slot, std::string("ignored"));
        EXPECT_EQ(multi->GetCurrentGroupNumber(), step.current) << step.slot;
    }
    // Called directly, `EditGroup` moves from 0 to 1 and emits five signals: a state for each of
    // the three groups, then the name and the number counted from 1. No star follows the name, as
    // the preset was shown unmodified.
    emitted.clear();
    multi->EditGroup(1);
    EXPECT_EQ(emitted, (Strings{"state 0 0", "state 1 1", "state 2 0", "CurrentGroupChanged_PresetName B",
                                "CurrentGroupChanged_Id 2"}));

    // Only group 3 is Single: stepping either way lands on it; then nothing else is free.
    ButtonOf("Single", 1)->SetToggleState(false);
    ButtonOf("Single", 2)->SetToggleState(false);
    // From group 1, the step back meets group 0, which is no longer Single, and wraps on to group
    // 2.
    multi->EditGroup(-1);
    EXPECT_EQ(multi->GetCurrentGroupNumber(), 2);
    log.Clear();
    emitted.clear();
    for (const int direction : {1, -1})
    {
        multi->EditGroup(direction);
        EXPECT_EQ(multi->GetCurrentGroupNumber(), 2);
    }
    EXPECT_EQ(log.Count("PresetMultiLoaderComponent : No free group - dont change the active one's"), 2);
    // A step that finds no other group still emits the full set of five signals, so two steps give
    // ten.
    EXPECT_EQ(emitted.size(), 10u);
    // The Single button's own click changes nothing here.
    Click(*ButtonOf("Single", 1));
    EXPECT_TRUE(ButtonOf("Single", 1)->GetToggleState());
    EXPECT_EQ(multi->GetCurrentGroupNumber(), 2);
}

// Two conditions are at work: without children the loaders are disabled and the labels and step
// buttons hidden, while the save buttons need both children and a manager that allows saving. The
// Single buttons stay visible throughout.
TEST_F(PresetMultiLoaderTest, WithoutChildrenTheControlsCloseAndWithoutSavingTheSaveButtons)
{
    const struct
    {
        const char* what;
        Strings children;
        bool canSave;
        bool open;
        bool save;
    } cases[] = {
        {"no children", {}, true, false, false},
        {"children, saving refused", {"A", "B", "C"}, false, true, false},
        {"children", {"A", "B", "C"}, true, true, true},
    };
    // The view is built once with children and then reused, so the cases also prove that controls
    // which were closed open again.
    manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("C")});
    PresetMultiLoaderComponent* multi = BuildThree();
    ASSERT_NE(multi, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<PresetDataId> children;
        for (const std::string& name : c.children)
            children.push_back(Id(name));
        // The flag has to change before `Show`, whose notification makes the component look at it
        // again.
        manager.canSave = c.canSave;
        manager.Show(Id("M", 1), children);
        for (int n = 1; n <= 3; ++n)
        {
            EXPECT_EQ(Loader(n)->isEnabled(), c.open);
            EXPECT_EQ(ButtonOf("previous", n)->isVisible(), c.open);
            EXPECT_EQ(ButtonOf("next", n)->isVisible(), c.open);
            EXPECT_EQ(Label(n)->isVisible(), c.open);
            EXPECT_EQ(ButtonOf("save", n)->isVisible(), c.save);
            EXPECT_TRUE(ButtonOf("Single", n)->isVisible());
        }
    }
    // Without children every loader shows the preset itself.
    manager.Show(Id("Solo", 0), {});
    EXPECT_EQ(LoaderTexts(), (Strings{"Solo", "Solo", "Solo"}));
}

// Groups 1 and 3 share number 0, so a choice made in loader 3 is loaded at positions 0 and 2, and
// B in between stays.
TEST_F(PresetMultiLoaderTest, APresetChosenInOneLoaderGoesOnEveryGroupOfThatNumber)
{
    manager.front->indexed = {Id("N1"), Id("N2"), Id("N3")};
    manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("A")});
    PresetMultiLoaderComponent* multi = BuildThree();
    ASSERT_NE(multi, nullptr);
    emitted.clear();
    // "ALL PACKS" and its "ALL TYPES" come first: item 2 is the second indexed preset.
    modal.ChooseMenuItem(2);
    Loader(3)->mouseDown(MouseOn(*Loader(3), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(manager.calls, (Strings{"load N2 0", "load N2 2"}));
    EXPECT_EQ(LoaderTexts(), (Strings{"N2", "B", "N2"}));
    EXPECT_EQ(ChildNames(), (Strings{"N2", "B", "N2"}));
    EXPECT_EQ(multi->GetGroups()[0].identity.name, "N2");
    // Loading onto a child marks the preset as modified, hence the star, though it was shown
    // unmodified. The current group remains the first.
    EXPECT_EQ(emitted, (Strings{"state 0 1", "state 1 0", "state 2 1", "CurrentGroupChanged_PresetName N2*",
                                "CurrentGroupChanged_Id 1"}));
    // An unknown loader name changes nothing.
    manager.calls.clear();
    // The slot finds the group by the name of the loader that changed; without a match no load may
    // be requested.
    CallSlot<const std::string&>(*multi, "presetchanged", std::string("Elsewhere"));
    EXPECT_TRUE(manager.calls.empty());
}

// Menu items carry the group number plus one, and the last item offers the next free number.
// Joining an existing number copies that group's voice, while starting a new one only renumbers.
TEST_F(PresetMultiLoaderTest, TheLabelMenuCopiesAVoiceOrStartsANewGroup)
{
    manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("A")});
    PresetMultiLoaderComponent* multi = BuildThree();
    ASSERT_NE(multi, nullptr);

    // Group 3 joins group number 1 (position 1): voice 1 is copied onto voice 2.
    modal.ChooseMenuItem(2);
    Click(*Label(3));
    ASSERT_EQ(modal.Records().size(), 1u);
    // A is held by two groups but listed once, since the menu shows one line for each number in
    // use.
    EXPECT_EQ(MenuLines(modal.Records()[0].menu),
              (Strings{"#Assign To", "G1: A=1", "G2: B=2", "-", "Create New group=3"}));
    EXPECT_EQ(modal.Records()[0].options.getTargetComponent(), Label(3));
    EXPECT_EQ(log.Count("Assign Voice to group 1 not yet assigned"), 1);
    EXPECT_EQ(log.Count("Copy voice 1 to 2 onto group 1"), 1);
    EXPECT_EQ(manager.calls, Strings{"copy 1 2"});
    // Item 2 stands for number 1, held by the group at position 1, so its voice goes to position 2
    // and the numbers 0, 1, 0 become 0, 1, 1.
    EXPECT_EQ(Numbers(*multi), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(LabelTexts(), (Strings{"1", "2", "2"}));
    EXPECT_EQ(LoaderTexts(), (Strings{"A", "B", "B"}));
    EXPECT_EQ(ChildNames(), (Strings{"A", "B", "B"}));

    // Group 2 starts the first free number without any copy.
    manager.calls.clear();
    modal.ChooseMenuItem("Create New group");
    Click(*Label(2));
    // Number 1 now belongs to groups 2 and 3. Item 3 moves group 2 to number 2, which leaves group
    // 3 alone on number 1.
    EXPECT_EQ(MenuLines(modal.Records()[1].menu),
              (Strings{"#Assign To", "G1: A=1", "G2: B=2", "-", "Create New group=3"}));
    EXPECT_EQ(log.Count("Assign Voice to group -1 not yet assigned"), 1);
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_EQ(Numbers(*multi), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(LabelTexts(), (Strings{"1", "3", "2"}));
    EXPECT_EQ(LoaderTexts(), (Strings{"A", "B", "B"}));

    // Every position holds a group: the new group's item lies past them and does nothing.
    log.Clear();
    modal.ChooseMenuItem("Create New group");
    Click(*Label(1));
    // G2 is now group 3 and G3 is group 2, because lines follow the numbers and not the positions.
    // Item 4 would mean number 3, beyond the three positions 0 to 2.
    EXPECT_EQ(MenuLines(modal.Records()[2].menu),
              (Strings{"#Assign To", "G1: A=1", "G2: B=2", "G3: B=3", "-", "Create New group=4"}));
    EXPECT_EQ(Numbers(*multi), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(log.Count("Assign Voice"), 0);
    EXPECT_TRUE(manager.calls.empty());

    // Dismissed: nothing.
    modal.DismissMenu();
    Click(*Label(1));
    EXPECT_EQ(Numbers(*multi), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(log.Count("Assign Voice"), 0);
}

// Confirming the popup runs build, save and load in that order, and the save happens only if the
// confirmed id has both a name and a pack.
TEST_F(PresetMultiLoaderTest, TheSavePopupSavesTheGroupsPresetOnlyWithANameAndAPack)
{
    manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("A")});
    PresetMultiLoaderComponent* multi = BuildThree();
    ASSERT_NE(multi, nullptr);
    TestSavePopup* popup = Popup();
    ASSERT_NE(popup, nullptr);
    popup->setVisible(false);

    // The popup opens with the preset of the clicked group, and the component registers itself as
    // the listener that `Confirm` will call.
    Click(*ButtonOf("save", 2));
    EXPECT_EQ(popup->openings, 1);
    EXPECT_EQ(popup->opened, Id("B"));
    EXPECT_EQ(popup->listener, multi);
    EXPECT_TRUE(popup->isVisible());

    // Without a pack: nothing saved, the groups still refreshed from the manager.
    Loader(1)->SetText("stale");
    log.Clear();
    popup->Confirm(Id("Named", 0, ""));
    // The part's data is built before the id is checked, so the build call is seen even when no
    // save follows.
    EXPECT_EQ(manager.calls, Strings{"build B 1"});
    EXPECT_EQ(LoaderTexts(), (Strings{"A", "B", "A"}));
    EXPECT_EQ(log.Count("PresetMultiLoaderComponent : the current preset has changed "), 1);

    manager.calls.clear();
    popup->Confirm(Id("Saved", 0, "Mine"));
    // The saved preset takes the id typed into the popup, but its values come from B's part 1. It
    // is then loaded at position 1, so the group shows what was saved and keeps its number.
    EXPECT_EQ(manager.calls, (Strings{"build B 1", "save Saved/Mine mode 0 slot 0 values 1", "load Saved 1"}));
    EXPECT_EQ(LoaderTexts(), (Strings{"A", "Saved", "A"}));
    EXPECT_EQ(ChildNames(), (Strings{"A", "Saved", "A"}));
    EXPECT_EQ(Numbers(*multi), (std::vector<int>{0, 1, 0}));
}

TEST_F(PresetMultiLoaderTest, PreviousAndNextStepTheLoaderAndWithoutAFrontChangeNothing)
{
    manager.front->indexed = {Id("A"), Id("B"), Id("C")};
    manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("A")});
    PresetMultiLoaderComponent* multi = BuildThree();
    ASSERT_NE(multi, nullptr);

    Click(*ButtonOf("next", 1));
    // Stepping group 1 from A to B also loads B into group 3, which shares its number; group 2
    // already showed B.
    EXPECT_EQ(LoaderTexts(), (Strings{"B", "B", "B"}));
    EXPECT_EQ(manager.calls, (Strings{"load B 0", "load B 2"}));
    manager.calls.clear();
    Click(*ButtonOf("previous", 2));
    EXPECT_EQ(Loader(2)->GetText(), "A");
    // Group 2 shows the same preset as the others at this point but has kept its own number, so
    // only position 1 is loaded.
    EXPECT_EQ(manager.calls, Strings{"load A 1"});
    EXPECT_TRUE(modal.Records().empty());

    // From here the manager has no browser to step through. `calls` is cleared after the
    // notification so that only what the clicks cause is counted.
    manager.ResetPresetBrowserController();
    manager.PostNotification(2);
    manager.calls.clear();
    const Strings before = LoaderTexts();
    for (const char* kind : {"next", "previous"})
    {
        log.Clear();
        Click(*ButtonOf(kind, 3));
        EXPECT_EQ(log.Count("The preset Browser Controller hasn't been created yet"), 1) << kind;
        EXPECT_EQ(LoaderTexts(), before);
        EXPECT_TRUE(manager.calls.empty());
    }
}

// A manager without a parameter wrapper refuses to load, copy or build a part: each refusal is
// logged and the groups stay as they were, instead of leaving the click or signal handler.
TEST_F(PresetMultiLoaderTest, WithoutAParameterWrapperTheManagersRefusalsLeaveTheGroupsAsTheyWere)
{
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    struct Case
    {
        const char* name;
        // Run later, inside the loop: `Loader(3)` and the like are looked up in the view built for
        // that pass, which does not exist yet when the table is filled.
        std::function<void()> act;
        Strings calls;
        const char* logged;
    };
    const Case cases[] = {
        // "ALL PACKS" and its "ALL TYPES" come first: item 2 is the second indexed preset.
        {"loader pick",
         [&]
         {
             modal.ChooseMenuItem(2);
             Loader(3)->mouseDown(MouseOn(*Loader(3), left));
         },
         {"load B 0"},
         "cannot load the preset"},
        {"next", [&] { Click(*ButtonOf("next", 2)); }, {"load C 1"}, "cannot load the preset"},
        {"label copy",
         [&]
         {
             modal.ChooseMenuItem(2);
             Click(*Label(3));
         },
         {"copy 1 2"},
         "cannot copy the voice"},
        {"save",
         [&]
         {
             Click(*ButtonOf("save", 2));
             Popup()->Confirm(Id("Saved", 0, "Mine"));
         },
         {"build B 1"},
         "cannot save the group's preset"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous pass left the manager without a wrapper, so each case starts with a new
        // view, a new wrapper and the same three groups.
        root.reset();
        UseSlot(0);
        manager.SetPresetParamWrapper(std::make_unique<RecordingWrapper>(manager));
        manager.front->indexed = {Id("A"), Id("B"), Id("C")};
        manager.Show(Id("M", 1), {Id("A"), Id("B"), Id("A")});
        PresetMultiLoaderComponent* multi = BuildThree();
        ASSERT_NE(multi, nullptr);
        // Taken away only once the view stands, so the refusal comes from the tested action and
        // not from the setup.
        manager.SetPresetParamWrapper(nullptr);
        manager.calls.clear();
        log.Clear();

        EXPECT_NO_THROW(c.act());
        // One call is expected even where two groups share the number: the load at position 0 is
        // refused and position 2 is never tried. In the save case the refused build keeps the save
        // from being reached.
        EXPECT_EQ(manager.calls, c.calls);
        EXPECT_EQ(log.Count(std::string("PresetMultiLoaderComponent Multi : ") + c.logged +
                            " : You need to define a mPresetParamWrapper"),
                  1);
        EXPECT_EQ(LoaderTexts(), (Strings{"A", "B", "A"}));
        EXPECT_EQ(ChildNames(), (Strings{"A", "B", "A"}));
        // A refused copy must not leave group 3 under its new number, so the numbers have to be as
        // they were before the click.
        EXPECT_EQ(Numbers(*multi), (std::vector<int>{0, 1, 0}));
        EXPECT_EQ(LabelTexts(), (Strings{"1", "2", "1"}));
        EXPECT_EQ(multi->GetCurrentGroupNumber(), 0);
    }
}

// Each failing description lacks one thing and has the others, so the message shows which
// requirement stopped the build.
TEST_F(PresetMultiLoaderTest, ADescriptionWithoutItsPartsEndsTheBuildWithItsMessage)
{
    const struct
    {
        const char* what;
        std::string components;
        std::string message;
    } cases[] = {
        {"no count", MultiXml("", GroupXml(1)) + kPopup, "Attribute (nb-child) required not defined"},
        {"no second loader", MultiXml("nb-child=\"2\"", GroupXml(1)) + kPopup,
         "The PresetLoaderComponent has not been defined - PresetMultiLoader_Preset_Single2"},
        {"not a loader", MultiXml("nb-child=\"1\"", GroupXml(1, true, "label")) + kPopup,
         "The PresetLoaderComponent has not been defined - PresetMultiLoader_Preset_Single1"},
        {"no signal", MultiXml("nb-child=\"1\"", GroupXml(1, true, "testmutedloader")) + kPopup,
         "Cannot connect signal ComponentChanged from PresetLoaderComponent to slot presetchanged from "
         "PresetMultiLoaderComponent"},
        {"no popup", MultiXml("nb-child=\"1\"", GroupXml(1)),
         "Mandatory component preset save popup not found in PresetMultiLoaderComponent"},
        {"popup of another kind",
         MultiXml("nb-child=\"1\"", GroupXml(1)) +
             "<label title=\"PresetSavePopup\" x=\"0\" y=\"200\" w=\"50\" h=\"20\"/>",
         "Mandatory component preset save popup not found in PresetMultiLoaderComponent"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        // The failed build may leave part of a view behind, so root and builder are renewed before
        // the next case.
        ExpectBuildError(BuildView("<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + c.components +
                                   "</components></rootnode>"),
                         c.message);
        root.reset();
        UseSlot(0);
    }

    // Loaders alone are enough; nothing else is listened to. A count of 0 or below builds no group.
    manager.Show(Id("M", 1), {Id("A"), Id("B")});
    // The XML holds two loaders in all three passes, so the number of groups follows the count
    // attribute and not the elements found.
    for (const char* count : {"2", "0", "-3"})
    {
        ASSERT_TRUE(
            BuildView("<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" +
                      MultiXml(std::string("nb-child=\"") + count + "\"", GroupXml(1, false) + GroupXml(2, false)) +
                      kPopup + "</components></rootnode>"))
            << count;
        auto* multi = dynamic_cast<PresetMultiLoaderComponent*>(Find("Multi"));
        ASSERT_NE(multi, nullptr);
        const std::size_t groups = std::string(count) == "2" ? 2u : 0u;
        EXPECT_EQ(multi->GetGroups().size(), groups);
        // Stepping has to cope with having no groups at all and with groups that have no Single
        // button; getting through both calls is the whole check.
        multi->EditGroup(1);
        multi->EditGroup(-1);
        root.reset();
        UseSlot(0);
    }
}
} // namespace
} // namespace nrv::test
