/*
 * Checks modulation tables kept in plain parameters and the panel that edits them, through views
 * built from XML text. Fixture setup loads generated parameters; each build replaces the view,
 * while values stored in the registry stay, so slots can be preset before the view exists. Writes
 * to one table travel through links to the others, and the active table's signals drive the
 * panel's rows, which the tests read back as slot numbers, visibility and bound parameter ids.
 * Helpers that fetch tables need a successful build first, and several tests depend on the order
 * of presetting, building, clearing the log and acting.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "uilibrary/declarative/ViewLinked.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/preset/components/ModulationsCache.h"
#include "uilibrary/preset/components/ModulationsDestPanel.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/Slider.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::ModulationsCache;
using Velmora::JuceVelmoraLib::ModulationsDestPanel;
using Velmora::JuceVelmoraLib::MultiModulationsCache;
using Velmora::JuceVelmoraLib::DeclarativeUI::Signal;
using Velmora::JuceVelmoraLib::DeclarativeUI::SignalOf;
using Velmora::JuceVelmoraLib::DeclarativeUI::Signals;
using Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry;

// Three tables of 8 slots without quantize at 100, 200 and 300 (their first parameters named
// "Mod_0" to "Mod_2"), one of 8 slots with quantize at 1000 ("Q_0"): sources of 4 items,
// destinations of 5, amounts continuous, quantize switches of 2. Id 50 has a single item.
std::string ModulationParameters()
{
    std::string body = R"(<param name="One" paramid="50"><item text="Only"/></param>)";
    // Appends eight slots of perSlot consecutive parameters starting at base. The remainder k
    // gives the role inside a slot: 0 source, 1 destination, 2 amount, 3 quantize. With base 100
    // and three per slot, id 107 has k = 7 % 3 = 1, so it is the destination of slot 2. Amounts
    // get no item element, which leaves them continuous.
    const auto table = [&body](const std::string& first, int base, int perSlot)
    {
        for (int id = base; id < base + 8 * perSlot; ++id)
        {
            const int k = (id - base) % perSlot;
            // Only the first parameter carries the name that a modulations element refers to; the
            // rest are reached by consecutive id, so their names just have to differ.
            const std::string name = id == base ? first : "P" + std::to_string(id);
            body += "<param name=\"" + name + "\" paramid=\"" + std::to_string(id) + "\">";
            if (k == 0)
                body += R"(<item from="0" to="3" text="Src"/>)";
            else if (k == 1)
                body += R"(<item from="0" to="4" text="Dest"/>)";
            else if (k == 3)
                body += R"(<item from="0" to="1" text="Q"/>)";
            body += "</param>";
        }
    };
    // The ranges must not overlap: 24 ids each from 100, 200 and 300, and 32 ids from 1000 to
    // 1031.
    for (int t = 0; t < 3; ++t)
        table("Mod_" + std::to_string(t), 100 * (t + 1), 3);
    table("Q_0", 1000, 4);
    return body;
}

// The replace element repeats the modulations element with TBL as 0, 1 and 2, giving three tables
// that start at Mod_0, Mod_1 and Mod_2.
const char* const kThreeTables = R"(<multimodulations><array><replace src="TBL" from="0" to="2"/>)"
                                 R"(<modulations nb-slots="8" param="Mod_TBL"/></array></multimodulations>)";

// Records every emission of one signal.
struct Recorder
{
    // The connected lambda holds this, so a recorder has to stay where it was built and must not
    // be copied or moved. An unknown signal name fails the expectation and leaves the connection
    // empty.
    Recorder(Signals& source, const std::string& name)
    {
        SignalSlotEntry entry;
        EXPECT_TRUE(source.GetSignal(name, entry)) << name;
        if (Signal<int>* signal = SignalOf<int>(entry))
            connection = signal->connect([this](int value) { values.push_back(value); });
    }
    // Disconnecting keeps a later emission from writing into a destroyed vector; on an empty
    // connection it does nothing.
    ~Recorder() { connection.disconnect(); }
    std::vector<int> values;
    boost::signals2::connection connection;
};

// A located exception's text begins with its message.
void ExpectMessage(const std::exception& e, const std::string& message)
{
    EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message);
}

// Base fixture for the table tests. The parameters are loaded once per test, so rebuilding the
// view within a test keeps the values written so far.
class ModulationsTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        LoadParameters(ModulationParameters());
    }

    // Builds a view from a sharedcomponents body and an optional components body, and returns
    // whether the build succeeded. The new root has to exist before the builder, which takes its
    // pointer. Tables are looked up through the current builder, so pointers fetched before a call
    // must be fetched again after it.
    bool BuildShared(const std::string& shared, const std::string& components = "")
    {
        // A fresh view each time: a builder defines each constant (the array's alias) once.
        root.reset();
        builder.reset();
        root = std::make_unique<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<HarnessViewBuilder>(root.get());
        // The alias constant is declared only when the shared part mentions TBL, so bodies without
        // an array build with no constants node.
        const std::string constants =
            shared.find("TBL") != std::string::npos ? "<constants><string name=\"TBL\" value=\"0\"/></constants>" : "";
        return BuildView("<rootnode>" + constants + "<sharedcomponents>" + shared +
                         "</sharedcomponents><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                         "</components></rootnode>");
    }

    MultiModulationsCache* Multi() { return builder->GetAttributes().mMultiModulations; }
    // Needs a built view that has a multimodulations element; an index past the tables throws from
    // at().
    ModulationsCache* Table(int index) { return Multi()->GetModulationsCaches().at(static_cast<std::size_t>(index)); }
    static float Value(ModulationsCache& cache, int id) { return cache.GetParameterController(id)->GetValue(); }
};

// Parameter p of slot s must be first + s * perSlot + p. For slot 2 the destination is 100 + 2 * 3
// + 1 = 107 without quantize and 1000 + 2 * 4 + 1 = 1009 with it, and the last parameters are 108
// and 1011.
TEST_F(ModulationsTest, ATableBindsItsSlotsConsecutively)
{
    struct Case
    {
        const char* quantize;
        int perSlot;
        int destinationOfSlot2;
        int lastOfSlot2;
    };
    // A missing quantize attribute and an explicit 0 must give the same layout of three.
    for (const Case& c :
         {Case{"", 3, 107, 108}, Case{R"( quantize="0")", 3, 107, 108}, Case{R"( quantize="1")", 4, 1009, 1011}})
    {
        const int first = c.perSlot == 4 ? 1000 : 100;
        const std::string param = c.perSlot == 4 ? "Q_0" : "Mod_0";
        // The count is written as " +4x" to pin down lenient parsing: the leading space, the plus
        // sign and the trailing letter still give 4. Four of the eight declared slots are then
        // bound, so the list holds 12 or 16 ids.
        ASSERT_TRUE(BuildShared("<multimodulations><modulations nb-slots=\" +4x\" param=\"" + param + "\"" +
                                c.quantize + "/></multimodulations>"))
            << c.quantize;
        ModulationsCache& cache = *Table(0);
        EXPECT_EQ(cache.GetNbSlots(), 4);
        EXPECT_EQ(cache.GetNbParamsPerSlot(), c.perSlot);
        const auto& bound = cache.GetParameterControllerList();
        ASSERT_EQ(bound.size(), static_cast<std::size_t>(4 * c.perSlot));
        for (std::size_t i = 0; i < bound.size(); ++i)
            EXPECT_EQ(bound[i].mParameterId, first + static_cast<int>(i));
        EXPECT_EQ(cache.GetDestinationParamId(2), c.destinationOfSlot2);
        EXPECT_EQ(cache.GetParamId(2, c.perSlot - 1), c.lastOfSlot2);
        EXPECT_EQ(cache.GetNbDestinations(), 5);
    }
}

// An index is stored as index / (items - 1). Destination 3 of 5 items becomes 3 / 4 = 0.75 in id
// 104, and source 3 of 4 items becomes 3 / 3 = 1 in id 103.
TEST_F(ModulationsTest, IndicesConvertToNormalisedValuesAndBack)
{
    ASSERT_TRUE(BuildShared(kThreeTables));
    ModulationsCache& cache = *Table(0);
    cache.SetDestinationIdx(1, 3);
    EXPECT_FLOAT_EQ(Value(cache, 104), 0.75f);
    EXPECT_EQ(cache.GetDestinationIdx(1), 3);
    cache.SetSourceIdx(1, 3);
    EXPECT_FLOAT_EQ(Value(cache, 103), 1.0f);
    EXPECT_EQ(cache.GetSourceIdx(1), 3);
    cache.SetDestinationIdx(1, 0);
    EXPECT_EQ(Value(cache, 104), 0.0f) << "index 0 is exactly 0";
    // The registry keeps whatever float a dispatcher or an archive writes.
    const std::pair<float, int> stored[] = {
        {1e30f, 3}, {std::numeric_limits<float>::infinity(), 3}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    // Reading back must always yield a valid item: values far above 1, infinity included, clamp to
    // the last source index 3, and a NaN reads as 0.
    for (const auto& [value, index] : stored)
    {
        Registry().SetValue(103, value, false);
        EXPECT_EQ(cache.GetSourceIdx(1), index) << value;
    }

    // A parameter with one item: always 0, whatever the index.
    ModulationsCache single("Single", builder.get(), {100, 50, 102}, 3);
    // The list {100, 50, 102} at three per slot makes one slot whose destination is id 50. Its
    // highest index is 0, which leaves nothing to divide by, so both the write and the read have
    // to settle on 0.
    single.SetDestinationIdx(0, 3);
    EXPECT_EQ(Value(single, 50), 0.0f);
    EXPECT_EQ(single.GetDestinationIdx(0), 0);
}

TEST_F(ModulationsTest, FreeSlotsAreThoseWithNeitherSourceNorDestination)
{
    ASSERT_TRUE(BuildShared(kThreeTables));
    ModulationsCache& cache = *Table(0);
    EXPECT_EQ(cache.FindFirstFreeSlot(), 0);
    // The arguments are slot, source and destination; source 0 with destination 2 is enough to
    // take the slot.
    EXPECT_TRUE(cache.SetSlot(0, 0, 2));
    EXPECT_TRUE(cache.IsSlotUsed(0)) << "a destination alone makes the slot used";
    EXPECT_EQ(cache.FindFirstFreeSlot(), 1);
    // The remaining slots get a source and no destination, the opposite half of the rule. With all
    // eight used, the search answers -1.
    for (int slot = 1; slot < 8; ++slot)
        ASSERT_TRUE(cache.SetSlot(slot, 1, 0));
    EXPECT_EQ(cache.FindFirstFreeSlot(), -1);
    log.Clear();
    // Valid slots run from 0 to 7, so -1 and 8 are the nearest refused values on either side.
    EXPECT_FALSE(cache.SetSlot(-1, 0, 1));
    EXPECT_FALSE(cache.SetSlot(8, 0, 1));
    EXPECT_FALSE(cache.ClearSlot(-1));
    EXPECT_EQ(cache.GetDestinationIdx(0), 2) << "a refused slot writes nothing";
    EXPECT_EQ(cache.GetSourceIdx(7), 1);
    // Clearing resets both source and destination; otherwise slot 7 would not become the first
    // free one.
    EXPECT_TRUE(cache.ClearSlot(7));
    EXPECT_EQ(cache.FindFirstFreeSlot(), 7);
}

TEST_F(ModulationsTest, OnlyAnActiveTableAnnouncesSourceAndDestinationChanges)
{
    ASSERT_TRUE(BuildShared("<multimodulations><modulations nb-slots=\"8\" param=\"Q_0\" quantize=\"1\"/>"
                            "</multimodulations>"));
    ModulationsCache& cache = *Table(0);
    // Both signals carry the slot number, not the chosen index: setting the source of slot 3 to
    // index 2 records 3.
    Recorder sources(cache, "OneSourceChanged");
    Recorder destinations(cache, "OneDestinationChanged");
    cache.SetSourceIdx(3, 2);
    cache.SetDestinationIdx(5, 1);
    // These are ids 1010 and 1011, the amount and the quantize switch of slot 2 in a table with
    // four parameters per slot.
    Registry().SetValue(1000 + 2 * 4 + 2, 0.5f, true);
    Registry().SetValue(1000 + 2 * 4 + 3, 1.0f, true);
    EXPECT_EQ(sources.values, std::vector<int>{3});
    EXPECT_EQ(destinations.values, std::vector<int>{5}) << "amount and quantize announce nothing";

    // From here the recorded counts must stay at one each, even though new source and destination
    // indices are set.
    cache.SetActive(false);
    cache.SetSourceIdx(3, 1);
    cache.SetDestinationIdx(5, 2);
    EXPECT_EQ(sources.values.size(), 1u);
    EXPECT_EQ(destinations.values.size(), 1u);
}

// There is one link per slot and parameter, 8 * 3 = 24, and each joins the same position in the
// three tables. Links are ordered by slot and then by parameter, so links[4] is slot 1, parameter
// 1: ids 104, 204 and 304.
TEST_F(ModulationsTest, LinksKeepEveryTableEqualUntilOneIsUnlinked)
{
    ASSERT_TRUE(BuildShared(kThreeTables));
    MultiModulationsCache& multi = *Multi();
    ASSERT_EQ(multi.GetModulationsCaches().size(), 3u);
    const auto& links = multi.GetLinks();
    ASSERT_EQ(links.size(), 24u);
    EXPECT_EQ(links.front()->GetListenerName(), "MultiModulations_Slot0_Param0");
    EXPECT_EQ(links[2]->GetListenerName(), "MultiModulations_Slot0_Param2");
    EXPECT_EQ(links.back()->GetListenerName(), "MultiModulations_Slot7_Param2");
    const auto& ids = links[4]->GetParameterControllerList();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].mParameterId, 104);
    EXPECT_EQ(ids[1].mParameterId, 204);
    EXPECT_EQ(ids[2].mParameterId, 304);

    // Writing first through table 0 and then through table 2 shows that a link works in both
    // directions.
    Table(0)->SetSourceIdx(1, 2);
    EXPECT_EQ(Table(1)->GetSourceIdx(1), 2);
    EXPECT_EQ(Table(2)->GetSourceIdx(1), 2);
    Table(2)->SetSourceIdx(1, 3);
    EXPECT_EQ(Table(0)->GetSourceIdx(1), 3);
    EXPECT_EQ(Table(1)->GetSourceIdx(1), 3);

    // The first argument is the table and the second its state; 0 takes the table out of the
    // links. Table 2 keeps its earlier source 3 while tables 0 and 1 still move together, and
    // table 0 stays active.
    multi.NotifyIdx(2, 0);
    Table(0)->SetSourceIdx(1, 1);
    EXPECT_EQ(Table(1)->GetSourceIdx(1), 1);
    EXPECT_EQ(Table(2)->GetSourceIdx(1), 3) << "the third table is no longer linked";
    EXPECT_EQ(multi.GetActiveModulationsCache(), Table(0));

    // State 1 makes a table active and deactivates the previous one.
    multi.NotifyIdx(1, 1);
    EXPECT_EQ(multi.GetActiveModulationsCache(), Table(1));
    EXPECT_FALSE(Table(0)->IsActive());
    // Switching off the active table leaves none active; no other table takes over.
    multi.NotifyIdx(1, 0);
    EXPECT_EQ(multi.GetActiveModulationsCache(), nullptr);
    multi.NotifyIdx(7, 1);
    EXPECT_EQ(multi.GetActiveModulationsCache(), nullptr) << "an index past the tables activates none";
}

// Each case breaks a single thing, so each has its own message. Zero slots and a missing param
// attribute both leave nothing to bind, yet they are reported differently.
TEST_F(ModulationsTest, MalformedTablesEndTheBuildWithTheirMessage)
{
    struct Case
    {
        std::string shared;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"<multimodulations/>", "Node (modulations) required not defined "},
        {R"(<multimodulations><modulations param="Mod_0"/></multimodulations>)",
         "Attribute (nb-slots) required not defined"},
        {R"(<multimodulations><modulations nb-slots="2" quantize="2" param="Mod_0"/></multimodulations>)",
         "Invalid argument for attribute quantize in node Modulations: required 0 or 1"},
        {R"(<multimodulations><modulations nb-slots="0" param="Mod_0"/></multimodulations>)",
         "Init failed, no param id defined for component"},
        {R"(<multimodulations><modulations nb-slots="2"/></multimodulations>)",
         "No parameter passed to component: Modulations"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        ExpectBuildError(BuildShared(c.shared), c.message);
    }
}
TEST_F(ModulationsTest, TablesOfDifferentLayoutsAndNegativeCountsAreRefused)
{
    std::vector<std::unique_ptr<ModulationsCache>> caches;
    caches.emplace_back(new ModulationsCache("A", builder.get(), {100, 101, 102, 103, 104, 105}, 3));
    // Seven ids at four per slot make one complete slot; the three left over do not count. The
    // table is then replaced by one of eight ids, so that both tables have two slots and only the
    // parameters per slot differ.
    caches.emplace_back(new ModulationsCache("B", builder.get(), {1000, 1001, 1002, 1003, 1004, 1005, 1006}, 4));
    EXPECT_EQ(caches[1]->GetNbSlots(), 1);
    caches.pop_back();
    caches.emplace_back(new ModulationsCache("B", builder.get(), {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}, 4));
    try
    {
        MultiModulationsCache multi("M", nullptr, builder.get(), std::move(caches));
        ADD_FAILURE() << "tables of 3 and 4 parameters per slot were linked";
    }
    catch (const Velmora::CException& e)
    {
        ExpectMessage(e, "All ModulationCache should have the same number of parameters per slot");
    }
    // The vector was moved into the constructor, so it is brought back to a known empty state
    // before reuse.
    caches.clear();
    // Both tables now have three parameters per slot but two slots against one, so the size check
    // is the one that has to fail.
    caches.emplace_back(new ModulationsCache("A", builder.get(), {100, 101, 102, 103, 104, 105}, 3));
    caches.emplace_back(new ModulationsCache("B", builder.get(), {200, 201, 202}, 3));
    try
    {
        MultiModulationsCache multi("M", nullptr, builder.get(), std::move(caches));
        ADD_FAILURE() << "tables of 2 and 1 slots were linked";
    }
    catch (const Velmora::CException& e)
    {
        ExpectMessage(e, "All ModulationCache should have the same size");
    }
    try
    {
        MultiModulationsCache multi("M", nullptr, builder.get(), {});
        ADD_FAILURE();
    }
    catch (const Velmora::CException& e)
    {
        ExpectMessage(e, "One ModulationCache is mandatory");
    }

    rapidxml::xml_document<char> document;
    // rapidxml parses in place, writing into the buffer and keeping pointers to it, so the text
    // must be a mutable array that stays alive while the nodes are read.
    char text[] = R"(<modulations nb-slots="-2" param="Mod_0"/>)";
    document.parse<0>(text);
    // A negative count surfaces as std::length_error and not as one of the build messages. The
    // delete only matters if Create returns, so that a failing expectation does not leak the
    // table.
    EXPECT_THROW(delete ModulationsCache::Create(document.first_node(), "Modulations", builder->GetAttributes()),
                 std::length_error);
}

// A panel "Mod" of `rows` rows over the three tables; row r is laid out on slot r - 1 of the
// first table, and row 1 has a second amount slider.
std::string Panel(int rows, const std::string& extra = "")
{
    std::string children;
    for (int r = 1; r <= rows; ++r)
    {
        const std::string index = std::to_string(r);
        // Row 1 starts at id 100 and row 4 at 109, with the amount two ids after the source. The
        // child titles repeat the panel's title "Mod", since the panel looks its children up under
        // names such as Mod_Src2.
        const int base = 100 + 3 * (r - 1);
        const std::string y = std::to_string(20 * r);
        children += "<combobox title=\"Mod_Src" + index + "\" param=\"" + std::to_string(base) + "\" x=\"0\" y=\"" + y +
                    "\" w=\"60\" h=\"20\"/><knob title=\"Mod_Amount" + index + "\" image=\"knob_64.png\" param=\"" +
                    std::to_string(base + 2) + "\" x=\"70\" y=\"" + y + "\" w=\"20\" h=\"20\"/>";
        if (r == 1)
            children += "<knob title=\"Mod_Amount1_Bis\" image=\"knob_64.png\" param=\"102\" x=\"100\" y=\"20\" "
                        "w=\"20\" h=\"20\"/>";
    }
    return "<modulations-dest-panel title=\"Mod\" x=\"0\" y=\"0\" w=\"300\" h=\"200\" nb-src-max=\"" +
           std::to_string(rows) + "\"" + extra + ">" + children + "</modulations-dest-panel>";
}

// These texts are matched against log lines, so their wording, odd spelling included, has to stay
// identical to what the library logs. The stale-row text is only the end of its line, which starts
// with the slot number.
const char* const kFullLine = "Cannot add another modulations sources on the panel which has reach is maximum of "
                              "available slot - delete slot on cache";
const char* const kStaleLine = " is no more affected to the current destination - clean it";
const char* const kClickLine =
    "You should not be able to click on a slot which is not the first empty on modulations dest panel";
const char* const kNoTableLine = "ModulationsDestPanel - no active modulation table";

// Adds what the panel needs to the table fixture: an image for the knobs, presets for the slots,
// and readers that turn the rows into plain vectors for comparison.
class ModulationsPanelTest : public ModulationsTest
{
protected:
    void SetUp() override
    {
        ModulationsTest::SetUp();
        // The sliders' image: a strip of 64 frames.
        juce::Image strip(juce::Image::ARGB, 10, 640, true);
        // The knobs built by Panel name this image, so it is written before a test builds its
        // view. Each of the 64 frames is 10 by 10 pixels.
        juce::FileOutputStream out(DataRoot().getChildFile("knob_64.png"));
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(strip, out);
    }

    // Slot (source, destination) of every linked table, set before the view is built.
    static void Preset(int slot, int source, int destination)
    {
        for (int t = 1; t <= 3; ++t)
        {
            // Indices are normalised by hand: sources divide by 3 and destinations by 4. Preset(5,
            // 3, 2) stores 1.0 in ids 115, 215 and 315, and 0.5 in the ids after them, so the
            // three tables start out equal.
            Registry().SetValue(100 * t + 3 * slot, static_cast<float>(source) / 3.0f, false);
            Registry().SetValue(100 * t + 3 * slot + 1, static_cast<float>(destination) / 4.0f, false);
        }
    }
    // Returns null if the build fails or "Mod" is not a panel, so callers assert on the result
    // before using it.
    ModulationsDestPanel* BuildPanel(int rows)
    {
        if (!BuildShared(kThreeTables, Panel(rows)))
            return nullptr;
        return dynamic_cast<ModulationsDestPanel*>(Find("Mod"));
    }
    // Gives the slot held by each row from top to bottom, with -1 for an empty row.
    static std::vector<int> Slots(const ModulationsDestPanel& panel)
    {
        std::vector<int> slots;
        for (const auto& row : panel.GetRows())
            slots.push_back(row.mSlotIdx);
        return slots;
    }
    static std::vector<bool> SourcesShown(const ModulationsDestPanel& panel)
    {
        std::vector<bool> shown;
        for (const auto& row : panel.GetRows())
            shown.push_back(row.mSource->isVisible());
        return shown;
    }
    // The bound id tells which slot a row edits: slot s of the first table has its source at 100 +
    // 3 * s.
    static int SourceId(const ModulationsDestPanel& panel, std::size_t row)
    {
        return panel.GetRows().at(row).mSource->GetParamIdFromIndex(0);
    }
    // Calls the panel's click handler directly, with an event on the row's source box and no
    // modifier keys.
    void Click(ModulationsDestPanel& panel, std::size_t row)
    {
        auto* source = panel.GetRows().at(row).mSource;
        panel.onSmartComponentClicked(source, MouseOn(*source, juce::ModifierKeys()));
    }
};

// Five slots route to destination 2 but the panel has four rows, so the fifth slot, number 4, has
// no place.
TEST_F(ModulationsPanelTest, ASlotBeyondTheRowsIsClearedWithAWarning)
{
    for (int slot = 0; slot < 5; ++slot)
        Preset(slot, 1, 2);
    ModulationsDestPanel* panel = BuildPanel(4);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{-1, -1, -1, -1})) << "destination 1 is laid out first";
    // With nothing routed to destination 1, only the first empty row shows, as the place for the
    // next routing.
    EXPECT_EQ(SourcesShown(*panel), (std::vector<bool>{true, false, false, false}));
    log.Clear();
    CallSlot(*panel, "ReloadFromDestIdx", 2);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(log.Count(kFullLine), 1);
    for (int t = 0; t < 3; ++t)
        EXPECT_FALSE(Table(t)->IsSlotUsed(4)) << "cleared in every linked table";
    // Row 2 holds slot 2, whose source is 100 + 3 * 2 = 106.
    EXPECT_EQ(SourceId(*panel, 2), 106);
    EXPECT_TRUE(panel->GetRows()[0].mAmountBis->isEnabled());
}

TEST_F(ModulationsPanelTest, ANewDestinationEmptiesStaleRowsAndRefillsInSlotOrder)
{
    Preset(0, 1, 2);
    Preset(1, 2, 3);
    Preset(2, 1, 2);
    Preset(3, 1, 3);
    ModulationsDestPanel* panel = BuildPanel(4);
    ASSERT_NE(panel, nullptr);
    CallSlot(*panel, "ReloadFromDestIdx", 2);
    // Slots 0 and 2 route to destination 2 and fill the rows without gaps, so the second row edits
    // id 106.
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, 2, -1, -1}));
    EXPECT_EQ(SourceId(*panel, 1), 106);
    log.Clear();
    CallSlot(*panel, "ReloadFromDestIdx", 3);
    // Both filled rows are stale for destination 3 and each logs one line, then slots 1 and 3 take
    // their places with sources 103 and 109.
    EXPECT_EQ(Slots(*panel), (std::vector<int>{1, 3, -1, -1}));
    EXPECT_EQ(log.Count(kStaleLine), 2);
    EXPECT_EQ(log.Count("Slot idx 0" + std::string(kStaleLine)), 1);
    EXPECT_EQ(SourceId(*panel, 0), 103);
    EXPECT_EQ(SourceId(*panel, 1), 109);
    EXPECT_EQ(SourceId(*panel, 2), 106) << "an empty row goes back to its own parameter";
    EXPECT_EQ(SourcesShown(*panel), (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(panel->GetRows()[2].mAmount->isVisible());

    // A slot that stays keeps its row and its bindings; the new one takes the next empty row.
    log.Clear();
    // Slot 0 moves from destination 2 to 3, and the table's own change signal updates the panel
    // without a reload. The slot goes into the third row and the rows are not sorted again, unlike
    // after a full reload.
    Table(0)->SetDestinationIdx(0, 3);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{1, 3, 0, -1}));
    EXPECT_EQ(SourceId(*panel, 2), 100);
    EXPECT_EQ(log.Count("Cannot find param id 103 "), 0) << "the first row was not rebound";
}

TEST_F(ModulationsPanelTest, AClickOnTheFirstEmptyRowClaimsTheFirstFreeSlot)
{
    Preset(0, 1, 2);
    ModulationsDestPanel* panel = BuildPanel(4);
    ASSERT_NE(panel, nullptr);
    CallSlot(*panel, "ReloadFromDestIdx", 2);
    ASSERT_EQ(Slots(*panel), (std::vector<int>{0, -1, -1, -1}));

    log.Clear();
    // Row 0 already holds a slot, so the click is refused: rows 1 to 3 are empty and each logs the
    // line.
    Click(*panel, 0);
    EXPECT_EQ(log.Count(kClickLine), 3) << "once per empty row";
    EXPECT_FALSE(Table(0)->IsSlotUsed(1));

    Click(*panel, 1);
    // The claimed slot gets the panel's current destination and source 0; the destination alone
    // marks it as used. Table 2 receives it through the links.
    EXPECT_EQ(Table(0)->GetSourceIdx(1), 0);
    EXPECT_EQ(Table(0)->GetDestinationIdx(1), 2);
    EXPECT_EQ(Table(2)->GetDestinationIdx(1), 2);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, 1, -1, -1}));
    EXPECT_EQ(SourceId(*panel, 1), 103);
    EXPECT_TRUE(panel->GetRows()[2].mSource->isVisible());

    // Every slot used: a click changes nothing.
    for (int slot = 2; slot < 8; ++slot)
        Table(0)->SetSlot(slot, 1, 4);
    Click(*panel, 2);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, 1, -1, -1}));
    for (int slot = 2; slot < 8; ++slot)
        EXPECT_EQ(Table(0)->GetDestinationIdx(slot), 4);
}

TEST_F(ModulationsPanelTest, MidiLearnShowsEveryRowAndOffRestoresTheLayout)
{
    Preset(0, 1, 2);
    ModulationsDestPanel* panel = BuildPanel(4);
    ASSERT_NE(panel, nullptr);
    CallSlot(*panel, "ReloadFromDestIdx", 2);
    // Learn mode affects visibility only. The fourth row still edits its laid-out parameter, 100 +
    // 3 * 3 = 109.
    CallSlot(*panel, "MIDILearn_ModeChange", 1);
    EXPECT_EQ(SourcesShown(*panel), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(panel->GetRows()[3].mAmount->isVisible());
    EXPECT_EQ(SourceId(*panel, 3), 109) << "nothing rebound";
    CallSlot(*panel, "MIDILearn_ModeChange", 0);
    // Leaving learn mode works out visibility again: the filled row and the first empty one show,
    // and the empty row's amount is hidden.
    EXPECT_EQ(SourcesShown(*panel), (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(panel->GetRows()[1].mAmount->isVisible());
}

// A destination's signal carries 1 when the active table has a slot with both a source and that
// destination, and 0 otherwise. Rows follow the destination alone, so slot 0 appears in a row
// while its signal is 0.
TEST_F(ModulationsPanelTest, DestinationSignalsFollowTheActiveTable)
{
    Preset(0, 0, 1); // a destination without a source does not count
    Preset(1, 2, 3);
    ModulationsDestPanel* panel = BuildPanel(2);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetNbDestinationSignals(), 5u);
    Recorder on1(*panel, "IsModulationOnDestination_1");
    Recorder on3(*panel, "IsModulationOnDestination_3");
    CallSlot(*panel, "ReloadFromDestIdx", 1);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, -1})) << "the slot still gets a row";
    EXPECT_EQ(on1.values, std::vector<int>{0});
    EXPECT_EQ(on3.values, std::vector<int>{1});

    // Unlink the second table, empty slot 1 in the first, then make the second active.
    Multi()->NotifyIdx(1, 0);
    Table(0)->ClearSlot(1);
    EXPECT_EQ(on3.values.back(), 0);
    // Going through the panel's slot both switches the active table and sends the signals again
    // from the new table.
    CallSlot(*panel, "Parameter_NotifyIdx", 1, 1);
    EXPECT_EQ(Multi()->GetActiveModulationsCache(), Table(1));
    EXPECT_EQ(on3.values.back(), 1) << "the second table still routes to destination 3";
}

TEST_F(ModulationsPanelTest, WithoutAnActiveTableNothingHappens)
{
    Preset(0, 1, 2);
    ModulationsDestPanel* panel = BuildPanel(4);
    ASSERT_NE(panel, nullptr);
    CallSlot(*panel, "ReloadFromDestIdx", 2);
    Recorder on2(*panel, "IsModulationOnDestination_2");
    // State -1 for table 0, the active one, leaves no table active.
    CallSlot(*panel, "Parameter_NotifyIdx", 0, -1);
    ASSERT_EQ(Multi()->GetActiveModulationsCache(), nullptr);
    log.Clear();
    CallSlot(*panel, "ReloadFromDestIdx", 3);
    Click(*panel, 1);
    CallSlot(*panel, "MIDILearn_ModeChange", 0);
    panel->ClearSlot(0);
    CallSlot(*panel, "OneSourceChanged", 0);
    EXPECT_TRUE(on2.values.empty());
    // One line for each of the five calls above. The rows and the stored slot stay as they were,
    // even after ClearSlot(0).
    EXPECT_EQ(log.Count(kNoTableLine), 5);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, -1, -1, -1}));
    EXPECT_TRUE(Table(0)->IsSlotUsed(0));
}

TEST_F(ModulationsPanelTest, WithoutRowsEverySlotOfTheDestinationIsCleared)
{
    Preset(0, 1, 1);
    Preset(3, 2, 1);
    Preset(4, 2, 2);
    // Cleared before the build because the lines counted below are logged while the panel first
    // lays out destination 1.
    log.Clear();
    ModulationsDestPanel* panel = BuildPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->GetRows().empty());
    EXPECT_EQ(log.Count(kFullLine), 2);
    // With no row to hold them, slots 0 and 3 are cleared in the linked tables too; slot 4 routes
    // to destination 2 and is left alone.
    EXPECT_FALSE(Table(0)->IsSlotUsed(0));
    EXPECT_FALSE(Table(1)->IsSlotUsed(3));
    EXPECT_TRUE(Table(0)->IsSlotUsed(4));
}

// The gallery's modulation matrix: three linked tables and a panel of four rows, with two routings
// on destination 2 and one added by a click, drawn to "modulations_gallery.png".
TEST_F(ModulationsPanelTest, TheGalleryMatrixBuildsAndAddsARouting)
{
    Preset(0, 1, 2);
    Preset(5, 3, 2);
    ModulationsDestPanel* panel = BuildPanel(4);
    ASSERT_NE(panel, nullptr);
    CallSlot(*panel, "ReloadFromDestIdx", 2);
    ASSERT_EQ(Slots(*panel), (std::vector<int>{0, 5, -1, -1}));
    // Row 2 is the first empty row and slot 1 the first free slot, so slot 1 lands below slot 5:
    // rows keep the order in which slots were added.
    Click(*panel, 2);
    EXPECT_EQ(Slots(*panel), (std::vector<int>{0, 5, 1, -1}));
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(Table(t)->GetDestinationIdx(1), 2);

    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = DataRoot().getChildFile("modulations_gallery.png");
    // A JUCE FileOutputStream appends to an existing file, so an earlier picture has to be removed
    // first.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}

TEST_F(ModulationsPanelTest, MalformedPanelsEndTheBuildWithTheirMessage)
{
    struct Case
    {
        std::string shared;
        std::string components;
        std::string message;
    };
    // Turns the second source box into another kind of component while keeping its title. The 9 is
    // the length of "<combobox"; the element closes itself, so no end tag needs changing. A child
    // of the wrong kind must be reported just like a missing one.
    std::string wrongKind = Panel(2);
    wrongKind.replace(wrongKind.find("<combobox title=\"Mod_Src2\""), 9, "<smartcomponent");
    std::string missing = Panel(2);
    missing.replace(missing.find("Mod_Amount2"), 11, "Mod_Volume2");
    const std::vector<Case> cases = {
        {kThreeTables, R"(<modulations-dest-panel title="Mod" x="0" y="0" w="9" h="9"/>)",
         "Attribute (nb-src-max) required not defined"},
        {"", Panel(0),
         "Cannot use a ModulationsDestPanel widget Mod without defining a modulations on sharedcomponent"},
        {kThreeTables, wrongKind, "The widget Mod should have a child called Mod_Src2"},
        {kThreeTables, missing, "The widget Mod should have a child called Mod_Amount2"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        ExpectBuildError(BuildShared(c.shared, c.components), c.message);
    }
}
} // namespace
} // namespace nrv::test
