#include "tests/uilibrary/widgets/additive/AdditiveTestSupport.h"
#include "uilibrary/widgets/additive/PartialSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const juce::Colour kDefault(0xff000010), kHover(0xff000020), kSelected(0xff000030), kActive(0xff000040);
const char* const kSuffixes[] = {"_n", "_s", "_d", "_a"};

class PartialSelectorTest : public nrv::test::AdditiveWidgetTest
{
protected:
    void SetUp() override
    {
        AdditiveWidgetTest::SetUp();
        for (int partial = 1; partial <= 12; ++partial)
            for (const char* suffix : kSuffixes)
                Picture("parts/" + std::to_string(partial) + suffix + ".png", 30, 20);
    }

    // Twelve items of 30 × 20 in a row at the top of the root, shown with colours or images.
    PartialSelector& Selector(bool images, const std::string& extra = "")
    {
        std::string items;
        for (int n = 1; n <= 12; ++n)
            items += R"(<smartcomponent title="PS_Item_)" + std::to_string(n) + R"(" x=")" +
                     std::to_string(30 * (n - 1)) + R"(" y="0" w="30" h="20"/>)";
        const std::string look = images ? R"(partial-img-path="parts" partial-default-img="_n" partial-selected-img="_s"
                        partial-disabled-img="_d" partial-active-img="_a")"
                                        : R"(partial-default-color="ff000010" partial-hover-color="ff000020"
                        partial-selected-color="ff000030" partial-active-color="ff000040")";
        EXPECT_TRUE(BuildAdditive(R"(<partialselector title="PS" x="0" y="0" w="360" h="20" )" +
                                  nrv::test::IdRange(0, 36) + " " + look + " " + extra + ">" + items +
                                  "</partialselector>"));
        auto* selector = Find<PartialSelector>("PS");
        EXPECT_NE(selector, nullptr);
        return *selector;
    }

    static void ResetParameters()
    {
        for (int id = 0; id <= 36; ++id)
            SetParameter(id, 0.0f);
    }

    // The item's picture as "<folder>/<file>".
    static std::string ItemPicture(PartialSelector& selector, int index)
    {
        for (const auto& entry : selector.GetItem(index)->GetImageEntries())
            if (entry.key == "bg-image")
            {
                const juce::File file(entry.path);
                return (file.getParentDirectory().getFileName() + "/" + file.getFileName()).toStdString();
            }
        return "";
    }

    // The last status reported for an item.
    static std::string LastStatus(const std::vector<std::string>& reports, int index)
    {
        const std::string prefix = std::to_string(index) + ",";
        for (auto it = reports.rbegin(); it != reports.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return it->substr(prefix.size());
        return "none";
    }

    // The active partial's parameter value for partial `index` (item index + 1 of 13).
    static float ActiveValue(int index) { return (static_cast<float>(index + 1) + 0.5f) / 13.0f; }
};
} // namespace

// Active beats selected beats lit-or-undimmed; a lit value of exactly 1.0 anywhere dims every
// unlit partial. Partial 4 (selected id 5, dim id 17, lit id 29); another partial's lit id is 32.
TEST_F(PartialSelectorTest, LookFollowsThePrecedenceInColoursAndImages)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> writes;
        const char* status;
        juce::Colour colour;
        const char* picture;
    };
    const Case cases[] = {
        {"normal", {}, "0", kDefault, "parts/5_n.png"},
        {"active over selected and dim", {{0, ActiveValue(4)}, {5, 1.0f}, {17, 0.5f}}, "3", kActive, "parts/5_a.png"},
        {"selected over dim", {{5, 1.0f}, {17, 0.5f}}, "1", kSelected, "parts/5_s.png"},
        {"dimmed", {{17, 0.5f}}, "0", kDefault, "parts/5_d.png"},
        {"own lit value keeps it lit", {{17, 0.5f}, {29, 0.5f}}, "0", kDefault, "parts/5_n.png"},
        {"a lit 1.0 elsewhere dims the unlit", {{32, 1.0f}}, "0", kDefault, "parts/5_d.png"},
        {"lit 0.3 stays lit beside a lit 1.0", {{32, 1.0f}, {29, 0.3f}}, "0", kDefault, "parts/5_n.png"},
        {"lit 0.5 elsewhere dims nothing", {{32, 0.5f}}, "0", kDefault, "parts/5_n.png"},
        {"lit just below 1.0 dims nothing", {{32, 0.999f}}, "0", kDefault, "parts/5_n.png"},
    };
    for (const bool images : {false, true})
    {
        PartialSelector& selector = Selector(images);
        const auto reports = nrv::test::RecordSignal<int, int>(selector, "PartialSelect_ItemStatus");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (images ? " (images)" : " (colours)"));
            ResetParameters();
            for (const auto& [id, value] : c.writes)
                SetParameter(id, value);
            EXPECT_EQ(LastStatus(*reports, 4), c.status);
            if (images)
                EXPECT_EQ(ItemPicture(selector, 4), c.picture);
            else
                EXPECT_EQ(selector.GetItem(4)->GetBackgroundColour(), c.colour);
        }
    }
}

// Only a normal item takes the hover look; leaving it gives its normal look back.
TEST_F(PartialSelectorTest, HoverChangesOnlyANormalItem)
{
    PartialSelector& selector = Selector(false);
    ResetParameters();
    SetParameter(0, ActiveValue(0));
    SetParameter(2, 1.0f);  // partial 1 selected
    SetParameter(19, 0.5f); // partial 6 dimmed
    const auto reports = nrv::test::RecordSignal<int, int>(selector, "PartialSelect_ItemStatus");
    struct Case
    {
        int index;
        const char* status;
        juce::Colour colour;
    };
    const Case cases[] = {{0, "3", kActive}, {1, "1", kSelected}, {4, "2", kHover}, {6, "0", kDefault}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        Pointer(30 * c.index + 15, 10);
        EXPECT_EQ(LastStatus(*reports, c.index), c.status);
        EXPECT_EQ(selector.GetItem(c.index)->GetBackgroundColour(), c.colour);
    }
    Pointer(30 * 4 + 15, 10);
    Pointer(390, 280);
    EXPECT_EQ(LastStatus(*reports, 4), "0");
    EXPECT_EQ(selector.GetItem(4)->GetBackgroundColour(), kDefault);
}

// A blink shows disabled, active, disabled, active at the countdowns 800 to 200, then the normal
// look; with two overlapping blinks the timer stops one step after the later one ended.
TEST_F(PartialSelectorTest, BlinkAlternatesThenStopsAfterTheLastBlink)
{
    PartialSelector& selector = Selector(true);
    ResetParameters();
    nrv::test::CallSlot(selector, "PartialSelect_Blink", 4);
    EXPECT_TRUE(selector.isTimerRunning());
    const char* const frames[] = {"parts/5_d.png", "parts/5_a.png", "parts/5_d.png", "parts/5_a.png"};
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(selector.GetCountdown(4), 800 - 200 * step);
        selector.timerCallback();
        EXPECT_EQ(ItemPicture(selector, 4), frames[step]) << "countdown " << 800 - 200 * step;
        if (step == 0)
            nrv::test::CallSlot(selector, "PartialSelect_Blink", 7);
    }
    // Partial 4 is back to normal; partial 7 has one frame left.
    selector.timerCallback();
    EXPECT_EQ(ItemPicture(selector, 4), "parts/5_n.png");
    EXPECT_EQ(ItemPicture(selector, 7), "parts/8_a.png");
    EXPECT_TRUE(selector.isTimerRunning());
    selector.timerCallback();
    EXPECT_EQ(ItemPicture(selector, 7), "parts/8_n.png");
    EXPECT_FALSE(selector.isTimerRunning());

    // Indices outside the twelve partials are ignored.
    for (const int index : {-1, 12})
    {
        nrv::test::CallSlot(selector, "PartialSelect_Blink", index);
        EXPECT_FALSE(selector.isTimerRunning()) << index;
    }
}

// Active item index 0 means no active partial: nothing looks active, the load writes 0.0 to the
// active parameter and the selected flags from the list's selection.
TEST_F(PartialSelectorTest, NoActivePartialWritesZeroAndTheListSelection)
{
    SetParameter(6, 1.0f); // partial 5 selected before the load
    PartialSelector& selector = Selector(false);
    EXPECT_EQ(Parameter(0), 0.0f);
    // The list clamps -1 to its first item and selects it.
    EXPECT_EQ(selector.GetSelection(), std::vector<int>{0});
    EXPECT_EQ(Parameter(1), 1.0f);
    EXPECT_EQ(Parameter(6), 0.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(selector.GetItem(i)->GetBackgroundColour(), kActive) << i;

    const auto lastActive = nrv::test::RecordSignal<int>(selector, "PartialSelect_LastActiveSignal");
    SetParameter(0, ActiveValue(3));
    nrv::test::CallSlot<const std::string&, int>(selector, "PartialSelect_LastActive", "PS", -1);
    EXPECT_EQ(*lastActive, std::vector<std::string>{"-1"});
    EXPECT_EQ(Parameter(0), 0.0f);

    // An index writes (i + 1) / 12, which reads back as item index i + 1.
    nrv::test::CallSlot<const std::string&, int>(selector, "PartialSelect_LastActive", "PS", 4);
    EXPECT_FLOAT_EQ(Parameter(0), 5.0f / 12.0f);
    EXPECT_EQ(selector.GetItem(4)->GetBackgroundColour(), kActive);
}
