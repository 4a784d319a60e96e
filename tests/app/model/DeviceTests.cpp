/*
 * Exercises the device model, mostly through the shared instance from GetInstance: defaults,
 * version ordering, lookups, clearing, protocol creation and ownership, and moving a separately
 * built model in. The tests set fields on that instance directly and rely on the rest being at
 * their defaults, so state carried over from another test would break them. Protocol lifetime is
 * followed with a fake whose destructor bumps a counter in the test body. Several tables hold
 * pointers into other tables of the same model, and the later tests check that those pointers stay
 * right.
 */
#include "app/model/Device.h"
#include "app/model/ProtocolFactory.h"
#include "tests/app/model/ModelTestSupport.h"
#include "tests/support/StubProtocol.h"

#include <gtest/gtest.h>

using nrv::Device;
using nrv::IProtocol;
using nrv::ProtocolFactory;

namespace
{
// Stands in for a family's protocol until the real ones register; counts its deletions.
class FakeProtocol : public nrv::test::StubProtocol<>
{
public:
    FakeProtocol(int& deleted, bool okvar)
        : mDeleted(deleted)
    {
        // The mark set here is what Device::UsesOkvarProtocol later reports for the model holding
        // this object.
        if (okvar)
            MarkAsOkvarProtocol();
    }
    ~FakeProtocol() override { ++mDeleted; }

    // Wraps whatever the creator stored in mHeader, so the result reveals which model the creator
    // read.
    juce::String GetMessageHeader() override { return "f0" + mHeader + "f7"; }

    juce::String mHeader;

private:
    int& mDeleted;
};

// Sets just the inputs of GetFamilyMemberIds and HasFirmwareUpdater; the other members keep their
// defaults.
nrv::Alternative MakeAlternative(const char* member, const char* updateOnly, bool updater = false)
{
    nrv::Alternative alternative;
    alternative.familyMemberId = member;
    alternative.updateOnlyFamilyMemberId = updateOnly;
    alternative.hasFirmwareUpdater = updater;
    return alternative;
}
} // namespace

TEST(Device, FreshModelDefaults)
{
    const Device& device = *Device::GetInstance();
    for (int action = 0; action < 3; ++action)
        EXPECT_FALSE(device.IsActionSupported(action));
    EXPECT_EQ(device.GetStartOnTab(), -1);
    EXPECT_EQ(device.GetConnectedProductId(), -1);
    EXPECT_EQ(device.minimalVersionRequired, "0.0.0.0");
    EXPECT_TRUE(device.is_working_memory);
    EXPECT_EQ(device.deviceGlobalParametersId, -1);
    EXPECT_EQ(device.GetTestModeName(), "REPAIR");
    EXPECT_EQ(device.GetProtocol(), nullptr);
    EXPECT_FALSE(device.UsesOkvarProtocol());
    EXPECT_FALSE(device.HasFirmwareUpdater());
    // A second call must return the same object, since the tests keep one reference and go on
    // using it.
    EXPECT_EQ(Device::GetInstance(), &device);
}

TEST(Device, TestModeNameIsEmptyOutsideTheTable)
{
    Device& device = *Device::GetInstance();
    // Indices without a name, negative or too large, must give an empty string rather than read
    // past the names.
    const std::vector<std::pair<int, juce::String>> cases = {
        {0, "REPAIR"}, {1, "QA"}, {4, "TEST"}, {Device::kNoTestMode, ""}, {-1, ""}, {99, ""}};
    for (const auto& [index, name] : cases)
    {
        device.testModeIndex = index;
        EXPECT_EQ(device.GetTestModeName(), name) << index;
    }
}

TEST(Device, VersionComparisonAndMinimalFirmware)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // Parts compare as numbers, so 1.10 beats 1.9. When one version runs out first it ranks lower,
    // even against a zero: 1.2 is below 1.2.0. Leading text, the kind of separator and leading
    // zeros make no difference, and two texts without digits tie. The twenty-digit parts exceed 64
    // bits and the last pair differs only in its final digit, so converting parts to a fixed-width
    // integer or a double would fail here.
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"2", "10", -1},
        {"1.2", "1.2.0", -1},
        {"ver1.3", "1.2.0", 1},
        {"1.2", "1-2", 0},
        {"ver1.2", "1.2", 0},
        {"1.02", "1.2", 0},
        {"abc", "xyz", 0},
        {"", "", 0},
        {"1", "", 1},
        {"", "0", -1},
        {"99999999999999999999", "1", 1},
        {"1.99999999999999999999", "1.99999999999999999998", 1},
    };
    // Only the sign of the result is relied on, not its size.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sign(Device::CompareVersions(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which also covers each row in the other
        // direction.
        EXPECT_EQ(sign(Device::CompareVersions(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }

    Device& device = *Device::GetInstance();
    // With minFirmware not yet set, an empty version is already refused while "no digits" passes,
    // so the refusal depends on the text being empty, not on it lacking numbers.
    EXPECT_FALSE(device.MeetsMinFirmware(""));
    EXPECT_TRUE(device.MeetsMinFirmware("0.1"));
    EXPECT_TRUE(device.MeetsMinFirmware("no digits"));
    device.minFirmware = "1.2.0";
    EXPECT_FALSE(device.MeetsMinFirmware(""));
    // "1.2" fails against 1.2.0 because the shorter version ranks lower.
    for (const char* failing : {"1.2", "1.1.9", "0"})
        EXPECT_FALSE(device.MeetsMinFirmware(failing)) << failing;
    for (const char* passing : {"1.2.0", "1.10", "ver1.3", "1.2.0.1"})
        EXPECT_TRUE(device.MeetsMinFirmware(passing)) << passing;
}

TEST(Device, FindTestModeIsExact)
{
    // The arbitrary 7 shows that a failed lookup leaves the output argument untouched.
    std::int32_t index = 7;
    EXPECT_FALSE(Device::FindTestMode("qa", index));
    EXPECT_FALSE(Device::FindTestMode("QA ", index));
    EXPECT_FALSE(Device::FindTestMode("", index));
    EXPECT_EQ(index, 7);
    EXPECT_TRUE(Device::FindTestMode("QA", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(Device::FindTestMode("TEST", index));
    EXPECT_EQ(index, 4);
}

TEST(Device, FamilyMemberIdsAndFirmwareUpdater)
{
    Device& device = *Device::GetInstance();
    device.alternatives = {MakeAlternative("02", ""), MakeAlternative("02", "04"), MakeAlternative("03", "")};
    EXPECT_EQ(device.GetFamilyMemberIds(false), (std::vector<juce::String>{"02", "03"}));
    // Passing true also collects each alternative's update-only id right after its member id. The
    // sequence 02, "", 02, 04, 03, "" loses its repeats and keeps first-seen order, with the blank
    // entry retained.
    EXPECT_EQ(device.GetFamilyMemberIds(true), (std::vector<juce::String>{"02", "", "04", "03"}));
    EXPECT_FALSE(device.HasFirmwareUpdater());
    // One alternative with the flag is enough for the whole model.
    device.alternatives.push_back(MakeAlternative("05", "", true));
    EXPECT_TRUE(device.HasFirmwareUpdater());
}

TEST(Device, ActionsBulkParamIdsAndConnection)
{
    Device& device = *Device::GetInstance();
    device.actions.recall = true;
    EXPECT_FALSE(device.IsActionSupported(0));
    EXPECT_TRUE(device.IsActionSupported(1));
    EXPECT_FALSE(device.IsActionSupported(3));

    using Bulk = Device::BulkOperation;
    // Parameter 7 appears twice but is reported once, and both kinds of operation contribute.
    device.bulkOperations = {Bulk{Bulk::SINGLE, 7, {1}, 0, 0}, Bulk{Bulk::RANGE, 3, {2, 4}, 1, 16},
                             Bulk{Bulk::SINGLE, 7, {2}, 0, 0}};
    EXPECT_EQ(device.GetBulkParamIds(), (std::set<std::int32_t>{3, 7}));

    device.SetConnected(true, 0x1234);
    EXPECT_TRUE(device.IsConnected());
    EXPECT_EQ(device.GetConnectedProductId(), 0x1234);
    device.SetSynchronised(true);
    EXPECT_TRUE(device.IsSynchronised());
    device.SetSynchronised(false);
    EXPECT_FALSE(device.IsSynchronised());
}

TEST(Device, FieldKnowsTheModelsDeviceGlobalParameter)
{
    nrv::FieldTable table;
    const nrv::Field field(nrv::test::ParseJson(R"({"id": 1, "paramId": 5})"), table);
    EXPECT_FALSE(field.IsDeviceGlobalParameter());
    // The field was built earlier and is not rebuilt, so it must look up the shared model's
    // current value on each call.
    Device::GetInstance()->deviceGlobalParametersId = 5;
    EXPECT_TRUE(field.IsDeviceGlobalParameter());
    Device::GetInstance()->deviceGlobalParametersId = 6;
    EXPECT_FALSE(field.IsDeviceGlobalParameter());
}

TEST(Device, ClearEmptiesTheTablesOnly)
{
    int deleted = 0;
    Device& device = *Device::GetInstance();
    device.name = "Tester";
    device.SetProtocol(std::make_unique<FakeProtocol>(deleted, false));
    // Kept to prove later that Clear leaves this very object in place, not an equal replacement.
    IProtocol* protocol = device.GetProtocol();
    device.alternatives.push_back(MakeAlternative("01", ""));
    device.bulkOperations.push_back({});
    device.fields[1] = nrv::Field();
    device.itemTypes["knob"] = nrv::ItemType();
    device.items["1"] = nrv::Item();
    device.controls["c"] = nrv::Control();
    device.shapes["ROUND"] = nrv::Shape();
    device.hierarchy.push_back({"a"});
    device.globalFieldGroups.push_back({"Main", {}});
    device.zones[1] = {1, 2, 3, 4};
    device.testModeIndex = 2;
    // Must follow the filling of items and controls, because the lists hold the addresses of
    // entries in those maps.
    device.RebuildLists();
    ASSERT_EQ(device.itemList.size(), 1u);
    EXPECT_EQ(device.itemList[0], &device.items["1"]);
    EXPECT_EQ(device.controlList[0], &device.controls["c"]);

    device.Clear();
    EXPECT_TRUE(device.alternatives.empty());
    EXPECT_TRUE(device.bulkOperations.empty());
    EXPECT_TRUE(device.fields.empty() && device.itemTypes.empty() && device.items.empty());
    EXPECT_TRUE(device.controls.empty() && device.shapes.empty() && device.hierarchy.empty());
    // The pointer lists have to empty together with the maps, or they would point at destroyed
    // entries.
    EXPECT_TRUE(device.itemList.empty() && device.controlList.empty() && device.globalFieldGroups.empty());
    EXPECT_EQ(device.GetName(), "Tester");
    EXPECT_EQ(device.GetProtocol(), protocol);
    EXPECT_EQ(device.zones.size(), 1u);
    EXPECT_EQ(device.testModeIndex, 2);
    EXPECT_EQ(deleted, 0);
}

TEST(Device, FactoryMakesProtocolsByExactKeyAndTheModelOwnsThem)
{
    int deleted = 0;
    int made = 0;
    const auto creator = [&](bool okvar)
    {
        // Captures okvar by value because the returned lambda outlives the outer call's parameter;
        // the counters are locals of the test and can be captured by reference.
        return [&, okvar](const Device& device)
        {
            ++made;
            auto protocol = std::make_unique<FakeProtocol>(deleted, okvar);
            // Reads the model it is given, which may be one still being loaded.
            protocol->mHeader = device.GetManufacturerId() + device.GetProductId();
            return protocol;
        };
    };
    const ProtocolFactory::ScopedRegistration v1("velmora_v1", creator(false));
    const ProtocolFactory::ScopedRegistration okvar("okvar", creator(true));
    // Registration is refused for a key that differs only in case, and for "midi".
    EXPECT_FALSE(ProtocolFactory::Register("Velmora_v1", creator(false)));
    EXPECT_FALSE(ProtocolFactory::Register("midi", creator(false)));

    // The ids are set on this separate model only, so the header f0 + 00317c + 02 + f7 expected
    // below proves the creator got the model passed to Create, not the shared one.
    Device staged;
    staged.manufacturerId = "00317c";
    staged.productId = "02";
    EXPECT_EQ(ProtocolFactory::Create("Velmora_v1", staged), nullptr);
    EXPECT_EQ(ProtocolFactory::Create("", staged), nullptr);
    EXPECT_EQ(ProtocolFactory::Create("ferrin", staged), nullptr); // nothing registered under it
    // Failed lookups must not run any creator.
    EXPECT_EQ(made, 0);

    Device& device = *Device::GetInstance();
    device.SetProtocol(ProtocolFactory::Create("velmora_v1", staged));
    ASSERT_NE(device.GetProtocol(), nullptr);
    EXPECT_EQ(device.GetProtocol()->GetMessageHeader(), "f000317c02f7");
    EXPECT_FALSE(device.UsesOkvarProtocol());
    EXPECT_EQ(device.GetProtocol()->GetLastControlNumber(), -1);
    EXPECT_EQ(device.GetProtocol()->GetLastControlValue(), -1);
    EXPECT_EQ(device.GetProtocol()->GetSelectedItem(), nullptr);

    device.SetProtocol(ProtocolFactory::Create("okvar", staged));
    // Installing the second protocol destroyed the first.
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(device.UsesOkvarProtocol());
    // Handing the model the object it holds keeps it.
    device.SetProtocol(std::unique_ptr<IProtocol>(device.GetProtocol()));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(device.UsesOkvarProtocol());

    // Destroys the model and the protocol it owns. The device reference is invalid from here on,
    // so the last check fetches a new instance.
    Device::ReleaseInstance();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(Device::GetInstance()->UsesOkvarProtocol());
}

TEST(Device, AStagedModelMovesInWithItsRecordsIntact)
{
    int deleted = 0;
    Device& device = *Device::GetInstance();
    device.SetProtocol(std::make_unique<FakeProtocol>(deleted, false));

    Device staged;
    staged.name = "Staged";
    nrv::FieldTable& fields = staged.fields;
    fields[3] = nrv::Field(nrv::test::ParseJson(R"({"id": 3, "paramId": 9})"), fields);
    // Stores the address of the entry in the staged table, which the move must keep valid.
    staged.globalFieldGroups.push_back({"Main", {&fields.at(3)}});
    staged.items["1"] = nrv::Item();
    staged.RebuildLists();
    staged.SetProtocol(std::make_unique<FakeProtocol>(deleted, true));

    // The maps have to hand over their entries rather than copy them, otherwise the group and
    // itemList would still point into the staged model. The protocol previously held is destroyed,
    // hence one deletion.
    device = std::move(staged);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(device.GetName(), "Staged");
    EXPECT_TRUE(device.UsesOkvarProtocol());
    ASSERT_EQ(device.GetGlobalFieldGroups().size(), 1u);
    EXPECT_EQ(device.GetGlobalFieldGroups()[0].fields[0], &device.fields.at(3));
    EXPECT_EQ(device.itemList[0], &device.items.at("1"));
}
