// The descriptions we ship, read the way the description loader reads them: every record through
// its own reader, every name they refer to declared, every bulk entry covered by registered
// values. A file that passes here loads.
#include "app/core/ProgramFolders.h"
#include "app/model/Alternative.h"
#include "app/model/CompanionUi.h"
#include "app/model/Control.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/JsonReading.h"
#include "app/model/Shape.h"
#include "app/model/TemplateFile.h"
#include "app/model/TemplateList.h"
#include "app/model/Test.h"
#include "platform/RegularFile.h"
#include "tests/app/model/CountingProtocol.h"
#include "tests/updatemanager/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace nrv::json;

namespace
{
const juce::File kResources(NRV_RESOURCES_DIR);

// Failures are reported without stopping the test, and the caller receives whatever was parsed.
// Lookups on an empty value read as absent, so later checks can still run and report.
juce::var ParseFile(const juce::File& file)
{
    juce::var tree;
    // Shipped files are strict JSON, as every reader of the program demands.
    const juce::Result parsed = nrv::json::ParseJsonFile(file, tree);
    EXPECT_TRUE(parsed.wasOk()) << file.getFileName() << ": " << parsed.getErrorMessage();
    EXPECT_TRUE(tree.getDynamicObject() != nullptr) << file.getFileName() << " is not an object";
    return tree;
}

// The description files, as the device catalogue picks them: every "*.json" but test files.
std::vector<juce::File> DescriptionFiles()
{
    std::vector<juce::File> files;
    // The search does not enter subfolders. A file without a "testfile" key reads as 0 and
    // therefore counts as a description.
    for (const auto& file : kResources.findChildFiles(juce::File::findFiles, false, "*.json"))
        if (ReadLenientInteger(Get(ParseFile(file), "testfile")) == 0)
            files.push_back(file);
    // The order of a folder search is not guaranteed; sorting gives each run the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// The check for emptiness is needed because containsOnly() is true for an empty text.
bool IsHexText(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789abcdefABCDEF");
}

// A bulk number: a JSON integer, or "IDX" inside a multibulk entry.
std::int32_t BulkNumber(const juce::var& value, std::int32_t index, const std::string& where)
{
    // The strict rule is used so that 2.0 or "2" does not pass as a bulk number.
    if (const auto integer = ReadStrictInteger(value))
        return *integer;
    // Callers outside a multibulk entry pass -1 as the index, which makes "IDX" fail there. A
    // refused value is reported and the index is returned, so the expansion can go on.
    EXPECT_TRUE(IsStrictText(value) && value.toString() == "IDX" && index >= 0) << where;
    return index;
}

// One description with its companion, read stage by stage.
struct Description
{
    // The stages depend on each other and must keep this order. Item types look up fields, items
    // look up item types, the companion refers to controls, and the values need items and global
    // fields. The bulk entries come last because they are checked against the registered values.
    explicit Description(const juce::File& file)
        : name(file.getFileName().toStdString())
        , tree(ParseFile(file))
        , ui(ParseFile(file.withFileExtension("ui")))
    {
        EXPECT_TRUE(file.withFileExtension("ui").existsAsFile()) << name;
        // The counters belong to the classes and not to one description, so they are reset before
        // any item or control of this file is built.
        nrv::Item::ResetCounter();
        nrv::Control::ResetCounter();
        ReadIdentity();
        ReadFields();
        ReadItemTypes();
        ReadControls();
        ReadCompanion();
        ReadGlobalFields();
        RegisterValues();
        ExpandBulkEntries();
    }

    void ReadIdentity()
    {
        EXPECT_TRUE(IsStrictText(Get(tree, "name"))) << name;
        // Must be a JSON integer; a number written as text is refused here.
        EXPECT_TRUE(ReadStrictInteger(Get(tree, "usbVendorId")).has_value()) << name;
        // ReadText also turns a JSON number into text, so these ids may be written as text or as
        // plain digits, as long as the result is hexadecimal.
        for (const char* key : {"manufacturerId", "familyId", "productId"})
            EXPECT_TRUE(IsHexText(ReadText(Get(tree, key)))) << name << " " << key;
        const juce::String extension = ReadText(Get(tree, "templateExtension"));
        // A lone "." is refused, since at least one character has to follow the dot.
        EXPECT_TRUE(extension.startsWithChar('.') && extension.length() > 1) << name;
        EXPECT_TRUE(ReadText(Get(tree, "minFirmware")).containsAnyOf("0123456789")) << name;
        EXPECT_TRUE(IsStrictText(Get(tree, "minimalVersionRequired"))) << name;

        const juce::var& alternatives = Get(tree, "alternatives");
        EXPECT_GT(ArraySize(alternatives), 0) << name;
        for (int i = 0; i < ArraySize(alternatives); ++i)
        {
            const nrv::Alternative alternative(ElementAt(alternatives, i));
            EXPECT_TRUE(alternative.hasFirmwareUpdater) << name;
            EXPECT_NE(alternative.usbProductId, 0) << name;
            EXPECT_TRUE(alternative.sku.isNotEmpty()) << name;
            // Another updater family has to be added here before a description can name it.
            const std::set<juce::String> families = {"yantic", "wexell", "zubron", "ferrin", "okvar"};
            EXPECT_EQ(families.count(alternative.firmwareUpdater.name), 1u) << name;
            // Refuses the list that holds a single 0, which would name no usable product id.
            EXPECT_NE(alternative.firmwareUpdater.updaterUsbProductIds, std::vector<std::int32_t>{0}) << name;
            EXPECT_TRUE(alternative.firmwareUpdater.firmwareFilePattern.isNotEmpty()) << name;
        }
    }

    void ReadFields()
    {
        const juce::var& list = Get(tree, "fields");
        EXPECT_GT(ArraySize(list), 0) << name;
        for (int i = 0; i < ArraySize(list); ++i)
        {
            const juce::var element = ElementAt(list, i);
            const std::int32_t id = ReadLenientInteger(Get(element, "id"));
            // The check has to come before emplace(), which keeps the first entry and silently
            // drops a second one with the same id.
            EXPECT_EQ(fields.count(id), 0u) << name << " field " << id << " twice";
            // The constructor also receives the fields read so far, so the order of the list in
            // the file matters.
            const nrv::Field field(element, fields);
            fields.emplace(id, field);
            types.insert(field.GetType());
            // A parameter number has to fit into one unsigned byte.
            EXPECT_GE(field.GetParamId(), 0) << name;
            EXPECT_LE(field.GetParamId(), 255) << name;
        }
    }

    // Looks an id up and returns the address of the table's own entry, or null after reporting it.
    // Item types and globalFields keep that address, so entries must stay in place for the life of
    // the description. find() is used because operator[] would add the missing field and hide the
    // error from later checks. An id that is absent or not a number reads as 0 and is reported as
    // field 0.
    const nrv::Field* DeclaredField(const juce::var& id, const char* where)
    {
        const auto found = fields.find(ReadLenientInteger(id));
        EXPECT_NE(found, fields.end()) << name << ": " << where << " names field " << ReadLenientInteger(id)
                                       << ", which is not declared";
        return found == fields.end() ? nullptr : &found->second;
    }

    void ReadItemTypes()
    {
        const juce::var& list = Get(tree, "itemTypes");
        for (int i = 0; i < ArraySize(list); ++i)
        {
            const juce::var element = ElementAt(list, i);
            // The type is stored first and then filled through the reference, so SetFields() works
            // on the entry that items will point to. A repeated id replaces the earlier type.
            nrv::ItemType& type = itemTypes[ReadText(Get(element, "id"))] = nrv::ItemType(element);
            std::vector<const nrv::Field*> typeFields;
            const juce::var& ids = Get(element, "fields");
            // Undeclared fields have already been reported and are skipped, so the type gets no
            // null pointers.
            for (int f = 0; f < ArraySize(ids); ++f)
                if (const nrv::Field* field = DeclaredField(ElementAt(ids, f), "an item type"))
                    typeFields.push_back(field);
            // The fields keep the order of the file, which matters because step editors address
            // them by position.
            type.SetFields(typeFields);
        }
    }

    // Walks an item description and its sub-items depth first. An object without a "subitems" list
    // has size 0, which ends the recursion.
    void CheckTypesOf(const juce::var& object)
    {
        EXPECT_EQ(itemTypes.count(ReadText(Get(object, "type"))), 1u)
            << name << ": item type " << ReadText(Get(object, "type")) << " is not declared";
        const juce::var& subitems = Get(object, "subitems");
        for (int i = 0; i < ArraySize(subitems); ++i)
            CheckTypesOf(ElementAt(subitems, i));
    }

    // Builds each control with its items. Controls keep pointers into the item table and items
    // keep pointers into the type table, so each object is put in its table before its address is
    // handed on.
    void ReadControls()
    {
        const juce::var& list = Get(tree, "controls");
        for (int c = 0; c < ArraySize(list); ++c)
        {
            const juce::var element = ElementAt(list, c);
            const juce::String controlId = ReadText(Get(element, "id"));
            EXPECT_EQ(controls.count(controlId), 0u) << name << " control " << controlId << " twice";
            controls[controlId] = nrv::Control(element);
            std::vector<nrv::Item*> controlItems;
            const juce::var& itemList = Get(element, "items");
            for (int i = 0; i < ArraySize(itemList); ++i)
            {
                const juce::var object = ElementAt(itemList, i);
                const juce::String key = ReadText(Get(object, "id"));
                EXPECT_EQ(items.count(key), 0u) << name << " item " << key << " twice";
                // Has to run before the type is fetched with operator[] below, which would create
                // an undeclared type and make its count 1.
                CheckTypesOf(object);
                // The constructor is given the item table itself as well as the key, so the item
                // is built apart and moved into its entry afterwards.
                nrv::Item built(object, itemTypes, items, fields, key);
                nrv::Item& item = items[key] = std::move(built);
                item.SetType(&itemTypes[ReadText(Get(object, "type"))]);
                // Called on the entry in the table, not on the local object, which is gone after
                // this round. Null stands for an outermost item, which has no parent.
                item.AssignHierarchy(nullptr);
                controlItems.push_back(&item);
            }
            controls[controlId].SetItems(controlItems);
        }
        // The hierarchy orders items by the numbers of their keys.
        for (const auto& [key, item] : items)
            if (!item.GetHierarchy().empty() && !item.IsHiddenInTreeView())
            {
                // "12_3_4" splits into 12, 3 and 4. A doubled separator, as in "12__4", gives an
                // empty token and fails, and so does a key with letters. Items outside the
                // hierarchy or hidden in the tree view may have other keys.
                for (const auto& number : juce::StringArray::fromTokens(key, "_", ""))
                {
                    EXPECT_TRUE(number.isNotEmpty() && number.containsOnly("0123456789")) << name << " " << key;
                }
            }
    }

    // Checks the names of the companion first and applies them afterwards. Shapes are applied
    // before the layout is read, because a control may use a shape that the companion itself
    // defines.
    void ReadCompanion()
    {
        nrv::ApplyCompanionShapes(ui, shapes);
        const juce::var& layout = Get(ui, "uicontrols");
        std::set<juce::String> placed;
        for (int i = 0; i < ArraySize(layout); ++i)
        {
            const juce::var element = ElementAt(layout, i);
            const juce::String id = ReadText(Get(element, "id"));
            placed.insert(id);
            EXPECT_EQ(controls.count(id), 1u) << name << ": the companion places unknown control " << id;
            // Shape names are stored in upper case, so the lookup has to convert the name first.
            const juce::String shape = ReadText(Get(element, "shape")).toUpperCase();
            EXPECT_EQ(shapes.count(shape), 1u) << name << ": unknown shape " << shape;
        }
        // This call inserts placeholders for unknown controls and shapes. Run before the loop
        // above, it would make each of those names count as known.
        nrv::ApplyCompanionControls(ui, controls, shapes);
        for (const auto& [id, control] : controls)
        {
            // The opposite direction of the check above: not just that each placed control exists,
            // but that each declared control is placed.
            EXPECT_EQ(placed.count(id), 1u) << name << ": control " << id << " has no place on the picture";
            EXPECT_GT(control.GetWidth(), 0) << name << " " << id;
            // The path is built at the control's real size. A placeholder shape without a kind
            // would give an empty path, which could not be seen or hit on the picture.
            EXPECT_FALSE(control.GetShape()->CreatePath(control.GetWidth(), control.GetHeight()).isEmpty())
                << name << " " << id;
        }
    }

    // Collects the fields that belong to no item, then checks the companion's param editors
    // against them. The pointers gathered here are also what RegisterValues() walks for the global
    // values.
    void ReadGlobalFields()
    {
        const juce::var& groups = Get(tree, "globalFields");
        for (int g = 0; g < ArraySize(groups); ++g)
        {
            const juce::var group = ElementAt(groups, g);
            // An entry is either an object with a group name and a list of field ids, or a bare
            // field id standing for itself.
            if (group.isObject())
            {
                EXPECT_TRUE(ReadText(Get(group, "group")).isNotEmpty()) << name;
                const juce::var& ids = Get(group, "fields");
                for (int f = 0; f < ArraySize(ids); ++f)
                    if (const nrv::Field* field = DeclaredField(ElementAt(ids, f), "a global field group"))
                        globalFields.push_back(field);
            }
            else if (const nrv::Field* field = DeclaredField(group, "a global field group"))
                globalFields.push_back(field);
        }
        const juce::var& editors = Get(ui, "uiparameditors");
        // Checked before the editors are applied, because applying them adds a field for each
        // unknown id and would hide a wrong one.
        for (int i = 0; i < ArraySize(editors); ++i)
            DeclaredField(Get(ElementAt(editors, i), "id"), "the companion's param editors");
        nrv::ApplyCompanionParamEditors(ui, fields);
        for (int i = 0; i < ArraySize(editors); ++i)
        {
            // Taken by reference, since the search below compares addresses: a copy of the field
            // would not be found among the pointers in globalFields.
            const auto& field = fields[ReadLenientInteger(Get(ElementAt(editors, i), "id"))];
            EXPECT_NE(field.GetComponentType(), nrv::Field::ComponentType::NO_COMPONENT) << name;
            editorKinds.insert(field.GetComponentType());
            EXPECT_TRUE(std::find(globalFields.begin(), globalFields.end(), &field) != globalFields.end())
                << name << ": a param editor for field " << field.GetId() << ", which no global group holds";
        }
    }

    // The keys the value store registers: the outermost item's id, the parameter, the ids on the way.
    void RegisterValues()
    {
        // Walks all items in the table, whatever their depth. Each field of an item's type stands
        // for one value.
        for (const auto& [key, item] : items)
        {
            // Without a type there are no fields, and so no values to register.
            if (item.GetType() == nullptr)
                continue;
            std::string keyTail;
            std::int32_t itemId = item.GetId();
            // The ancestors run from the outermost item inwards. For item 5 below 3 below 2 and
            // parameter 17, the key starts with 2, the tail becomes "_3_5", and the whole reads
            // "2_17_3_5". An item without ancestors gives "5_17".
            const auto& ancestors = item.GetAncestors();
            if (!ancestors.empty())
            {
                itemId = ancestors.front()->GetId();
                // Starts at 1 because the outermost ancestor already stands at the front of the
                // key.
                for (std::size_t a = 1; a < ancestors.size(); ++a)
                    keyTail += "_" + std::to_string(ancestors[a]->GetId());
                keyTail += "_" + std::to_string(item.GetId());
            }
            for (const nrv::Field* field : item.GetType()->GetFields())
            {
                // A set holds each key once. Its size is later compared with the number of keys
                // the real editor holds.
                valueKeys.insert(std::to_string(itemId) + "_" + std::to_string(field->GetParamId()) + keyTail);
                paramIds.insert(field->GetParamId());
            }
        }
        for (const nrv::Field* field : globalFields)
        {
            // A global value has no path of items, so its key is two numbers: the global parameter
            // id and the parameter id.
            valueKeys.insert(std::to_string(field->GetGlobalParamId()) + "_" + std::to_string(field->GetParamId()));
            paramIds.insert(field->GetParamId());
        }
    }

    // Expands one bulk entry into the value keys it covers and checks that each is registered. It
    // also counts the records the loader should produce, one for each combination of parameter and
    // path. The index replaces "IDX" and is -1 outside a multibulk entry.
    void ExpandBulkEntry(const juce::var& entry, std::int32_t index)
    {
        const juce::var& params = Get(entry, "bulkParamIds");
        EXPECT_GT(ArraySize(params), 0) << name;
        const juce::var& itemId = Get(entry, "bulkItemId");
        for (int p = 0; p < ArraySize(params); ++p)
        {
            const std::int32_t paramId = ReadLenientInteger(ElementAt(params, p));
            // Asks just whether some item or global field uses this parameter; the full key is
            // checked further down for ranges.
            EXPECT_EQ(paramIds.count(paramId), 1u) << name << ": bulk parameter " << paramId << " has no value";
            // An item id that is not an array addresses a single record, so there is no range to
            // expand.
            if (!itemId.isArray())
            {
                EXPECT_TRUE(ReadStrictInteger(itemId).has_value()) << name;
                ++singleRecords;
                continue;
            }
            const int size = ArraySize(itemId);
            // The last two elements are the first item and the number of items; what stands before
            // them is the path. Fewer than three elements would leave the path empty, and path[0]
            // below would be out of bounds.
            ASSERT_GE(size, 3) << name << ": a bulk range without an item";
            const std::int32_t first = BulkNumber(ElementAt(itemId, size - 2), index, name);
            const std::int32_t count = BulkNumber(ElementAt(itemId, size - 1), index, name);
            // With a count of 0 or less the loop over the keys would not run, and the entry would
            // pass without a single key being checked.
            EXPECT_GT(count, 0) << name;
            std::vector<std::vector<std::int32_t>> paths;
            // Builds all combinations of the positions. [4, [1, 2], 0, 16] has the positions 4 and
            // [1, 2], which give the paths {4, 1} and {4, 2}; 0 is the first item and 16 the
            // count.
            for (int m = 0; m < size - 2; ++m)
            {
                const juce::var position = ElementAt(itemId, m);
                std::vector<std::int32_t> values;
                if (position.isArray())
                    for (int v = 0; v < ArraySize(position); ++v)
                        values.push_back(BulkNumber(ElementAt(position, v), index, name));
                else
                    values.push_back(BulkNumber(position, index, name));
                std::vector<std::vector<std::int32_t>> grown;
                // The first position starts from one empty path. Starting from no path at all, the
                // loops would have nothing to extend and the result would stay empty.
                for (const auto& path : paths.empty() ? std::vector<std::vector<std::int32_t>>{{}} : paths)
                    for (const std::int32_t value : values)
                    {
                        // Each known path is copied once for each value and then extended. The
                        // results go into a separate list because the existing paths are still
                        // being read.
                        grown.push_back(path);
                        grown.back().push_back(value);
                    }
                paths = grown;
            }
            for (const auto& path : paths)
            {
                // Counted for each path and not for each key: the 16 items of one path are one
                // record.
                ++rangeRecords;
                for (std::int32_t i = 0; i < count; ++i)
                {
                    // The order of RegisterValues(): outermost id, parameter, then the rest of the
                    // path and the item. With parameter 17, path {4, 1} and first item 0, the
                    // first key is "4_17_1_0" and the last of 16 is "4_17_1_15".
                    std::string key = std::to_string(path[0]) + "_" + std::to_string(paramId);
                    for (std::size_t s = 1; s < path.size(); ++s)
                        key += "_" + std::to_string(path[s]);
                    key += "_" + std::to_string(first + i);
                    EXPECT_EQ(valueKeys.count(key), 1u) << name << ": bulk value " << key << " is not registered";
                }
            }
        }
    }

    // Runs plain entries once, and the entries inside a multibulk once for each index of its
    // range.
    void ExpandBulkEntries()
    {
        const juce::var& entries = Get(tree, "bulkOperation");
        for (int e = 0; e < ArraySize(entries); ++e)
        {
            const juce::var entry = ElementAt(entries, e);
            const juce::var& multibulk = Get(entry, "multibulk");
            if (IsAbsent(multibulk))
            {
                ExpandBulkEntry(entry, -1);
                continue;
            }
            const juce::var& range = Get(entry, "multibulk_idx");
            // A missing or short range reads as absent, which the strict rule turns into an empty
            // optional. The assertion below then ends the expansion before either bound is used.
            const auto low = ReadStrictInteger(ElementAt(range, 0));
            const auto high = ReadStrictInteger(ElementAt(range, 1));
            ASSERT_TRUE(low && high && *low <= *high) << name;
            ++multibulkEntries;
            // Both ends belong to the range: [0, 3] expands each inner entry four times, with
            // "IDX" standing for 0, 1, 2 and 3.
            for (std::int32_t n = *low; n <= *high; ++n)
                for (int m = 0; m < ArraySize(multibulk); ++m)
                    ExpandBulkEntry(ElementAt(multibulk, m), n);
        }
    }

    std::string name;
    juce::var tree;
    juce::var ui;
    // The tables below point into each other: item types and globalFields into fields, items into
    // itemTypes, controls into items and shapes. Members are destroyed in reverse order, so fields
    // goes after the tables that refer to it.
    nrv::FieldTable fields;
    nrv::ItemTypeTable itemTypes;
    nrv::ItemTable items;
    nrv::ControlTable controls;
    nrv::ShapeTable shapes;
    std::vector<const nrv::Field*> globalFields;
    std::set<std::string> valueKeys;
    // Parameters that have at least one registered value, no matter of which item.
    std::set<std::int32_t> paramIds;
    // The field types and editor kinds met in this file; the test over all descriptions joins
    // them.
    std::set<nrv::FieldType> types;
    std::set<nrv::Field::ComponentType> editorKinds;
    // singleRecords and rangeRecords together must equal the number of bulk operations of the
    // loaded device. A multibulk entry is counted once, however often it is expanded.
    int singleRecords = 0;
    int rangeRecords = 0;
    int multibulkEntries = 0;
};

// Reads a test description the way its loader does, and checks every id it names.
void CheckTestDescription(const juce::File& file, const Description& device)
{
    const juce::var tree = ParseFile(file);
    const std::string name = file.getFileName().toStdString();
    EXPECT_EQ(ReadLenientInteger(Get(tree, "testfile")), 1) << name;
    const std::set<juce::String> modes = {"REPAIR", "QA", "PROD", "PCBA", "TEST"};
    // The mode may be left out, but when given it must be one of the known names.
    if (!IsAbsent(Get(tree, "mode")))
    {
        EXPECT_EQ(modes.count(ReadText(Get(tree, "mode"))), 1u) << name;
    }

    nrv::TestStringTable strings;
    nrv::TestColourTable colours;
    // These four lists are required and a missing one ends the check. "zones" is not among them
    // and may be absent.
    for (const char* key : {"strings", "colors", "tests", "testSuites"})
        ASSERT_TRUE(Get(tree, key).isArray()) << name << " " << key;
    // The strings and colours are gathered first because the constructors of tests and suites take
    // these tables.
    for (int i = 0; i < ArraySize(Get(tree, "strings")); ++i)
    {
        const juce::var element = ElementAt(Get(tree, "strings"), i);
        strings[ReadLenientInteger(Get(element, "id"))] = ReadText(Get(element, "desc"));
    }
    for (int i = 0; i < ArraySize(Get(tree, "colors")); ++i)
    {
        const juce::var element = ElementAt(Get(tree, "colors"), i);
        colours[ReadLenientInteger(Get(element, "id"))] = ReadText(Get(element, "value"));
    }
    std::set<std::int32_t> zones;
    const juce::var& zoneList = Get(tree, "zones");
    for (int i = 0; i < ArraySize(zoneList); ++i)
    {
        const juce::var zone = ElementAt(zoneList, i);
        const juce::var& ids = Get(zone, "id");
        // One entry can describe several zones at once. The id list then runs parallel to the x
        // and y lists: with ids [1, 2], x must also hold two numbers, one for each zone.
        if (ids.isArray())
        {
            EXPECT_EQ(ArraySize(Get(zone, "x")), ArraySize(ids)) << name << " zone entry " << i;
            EXPECT_EQ(ArraySize(Get(zone, "y")), ArraySize(ids)) << name << " zone entry " << i;
            for (int j = 0; j < ArraySize(ids); ++j)
                zones.insert(ReadLenientInteger(ElementAt(ids, j)));
        }
        else
            zones.insert(ReadLenientInteger(ids));
    }

    // Checks one command list against the controls of the device and the zones collected above. It
    // is shared by tests and suites, and the text passed in tells which one failed.
    auto checkCommands = [&](const nrv::TestCommandList& commands, const std::string& where)
    {
        for (const auto& command : commands)
        {
            if (command.mType == nrv::TestCommand::kControl)
            {
                EXPECT_EQ(device.controls.count(command.mControl.GetControlId()), 1u) << where;
                // A control command may come without a colour; one that is given must start with
                // "0x". A zone command, checked further down, must have a colour.
                if (command.mControl.GetColor() != nrv::kNoColor)
                {
                    EXPECT_TRUE(command.mControl.GetColor().startsWith("0x")) << where;
                }
            }
            if (command.mType == nrv::TestCommand::kZone)
            {
                EXPECT_EQ(zones.count(command.mZone.GetZoneId()), 1u) << where;
                EXPECT_NE(command.mZone.GetColor(), nrv::kNoColor) << where;
            }
            // A MIDI command with zone id -1 is tied to no zone and is skipped; another id must
            // exist.
            if (command.mType == nrv::TestCommand::kMidi && command.mMidi.GetZoneId() != -1)
            {
                EXPECT_EQ(zones.count(command.mMidi.GetZoneId()), 1u) << where;
            }
        }
    };

    // The capture starts before the first test is built, so that complaints logged while tests and
    // suites are read reach the check at the end.
    nrv::test::LogCapture log;
    nrv::TestTable tests;
    for (int i = 0; i < ArraySize(Get(tree, "tests")); ++i)
    {
        const juce::var element = ElementAt(Get(tree, "tests"), i);
        const std::string where = name + " test " + std::to_string(i);
        // An exception is reported for this one test and the loop goes on. The test is then not in
        // the table that the suites look into.
        EXPECT_NO_THROW({
            const nrv::Test test(element, strings, colours);
            EXPECT_TRUE(test.GetDescription().isNotEmpty()) << where;
            checkCommands(test.GetPreCommands(), where);
            checkCommands(test.GetPostCommands(), where);
            checkCommands(test.GetExpectedMsgs(), where);
            tests[test.GetId()] = test;
        }) << where;
    }
    const juce::var& suites = Get(tree, "testSuites");
    for (int i = 0; i < ArraySize(suites); ++i)
    {
        const juce::var element = ElementAt(suites, i);
        const std::string where = name + " suite " + std::to_string(i);
        // An absent list has size 0, so a suite without hidden modes passes.
        const juce::var& hidden = Get(element, "hidden-modes");
        for (int h = 0; h < ArraySize(hidden); ++h)
            EXPECT_EQ(modes.count(ReadText(ElementAt(hidden, h))), 1u) << where;
        // The suites resolve their test ids in the table filled above, so they are built after all
        // tests.
        const nrv::TestSuite suite(element, tests, colours);
        // The suite must hold as many tests as it names; an id that brings in no test leaves the
        // two sizes different.
        EXPECT_EQ(static_cast<int>(suite.GetTests().size()), ArraySize(Get(element, "testIds"))) << where;
        EXPECT_TRUE(suite.GetName().isNotEmpty()) << where;
        checkCommands(suite.GetPreCommands(), where);
        checkCommands(suite.GetPostCommands(), where);
    }
    // Every list and reference was read without a complaint.
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}
} // namespace

TEST(ShippedDescriptions, EachReadsThroughTheRecordReaders)
{
    const auto files = DescriptionFiles();
    ASSERT_FALSE(files.empty());
    // Keyed by protocol, so two descriptions with the same protocol fall together and the size
    // check below fails.
    std::map<juce::String, juce::String> protocolOf;
    std::set<nrv::FieldType> types;
    std::set<nrv::Field::ComponentType> editorKinds;
    int singles = 0;
    int ranges = 0;
    int multibulks = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const Description description(file);
        protocolOf[ReadText(Get(description.tree, "protocol"))] = ReadText(Get(description.tree, "name"));
        types.insert(description.types.begin(), description.types.end());
        editorKinds.insert(description.editorKinds.begin(), description.editorKinds.end());
        singles += description.singleRecords;
        ranges += description.rangeRecords;
        multibulks += description.multibulkEntries;

        // The test description of "X.json" is "XTest.json" in the same folder, and not each device
        // has one.
        const juce::File testFile = file.getSiblingFile(file.getFileNameWithoutExtension() + "Test.json");
        if (testFile.existsAsFile())
            CheckTestDescription(testFile, description);
    }

    // One description per protocol, the synthesizer under the name the librarian knows.
    ASSERT_EQ(protocolOf.size(), 4u);
    for (const char* protocol : {"velmora_v1", "velmora_v2", "ferrin", "okvar"})
        EXPECT_EQ(protocolOf.count(protocol), 1u) << protocol;
    EXPECT_EQ(protocolOf["okvar"], "Quandor");

    // Together they use every field type and editor kind and every form of bulk entry.
    EXPECT_EQ(types.size(), 10u);
    // Counted over the union of all files, so a single description may lack some kinds. Dropping
    // the last use of a kind makes this fail.
    EXPECT_EQ(editorKinds.size(), 4u);
    EXPECT_GT(singles, 0);
    EXPECT_GT(ranges, 0);
    EXPECT_GT(multibulks, 0);
}

TEST(ShippedDescriptions, TheVersion2DeviceHasItsTestDescription)
{
    for (const auto& file : DescriptionFiles())
    {
        // Skips the other protocols and returns at the first match, so the failure after the loop
        // is reached when no file has this protocol.
        if (ReadText(Get(ParseFile(file), "protocol")) != "velmora_v2")
            continue;
        const juce::File testFile = file.getSiblingFile(file.getFileNameWithoutExtension() + "Test.json");
        ASSERT_TRUE(testFile.existsAsFile()) << testFile.getFullPathName();
        return;
    }
    FAIL() << "no velmora_v2 description";
}

// The same files through the real loader, installed as the installer places them.
TEST(ShippedDescriptions, EachLoadsThroughTheLoader)
{
    // The loader reads from the installed folder, so the files are copied there first; a count of
    // 0 would mean there is nothing to load.
    ASSERT_GT(nrv::InstallShippedResources(kResources, nrv::kResourcesDir()), 0);
    // Stands before the first SetDevice(), so that its counter covers the protocols created for
    // all files.
    nrv::test::CountingProtocols protocols;
    nrv::Device& device = *nrv::Device::GetInstance();
    for (const auto& file : DescriptionFiles())
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        // Read before the log capture starts, so that messages of this independent reading are not
        // taken for messages of the loader.
        const Description description(file);
        nrv::test::LogCapture log;
        const juce::Result result = device.SetDevice(file.getFileName());
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE(device.GetTestDescriptionResult().wasOk()) << device.GetTestDescriptionResult().getErrorMessage();
        // Nothing of the description was refused or complained about.
        EXPECT_FALSE(log.Contains("description")) << log.All();

        EXPECT_EQ(device.GetName(), ReadText(Get(description.tree, "name")));
        // The sizes come from two separate readings of one file, the loader's and the one above. A
        // record that one of them drops or adds shows as a difference.
        EXPECT_EQ(device.items.size(), description.items.size());
        EXPECT_EQ(device.controls.size(), description.controls.size());
        EXPECT_EQ(device.fields.size(), description.fields.size());
        EXPECT_FALSE(device.GetHierarchy().empty());
        EXPECT_FALSE(device.GetGlobalFieldGroups().empty());
        ASSERT_NE(device.GetProtocol(), nullptr);
        EXPECT_EQ(device.UsesOkvarProtocol(), ReadText(Get(description.tree, "protocol")) == "okvar");
        // Each single parameter and each expanded path must have become one operation in the
        // device.
        EXPECT_EQ(static_cast<int>(device.GetBulkOperations().size()),
                  description.singleRecords + description.rangeRecords);
        EXPECT_EQ(nrv::Editor::GetInstance()->GetValueKeys().size(), description.valueKeys.size());

        const bool hasTests = file.getSiblingFile(file.getFileNameWithoutExtension() + "Test.json").existsAsFile();
        // The suites must be there exactly when a test file lies beside the description; a device
        // without one must not keep those of the device loaded before it.
        EXPECT_EQ(device.testSuites.empty(), !hasTests);
        if (ReadText(Get(description.tree, "protocol")) == "velmora_v2")
        {
            // The test description asks for QA, which hides the Lights suite.
            EXPECT_EQ(device.testModeIndex, 1);
            EXPECT_EQ(device.GetTestModeName(), "QA");
            std::set<juce::String> suites;
            for (const auto& suite : device.testSuites)
                suites.insert(suite.GetName());
            EXPECT_EQ(suites.count("Lights"), 0u);
            EXPECT_EQ(suites.count("Controls"), 1u);
            EXPECT_FALSE(device.zones.empty());
        }
    }
    // One protocol for each selected description: neither a second one created during a load nor
    // one carried over from the device before.
    EXPECT_EQ(protocols.counts.created, static_cast<int>(DescriptionFiles().size()));
}

// Each description ships a factory template (tools/write_factory_templates.py), which New copies:
// installed, it is the device's only factory template, "Default", and it holds every value of the
// store at its default, byte for byte as the program writes templates.
TEST(ShippedDescriptions, EachHasAFactoryTemplateHoldingItsDefaultValues)
{
    ASSERT_GT(nrv::InstallShippedResources(kResources, nrv::kResourcesDir()), 0);
    // The number installed must equal the number of descriptions, which means one template for
    // each.
    ASSERT_EQ(nrv::InstallFactoryTemplates(nrv::ShippedFactoryTemplatesDir(kResources), nrv::kTemplatesDir()),
              static_cast<int>(DescriptionFiles().size()));
    nrv::test::CountingProtocols protocols;
    nrv::Device& device = *nrv::Device::GetInstance();
    nrv::Editor& editor = *nrv::Editor::GetInstance();
    nrv::TemplateList& list = *nrv::TemplateList::GetInstance();
    for (const auto& file : DescriptionFiles())
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        ASSERT_TRUE(device.SetDevice(file.getFileName()).wasOk());
        // The list is read again after the device has changed, so that the counts below are those
        // of the device just selected.
        list.Rescan();
        ASSERT_EQ(list.GetFactoryCount(), 1);
        const nrv::TemplateFile factory = list.GetFirstFactoryTemplate();
        EXPECT_EQ(factory.GetName(), "Default");
        EXPECT_TRUE(factory.IsFactory());
        // Taken right after the device was selected and before a template is loaded, so these are
        // the values the description gives.
        const nrv::ValueMap defaults = editor.GetTemplateValues();
        ASSERT_GT(defaults.size(), 0u);
        EXPECT_EQ(factory.GetFile().loadFileAsString().toStdString(), factory.MakeText(defaults));

        // Loaded over other values, it gives back the defaults without a line it cannot place.
        nrv::ValueMap loaded = defaults;
        // Each value is overwritten first. An entry the template does not set stays at -7 and
        // makes the comparison with the defaults fail.
        for (auto& entry : loaded)
            entry.second = -7;
        nrv::test::LogCapture log;
        EXPECT_EQ(factory.Load(loaded), "");
        EXPECT_TRUE(loaded == defaults);
        EXPECT_FALSE(log.Contains("Cannot load")) << log.All();

        // Opened as the program opens it, every line is taken as written: each device selection
        // opens it, and nothing is to be said about it.
        nrv::TemplateReadNotes notes;
        EXPECT_TRUE(editor.LoadTemplate(factory, true, notes).wasOk());
        EXPECT_TRUE(notes.IsEmpty()) << notes.Count() << " lines not taken as written";
        EXPECT_TRUE(editor.GetTemplateValues() == defaults);
    }
}

// What a step editor writes into the fields of its steps (and, for the keyboard roll, of their
// notes): the item field panel hands the editor the fields of each step's type by position, so
// each position holds the field of that role, able to take every value the editor writes there.
// Pitch is the one note of a step.
struct StepRole
{
    // The name appears in failure messages alone; the match is made by position, range and whether
    // the field is a note.
    const char* role;
    // Both ends are included. The field must cover the whole span but may be wider.
    std::int32_t lowest;
    std::int32_t highest;
    bool pitch;
};

// One editor kind with the fields it expects, in the order of their positions. Changing the order
// in a list changes which field the editor is taken to write.
struct StepContract
{
    nrv::Item::SubitemsDisplayType type;
    // The steps are the item's sub-items, or the sub-items of its sub-items (drum lanes).
    bool stepsInLanes;
    std::vector<StepRole> step;
    // The notes of a step (sub-items of the step); empty when the steps have none.
    std::vector<StepRole> note;
};

const std::vector<StepContract>& StepContracts()
{
    using Type = nrv::Item::SubitemsDisplayType;
    // Built once, at the first call, and handed out by reference.
    static const std::vector<StepContract> contracts = {
        {Type::QTP_PIANO_ROLL,
         false,
         {{"velocity", 1, 127, false}, {"gate length", 10, 101, false}, {"pitch", 0, 127, true}, {"on", 0, 1, false}},
         {}},
        {Type::QTP_DRUM_EDITOR,
         true,
         {{"velocity", 1, 127, false}, {"gate length", 10, 99, false}, {"shift", 0, 100, false}, {"on", 0, 1, false}},
         {}},
        {Type::LMT_PIANO_ROLL, false, {{"tie", 0, 1, false}}, {{"velocity", 0, 127, false}, {"pitch", 0, 127, true}}},
    };
    return contracts;
}

// Compares the fields of an item with the expected roles one by one and describes the first that
// does not fit. For a gate length of 10 to 101, a field from 0 to 127 passes and one from 10 to
// 100 fails.
testing::AssertionResult MeetsRoles(const nrv::Item& item, const std::vector<StepRole>& roles)
{
    const auto& fields = item.GetType()->GetFields();
    // The counts are compared first, so that one index is valid in both lists below.
    if (fields.size() != roles.size())
        return testing::AssertionFailure()
               << item.GetName() << ": " << fields.size() << " fields, not " << roles.size();
    for (size_t i = 0; i < roles.size(); ++i)
    {
        const nrv::Field& field = *fields[i];
        const StepRole& role = roles[i];
        const bool pitch = field.GetType() == nrv::FieldType::NOTE;
        // The note check works both ways: a pitch must be a note field, and a note field is
        // refused where another role stands.
        if (pitch != role.pitch || field.GetMinValue() > role.lowest || field.GetMaxValue() < role.highest)
            return testing::AssertionFailure() << item.GetName() << ": field " << i + 1 << " \"" << field.GetName()
                                               << "\" (" << (pitch ? "a note, " : "") << field.GetMinValue() << " to "
                                               << field.GetMaxValue() << ") stands where the editor writes the "
                                               << role.role << " (" << role.lowest << " to " << role.highest << ")";
    }
    return testing::AssertionSuccess();
}

TEST(ShippedDescriptions, EachStepEditorsStepsHaveTheFieldsItWritesInItsOrder)
{
    nrv::InstallShippedResources(kResources, nrv::kResourcesDir());
    nrv::test::CountingProtocols protocols;
    nrv::Device& device = *nrv::Device::GetInstance();
    int editors = 0;
    for (const auto& file : DescriptionFiles())
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        ASSERT_TRUE(device.SetDevice(file.getFileName()).wasOk());
        ASSERT_FALSE(device.items.empty());
        for (const auto& [key, item] : device.items)
            for (const StepContract& contract : StepContracts())
            {
                if (item.GetSubitemsDisplayType() != contract.type)
                    continue;
                // Counts the items shown by a step editor over all descriptions; without the total
                // at the end, a run that matched no item would pass.
                ++editors;
                std::vector<const nrv::Item*> steps;
                for (const nrv::Item* sub : item.GetSubItems())
                {
                    // In a drum editor the direct sub-items are lanes, so the steps are collected
                    // one level lower from each of them.
                    if (!contract.stepsInLanes)
                        steps.push_back(sub);
                    else
                        steps.insert(steps.end(), sub->GetSubItems().begin(), sub->GetSubItems().end());
                }
                // With no steps the loop below would check nothing and the contract would count as
                // met.
                EXPECT_FALSE(steps.empty()) << key;
                // The first step or note that breaks the contract stands for the editor.
                testing::AssertionResult met = testing::AssertionSuccess();
                for (const nrv::Item* step : steps)
                {
                    if (met)
                        met = MeetsRoles(*step, contract.step);
                    // Applies where the contract lists note fields: a step without sub-items would
                    // then leave the note roles unchecked.
                    if (met && !contract.note.empty() && step->GetSubItems().empty())
                        met = testing::AssertionFailure() << step->GetName() << " has no notes";
                    // Also runs when the contract has no notes. The role list is then empty, so a
                    // step with sub-items that have fields is refused.
                    for (const nrv::Item* note : step->GetSubItems())
                        if (met)
                            met = MeetsRoles(*note, contract.note);
                }
                EXPECT_TRUE(met) << "item " << key;
            }
    }
    // The sequencer's three editors and the pad's drum editor.
    EXPECT_EQ(editors, 4);
}

// The keys of the values of an item's own fields and of those of the items below it.
void AddOwnKeys(const nrv::Item& item, std::set<std::string>& keys)
{
    // An item without a type adds no key of its own, but its sub-items are still visited.
    if (item.GetType() != nullptr)
        for (const nrv::Field* field : item.GetType()->GetFields())
            keys.insert(nrv::Editor::MakeKeyText(nrv::Editor::GetValueItemId(&item), field->GetParamId(),
                                                 nrv::Editor::GetSubItemIds(&item)));
    for (const nrv::Item* sub : item.GetSubItems())
        AddOwnKeys(*sub, keys);
}

// An item's values, which a change of one of them sends to the device, are those of its own fields
// and its sub-items' fields: never a device setting or another global field whose number happens to
// be the item's id.
TEST(ShippedDescriptions, EachItemsValuesAreThoseOfItsOwnFields)
{
    nrv::InstallShippedResources(kResources, nrv::kResourcesDir());
    nrv::test::CountingProtocols protocols;
    nrv::Device& device = *nrv::Device::GetInstance();
    const nrv::Editor& editor = *nrv::Editor::GetInstance();
    for (const auto& file : DescriptionFiles())
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        ASSERT_TRUE(device.SetDevice(file.getFileName()).wasOk());
        for (const auto& [key, item] : device.items)
        {
            std::set<std::string> own;
            AddOwnKeys(item, own);
            std::set<std::string> given;
            // Both sides are turned into the same key text, so they can be compared as sets,
            // without regard to order or repetition.
            for (const nrv::ValueKey& each : editor.GetItemAllValuesIds(item))
                given.insert(nrv::Editor::MakeKeyText(each));
            // Equality fails both ways: for a value of the item that is not given, and for a
            // foreign value that is.
            EXPECT_EQ(given, own) << "item " << key;
        }
    }
}

// Every file the program ships lies far within the bound its kind is read to (the bounds follow
// from these files), and within the bound of shipped files as they are installed.
TEST(ShippedFiles, EachLiesFarWithinItsKindsBound)
{
    namespace platform = nrv::platform;
    // Sorts a file into a kind by its name, then its extension, then its place. The order matters:
    // "firmware-keys.json" must be caught before the general ".json" rule, and "_gui.xml" before
    // ".xml". The result 0 means that no kind fits.
    const auto kindBound = [](const juce::File& file) -> std::size_t
    {
        const juce::String name = file.getFileName();
        const juce::String extension = file.getFileExtension().toLowerCase();
        if (name == "log.conf")
            return platform::kLogConfigurationFileBound;
        if (name == "firmware-keys.json")
            return platform::kFirmwareKeysFileBound;
        if (extension == ".json" || extension == ".ui")
            return platform::kDescriptionFileBound;
        if (name.endsWith("_gui.xml"))
            return platform::kLayoutFileBound;
        if (extension == ".xml")
            return platform::kParameterListFileBound;
        if (extension == ".png" || extension == ".svg")
            return platform::kImageFileBound;
        if (extension == ".ttf")
            return platform::kFontFileBound;
        // Looks two folders up, so this matches files that lie in a subfolder of "templates".
        // Their extension differs by device and cannot be used.
        if (file.getParentDirectory().getParentDirectory().getFileName() == "templates")
            return platform::kTemplateFileBound;
        return 0;
    };
    int files = 0;
    // Unlike the search for descriptions, this one enters subfolders.
    for (const auto& entry : juce::RangedDirectoryIterator(kResources, true, "*", juce::File::findFiles))
    {
        const juce::File file = entry.getFile();
        SCOPED_TRACE(file.getFullPathName().toStdString());
        const std::size_t bound = kindBound(file);
        // A new kind of shipped file ends the test here until it is given a bound above.
        ASSERT_NE(bound, 0u) << "a shipped file of no known kind";
        // "Far within" means at most a tenth: with a bound of 1000 bytes, a file may have 100.
        EXPECT_LE(static_cast<std::size_t>(file.getSize()) * 10, bound);
        EXPECT_LE(bound, platform::kResourceFileBound);
        ++files;
    }
    // Guards against a wrong or nearly empty folder, for which the loop would find nothing to
    // object to.
    EXPECT_GT(files, 20);
}
