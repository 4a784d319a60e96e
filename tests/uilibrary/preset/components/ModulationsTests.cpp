#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/declarative/ViewLinked.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/preset/components/ModulationsCache.h"
#include "uilibrary/preset/components/ModulationsDestPanel.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/Slider.h"

#include <string>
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
std::string Parameters()
{
    std::string body = R"(<param name="One" paramid="50"><item text="Only"/></param>)";
    const auto table = [&body](const std::string& first, int base, int perSlot)
    {
        for (int id = base; id < base + 8 * perSlot; ++id)
        {
            const int k = (id - base) % perSlot;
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
    for (int t = 0; t < 3; ++t)
        table("Mod_" + std::to_string(t), 100 * (t + 1), 3);
    table("Q_0", 1000, 4);
    return body;
}

const char* const kThreeTables = R"(<multimodulations><array><replace src="TBL" from="0" to="2"/>)"
                                 R"(<modulations nb-slots="8" param="Mod_TBL"/></array></multimodulations>)";

// Records every emission of one signal.
struct Recorder
{
    Recorder(Signals& source, const std::string& name)
    {
        SignalSlotEntry entry;
        EXPECT_TRUE(source.GetSignal(name, entry)) << name;
        if (Signal<int>* signal = SignalOf<int>(entry))
            connection = signal->connect([this](int value) { values.push_back(value); });
    }
    ~Recorder() { connection.disconnect(); }
    std::vector<int> values;
    boost::signals2::connection connection;
};

class ModulationsTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        LoadParameters(Parameters());
    }

    bool BuildShared(const std::string& shared, const std::string& components = "")
    {
        return BuildView("<rootnode><constants><string name=\"TBL\" value=\"0\"/></constants><sharedcomponents>" +
                         shared + "</sharedcomponents><components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" +
                         components + "</components></rootnode>");
    }

    MultiModulationsCache* Multi() { return builder->GetAttributes().mMultiModulations; }
    ModulationsCache* Table(int index) { return Multi()->GetModulationsCaches().at(static_cast<std::size_t>(index)); }
    static float Value(ModulationsCache& cache, int id) { return cache.GetParameterController(id)->GetValue(); }
};

TEST_F(ModulationsTest, ATableBindsItsSlotsConsecutively)
{
    struct Case
    {
        const char* quantize;
        int perSlot;
        int destinationOfSlot2;
        int lastOfSlot2;
    };
    for (const Case& c : {Case{"", 3, 107, 108}, Case{R"( quantize="0")", 3, 107, 108},
                          Case{R"( quantize="1")", 4, 1009, 1011}})
    {
        const int first = c.perSlot == 4 ? 1000 : 100;
        const std::string param = c.perSlot == 4 ? "Q_0" : "Mod_0";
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

    // A parameter with one item: always 0, whatever the index.
    ModulationsCache single("Single", builder.get(), {100, 50, 102}, 3);
    single.SetDestinationIdx(0, 3);
    EXPECT_EQ(Value(single, 50), 0.0f);
    EXPECT_EQ(single.GetDestinationIdx(0), 0);
}

TEST_F(ModulationsTest, FreeSlotsAreThoseWithNeitherSourceNorDestination)
{
    ASSERT_TRUE(BuildShared(kThreeTables));
    ModulationsCache& cache = *Table(0);
    EXPECT_EQ(cache.FindFirstFreeSlot(), 0);
    EXPECT_TRUE(cache.SetSlot(0, 0, 2));
    EXPECT_TRUE(cache.IsSlotUsed(0)) << "a destination alone makes the slot used";
    EXPECT_EQ(cache.FindFirstFreeSlot(), 1);
    for (int slot = 1; slot < 8; ++slot)
        ASSERT_TRUE(cache.SetSlot(slot, 1, 0));
    EXPECT_EQ(cache.FindFirstFreeSlot(), -1);
    log.Clear();
    EXPECT_FALSE(cache.SetSlot(-1, 0, 1));
    EXPECT_FALSE(cache.SetSlot(8, 0, 1));
    EXPECT_FALSE(cache.ClearSlot(-1));
    EXPECT_EQ(cache.GetDestinationIdx(0), 2) << "a refused slot writes nothing";
    EXPECT_EQ(cache.GetSourceIdx(7), 1);
    EXPECT_TRUE(cache.ClearSlot(7));
    EXPECT_EQ(cache.FindFirstFreeSlot(), 7);
}

TEST_F(ModulationsTest, OnlyAnActiveTableAnnouncesSourceAndDestinationChanges)
{
    ASSERT_TRUE(BuildShared("<multimodulations><modulations nb-slots=\"8\" param=\"Q_0\" quantize=\"1\"/>"
                            "</multimodulations>"));
    ModulationsCache& cache = *Table(0);
    Recorder sources(cache, "OneSourceChanged");
    Recorder destinations(cache, "OneDestinationChanged");
    cache.SetSourceIdx(3, 2);
    cache.SetDestinationIdx(5, 1);
    Registry().SetValue(1000 + 2 * 4 + 2, 0.5f, true);
    Registry().SetValue(1000 + 2 * 4 + 3, 1.0f, true);
    EXPECT_EQ(sources.values, std::vector<int>{3});
    EXPECT_EQ(destinations.values, std::vector<int>{5}) << "amount and quantize announce nothing";

    cache.SetActive(false);
    cache.SetSourceIdx(3, 1);
    cache.SetDestinationIdx(5, 2);
    EXPECT_EQ(sources.values.size(), 1u);
    EXPECT_EQ(destinations.values.size(), 1u);
}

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

    Table(0)->SetSourceIdx(1, 2);
    EXPECT_EQ(Table(1)->GetSourceIdx(1), 2);
    EXPECT_EQ(Table(2)->GetSourceIdx(1), 2);
    Table(2)->SetSourceIdx(1, 3);
    EXPECT_EQ(Table(0)->GetSourceIdx(1), 3);
    EXPECT_EQ(Table(1)->GetSourceIdx(1), 3);

    multi.NotifyIdx(2, 0);
    Table(0)->SetSourceIdx(1, 1);
    EXPECT_EQ(Table(1)->GetSourceIdx(1), 1);
    EXPECT_EQ(Table(2)->GetSourceIdx(1), 3) << "the third table is no longer linked";
    EXPECT_EQ(multi.GetActiveModulationsCache(), Table(0));

    multi.NotifyIdx(1, 1);
    EXPECT_EQ(multi.GetActiveModulationsCache(), Table(1));
    EXPECT_FALSE(Table(0)->IsActive());
    multi.NotifyIdx(1, 0);
    EXPECT_EQ(multi.GetActiveModulationsCache(), nullptr);
    multi.NotifyIdx(7, 1);
    EXPECT_EQ(multi.GetActiveModulationsCache(), nullptr) << "an index past the tables activates none";
}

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
        EXPECT_STREQ(e.what(), "All ModulationCache should have the same number of parameters per slot");
    }
    caches.clear();
    caches.emplace_back(new ModulationsCache("A", builder.get(), {100, 101, 102, 103, 104, 105}, 3));
    caches.emplace_back(new ModulationsCache("B", builder.get(), {200, 201, 202}, 3));
    try
    {
        MultiModulationsCache multi("M", nullptr, builder.get(), std::move(caches));
        ADD_FAILURE() << "tables of 2 and 1 slots were linked";
    }
    catch (const Velmora::CException& e)
    {
        EXPECT_STREQ(e.what(), "All ModulationCache should have the same size");
    }
    try
    {
        MultiModulationsCache multi("M", nullptr, builder.get(), {});
        ADD_FAILURE();
    }
    catch (const Velmora::CException& e)
    {
        EXPECT_STREQ(e.what(), "One ModulationCache is mandatory");
    }

    rapidxml::xml_document<char> document;
    char text[] = R"(<modulations nb-slots="-2" param="Mod_0"/>)";
    document.parse<0>(text);
    EXPECT_THROW(delete ModulationsCache::Create(document.first_node(), "Modulations", builder->GetAttributes()),
                 std::length_error);
}
} // namespace
} // namespace nrv::test
