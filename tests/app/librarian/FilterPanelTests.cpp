// The librarian's filter panel under Xvfb: what it hands to the tree's search, when it searches
// again, the reset, the sorted result list and its selection, the layouts and the selected row's
// look; then the shipped view over the real computer tree.
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/FilterListBoxRow.h"
#include "app/librarian/FilterPanel.h"
#include "app/librarian/FilterResultListBoxRow.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "tests/app/librarian/MemoryPresetTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

using namespace nrv::test;
using Velmora::TorvikRodaru::FilterListBox;
using Velmora::TorvikRodaru::FilterListBoxRow;
using Velmora::TorvikRodaru::FilterPanel;
using Velmora::TorvikRodaru::FilterResult;
using Velmora::TorvikRodaru::FilterResultEntry;
using Velmora::TorvikRodaru::FilterResultListBox;
using Velmora::TorvikRodaru::FilterResultListBoxRow;
using Velmora::TorvikRodaru::Preset;
using Position = IPresetTree::Position;

namespace
{
// A tree held in memory: its projects are filled by the test, nothing touches the disk.
class FakeTree final : public nrv::test::MemoryPresetTree
{
public:
    // A project whose records come from `make`(bank, slot).
    void AddProject(const std::function<Preset(int, int)>& make)
    {
        // The name takes its number from the count before the push, so the first project is
        // "Project 0". No listener is told, so a panel built earlier would go on listing the tree
        // as it was until its next search.
        Project project;
        project.name = "Project " + std::to_string(GetProjectCount());
        for (int bank = 0; bank < kBankCount; ++bank)
            for (int slot = 0; slot < kSlotCount; ++slot)
                project.banks[bank].presets[slot] = make(bank, slot);
        Projects().push_back(project);
    }
    // Changes a record without telling anybody.
    Preset& Record(int project, int bank, int slot) { return Projects()[project].banks[bank].presets[slot]; }
    // Drops every project without telling anybody.
    void Clear() { Projects().clear(); }
};

// The words try mixed case, characters that mean something in a pattern, letters outside ASCII and
// spaces. "Warm pad 2" and " pad" both hold one space before "pad", and no word holds two, so a
// text of two spaces and "pad" would find something only if its spaces were trimmed.
const char* const kWords[] = {"Warm pad 2",   "DARK lead", "soft Bass", "A.*[x]",
                              "h\xC3\xA9llo", " pad",      "Zeta",      "alpha"};

// Records that tell the sets apart: every type and one outside the table, scattered
// characteristics, a few kinds of names.
Preset Mixed(int bank, int slot)
{
    // The index runs from 0 to 255 over one project and settles the whole record. Slot 5 of bank 1
    // gives 21: type 8, and the word at 21 % 8 = 5, so its name is " pad 21".
    const unsigned int i = static_cast<unsigned int>(bank * 16 + slot);
    Preset preset;
    // The remainder runs from 0 to 12, and 12 is one past the last type row. Such records have no
    // type name and no row that could choose them.
    preset.type = static_cast<int>(i % 13);
    // The product wraps at 32 bits, which is well defined for unsigned numbers. After the shift
    // the bitset keeps the low 18 bits, so neighbouring records get unlike sets while each run
    // gets the same ones. Index 0 gives an empty set.
    preset.characteristics = std::bitset<18>((i * 2654435761u) >> 9);
    preset.name = std::string(kWords[i % 8]) + " " + std::to_string(i);
    return preset;
}

juce::MouseEvent MouseEventOn(juce::Component& component, juce::Point<float> at)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    // The press position equals the current position and the drag flag is false, so a handler
    // reads this as one plain left click. The point is in the component's own coordinates.
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, at, now, 1, false);
}

// A press and release in the middle of the component.
void ClickComponent(juce::Component& component)
{
    // The handlers are called directly, without the desktop looking up what lies under the mouse.
    // The click therefore reaches this very component, even one that lets mouse clicks pass
    // through.
    const juce::Point<float> centre(component.getWidth() / 2.0f, component.getHeight() / 2.0f);
    component.mouseDown(MouseEventOn(component, centre));
    component.mouseUp(MouseEventOn(component, centre));
}

// A click on a list's row as the user makes it: on JUCE's row, which holds ours.
void ClickRow(juce::ListBox& list, int row)
{
    // JUCE keeps components only for the rows in view, so a row scrolled out of sight gives null
    // here. The assertion then leaves this helper alone: the test is marked as failed, but its
    // next lines still run.
    juce::Component* ours = list.getComponentForRowNumber(row);
    ASSERT_NE(ours, nullptr) << row;
    ClickComponent(*ours->getParentComponent());
}

// Delivers the messages already posted (the text editor's change notices).
void DeliverPending()
{
    // As in any void helper, a failed assertion returns from here and not from the calling test.
    ASSERT_TRUE(DeliverPosted());
}

std::vector<Position> Listed(FilterPanel& panel)
{
    std::vector<Position> listed;
    for (const FilterResultEntry& entry : panel.GetResultList().GetList().GetEntries())
        listed.push_back({entry.project, entry.bank, entry.preset});
    // The result list is in name order, while the tests compare with what Search returns. Sorting
    // by project, bank and slot takes the display order out of the comparison, which is exact and
    // so also catches missing and doubled entries.
    std::sort(listed.begin(), listed.end(),
              [](const Position& a, const Position& b)
              { return std::tie(a.project, a.bank, a.slot) < std::tie(b.project, b.bank, b.slot); });
    return listed;
}

// The names the result rows show, top to bottom.
std::vector<std::string> Shown(FilterResultListBox& list)
{
    std::vector<std::string> names;
    // Rows are read through EntryAtRow, so the names come in the order on screen, with the sort
    // direction applied, and not in the order in which they were handed over.
    for (int row = 0; row < list.getNumRows(); ++row)
        names.push_back(list.EntryAtRow(row)->name);
    return names;
}

// The name listed for the preset at that place; empty when it is not listed.
std::string ListedName(FilterResultListBox& list, const Position& at)
{
    // GetEntries is searched by position, so the sort direction and the selected row play no part
    // in the answer.
    for (const FilterResultEntry& entry : list.GetEntries())
        if (Position{entry.project, entry.bank, entry.preset} == at)
            return entry.name;
    return {};
}

FilterResultEntry Entry(int project, int bank, int preset, const std::string& name)
{
    // The type name is fixed because the tests using this helper look at names, positions and row
    // texts. "Pad" is then what a filled row must show in its type column.
    return {project, bank, preset, "Pad", name};
}

// Records every selection the tree announces.
class SelectionRecorder final : public IPresetTree::IListener
{
public:
    // The position is read from the tree at the moment of the notice. Each notice adds an entry,
    // even one for the same position, so the length of the vector also tells how often the tree
    // spoke.
    void OnSelectionChanged(IPresetTree& tree) override { selections.push_back(tree.GetCurrentSelection()); }
    void OnTreeChanged(IPresetTree&) override {}
    std::vector<Position> selections;
};

class FilterPanelTest : public testing::Test
{
protected:
    FilterPanelTest()
    {
        // Both projects must be in the tree before the panel is made: AddProject tells nobody, and
        // the panel's constructor does the first search.
        tree.AddProject(Mixed);
        // The second project holds the same records with its banks reversed. The record at (0, 0,
        // 5) is also at (1, 15, 5), so each name occurs twice and an entry with a mixed-up project
        // or bank shows.
        tree.AddProject([](int bank, int slot) { return Mixed(15 - bank, slot); });
        tree.AddListener(&recorder);
        panel = std::make_unique<FilterPanel>("Filters", &tree);
        panel->setBounds(0, 0, 800, 300);
    }
    ~FilterPanelTest() override { tree.RemoveListener(&recorder); }

    FilterResultListBox& Results() { return panel->GetResultList().GetList(); }
    // Empty sets and an empty text restrict nothing, so this gives all 512 positions of the two
    // projects.
    std::vector<Position> Everything() const { return tree.Search({}, {}, ""); }

    // Members are destroyed in reverse order, so the panel goes first, while the tree it was given
    // still exists. The tree has to stay declared above the panel.
    FakeTree tree;
    SelectionRecorder recorder;
    std::unique_ptr<FilterPanel> panel;
};
} // namespace

TEST_F(FilterPanelTest, TheSearchGetsTheChosenRowsAsBitsAndTheTextAsItIs)
{
    EXPECT_EQ(panel->getName(), "Filters");
    EXPECT_EQ(panel->GetListenerName(), "Filters_Listener");
    EXPECT_EQ(Listed(*panel), Everything()) << "the constructor searched";
    // Each entry carries its record's name and type name; a type outside the table has none.
    for (const FilterResultEntry& entry : Results().GetEntries())
    {
        // The entry's own position is used to look up the record, so a name paired with the wrong
        // place fails here too. Type 12 is handled apart, since GetTypeName is asked only for
        // types within the table.
        const Preset& record = tree.GetPreset(entry.project, entry.bank, entry.preset);
        EXPECT_EQ(entry.name, record.name);
        EXPECT_EQ(entry.typeName, record.type == 12 ? "" : IPresetTree::GetTypeName(record.type));
    }
    // Index 12 is the first with a remainder of 12. This makes sure that the loop above did meet a
    // type outside the table.
    EXPECT_EQ(tree.GetPreset(0, 0, 12).type, 12);

    struct Case
    {
        std::vector<int> types;
        std::vector<int> characteristics;
        std::string text;
    };
    // Rows 0 and 11 and rows 0 and 17 are the ends of the two lists, where a bit shifted by one
    // would show. All twelve types chosen is a case of its own beside none chosen, because the
    // records of type 12 belong to no row.
    const std::vector<Case> cases = {
        {{}, {}, ""},
        {{0, 5}, {}, ""},
        {{11}, {}, ""},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, ""},
        {{}, {6, 16}, ""},
        {{}, {0}, ""},
        {{}, {17}, ""},
        {{7}, {3, 9}, "PAD"},
        {{}, {}, "PAD"},
        {{}, {}, " pad"},
        {{}, {}, "  pad"},
        {{}, {}, "A.*["},
        {{}, {}, "h\xC3\xA9llo"},
        {{}, {}, "H\xC3\x89LLO"},
        {{}, {}, std::string(5000, 'a')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 20) + " types " + std::to_string(c.types.size()) + " characteristics " +
                     std::to_string(c.characteristics.size()));
        // The choices stay in the lists from one case to the next, so each case starts by clearing
        // them.
        panel->GetTypeList().deselectAllRows();
        panel->GetCharacteristicList().deselectAllRows();
        std::bitset<IPresetTree::kTypeCount> types;
        std::bitset<IPresetTree::kCharacteristicCount> characteristics;
        for (int row : c.types)
        {
            // The last argument keeps the rows already selected; with JUCE's default each call
            // would drop the one before, and a case with several types would test only its last.
            // The row number is also the number of the bit that Search must get.
            panel->GetTypeList().selectRow(row, false, false);
            types.set(static_cast<std::size_t>(row));
        }
        for (int row : c.characteristics)
        {
            panel->GetCharacteristicList().selectRow(row, false, false);
            characteristics.set(static_cast<std::size_t>(row));
        }
        // With false the editor sends no change notice, so this text alone starts no search.
        // RunFilter does it at once, and the case needs no message loop.
        panel->GetSearchBar().setText(juce::String::fromUTF8(c.text.c_str()), false);
        panel->RunFilter();
        EXPECT_EQ(Listed(*panel), tree.Search(types, characteristics, c.text));
    }
    // Records with both "Dark" and "Soft" exist, and so do records with only one of them.
    EXPECT_FALSE(tree.Search({}, std::bitset<18>((1u << 6) | (1u << 16)), "").empty());
    // Bit 6 is "Dark" and bit 16 is "Soft". Fewer hits for both than for "Dark" alone show that
    // chosen characteristics must all be present; were one enough, adding a second could not
    // shrink the result.
    EXPECT_LT(tree.Search({}, std::bitset<18>((1u << 6) | (1u << 16)), "").size(),
              tree.Search({}, std::bitset<18>(1u << 6), "").size());
}

// A preset whose file does not read has no known type nor characteristics, whatever its record
// holds: a chosen type or characteristic never lists it; the text alone finds it by its file's name,
// listed marked and with no type.
TEST_F(FilterPanelTest, APresetThatDoesNotReadMatchesNoTypeOrCharacteristicOnlyItsName)
{
    // The three names stand for three places: an unreadable record with nothing else in it, an
    // unreadable one with a full record, and a readable one. Listed sorts by position, so the
    // expected lists below must name them as blank, readable, stray.
    const Position blank{0, 0, 0}, stray{1, 3, 4}, readable{0, 0, 1};
    tree.Record(0, 0, 0) = Preset{};
    tree.Record(0, 0, 0).name = "MyBrokenSnd";
    tree.Record(0, 0, 0).unreadable = "is damaged";
    // One whose record still holds a type and characteristics.
    tree.Record(1, 3, 4) = Mixed(0, 7);
    tree.Record(1, 3, 4).name = "MyBrokenLead";
    // With all 18 characteristics set, this record would match each choice of them if its content
    // counted. Only the text in `unreadable` can keep it out.
    tree.Record(1, 3, 4).characteristics.set();
    tree.Record(1, 3, 4).unreadable = "was written by a newer version of the program";
    // The readable record gets the same type and characteristics as the stray one. Where the two
    // are listed differently by type or characteristic, the cause is the unreadable mark alone.
    tree.Record(0, 0, 1) = Mixed(0, 7);
    tree.Record(0, 0, 1).name = "MyBrokenNot";
    tree.Record(0, 0, 1).characteristics.set();
    // Mixed(0, 7) has index 7 and so type 7. It must differ from 0: the case that chooses only
    // type 0 expects none of the three, and the readable record would otherwise turn up there.
    const int strayType = tree.GetPreset(1, 3, 4).type;
    ASSERT_TRUE(strayType > 0 && strayType < IPresetTree::kTypeCount);

    const struct
    {
        std::vector<int> types;
        std::vector<int> characteristics;
        std::string text;
        std::vector<Position> listed; // of the three above
    } cases[] = {
        {{}, {}, "", {blank, readable, stray}},
        {{}, {}, "mybroken", {blank, readable, stray}},
        {{}, {}, "Lead", {stray}},
        {{0}, {}, "", {}},
        {{strayType}, {}, "", {readable}},
        {{0, strayType}, {}, "broken", {readable}},
        {{}, {0}, "", {readable}},
        {{}, {17}, "MyBroken", {readable}},
        {{strayType}, {3, 9}, "", {readable}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text + " types " + std::to_string(c.types.size()) + " characteristics " +
                     std::to_string(c.characteristics.size()));
        panel->GetTypeList().deselectAllRows();
        panel->GetCharacteristicList().deselectAllRows();
        for (int row : c.types)
            panel->GetTypeList().selectRow(row, false, false);
        for (int row : c.characteristics)
            panel->GetCharacteristicList().selectRow(row, false, false);
        panel->GetSearchBar().setText(juce::String::fromUTF8(c.text.c_str()), false);
        panel->RunFilter();
        // The other records of the fixture match many of these cases as well, "DARK lead" for the
        // text "Lead" for instance. Only the three places under test are kept for the comparison.
        std::vector<Position> listed;
        for (const Position& at : Listed(*panel))
            if (at == blank || at == stray || at == readable)
                listed.push_back(at);
        EXPECT_EQ(listed, c.listed);
    }
    panel->GetTypeList().deselectAllRows();
    panel->GetCharacteristicList().deselectAllRows();
    panel->GetSearchBar().setText("MyBroken", false);
    panel->RunFilter();
    for (const FilterResultEntry& entry : Results().GetEntries())
    {
        // The text finds just these three presets, two of them unreadable. The mark in front
        // belongs to the listed name only: the tree's record keeps its plain name, which is why
        // the expected text is put together here.
        const bool unreadable = Position{entry.project, entry.bank, entry.preset} != readable;
        EXPECT_EQ(entry.typeName, unreadable ? "" : IPresetTree::GetTypeName(strayType)) << entry.name;
        EXPECT_EQ(entry.name,
                  (unreadable ? "unreadable: " : "") + tree.GetPreset(entry.project, entry.bank, entry.preset).name);
    }
}

TEST_F(FilterPanelTest, EditsListsTheTreeAndTheBuiltViewSearchAgainWhileASelectionOnlyMovesTheResult)
{
    // A typed text: the editor's notice comes through the message loop.
    panel->GetSearchBar().setText("zeta", true);
    DeliverPending();
    EXPECT_EQ(Listed(*panel), tree.Search({}, {}, "zeta"));
    panel->GetSearchBar().setText("", true);
    DeliverPending();
    EXPECT_EQ(Listed(*panel), Everything());

    // A click toggles a filter row, another click clears it.
    ClickRow(panel->GetTypeList(), 7);
    EXPECT_TRUE(panel->GetTypeList().isRowSelected(7));
    EXPECT_EQ(Listed(*panel), tree.Search(std::bitset<12>(1u << 7), {}, ""));
    ClickRow(panel->GetCharacteristicList(), 2);
    EXPECT_EQ(Listed(*panel), tree.Search(std::bitset<12>(1u << 7), std::bitset<18>(1u << 2), ""));
    ClickRow(panel->GetTypeList(), 7);
    ClickRow(panel->GetCharacteristicList(), 2);
    EXPECT_EQ(panel->GetTypeList().getNumSelectedRows(), 0);
    EXPECT_EQ(Listed(*panel), Everything());

    // A selection made elsewhere moves the result list only: a record changed meanwhile keeps its
    // former name in the list.
    tree.Record(1, 2, 3).name = "Renamed quietly";
    tree.SetCurrentSelection(1, 2, 3);
    const FilterResultEntry* selected = Results().EntryAtRow(Results().getSelectedRow());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(std::tie(selected->project, selected->bank, selected->preset), std::make_tuple(1, 2, 3));
    EXPECT_NE(selected->name, "Renamed quietly");

    // An edit of the tree, and the builder's notice, search again.
    Preset edited = tree.GetCurrentPreset();
    edited.name = "Edited";
    tree.SetCurrentPreset(edited);
    EXPECT_EQ(ListedName(Results(), {1, 2, 3}), "Edited");
    // The new name can move the entry to another row, so the selected row is asked for again. The
    // pointer from before the search must not be used, as the entries have been replaced.
    selected = Results().EntryAtRow(Results().getSelectedRow());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->name, "Edited");
    tree.Record(0, 0, 0).name = "0 first";
    panel->OnUIBuilt();
    EXPECT_EQ(ListedName(Results(), {0, 0, 0}), "0 first");

    // A result whose project went meanwhile: the tree ignores it, nothing throws.
    tree.Clear();
    // The list still holds its old entries after the quiet Clear. Its last row is a "soft Bass"
    // name, since a small s is the highest first byte among the words, so this is a real change of
    // row and not a second choice of "Edited".
    Results().selectRow(Results().getNumRows() - 1);
    EXPECT_EQ(tree.GetCurrentSelection(), (Position{1, 2, 3}));
}

TEST_F(FilterPanelTest, ResetEmptiesTheTextClearsBothListsAndListsEveryPreset)
{
    panel->GetSearchBar().setText("pad", true);
    DeliverPending();
    panel->GetTypeList().selectRow(7, false, false);
    panel->GetCharacteristicList().selectRow(3, false, false);
    panel->GetCharacteristicList().selectRow(9, false, false);
    // Checks that the filter does hide something before the reset; otherwise the full list
    // expected afterwards would prove nothing.
    ASSERT_LT(Listed(*panel).size(), Everything().size());

    Velmora::JuceVelmoraLib::Button& reset = panel->GetResetButton();
    EXPECT_EQ(reset.getName(), "Filter reset button");
    EXPECT_EQ(reset.GetText(), "Reset");
    EXPECT_EQ(reset.GetBackgroundColour(), juce::Colours::white);
    ClickComponent(reset);
    // Emptying the text may leave a change notice in the queue. The checks come after it is
    // delivered, so they see the state that lasts.
    DeliverPending();
    EXPECT_TRUE(panel->GetSearchBar().isEmpty());
    EXPECT_EQ(panel->GetTypeList().getNumSelectedRows(), 0);
    EXPECT_EQ(panel->GetCharacteristicList().getNumSelectedRows(), 0);
    EXPECT_EQ(Listed(*panel), Everything());

    // Clicks on anything else are not a reset.
    panel->GetTypeList().selectRow(7, false, false);
    // The panel is handed a click that names the sort button as its source. Row 7 staying selected
    // shows that the handler goes by the component that was clicked.
    panel->onSmartComponentClicked(&panel->GetResultList().GetSortButton(),
                                   MouseEventOn(*panel, juce::Point<float>(1.0f, 1.0f)));
    EXPECT_TRUE(panel->GetTypeList().isRowSelected(7));
}

TEST_F(FilterPanelTest, ResultsSortByteWiseKeepTheirOrderAndSelectOnlyWhatIsListed)
{
    FilterResult& result = panel->GetResultList();
    EXPECT_EQ(result.getName(), "ResultList");
    EXPECT_EQ(result.GetListenerName(), "ResultList_Listener");
    EXPECT_EQ(result.GetSortButton().getName(), "Sort button");
    EXPECT_EQ(result.GetSortButton().GetText(), "Sort");
    EXPECT_TRUE(result.GetSortButton().IsToggleMode());
    EXPECT_EQ(Results().getRowHeight(), 22);

    // The first bytes are 0x42 for B, 0x5A for Z, 0x61 for a, 0x62 for b and 0xC3 for the last
    // name. Capitals therefore come before all small letters, and a letter outside ASCII comes at
    // the end.
    result.SetResults({Entry(0, 0, 1, "b"), Entry(0, 0, 2, "B"), Entry(0, 0, 3, "a"), Entry(0, 0, 4, "Z"),
                       Entry(0, 0, 5, "\xC3\xA4")});
    EXPECT_EQ(Shown(Results()), (std::vector<std::string>{"B", "Z", "a", "b", "\xC3\xA4"}));

    // A flip clears the selection, then selects and reports the new first row.
    Results().selectRow(2);
    ASSERT_EQ(tree.GetCurrentSelection(), (Position{0, 0, 3}));
    // Choosing row 2 was recorded too. Emptied here, the recorder must hold exactly one entry
    // after the flip, so clearing the old selection may not be reported.
    recorder.selections.clear();
    ClickComponent(result.GetSortButton());
    EXPECT_TRUE(Results().IsDescending());
    EXPECT_EQ(Shown(Results()), (std::vector<std::string>{"\xC3\xA4", "b", "a", "Z", "B"}));
    EXPECT_EQ(Results().getSelectedRow(), 0);
    EXPECT_EQ(recorder.selections, (std::vector<Position>{{0, 0, 5}}));

    // The order survives new results.
    result.SetResults({Entry(0, 1, 0, "m"), Entry(0, 1, 1, "N"), Entry(0, 1, 2, "n")});
    EXPECT_EQ(Shown(Results()), (std::vector<std::string>{"n", "m", "N"}));

    // A listed preset is selected at its display row; one not listed clears the selection and
    // reports nothing.
    recorder.selections.clear();
    // In descending order "m" is on row 1, though it was handed over first. Selecting it a second
    // time reports nothing more, which leaves a single entry in the recorder.
    result.SelectResult(0, 1, 0);
    EXPECT_EQ(Results().getSelectedRow(), 1);
    result.SelectResult(0, 1, 0);
    result.SelectResult(7, 7, 7);
    EXPECT_EQ(Results().getNumSelectedRows(), 0);
    EXPECT_EQ(recorder.selections, (std::vector<Position>{{0, 1, 0}}));

    // An empty list still flips, and reports nothing.
    result.SetResults({});
    recorder.selections.clear();
    ClickComponent(result.GetSortButton());
    // The list was descending since the first flip and kept that through two sets of new results,
    // so this second flip leads back to ascending.
    EXPECT_FALSE(Results().IsDescending());
    EXPECT_EQ(Results().getNumSelectedRows(), 0);
    EXPECT_TRUE(recorder.selections.empty());
}

TEST_F(FilterPanelTest, RowsBelowFewerResultsShowNothing)
{
    FilterResult& result = panel->GetResultList();
    std::vector<FilterResultEntry> many;
    for (int i = 0; i < 9; ++i)
        many.push_back(Entry(0, 0, i, "Name " + std::to_string(i)));
    result.SetResults(many);
    // Selects "Name 8" on row 8, the last filled one. When a single result follows, that row has
    // to lose its selected look along with its texts.
    result.SelectResult(0, 0, 8);
    result.SetResults({Entry(0, 0, 0, "Kept")});

    int rowsSeen = 0;
    // The list is 270 pixels high with rows of 22, so about twelve rows are in view. Rows without
    // a component are skipped.
    for (int row = 0; row < 12; ++row)
    {
        auto* shown = dynamic_cast<FilterResultListBoxRow*>(Results().getComponentForRowNumber(row));
        if (shown == nullptr)
            continue;
        ++rowsSeen;
        SCOPED_TRACE(row);
        EXPECT_EQ(shown->GetNameLabel().getText(), row == 0 ? "Kept" : "");
        EXPECT_EQ(shown->GetTypeLabel().getText(), row == 0 ? "Pad" : "");
        EXPECT_EQ(shown->IsSelected(), false);
    }
    // Keeps the loop from passing by skipping: at least as many rows as were filled before must
    // have been looked at, so that leftover texts would be seen.
    EXPECT_GE(rowsSeen, 9) << "the list is taller than its one result";
}

// Preset names come from files and the synthesizer: what is no UTF-8 shows as the replacement
// character and the rest as it is.
TEST_F(FilterPanelTest, ResultNamesThatAreNoUtf8AreShownWithTheReplacementCharacter)
{
    // These three bytes are the replacement character U+FFFD in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    FilterResult& result = panel->GetResultList();
    // The first name starts with a continuation byte that has no lead byte, the second ends with a
    // lead byte that nothing follows. Each stray byte becomes one replacement character, and the
    // complete é before the second one stays.
    result.SetResults({Entry(0, 0, 0, "\x80" + std::string(20, 'n')), Entry(0, 0, 1, "caf\xC3\xA9\xC3")});
    std::vector<std::string> names;
    for (int row = 0; row < 2; ++row)
    {
        auto* shown = dynamic_cast<FilterResultListBoxRow*>(Results().getComponentForRowNumber(row));
        ASSERT_NE(shown, nullptr) << row;
        names.push_back(shown->GetNameLabel().getText().toStdString());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9" + r, r + std::string(20, 'n')}));
}

TEST_F(FilterPanelTest, PanelFilterRowAndResultRowLayOutByTheirWidth)
{
    struct PanelCase
    {
        int width;
        int height;
    };
    for (const PanelCase& c : {PanelCase{800, 300}, PanelCase{403, 157}, PanelCase{41, 40}})
    {
        SCOPED_TRACE(c.width);
        panel->setSize(c.width, c.height);
        // The division drops the remainder, and the result list takes it up. A width of 403 gives
        // columns of 100 and a result list of 203; a width of 41 gives columns of 10, which leaves
        // the search bar and the reset button no width at all.
        const int a = c.width / 4;
        EXPECT_EQ(panel->GetSearchBar().getBounds(), juce::Rectangle<int>(5, 5, a - 10, 20));
        EXPECT_EQ(panel->GetResetButton().getBounds(), juce::Rectangle<int>(a + 5, 5, a - 10, 20));
        EXPECT_EQ(panel->GetTypeList().getBounds(), juce::Rectangle<int>(0, 30, a, c.height - 30));
        EXPECT_EQ(panel->GetCharacteristicList().getBounds(), juce::Rectangle<int>(a, 30, a, c.height - 30));
        EXPECT_EQ(panel->GetResultList().getBounds(), juce::Rectangle<int>(2 * a, 0, c.width - 2 * a, c.height));
        FilterResult& result = panel->GetResultList();
        const int w = result.getWidth();
        const int scrollBar = result.GetList().getVerticalScrollBar().getWidth();
        // The button starts at a third of the width, about where the rows begin their name column,
        // and ends before the scroll bar. For a width of 203 it starts at 67.
        EXPECT_EQ(result.GetSortButton().getBounds(), juce::Rectangle<int>(w / 3, 5, w - w / 3 - scrollBar, 20));
        EXPECT_EQ(result.GetList().getBounds(), juce::Rectangle<int>(0, 30, w, c.height - 30));
    }

    struct RowCase
    {
        int width;
        int height;
    };
    for (const RowCase& c : {RowCase{200, 22}, RowCase{57, 30}, RowCase{10, 9}})
    {
        SCOPED_TRACE(c.width);
        FilterListBoxRow row;
        row.setSize(c.width, c.height);
        // The toggle is a square with a margin of 4, so its size follows the row's height and not
        // its width. At 10 by 9 it is a single pixel, and the label gets the one column left over.
        EXPECT_EQ(row.GetToggle().getBounds(), juce::Rectangle<int>(4, 4, c.height - 8, c.height - 8));
        EXPECT_EQ(row.GetLabel().getBounds(), juce::Rectangle<int>(c.height, 0, c.width - c.height, c.height));
        FilterResultListBoxRow result;
        result.setSize(c.width, c.height);
        const int a = c.width / 3;
        EXPECT_EQ(result.GetTypeLabel().getBounds(), juce::Rectangle<int>(0, 0, a, c.height));
        // The name starts 5 pixels after the type column. A row 57 wide gives the type 19 pixels
        // and the name 33, starting at 24.
        EXPECT_EQ(result.GetNameLabel().getBounds(), juce::Rectangle<int>(a + 5, 0, c.width - a - 5, c.height));
    }
}

TEST_F(FilterPanelTest, FilterRowsShowTheirNameAndChosenStateAndTheSelectedResultIsAGradient)
{
    FilterListBox& types = panel->GetTypeList();
    EXPECT_EQ(types.getNumRows(), 12);
    EXPECT_EQ(panel->GetCharacteristicList().getNumRows(), 18);
    EXPECT_EQ(types.GetItemText(11), "Strings");
    EXPECT_EQ(panel->GetCharacteristicList().GetItemText(17), "Soundtrack");
    // Row 12 is one past the last type and gives an empty text.
    EXPECT_EQ(types.GetItemText(12), "");
    types.selectRow(5, false, false);
    // Row 4 is the unselected neighbour, there to show that only the chosen row has its toggle on.
    for (int row : {4, 5})
    {
        auto* shown = dynamic_cast<FilterListBoxRow*>(types.getComponentForRowNumber(row));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetLabel().getText().toStdString(), types.GetItemText(row));
        EXPECT_EQ(shown->GetToggle().GetToggleState(), row == 5);
        // Both flags start as true, so the check below can pass only if the row really reports
        // false for each.
        bool self = true;
        bool children = true;
        shown->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children) << "clicks go to the list";
    }

    FilterResultListBoxRow row;
    row.setSize(90, 22);
    row.SetTexts("Pad", "Warm");
    EXPECT_EQ(row.GetTypeLabel().findColour(juce::Label::textColourId), juce::Colour(166, 166, 166));
    juce::Image plain = row.createComponentSnapshot(row.getLocalBounds(), false);
    // At a width of 90 the type label ends at 30 and the name label starts at 35. Column 32 lies
    // in the gap between them, where no text can cover the background.
    EXPECT_EQ(plain.getPixelAt(32, 11).getAlpha(), 0) << "an unselected row leaves the list's background";

    row.SetSelected(true);
    EXPECT_EQ(row.GetNameLabel().findColour(juce::Label::textColourId), juce::Colour(208, 208, 208));
    // The texts are emptied so that the pixels sampled below show the gradient and no letters.
    row.SetTexts("", "");
    const juce::Image image = row.createComponentSnapshot(row.getLocalBounds(), false);
    // Two steps per channel leave room for rounding when the gradient is drawn.
    const auto near = [](juce::Colour pixel, int r, int g, int b)
    {
        return std::abs(pixel.getRed() - r) <= 2 && std::abs(pixel.getGreen() - g) <= 2 &&
               std::abs(pixel.getBlue() - b) <= 2;
    };
    // The three samples are near the top, near the bottom and at the middle of the 22 rows, each
    // at a different column. The middle colour lies halfway between the other two, and the
    // comparison of both ends of row 11 rules out a change from left to right.
    EXPECT_TRUE(near(image.getPixelAt(45, 1), 28, 153, 241)) << image.getPixelAt(45, 1).toDisplayString(false);
    EXPECT_TRUE(near(image.getPixelAt(3, 20), 21, 118, 237)) << image.getPixelAt(3, 20).toDisplayString(false);
    EXPECT_TRUE(near(image.getPixelAt(80, 11), 25, 136, 239)) << image.getPixelAt(80, 11).toDisplayString(false);
    EXPECT_EQ(image.getPixelAt(0, 11), image.getPixelAt(89, 11)) << "a vertical gradient";
}

// The shipped view over the real computer tree.
class ShippedFilterPanelTest : public LibrarianTest
{
protected:
    FilterPanel& Panel()
    {
        auto* panel =
            dynamic_cast<FilterPanel*>(librarian.GetView()->GetBuilder()->FindComponent("QuandorFilterPanel"));
        // A function returning a reference cannot use the ASSERT macros, which return nothing. The
        // exception ends the test with a message where a null pointer would crash it.
        if (panel == nullptr)
            throw std::runtime_error("no filter panel");
        return *panel;
    }

    // Makes the record at the position what `change` leaves of it, as the edit panel does.
    void Edit(int project, int bank, int slot, const std::function<void(Preset&)>& change)
    {
        IPresetTree& tree = librarian.GetComputerTree();
        // The selection comes first because the tree reads and writes the preset at its current
        // position. It stays there afterwards, so each edit also moves the tree's selection.
        tree.SetCurrentSelection(project, bank, slot);
        Preset preset = tree.GetCurrentPreset();
        change(preset);
        tree.SetCurrentPreset(preset);
    }

    std::size_t Count(const std::function<bool(const Preset&)>& test)
    {
        // Counts by walking over all presets without using Search, which gives the tests a number
        // to hold against the panel's result.
        IPresetTree& tree = librarian.GetComputerTree();
        std::size_t count = 0;
        for (int project = 0; project < tree.GetProjectCount(); ++project)
            for (int bank = 0; bank < 16; ++bank)
                for (int slot = 0; slot < 16; ++slot)
                    count += test(tree.GetPreset(project, bank, slot)) ? 1 : 0;
        return count;
    }
};

TEST_F(ShippedFilterPanelTest, FindsChoosesAndFollowsTheComputersPresets)
{
    OpenLibrarian();
    IPresetTree& tree = librarian.GetComputerTree();
    ASSERT_EQ(tree.CreateProject("First"), 0);
    ASSERT_EQ(tree.CreateProject("Second"), 1);
    const std::bitset<18> dark(1u << 6);
    const std::bitset<18> soft(1u << 16);
    Edit(0, 3, 4,
         [](Preset& p)
         {
             p.name = "Warm pad 2";
             p.type = 7;
         });
    Edit(1, 0, 0,
         [&](Preset& p)
         {
             p.type = 5;
             p.characteristics = dark | soft;
         });
    Edit(1, 0, 1,
         [&](Preset& p)
         {
             p.type = 5;
             p.characteristics = dark;
         });
    // Together with (1, 0, 0) this makes two presets holding both "Dark" and "Soft", while (1, 0,
    // 1) has only "Dark". Bit 0 is added to show that a further characteristic does not keep a
    // preset out.
    Edit(0, 9, 9,
         [&](Preset& p)
         {
             p.type = 2;
             p.characteristics = soft | dark | std::bitset<18>(1);
         });
    FilterPanel& panel = Panel();
    FilterResultListBox& results = panel.GetResultList().GetList();

    // Nothing chosen: every preset of both projects.
    EXPECT_EQ(results.getNumRows(), 512);

    // A new project is a change of the tree: its presets are found at once, and again when the
    // builder says the view is built.
    ASSERT_EQ(tree.CreateProject("Third"), 2);
    EXPECT_EQ(results.getNumRows(), 768);
    panel.InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(results.getNumRows(), 768);

    panel.GetSearchBar().setText("PAD", true);
    DeliverPending();
    EXPECT_EQ(Shown(results), (std::vector<std::string>{"Warm pad 2"}));
    panel.GetSearchBar().setText("", true);
    DeliverPending();

    panel.GetCharacteristicList().selectRow(6, false, false);
    panel.GetCharacteristicList().selectRow(16, false, false);
    // In the shipped view, selecting rows in code searches as well, without a call of RunFilter.
    EXPECT_EQ(results.getNumRows(), 2);
    for (int row = 0; row < results.getNumRows(); ++row)
    {
        const FilterResultEntry* entry = results.EntryAtRow(row);
        const auto& chars = tree.GetPreset(entry->project, entry->bank, entry->preset).characteristics;
        EXPECT_TRUE(chars.test(6) && chars.test(16)) << entry->name;
    }
    panel.GetCharacteristicList().deselectAllRows();

    panel.GetTypeList().selectRow(0, false, false);
    panel.GetTypeList().selectRow(5, false, false);
    // Several chosen types widen the result, unlike characteristics: a preset has one type, so any
    // of the chosen ones will do.
    EXPECT_EQ(static_cast<std::size_t>(results.getNumRows()),
              Count([](const Preset& p) { return p.type == 0 || p.type == 5; }));
    EXPECT_EQ(Count([](const Preset& p) { return p.type == 5; }), 2u);

    // Choosing a result makes it the tree's current preset, which the browsers show.
    panel.GetTypeList().deselectAllRows();
    panel.GetTypeList().selectRow(5, false, false);
    ASSERT_EQ(results.getNumRows(), 2);
    ClickRow(results, 1);
    // The entry is copied because the edit below changes the tree and makes the panel search
    // again, which replaces the list's entries. A pointer into them would not outlive that.
    const FilterResultEntry chosen = *results.EntryAtRow(1);
    EXPECT_EQ(tree.GetCurrentSelection(), (Position{chosen.project, chosen.bank, chosen.preset}));

    // Renamed as the edit panel does: its row shows the new name.
    Edit(chosen.project, chosen.bank, chosen.preset, [](Preset& p) { p.name = "A renamed"; });
    // The type filter is still on, so two rows are left, and the new name sorts to the top. The
    // preset was chosen on row 1 and must now be the selected one on row 0.
    auto* shown = dynamic_cast<FilterResultListBoxRow*>(results.getComponentForRowNumber(0));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetNameLabel().getText(), "A renamed");
    EXPECT_EQ(shown->GetTypeLabel().getText(), "Lead");
    EXPECT_TRUE(shown->IsSelected());
}

TEST(FilterPanelWithoutTreeTest, ListsNothingAndTakesEveryEventQuietly)
{
    FilterPanel panel("Alone", nullptr);
    panel.setBounds(0, 0, 400, 200);
    // The row and the text are chosen so that the reset has something to undo. With no tree there
    // is nothing to list, but the filter lists still work and end up cleared.
    panel.GetTypeList().selectRow(3, false, false);
    panel.GetSearchBar().setText("x", true);
    DeliverPending();
    panel.OnUIBuilt();
    ClickComponent(panel.GetResetButton());
    ClickComponent(panel.GetResultList().GetSortButton());
    EXPECT_EQ(panel.GetResultList().GetList().getNumRows(), 0);
    EXPECT_EQ(panel.GetTypeList().getNumSelectedRows(), 0);
}

// A name and a type of a megabyte, as a preset file can hold them, show cut with their length named.
TEST(FilterResultRow, NamesOfAMegabyteShowCut)
{
    FilterResultListBoxRow row;
    row.SetTexts(std::string(1000000, 'T'), std::string(2000000, 'N'));
    for (const auto& [label, length] : {std::pair<const juce::Label*, int>{&row.GetTypeLabel(), 1000000},
                                        std::pair<const juce::Label*, int>{&row.GetNameLabel(), 2000000}})
    {
        const juce::String text = label->getText();
        // The limit counts the whole label, including the ending that names the full length.
        EXPECT_LT(text.length(), 400);
        // The three bytes are an ellipsis in UTF-8 and go through CharPointer_UTF8, since a
        // juce::String made from a plain literal expects ASCII. The type label must end with the
        // ellipsis and " (1000000 characters)".
        EXPECT_TRUE(text.endsWith(juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) + " (" + juce::String(length) +
                                  " characters)"))
            << text;
    }
}
