/*
 * Reads the variants of a device model, and the firmware-update data nested in each, from parsed
 * JSON into plain records. An Alternative reads its own texts first and then builds its
 * FirmwareUpdater, handing down its sku because the nested object does not supply one. Both
 * records are filled completely by their constructors.
 */
#include "app/model/Alternative.h"

#include "app/model/JsonReading.h"

namespace nrv
{
FirmwareUpdater::FirmwareUpdater(const juce::var& value, const juce::String& variantSku)
{
    using namespace json;

    present = !IsAbsent(value);
    name = ReadText(Get(value, "name"));
    updaterUsbVendorId = ReadLenientInteger(Get(value, "updaterUsbVendorId"));
    sku = variantSku;
    firmwareFilePattern = ReadText(Get(value, "firmwareFilePattern"));
    userRebootMessage = ReadText(Get(value, "userRebootMessage"));
    postUpdateMessage = ReadText(Get(value, "postUpdateMessage"));
    extraParameters = Get(value, "extraParameters");

    // The ids may be one number or an array of them. A missing key takes the single-number branch,
    // so the list still gets one entry; an empty array leaves it empty.
    const juce::var& productIds = Get(value, "updaterUsbProductId");
    if (productIds.isArray())
        for (int i = 0; i < ArraySize(productIds); ++i)
            updaterUsbProductIds.push_back(ReadLenientInteger(ElementAt(productIds, i)));
    else
        updaterUsbProductIds.push_back(ReadLenientInteger(productIds));
}

bool FirmwareUpdater::operator==(const FirmwareUpdater& other) const
{
    // The sku takes part, so the same updater data under two variants with different skus compares
    // unequal.
    return present == other.present && name == other.name && sku == other.sku &&
           updaterUsbVendorId == other.updaterUsbVendorId && updaterUsbProductIds == other.updaterUsbProductIds &&
           firmwareFilePattern == other.firmwareFilePattern && userRebootMessage == other.userRebootMessage &&
           postUpdateMessage == other.postUpdateMessage && extraParameters == other.extraParameters;
}

Alternative::Alternative(const juce::var& element)
{
    using namespace json;

    // Set whatever the element holds; it tells a record that was read from a default-constructed
    // one.
    valid = true;
    altName = ReadText(Get(element, "altName"));
    forceModeChoice = ReadText(Get(element, "forceModeChoice"));
    usbProductId = ReadLenientInteger(Get(element, "usbProductId"));
    familyMemberId = ReadText(Get(element, "familyMemberId"));
    updateOnlyFamilyMemberId = ReadText(Get(element, "updateOnlyFamilyMemberId"));
    sku = ReadText(Get(element, "sku"));
    const juce::var& updater = Get(element, "firmwareUpdater");
    // Needs the sku read above.
    firmwareUpdater = FirmwareUpdater(updater, sku);
    hasFirmwareUpdater = !IsAbsent(updater);
}
} // namespace nrv
