#pragma once

#include "app/model/Alternative.h"
#include "app/model/Control.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/Protocol.h"
#include "app/model/Shape.h"
#include "app/model/Tables.h"
#include "app/model/Test.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nrv
{
// The model of the selected device: identity, abilities, the tables of its description, its
// protocol object, its test data and whether it is connected and synchronised.
//
// The description loader fills the public fields. It may build a separate Device and move it
// into the instance once the load has succeeded: the tables move their nodes, so the pointers
// between records (item lists, field groups, item types, controls) stay valid.
class Device
{
public:
    using Alternative = nrv::Alternative;
    using FirmwareUpdater = nrv::FirmwareUpdater;

    // A group of the global panel: a title (empty for bare field ids) and its fields.
    struct FieldGroup
    {
        juce::String name;
        std::vector<const Field*> fields;
    };

    // One bulk transfer: a SINGLE record reads paramId of one item; a RANGE record reads it in
    // the last-level sub-items first .. first + count - 1 below itemPath.
    struct BulkOperation
    {
        enum Kind : std::int32_t
        {
            SINGLE = 0,
            RANGE = 1,
        };

        std::int32_t kind = SINGLE;
        std::int32_t paramId = 0;
        std::vector<std::int32_t> itemPath;
        std::int32_t first = 0;
        std::int32_t count = 0;

        bool operator==(const BulkOperation& other) const
        {
            return kind == other.kind && paramId == other.paramId && itemPath == other.itemPath &&
                   first == other.first && count == other.count;
        }
    };

    // What the bulk expansion checks its records against: the parameter ids the value store
    // registered for the description, and whether it registered a value key.
    struct BulkCheck
    {
        std::set<std::int32_t> paramIds;
        std::function<bool(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds)>
            hasValue;
        // Values checked so far, against kMaxBulkValueChecks.
        mutable std::int64_t valueChecks = 0;
    };

    // Bounds on what one description's bulk entries may expand into: cartesian paths and multibulk
    // ranges multiply quickly.
    static constexpr std::int64_t kMaxBulkRecords = 1 << 18;
    static constexpr std::int64_t kMaxBulkValueChecks = 1 << 22;

    struct Actions
    {
        bool store = false;
        bool recall = false;
        bool sync = false;
    };

    // The test-mode names at indexes 0 to 4; kNoTestMode stands for none.
    static constexpr std::int32_t kTestModeCount = 5;
    static constexpr std::int32_t kNoTestMode = 5;
    static const char* const kTestModeNames[kTestModeCount];

    static Device* GetInstance();
    // Destroys the instance, protocol object first; the next GetInstance makes a fresh one.
    static void ReleaseInstance();

    Device() = default;
    ~Device();
    Device(Device&&) = default;
    // Deletes the protocol object it replaces before anything else.
    Device& operator=(Device&&) = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const juce::String& GetName() const { return name; }
    const juce::String& GetImagePath() const { return imagePath; }
    std::int32_t GetStartOnTab() const { return startOnTab; }
    const juce::String& GetManufacturerId() const { return manufacturerId; }
    const juce::String& GetFamilyId() const { return familyId; }
    const juce::String& GetProductId() const { return productId; }
    std::int32_t GetUsbVendorId() const { return usbVendorId; }
    std::int32_t GetConnectedProductId() const { return connectedProductId; }
    const std::vector<Alternative>& GetAlternatives() const { return alternatives; }
    juce::String GetTemplateExtension() const { return templateExtension; }
    const juce::String& GetMemoriesName() const { return memories_name; }
    const juce::String& GetBadInquiryMessage() const { return badInquiryMessage; }
    const std::vector<BulkOperation>& GetBulkOperations() const { return bulkOperations; }
    juce::String GetFirmwareFormat() const { return firmwareFormat; }
    const juce::String& GetMinimalRequiredVersion() const { return minimalVersionRequired; }
    IProtocol* GetProtocol() const { return mProtocol.get(); }
    const std::vector<FieldGroup>& GetGlobalFieldGroups() const { return globalFieldGroups; }
    const std::vector<Item::Hierarchy>& GetHierarchy() const { return hierarchy; }
    bool IsConnected() const { return connected; }
    bool IsSynchronised() const { return synchronised; }
    // Empty while no test mode is chosen (or the index is out of the table).
    juce::String GetTestModeName() const;

    // 0 store, 1 recall, 2 sync; false for any other number.
    bool IsActionSupported(std::int32_t action) const;
    bool HasFirmwareUpdater() const;
    // Distinct familyMemberId texts of the alternatives in order, with the updateOnlyFamilyMemberId
    // texts as well when asked.
    std::vector<juce::String> GetFamilyMemberIds(bool withUpdateOnly) const;
    std::set<std::int32_t> GetBulkParamIds() const;
    bool UsesOkvarProtocol() const;
    bool MeetsMinFirmware(const juce::String& firmware) const;
    // Negative, zero or positive as a orders before, with or after b, number by number.
    static int CompareVersions(juce::String a, juce::String b);
    // Case-sensitive; leaves `index` alone when no entry matches.
    static bool FindTestMode(const juce::String& mode, std::int32_t& index);

    void SetConnected(bool isConnected, std::int32_t productId);
    void SetSynchronised(bool isSynchronised);

    // Installs the protocol object and deletes the one it replaces (unless it is the same one).
    void SetProtocol(std::unique_ptr<IProtocol> protocol);

    // Empties the description tables; leaves identity, wording, numbers, flags, protocol and the
    // test data alone.
    void Clear();

    // Rebuilds the control and item lists from their tables, in key order.
    void RebuildLists();

    // Loads the description `fileName` (a file name in the resources folder, with its extension)
    // and its ".ui" companion. The model and the value store are built apart and replace the
    // current ones only when the whole description is sound; otherwise the previous description
    // stays loaded and the result carries the reason. The test description is read last; its own
    // failure leaves the device loaded and is kept in GetTestDescriptionResult.
    juce::Result SetDevice(const juce::String& fileName);

    // Reads the device's test description ("<description name>Test.json" in the resources folder)
    // for test mode `mode` (0 to 4, or kNoTestMode to take the file's or the user's choice).
    // Returns a failure for a file that does not parse or lacks a list; throws
    // Velmora::CException for an invalid mode name, a malformed zone or a malformed test.
    juce::Result SetDeviceTest(std::int32_t mode);

    // The outcome of the last test-description load made by SetDevice; a failure means the test
    // mode is unavailable for this device.
    const juce::Result& GetTestDescriptionResult() const { return testDescriptionResult; }

    // The text before its last dot, unless there is none or a path separator ("/" or "\\")
    // follows it.
    static juce::String StripExtension(const juce::String& path);

    // Appends the records of every element of the description's "bulkOperation", multibulk
    // entries expanded for each of their indexes. Throws Velmora::CException "[Bulk] ..." on an
    // invalid entry; records appended before it stay.
    void ExpandBulkEntries(const juce::var& bulkOperation, const BulkCheck& check);
    // One entry of the first form; `index` stands for "IDX" (-1 outside multibulk).
    void ExpandBulkEntry(const juce::var& entry, std::int32_t index, const BulkCheck& check);
    // An integer, or "IDX" for `index`; throws on anything else.
    static std::int32_t ResolveBulkNumber(const juce::var& value, std::int32_t index);

    // Which published firmware release applies to the connected device (see
    // FirmwareRevisionQuery.h). Blocks the calling thread; never throws.
    juce::Result QueryFirmwareRevision(const juce::String& productKey, juce::String& currentFirmware,
                                       juce::String& latestVersion, juce::String& permalink) const;

private:
    // First, so that a move-assignment deletes the replaced protocol before the tables it was made
    // for; the destructor deletes it first too.
    std::unique_ptr<IProtocol> mProtocol;

public:
    // Description fields, filled by the loaders; everything else only reads them.
    Actions actions;
    bool connected = false;
    bool synchronised = false;
    juce::String name;
    std::int32_t startOnTab = -1;
    juce::String imagePath;
    juce::String descriptionFileName;
    juce::String manufacturerId;
    juce::String familyId;
    juce::String productId;
    std::int32_t usbVendorId = 0;
    std::int32_t connectedProductId = -1;
    std::vector<Alternative> alternatives;
    juce::String templateExtension;
    std::int32_t memories = 0;
    juce::String memories_name;
    juce::String memories_title;
    bool is_working_memory = true;
    juce::String templates_name;
    juce::String templates_title;
    juce::String badInquiryMessage;
    std::vector<BulkOperation> bulkOperations;
    bool bulkSetSupported = false;
    juce::String firmwareFormat;
    juce::String minFirmware;
    std::vector<FieldGroup> globalFieldGroups;
    bool globalFieldsShowOnlyWhenConnected = false;
    ControlTable controls;
    std::vector<Control*> controlList;
    ItemTable items;
    std::vector<Item*> itemList;
    std::vector<Item::Hierarchy> hierarchy;
    ItemTypeTable itemTypes;
    FieldTable fields;
    ShapeTable shapes;
    std::int32_t testModeIndex = 0;
    // The suites of the test description that the current test mode does not hide.
    std::vector<TestSuite> testSuites;
    std::map<std::int32_t, juce::Rectangle<int>> zones;
    juce::Result testDescriptionResult = juce::Result::ok();
    std::int32_t deviceGlobalParametersId = -1;
    juce::String minimalVersionRequired = "0.0.0.0";
};
} // namespace nrv
