/*
 * Builds filter lists from small XML views and checks how they fill, select, lay out and refuse
 * bad descriptions. The fixture gives the preset manager a controller on a database of its own,
 * ListBuilder turns the XML into components under the root, and FindList fetches them by title.
 * Names reach a list through SetItems or a database query, and SetMatchingNames and SetSelection
 * then decide how its entries look. Clicks arrive through a DragWindow, while the keyboard focus
 * and the search results run through the controller. The lists refer to the controller, so they
 * must be destroyed before it.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <gmock/gmock.h>

namespace
{
using namespace Velmora::JuceVelmoraLib;
using nrv::test::DeliverMessages;
using nrv::test::DragWindow;
using testing::ElementsAre;
using Names = std::vector<std::string>;

// The builder of the browser's views: the preset manager holds the test's controller.
class ListBuilder : public DeclarativeUI::UIBuilder
{
public:
    // The root is passed as a plain pointer and stays with the fixture, which destroys it before
    // the builder.
    explicit ListBuilder(DeclarativeUI::SmartComponent* root)
        : UIBuilder(BasicPresetManager::GetInstance(), BasicMidiAssignmentManager::GetInstance(), root, 0)
    {
    }
    // The lists bind no parameter.
    IParameterController* CreateParameterController(int, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        return nullptr;
    }
};

// Our own lists: 300 wide, entries 20 high (the view's line height), own colour light grey,
// selected entries green.
std::string ListXml(const std::string& element, const std::string& title, const std::string& attributes)
{
    // The extra attributes are pasted in as they are, so they must be finished XML text and must
    // not repeat a name from the fixed part. BROWSER_LINE_HEIGHT is resolved from the constants
    // that BuildLists writes into the same view.
    return "<" + element + " title=\"" + title +
           "\" x=\"0\" y=\"0\" w=\"300\" h=\"40\" item-h=\"BROWSER_LINE_HEIGHT\" text-color=\"FFE0E0E0\" "
           "item-bg-color=\"FF101010\" item-active-color=\"FF00FF00\" " +
           attributes + "/>";
}

PresetDataId Preset(const std::string& name, const std::string& pack, bool factory, const std::string& type,
                    const Names& characteristics)
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.factory = factory;
    id.type = type;
    id.characteristics = characteristics;
    // Instrument and sound designer are the same for each preset made here, so presets differ just
    // in what the caller passes.
    id.instrument = 3;
    id.soundDesigner = "Ann";
    return id;
}

class FilterListTest : public nrv::test::BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder carries the test's name, which keeps the databases of different tests apart.
        // A test that calls SetUp again gets the same path again.
        const juce::File database = nrv::test::DataRoot().getChildFile("lists-" + test).getChildFile("preset.db");
        database.getParentDirectory().createDirectory();
        auto made = std::make_unique<PresetBrowserController>(database.getFullPathName().toStdString(), Names{},
                                                              "Kestrel", false, false);
        // Taken before the move, after which the unique_ptr is empty and the preset manager owns
        // the controller.
        controller = made.get();
        BasicPresetManager::GetInstance()->SetPresetBrowserController(std::move(made));
        lists = std::make_unique<ListBuilder>(root.get());
    }
    void TearDown() override
    {
        // The lists withdraw from the controller as they go.
        root.reset();
        lists.reset();
        // From here on the raw controller pointer must not be used until the next SetUp sets it
        // anew.
        BasicPresetManager::GetInstance()->ResetPresetBrowserController();
        BrowserTest::TearDown();
    }

    bool BuildLists(const std::string& components)
    {
        // The same file is overwritten by each call, so a test describes all its lists in one
        // string. The constants come ahead of the components that use them, and a refused
        // description comes back as false.
        const juce::File file = nrv::test::DataRoot().getChildFile("lists_view.xml");
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       "<components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                                       "</components></rootnode>");
        return lists->BuildUI(file.getFullPathName().toStdString(), "");
    }
    template <typename Component = SmartFilledComponent> Component* FindList(const std::string& title)
    {
        // Gives null both for an unknown title and for a component of another type, so callers
        // check the result before using it.
        return dynamic_cast<Component*>(lists->FindComponent(title));
    }
    // Releases the mouse over the entry after pressing it there.
    static void Click(DragWindow& window, juce::Component& entry)
    {
        // Moves onto the entry first, so the press lands on a component the pointer has already
        // entered. The point 5, 5 lies inside the 20 high entries.
        window.Pointer(entry, 5, 5, false);
        window.Pointer(entry, 5, 5, true);
        window.Pointer(entry, 5, 5, false);
    }

    // As a member it captures standard output for the whole life of the fixture, including SetUp
    // and TearDown.
    nrv::test::CaptureStdout quiet;
    // Not owned: the preset manager holds the controller, and this pointer is valid between SetUp
    // and TearDown.
    PresetBrowserController* controller = nullptr;
    std::unique_ptr<ListBuilder> lists;
};

TEST_F(FilterListTest, RefillsHideAndReuseTheEntries)
{
    ASSERT_TRUE(BuildLists(ListXml("smartfilledcomponent", "Types", R"(table="Types" column="pi.type")")));
    SmartFilledComponent* list = FindList("Types");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetListenerName(), "Types_Listener");

    list->SetItems({"Bass", "Lead", "Pad"}, false, true);
    // The flag is the last argument of SetItems. It stays set until a click by the user clears it,
    // which the click test checks.
    EXPECT_TRUE(list->IsCallerFlagSet());
    ASSERT_EQ(list->GetEntryCount(), 3);
    // Remembers the button addresses, so the third fill can prove that the same objects are used
    // again and not just equal ones.
    const EditableButton* made[] = {list->GetEntry(0), list->GetEntry(1), list->GetEntry(2)};
    EXPECT_EQ(made[2]->getName(), "Types filters button2");

    list->SetItems({"Keys"}, false, false);
    // GetEntryCount counts the buttons made so far and does not shrink, while GetUsedCount counts
    // those holding a name of the latest fill: 3 against 1 here.
    EXPECT_EQ(list->GetEntryCount(), 3);
    EXPECT_EQ(list->GetUsedCount(), 1);
    EXPECT_TRUE(list->GetEntry(0)->isVisible());
    EXPECT_FALSE(list->GetEntry(1)->isVisible());
    EXPECT_FALSE(list->GetEntry(2)->isVisible());

    list->SetItems({"A", "B", "C"}, false, false);
    ASSERT_EQ(list->GetEntryCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list->GetEntry(i), made[i]);
        EXPECT_TRUE(list->GetEntry(i)->isVisible());
    }
    EXPECT_EQ(list->GetEntry(2)->GetText(), "C");
}

TEST_F(FilterListTest, NamesThatStopMatchingAreDimmedShownOrHiddenAsTheElementSays)
{
    struct Case
    {
        const char* attribute;
        std::vector<bool> visible;
        std::vector<bool> enabled;
        std::vector<bool> on;
        Names selected;
    };
    // A and B match; B and C are selected; D neither matches nor is selected.
    const Case cases[] = {
        {"", {true, true, true, true}, {true, true, true, false}, {false, true, true, false}, {"B", "C"}},
        {R"(not-matching="show")",
         {true, true, true, true},
         {true, true, true, true},
         {false, true, true, false},
         {"B", "C"}},
        {R"(not-matching="hide")",
         {true, true, false, false},
         {true, true, true, true},
         {false, true, false, false},
         {"B"}},
    };
    // Without the attribute, D is disabled, while C stays enabled because it is selected. With
    // "show" nothing is disabled. With "hide" both C and D vanish, and C also drops out of the
    // selection, so that no invisible entry goes on filtering.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        // Each case needs a fresh view. The framework has already run SetUp once and will run
        // TearDown at the end, so calling them in this order keeps the pairs balanced.
        TearDown();
        SetUp();
        ASSERT_TRUE(BuildLists(
            ListXml("smartfilledcomponent", "Types", std::string(R"(table="Types" column="pi.type" )") + c.attribute)));
        SmartFilledComponent* list = FindList("Types");
        ASSERT_NE(list, nullptr);
        list->SetItems({"A", "B", "C", "D"}, false, false);
        list->SetMatchingNames({"A", "B", "C"});
        // C is selected while it still matches, so the next call tests an entry that loses its
        // match after being selected.
        list->SetSelection({"B", "C"});
        // C stops matching.
        list->SetMatchingNames({"A", "B"});
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(list->GetEntry(i)->isVisible(), c.visible[static_cast<std::size_t>(i)]);
            EXPECT_EQ(list->GetEntry(i)->isEnabled(), c.enabled[static_cast<std::size_t>(i)]);
            EXPECT_EQ(list->GetEntry(i)->GetToggleState(), c.on[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(list->GetSelectedItems(), c.selected);
    }
    // Dimmed is the list's own colour at alpha 0.4; the others keep it whole.
    TearDown();
    SetUp();
    ASSERT_TRUE(BuildLists(ListXml("smartfilledcomponent", "Types", R"(table="Types" column="pi.type")")));
    SmartFilledComponent* list = FindList("Types");
    ASSERT_NE(list, nullptr);
    list->SetItems({"A", "D"}, false, false);
    list->SetMatchingNames({"A"});
    EXPECT_EQ(list->GetEntry(0)->GetTextColourInactive(), juce::Colour(0xFFE0E0E0));
    // The alpha is stored in eight bits, hence a tolerance instead of an exact comparison.
    EXPECT_NEAR(list->GetEntry(1)->GetTextColourInactive().getFloatAlpha(), 0.4f, 0.01f);
    EXPECT_EQ(list->GetEntry(1)->GetTextColourInactive().withAlpha(1.0f), juce::Colour(0xFFE0E0E0));
    // A refill keeps the selection: the name is shown selected again when it is back.
    list->SetSelection({"Z"});
    // "Z" was no entry of the list when it was selected, so the selection must be kept by name and
    // not by button.
    list->SetItems({"Z"}, true, false);
    EXPECT_TRUE(list->GetEntry(0)->GetToggleState());
}

TEST_F(FilterListTest, ClicksSelectExclusivelyUnlessControlIsHeldAndAnnounceTheColour)
{
    ASSERT_TRUE(BuildLists(ListXml("smartfilledcomponent", "Types", R"(table="Types" column="pi.type")")));
    SmartFilledComponent* list = FindList("Types");
    ASSERT_NE(list, nullptr);
    // The caller flag is set here on purpose, so that the first click can be seen to clear it.
    list->SetItems({"Bass", "Lead", "Pad"}, true, true);
    std::vector<std::string> colours;
    nrv::test::Record<const std::string&>(*list, "UpdateListenersColor", colours);
    std::vector<std::string> downs;
    nrv::test::RecordVoid(*list, "MouseDownVoid", downs);
    DragWindow window(*root, 400, 300);

    Click(window, *list->GetEntry(0));
    EXPECT_EQ(list->GetSelectedItems(), Names{"Bass"});
    EXPECT_FALSE(list->IsCallerFlagSet());
    Click(window, *list->GetEntry(1));
    EXPECT_EQ(list->GetSelectedItems(), Names{"Lead"});
    EXPECT_FALSE(list->GetEntry(0)->GetToggleState());
    // A plain click on the only selected entry leaves nothing selected.
    Click(window, *list->GetEntry(1));
    EXPECT_TRUE(list->GetSelectedItems().empty());
    EXPECT_FALSE(list->GetEntry(1)->GetToggleState());
    // The first two clicks leave something selected and announce the active colour. The third
    // empties the selection and announces the list's own text colour, so listeners can tell from
    // the colour whether the list filters.
    EXPECT_THAT(colours, ElementsAre("UpdateListenersColor FF00FF00", "UpdateListenersColor FF00FF00",
                                     "UpdateListenersColor FFE0E0E0"));
    // Each click ends with the list's own "MouseDownVoid" (the press is passed on to the list too).
    EXPECT_GE(downs.size(), 3u);

    // With Ctrl each click toggles only its own entry.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    Click(window, *list->GetEntry(0));
    Click(window, *list->GetEntry(2));
    // Entries 0 and 2 are now selected together; without Ctrl the second click would have dropped
    // "Bass".
    EXPECT_EQ(list->GetSelectedItems(), (Names{"Bass", "Pad"}));
    Click(window, *list->GetEntry(0));
    // The modifiers are static state shared by the whole process. Left set, they would turn the
    // plain clicks of later tests into Ctrl clicks.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ(list->GetSelectedItems(), Names{"Pad"});
    EXPECT_TRUE(list->GetEntry(2)->GetToggleState());

    colours.clear();
    // The slot acts on its number: 0 leaves the selection alone and announces nothing, 1 clears
    // it. That is why a single colour is expected below.
    nrv::test::CallSlot<int>(*list, "clear-selection", 0);
    EXPECT_EQ(list->GetSelectedItems(), Names{"Pad"});
    nrv::test::CallSlot<int>(*list, "clear-selection", 1);
    EXPECT_TRUE(list->GetSelectedItems().empty());
    EXPECT_FALSE(list->GetEntry(2)->GetToggleState());
    EXPECT_THAT(colours, ElementsAre("UpdateListenersColor FFE0E0E0"));
}

TEST_F(FilterListTest, GridAndFlowLayouts)
{
    // The three lists lie on top of each other, which does no harm because the checks look at each
    // list's own entries and size.
    ASSERT_TRUE(BuildLists(
        ListXml("smartfilledcomponent", "Grid", R"(table="Types" column="pi.type" elem-by-row="3" padding="1")") +
        ListXml("smartfilledcomponent", "Flow", R"(table="Types" column="pi.type" padding="2")") +
        ListXml("smartfilledcomponent", "Hiding", R"(table="Types" column="pi.type" not-matching="hide")")));
    SmartFilledComponent* grid = FindList("Grid");
    SmartFilledComponent* flow = FindList("Flow");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(flow, nullptr);

    grid->SetItems({"A", "B", "C", "D"}, false, false);
    // Entries are 98 wide with a padding of 1, so columns start at 0, 99 and 198. The fourth entry
    // opens the second row at y = 20 + 1 = 21.
    const juce::Rectangle<int> expected[] = {{0, 0, 98, 20}, {99, 0, 98, 20}, {198, 0, 98, 20}, {0, 21, 98, 20}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid->GetEntry(i)->getBounds(), expected[i]) << i;
    // One padding on top of two rows of 1 + 20 makes 43.
    EXPECT_EQ(grid->getHeight(), 1 + 2 * (1 + 20));
    // An empty list keeps padding + 1.
    grid->SetItems({}, false, false);
    EXPECT_EQ(grid->getHeight(), 2);

    // Flow: entries as wide as their text + 10, a new row when the next one would not fit.
    const std::string longName(40, 'W');
    // Forty wide letters cannot share the 300 pixels with "Bass", which forces a second row at y =
    // 20 + 2 = 22.
    flow->SetItems({"Bass", longName, "Pad"}, false, false);
    const EditableButton& first = *flow->GetEntry(0);
    // The measured width is cut to a whole number, as the entry's width is.
    const int bassWidth = static_cast<int>(first.GetFont().getStringWidthFloat("Bass") + 10.0f);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(0, 0, bassWidth, 20));
    EXPECT_EQ(flow->GetEntry(1)->getY(), 22);
    EXPECT_EQ(flow->GetEntry(1)->getX(), 0);
    EXPECT_GT(flow->GetEntry(2)->getY(), 0);
    // Whether "Pad" still fits beside the long name depends on the font, so the row count is read
    // from its position: y = 22 means two rows and a height of 2 + 2 * 22 = 46, otherwise three
    // rows and 68.
    const int rows = flow->GetEntry(2)->getY() == 22 ? 2 : 3;
    EXPECT_EQ(flow->getHeight(), 2 + rows * (2 + 20));
    EXPECT_EQ(flow->getWidth(), 300);

    // The text of the slot carries nothing; the list lays itself out again.
    nrv::test::CallSlot<const std::string&>(*flow, "update-filled-component", std::string("ignored"));
    EXPECT_EQ(flow->getHeight(), 2 + rows * (2 + 20));

    // A hidden entry takes no room in the flow: the first shown one opens the first row.
    SmartFilledComponent* hiding = FindList("Hiding");
    ASSERT_NE(hiding, nullptr);
    hiding->SetItems({"Gone", "Kept"}, false, false);
    hiding->SetMatchingNames({"Kept"});
    EXPECT_FALSE(hiding->GetEntry(0)->isVisible());
    EXPECT_EQ(hiding->GetEntry(1)->getPosition(), juce::Point<int>(0, 0));
    // Without a padding attribute the gap is 1, so the one visible row gives 1 + 21 = 22.
    EXPECT_EQ(hiding->getHeight(), 1 + (1 + 20));

    // A drag position picks the entry whose rows it is in.
    juce::DragAndDropTarget::SourceDetails details({}, nullptr, {5, 25});
    // Row two covers y = 22 to 41, so y = 25 hits the long name, which starts at x = 0. At y = 500
    // there is no row, and the answer is -1.
    EXPECT_EQ(flow->EntryIndexAt(details), 1);
    details.localPosition = {5, 500};
    EXPECT_EQ(flow->EntryIndexAt(details), -1);
}

TEST_F(FilterListTest, TheAddEntryTakesANewNameAndComesBackAfterAnEmptyOne)
{
    ASSERT_TRUE(BuildLists(ListXml("editablesmartfilledcomponent", "Chars",
                                R"(table="Characteristics" column="name" not-matching="show" edit-width="80")")));
    auto* list = FindList<EditableSmartFilledComponent>("Chars");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsExclusive());
    // The text " + ", spaces included, marks the add entry, which stands last in the list.
    list->SetItems({"Dark", " + "}, true, false);
    list->ResetAddEntry();
    EditableButton& add = *list->GetEntry(1);
    EXPECT_TRUE(add.IsEditOnClick());
    EXPECT_TRUE(add.isVisible());
    DragWindow window(*root, 400, 300);

    // An empty name puts " + " back and adds nothing.
    Click(window, add);
    EXPECT_TRUE(add.GetToggleState());
    // While the entry is being edited it takes the width from edit-width, not one measured from
    // its short text.
    EXPECT_EQ(add.getWidth(), 80);
    ASSERT_TRUE(add.IsEditing());
    add.GetEditor().GetEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    DeliverMessages();
    EXPECT_EQ(add.GetText(), " + ");
    // Still "Dark" and the add entry. The add entry never counts as selected either, although the
    // click toggled it.
    EXPECT_EQ(list->GetUsedCount(), 2);
    EXPECT_TRUE(list->GetSelectedItems().empty());

    // A name becomes a selected entry before a new add entry.
    Click(window, add);
    ASSERT_TRUE(add.IsEditing());
    add.GetEditor().GetEditor().insertTextAtCaret("Warm");
    add.GetEditor().GetEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    DeliverMessages();
    ASSERT_EQ(list->GetUsedCount(), 3);
    EXPECT_EQ(list->GetEntry(1)->GetText(), "Warm");
    // The button that took the name turns into an ordinary entry, and editing on click passes to
    // the new last one.
    EXPECT_FALSE(list->GetEntry(1)->IsEditOnClick());
    EXPECT_EQ(list->GetEntry(2)->GetText(), " + ");
    EXPECT_TRUE(list->GetEntry(2)->IsEditOnClick());
    EXPECT_EQ(list->GetSelectedItems(), Names{"Warm"});
    // The new name is put among the matching ones too, so it is not treated as a name that leads
    // nowhere.
    EXPECT_EQ(list->GetMatchingNames().count("Warm"), 1u);

    // No playlist number left: the add entry hides.
    controller->AddOrRenamePlaylist("Last", 127, false);
    // With number 127 taken, NextPlaylistIndex gives -1, and ResetAddEntry hides the entry because
    // no further playlist could be numbered.
    list->ResetAddEntry();
    EXPECT_FALSE(list->GetEntry(2)->isVisible());
}

TEST_F(FilterListTest, TheNextPlaylistNumberStopsAt127)
{
    EXPECT_EQ(NextPlaylistIndex(*controller), 0);
    controller->AddOrRenamePlaylist("One", 0, false);
    controller->AddOrRenamePlaylist("Six", 5, false);
    // The result is the highest number in use plus one, not the first gap: with 0 and 5 taken it
    // is 6, although 1 to 4 are free.
    EXPECT_EQ(NextPlaylistIndex(*controller), 6);
    controller->AddOrRenamePlaylist("Top", 126, false);
    EXPECT_EQ(NextPlaylistIndex(*controller), 127);
    controller->AddOrRenamePlaylist("Last", 127, false);
    // Once 127 is taken the answer is -1, even though many lower numbers are unused.
    EXPECT_EQ(NextPlaylistIndex(*controller), -1);
}

TEST_F(FilterListTest, BadDescriptionsAreRefused)
{
    struct Case
    {
        std::string attributes;
        std::string line;
    };
    const std::string pairing = "SmartFilledComponent: attribute filter-value is required if attribute filter-column "
                                "is present (and vice-versa)";
    // Names have to equal a known table or column as a whole, so a valid name with more SQL behind
    // it is refused like an unknown one. The filter value must be nothing but a decimal integer.
    const std::vector<Case> cases = {
        {R"(table="Packs" column="pi.pack" filter-column="factory")", pairing},
        {R"(table="Packs" column="pi.pack" filter-value="1")", pairing},
        {R"(table="Packs; DROP TABLE Types" column="pi.pack")",
         "SmartFilledComponent: attribute table is not a column of the preset database"},
        {R"(table="Packs" column="pi.pack OR 1")",
         "SmartFilledComponent: attribute column is not a column of the preset database"},
        {R"(table="Packs" column="pi.pack" filter-column="factory=1 OR factory" filter-value="0")",
         "SmartFilledComponent: attribute filter-column is not a column of the preset database"},
        {R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="1 OR 1=1")",
         "SmartFilledComponent: attribute filter-value is not a decimal integer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        TearDown();
        SetUp();
        // Created after SetUp, so that it records the lines of the build below and not those of
        // the set-up.
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(BuildLists(ListXml("smartfilledcomponent", "Packs", c.attributes)));
        // Exactly one line is expected, so a refused element must neither stay silent nor report
        // the same fault twice.
        EXPECT_EQ(log.Count(c.line), 1);
    }
    TearDown();
    SetUp();
    {
        nrv::test::CapturedLogLines log("gui debug\n");
        // Written out by hand because ListXml puts item-h into each element it makes.
        EXPECT_FALSE(BuildLists(R"(<smartfilledcomponent title="T" x="0" y="0" w="300" h="40" table="Types"/>)"));
        EXPECT_EQ(log.Count("Attribute (item-h) required not defined"), 1);
    }

    // An index beyond the entries.
    struct OpenList : SmartFilledComponent
    {
        using SmartFilledComponent::SetEntryText;
        using SmartFilledComponent::SmartFilledComponent;
    };
    // The using declaration in OpenList makes SetEntryText callable from the test. The list is a
    // local, so it is gone before TearDown takes the controller away.
    OpenList list("Open", SmartFilledComponentAttributes{}, controller);
    list.SetItems({"A"}, false, false);
    try
    {
        // One entry makes 0 the last valid index, so 1 is the nearest one that must throw.
        list.SetEntryText(1, "B");
        ADD_FAILURE() << "no error";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "SmartFilledComponent: index out of range");
    }
}

TEST_F(FilterListTest, ListsReadTheirOwnNamesAndShowTheHostInstrumentAsMulti)
{
    // Asking for the key of a pack that is not there yet also creates it, which is how the two
    // packs get into the database without any preset.
    controller->GetPackKey("Core", true);
    controller->GetPackKey("Mine", false);
    ASSERT_TRUE(
        BuildLists(ListXml("smartfilledcomponent", "User",
                        R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="0" elem-by-row="2")") +
                   ListXml("smartfilledcomponent", "Instruments", R"(table="Instruments" column="pi.instrument_key")")));
    SmartFilledComponent* user = FindList("User");
    ASSERT_NE(user, nullptr);
    user->LoadNames(true);
    // The filter factory = 0 leaves out "Core", so "Mine" is the one name read.
    ASSERT_EQ(user->GetUsedCount(), 1);
    EXPECT_EQ(user->GetEntry(0)->GetText(), "Mine");

    SmartFilledComponent* instruments = FindList("Instruments");
    ASSERT_NE(instruments, nullptr);
    instruments->SetItems({"Kestrel", "Brask"}, true, false);
    // "Kestrel" is the instrument the controller was created with in SetUp, and the controller has
    // the list show that name as "MULTI".
    controller->SetInstrumentFilter(instruments, nullptr);
    EXPECT_EQ(instruments->GetEntry(0)->GetText(), "MULTI");
    instruments->SetSelection({"Kestrel"});
    EXPECT_TRUE(instruments->GetEntry(0)->GetToggleState());
    // The alias changes the shown text alone: selections go in and come out under the entry's own
    // name.
    EXPECT_EQ(instruments->GetSelectedItems(), Names{"Kestrel"});
    // Another pair gives the old entry its own name back.
    instruments->SetDisplayAlias("Brask", "ANY");
    EXPECT_EQ(instruments->GetEntry(0)->GetText(), "Kestrel");
    EXPECT_EQ(instruments->GetEntry(1)->GetText(), "ANY");
}

TEST_F(FilterListTest, KeyboardFocusRunsOverTheListsAndTogglingRefreshesTheResults)
{
    controller->AddCharacteristics({"Dark", "Soft"});
    // The two presets share no pack, type or characteristic, so selecting any value of one
    // excludes the other.
    controller->AddOrUpdatePreset(Preset("Alpha", "Mine", false, "Bass", {"Dark"}), "/nowhere/Alpha", 1, true);
    controller->AddOrUpdatePreset(Preset("Beta", "Core", true, "Lead", {"Soft"}), "/nowhere/Beta", 1, true);
    ASSERT_TRUE(
        BuildLists(ListXml("smartfilledcomponent", "Types", R"(table="Types" column="pi.type" display-name="Types")") +
                   ListXml("smartfilledcomponent", "User",
                        R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="0")") +
                   ListXml("smartfilledcomponent", "Factory",
                        R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="1")") +
                   ListXml("filtercharacteristicsholder", "Chars", R"(table="Characteristics" column="name")")));
    SmartFilledComponent* types = FindList("Types");
    SmartFilledComponent* user = FindList("User");
    SmartFilledComponent* factory = FindList("Factory");
    SmartFilledComponent* characteristics = FindList("Chars");
    ASSERT_NE(characteristics, nullptr);
    EXPECT_EQ(characteristics->GetKind(), IPresetFilterList::Kind::Characteristics);
    controller->SetFilterLists(factory, user, types, characteristics, nullptr, nullptr);
    const SqlCondition where = controller->GetWhereClause("", false, true);
    const std::pair<SmartFilledComponent*, const char*> fills[] = {
        {factory, "p"}, {user, "p"}, {types, "t"}, {characteristics, "c"}};
    // The same condition serves all four lists, and each list builds its own query from it before
    // the controller fills it.
    for (const auto& [list, alias] : fills)
        controller->FillFilter(*list, list->BuildListQuery(where, alias));
    // Two types, one user pack, one factory pack and two characteristics make 6. The null pointer
    // stands for an absent list and adds nothing.
    EXPECT_EQ(CountItems({types, user, factory, characteristics, nullptr}), 6);

    // With "Dark" selected, Lead, Core and Soft lead nowhere.
    characteristics->SetSelection({"Dark"});
    // Runs the search again with the lists' selections, which leaves "Alpha" and also renews the
    // matching names of the other lists.
    controller->filterPresetList("", false, 1, false, 0, false);
    ASSERT_EQ(controller->GetResults().size(), 1u);
    EXPECT_EQ(types->GetMatchingNames(), (std::unordered_set<std::string>{"Bass"}));

    EXPECT_EQ(controller->GetFilterFocusIndex(), -1);
    const FilterEntryInfo first = controller->MoveFilterFocusBy(1);
    EXPECT_EQ(first.value, "Bass");
    EXPECT_EQ(first.displayName, "Types");
    EXPECT_EQ(controller->MoveFilterFocusBy(1).value, "Mine");
    // Positions count through types, user packs, factory packs and characteristics: Bass 0, Lead
    // 1, Mine 2, Core 3, Dark 4, Soft 5. Entries that do not match are stepped over, so the focus
    // goes 0, 2, 4.
    EXPECT_EQ(controller->GetFilterFocusIndex(), 2);
    EXPECT_EQ(controller->MoveFilterFocusBy(1).value, "Dark");
    EXPECT_EQ(controller->GetFilterFocusIndex(), 4);
    EXPECT_EQ(characteristics->GetEntry(0)->GetForegroundColour(), juce::Colours::white.withAlpha(0.25f));
    // The focus belongs to one list at a time: when it moved on, the user list lost both its
    // current index and its highlight.
    EXPECT_EQ(user->GetCurrentIndex(), -1);
    EXPECT_EQ(user->GetEntry(0)->GetForegroundColour(), juce::Colours::transparentWhite);
    // Past the end it wraps to the first list; backwards it wraps to the last.
    EXPECT_EQ(controller->MoveFilterFocusBy(1).value, "Bass");
    EXPECT_EQ(controller->MoveFilterFocusBy(-1).value, "Dark");

    const FilterEntryInfo toggled = controller->ToggleFocusedFilterEntry();
    EXPECT_EQ(toggled.value, "Dark");
    EXPECT_FALSE(toggled.selected);
    // With "Dark" switched off nothing restricts the search, so both presets are back and "Lead"
    // matches again.
    EXPECT_EQ(controller->GetResults().size(), 2u);
    EXPECT_EQ(types->GetMatchingNames(), (std::unordered_set<std::string>{"Bass", "Lead"}));
    // The focus stayed on "Dark" through the refresh, so a second toggle selects the same entry
    // again.
    EXPECT_TRUE(controller->ToggleFocusedFilterEntry().selected);
    EXPECT_EQ(controller->GetResults().size(), 1u);

    // The lists withdraw when the view goes.
    root.reset();
    // The list pointers taken above are dangling now, so the checks go through the controller,
    // which must have forgotten the lists and the focus. The reset in TearDown then finds an empty
    // root and does nothing.
    EXPECT_EQ(controller->GetTypesFilter(), nullptr);
    EXPECT_EQ(controller->GetFilterFocusIndex(), -1);
}
} // namespace
