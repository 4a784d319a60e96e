/*
 * Checks how an Alternative and its nested FirmwareUpdater are read from JSON, and when two
 * updaters count as equal. The cases cover absent and null updaters, numbers given as text and the
 * reverse, and product ids given singly or as an array. Equality is special at the extra
 * parameters, a juce::var that holds objects by reference.
 */
#include "app/model/Alternative.h"
#include "tests/app/model/ModelTestSupport.h"

#include <gtest/gtest.h>

using nrv::Alternative;
using nrv::FirmwareUpdater;
using nrv::test::ParseJson;

TEST(Alternative, WithoutFirmwareUpdater)
{
    const Alternative alternative(ParseJson(R"({"altName": "Mini", "usbProductId": "513", "familyMemberId": 12})"));
    EXPECT_TRUE(alternative.valid);
    EXPECT_EQ(alternative.altName, "Mini");
    EXPECT_EQ(alternative.usbProductId, 513);
    // The reading rules bend both ways: the text "513" above became a number, and the number 12
    // becomes text here.
    EXPECT_EQ(alternative.familyMemberId, "12");
    EXPECT_EQ(alternative.forceModeChoice, "");
    EXPECT_FALSE(alternative.hasFirmwareUpdater);
    EXPECT_FALSE(alternative.firmwareUpdater.present);
    // An Alternative read from JSON without an updater still has the list {0}, the reading of a
    // missing id, while default construction leaves the list empty.
    EXPECT_EQ(alternative.firmwareUpdater.updaterUsbProductIds, (std::vector<std::int32_t>{0}));

    // null counts as missing.
    EXPECT_FALSE(Alternative(ParseJson(R"({"firmwareUpdater": null})")).hasFirmwareUpdater);

    const Alternative empty;
    EXPECT_FALSE(empty.valid);
    EXPECT_FALSE(empty.hasFirmwareUpdater);
    EXPECT_TRUE(empty.firmwareUpdater.updaterUsbProductIds.empty());
    EXPECT_TRUE(FirmwareUpdater().updaterUsbProductIds.empty());
}

TEST(Alternative, FirmwareUpdaterFields)
{
    const Alternative alternative(ParseJson(R"({"sku": "NV-1", "forceModeChoice": "Mini", "firmwareUpdater": {
        "name": "velmoraDfu", "updaterUsbVendorId": 1234, "updaterUsbProductId": [4, 4, 5],
        "firmwareFilePattern": "nv1_*.bin", "userRebootMessage": "Reboot", "postUpdateMessage": "Done",
        "extraParameters": {"block": 64}}})"));
    const FirmwareUpdater& updater = alternative.firmwareUpdater;
    EXPECT_TRUE(alternative.hasFirmwareUpdater);
    EXPECT_TRUE(updater.present);
    EXPECT_EQ(updater.name, "velmoraDfu");
    EXPECT_EQ(updater.updaterUsbVendorId, 1234);
    // Duplicates and order are kept; the list is not treated as a set.
    EXPECT_EQ(updater.updaterUsbProductIds, (std::vector<std::int32_t>{4, 4, 5}));
    EXPECT_EQ(updater.firmwareFilePattern, "nv1_*.bin");
    EXPECT_EQ(updater.userRebootMessage, "Reboot");
    EXPECT_EQ(updater.postUpdateMessage, "Done");
    // The updater's own JSON object has no sku; it takes that of the enclosing alternative.
    EXPECT_EQ(updater.sku, "NV-1");
    EXPECT_EQ(alternative.sku, updater.sku);
    EXPECT_EQ(static_cast<int>(updater.extraParameters.getProperty("block", 0)), 64);

    // A single value becomes a list of one, "7" as text reads as 7 and an unreadable entry as 0;
    // an empty array stays empty, unlike a missing id.
    const std::pair<const char*, std::vector<std::int32_t>> productIds[] = {
        {"7", {7}}, {"\"7\"", {7}}, {"\"x\"", {0}}, {"[]", {}}, {"[1, \"2\", [3]]", {1, 2, 0}},
    };
    for (const auto& [json, ids] : productIds)
    {
        const Alternative a(ParseJson(std::string(R"({"firmwareUpdater": {"updaterUsbProductId": )") + json + "}}"));
        EXPECT_EQ(a.firmwareUpdater.updaterUsbProductIds, ids) << json;
    }

    // Any value but null counts as an updater, even one that is not an object.
    const Alternative odd(ParseJson(R"({"firmwareUpdater": 5})"));
    EXPECT_TRUE(odd.hasFirmwareUpdater);
    EXPECT_TRUE(odd.firmwareUpdater.present);
    EXPECT_EQ(odd.firmwareUpdater.updaterUsbProductIds, (std::vector<std::int32_t>{0}));
}

TEST(Alternative, EqualityComparesExtraParametersByIdentity)
{
    const char* json = R"({"firmwareUpdater": {"name": "u", "extraParameters": {"block": 64}}})";
    const Alternative first(ParseJson(json));
    const Alternative second(ParseJson(json));
    // Copying a juce::var that holds an object shares that object, so the copy stays equal.
    const FirmwareUpdater copy = first.firmwareUpdater;

    EXPECT_TRUE(copy == first.firmwareUpdater);
    EXPECT_FALSE(copy != first.firmwareUpdater);
    // Same text, separate objects: not one shared updater.
    EXPECT_FALSE(first.firmwareUpdater == second.firmwareUpdater);
    EXPECT_TRUE(first.firmwareUpdater != second.firmwareUpdater);

    // Numbers, texts and arrays compare by value.
    const char* plain = R"({"sku": "A", "firmwareUpdater": {"name": "u", "extraParameters": [1, "x"]}})";
    EXPECT_TRUE(Alternative(ParseJson(plain)).firmwareUpdater == Alternative(ParseJson(plain)).firmwareUpdater);

    // Each field is changed on a fresh copy, so that one difference alone decides.
    FirmwareUpdater changed = copy;
    changed.updaterUsbProductIds.push_back(9);
    EXPECT_TRUE(changed != copy);
    changed = copy;
    changed.sku = "other";
    EXPECT_TRUE(changed != copy);
}
