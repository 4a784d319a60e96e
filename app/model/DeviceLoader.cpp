// Loading a device description, its companion and its test description into the device model.
#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/core/Utilities.h"
#include "app/model/CompanionUi.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/FirmwareRevisionQuery.h"
#include "app/model/JsonReading.h"
#include "app/model/ProtocolFactory.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace nrv
{
namespace
{
using namespace json;

// Fetches the log object shared through CSingleton, so the free helpers here, StagedLoad and the
// Device methods write to the same log.
CLog& Logger()
{
    return *CSingleton<CLog>::GetInstance();
}

// Marks that a loading stage has been passed. The lines share the "timing" category, so the last
// one in the log shows how far a failed load got.
void LogStage(const char* text)
{
    Logger().LogNotice("timing", text);
}

// A missing file reads as an empty description; a file that is there must be a regular file
// holding one JSON object. The failure names the file, so the user knows which one to mend.
juce::Result ReadJsonFile(const juce::File& file, const juce::String& shownName, juce::var& tree)
{
    // Nothing is thrown here: the caller gets the failed result and decides. The short line goes
    // to the error log and the detailed reason to the debug log.
    const juce::Result read = ReadDescriptionFile(file, shownName, tree);
    if (read.failed())
    {
        Logger().LogError("description", shownName, " parsing failed!");
        Logger().LogDebug("description", read.getErrorMessage());
    }
    return read;
}

// Takes the fallback both for a missing key and for a value that is not strict text, such as a
// number, so a wrongly typed caption ends up as the default caption.
juce::String TextOr(const juce::var& tree, const char* key, const char* fallback)
{
    const juce::var& value = Get(tree, key);
    return IsStrictText(value) ? value.toString() : juce::String(fallback);
}

// The fallback counts only when the value is no strict integer. An integer that is there decides
// by its sign: 1 gives true, while 0 and -1 give false even if the fallback is true.
bool PositiveStrictInteger(const juce::var& value, bool fallback)
{
    const std::optional<std::int32_t> integer = ReadStrictInteger(value);
    return integer ? *integer > 0 : fallback;
}

// Fills a fresh model from the two parsed files, in the order each table needs the ones before
// it, and builds the value store's contents for it. Throws on the first invalid record.
class StagedLoad
{
public:
    // Only references are stored, so the model and both parsed trees must outlive this object.
    // SetDevice meets this by keeping them as locals around a temporary StagedLoad.
    StagedLoad(Device& model, const juce::var& description, const juce::var& companion)
        : mModel(model)
        , mDescription(description)
        , mCompanion(companion)
    {
    }

    // The steps are bound to this order. Item types point at fields, items point at item types,
    // the hierarchy and the values are made from items, and the bulk check asks the finished
    // values. Moving a step up would let it work on tables that are still empty.
    Editor::Values Run(const juce::String& fileName)
    {
        // Both counters are shared by their whole class, not kept in the model, so they have to be
        // reset before the first Control or Item of this load is built.
        Item::ResetCounter();
        Control::ResetCounter();
        mModel.descriptionFileName = fileName;

        ReadIdentity();
        ReadAlternativesAndActions();
        ReadFields();
        LogStage("Fields OK");
        ReadItemTypes();
        LogStage("ItemTypes OK");
        ReadControls();
        LogStage("Controls and items OK");
        BuildHierarchy();
        LogStage("Hierarchy OK");
        ApplyCompanionShapes(mCompanion, mModel.shapes);
        ApplyCompanionControls(mCompanion, mModel.controls, mModel.shapes);
        LogStage("Shape and UI OK");
        mModel.globalFieldsShowOnlyWhenConnected =
            PositiveStrictInteger(Get(mDescription, "globalFields-show-only-when-connected"), false);
        BuildGlobalFieldGroups();
        ApplyCompanionParamEditors(mCompanion, mModel.fields);
        LogStage("Global Field OK");

        // An absent id becomes -1. It must be settled before BuildValues, which takes it as an
        // argument.
        const juce::var& globalParameter = Get(mDescription, "deviceGlobalParametersId");
        mModel.deviceGlobalParametersId = IsAbsent(globalParameter) ? -1 : ReadLenientInteger(globalParameter);

        // Declared outside the block because the values are still needed for the bulk check and
        // the return, while the timing object should live only as long as the BuildValues call.
        Editor::Values values;
        {
            Velmora::CTiming timing("CreateValueMap", true);
            values = Editor::BuildValues(mModel.items, mModel.globalFieldGroups, mModel.deviceGlobalParametersId);
        }
        LogStage("Editor CreateValueMap OK");
        Logger().StopThread();

        mModel.RebuildLists();
        // Built from the model being loaded: its identity and item list are complete by now. An
        // absent or unknown key leaves the device without a protocol object.
        mModel.SetProtocol(ProtocolFactory::Create(ReadText(Get(mDescription, "protocol")), mModel));

        // Bulk entries come last because each is checked against the parameter ids and value keys
        // just built. Without a "bulkOperation" key the whole block is skipped, "bulkSetSupported"
        // included, and the model keeps its default for it.
        const juce::var& bulkOperation = Get(mDescription, "bulkOperation");
        if (!IsAbsent(bulkOperation))
        {
            const juce::var& bulkSet = Get(mDescription, "bulkSetSupported");
            if (!IsAbsent(bulkSet))
                mModel.bulkSetSupported = ReadLenientInteger(bulkSet) > 0;
            // The lookup lambda refers to the local values. That holds because the check object
            // ends with this block, before the values are returned.
            Device::BulkCheck check;
            check.paramIds = values.paramIds;
            check.hasValue =
                [&values](std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds)
            { return values.valueKeys.count(Editor::MakeKeyText(itemId, paramId, subItemIds)) != 0; };
            mModel.ExpandBulkEntries(bulkOperation, check);
        }
        LogStage("Bulks OK");
        return values;
    }

private:
    // Mixes three ways of reading: plain text, text with a visible default, and integers. None of
    // these lines throws by itself for a missing key that has a default.
    void ReadIdentity()
    {
        mModel.name = ReadText(Get(mDescription, "name"));
        // Anything but a strict integer, a missing key included, becomes -1.
        mModel.startOnTab = ReadStrictInteger(Get(mDescription, "startOnTab")).value_or(-1);
        mModel.imagePath = ReadText(Get(mDescription, "imagePath"));
        mModel.usbVendorId = ReadLenientInteger(Get(mDescription, "usbVendorId"));
        mModel.manufacturerId = ReadText(Get(mDescription, "manufacturerId"));
        mModel.familyId = ReadText(Get(mDescription, "familyId"));
        mModel.productId = ReadText(Get(mDescription, "productId"));
        mModel.templateExtension = ReadText(Get(mDescription, "templateExtension"));
        mModel.memories = ReadLenientInteger(Get(mDescription, "memories"));
        // The model is fresh: a description that does not say keeps the default.
        mModel.is_working_memory =
            PositiveStrictInteger(Get(mDescription, "is_working_memory"), mModel.is_working_memory);
        mModel.memories_name = TextOr(mDescription, "memories_name", "Memory");
        mModel.memories_title = TextOr(mDescription, "memories_title", "DEVICE MEMORIES");
        mModel.templates_name = TextOr(mDescription, "templates_name", "Templates");
        mModel.templates_title = TextOr(mDescription, "templates_title", "LOCAL TEMPLATES");
        mModel.minimalVersionRequired = TextOr(mDescription, "minimalVersionRequired", "0.0.0.0");
        mModel.badInquiryMessage = ReadText(Get(mDescription, "badInquiryMessage"));
        mModel.firmwareFormat = ReadText(Get(mDescription, "firmwareFormat"));
        mModel.minFirmware = ReadText(Get(mDescription, "minFirmware"));
    }

    void ReadAlternativesAndActions()
    {
        const juce::var& alternatives = Get(mDescription, "alternatives");
        for (int i = 0; i < ArraySize(alternatives); ++i)
            mModel.alternatives.emplace_back(ElementAt(alternatives, i));

        // Each known word switches on one flag. Repeats and the order of the words do not matter,
        // and an unknown word is passed over without an error.
        const juce::var& actions = Get(mDescription, "actions");
        for (int i = 0; i < ArraySize(actions); ++i)
        {
            const juce::String action = ReadText(ElementAt(actions, i));
            if (action == "store")
                mModel.actions.store = true;
            else if (action == "recall")
                mModel.actions.recall = true;
            else if (action == "sync")
                mModel.actions.sync = true;
        }
    }

    // Reads the fields in file order. Each Field is constructed with the map as it stands, so it
    // can see only the fields listed before it, which makes the order in the description matter.
    void ReadFields()
    {
        const juce::var& list = Get(mDescription, "fields");
        for (int i = 0; i < ArraySize(list); ++i)
        {
            const juce::var element = ElementAt(list, i);
            const std::int32_t id = ReadLenientInteger(Get(element, "id"));
            // Checked before construction, so a repeated id stops the load instead of being
            // dropped silently by emplace, which leaves an existing entry as it is.
            if (mModel.fields.count(id) != 0)
                NRV_THROW("Field " + std::to_string(id) + " already found");
            Field field(element, mModel.fields);
            mModel.fields.emplace(id, std::move(field));
        }
    }

    // Turns the field ids of each item type into pointers into the model's field map. ReadFields
    // must have run, and the map's elements must stay at their addresses from here on, also when
    // the finished model is moved into the live device.
    void ReadItemTypes()
    {
        const juce::var& list = Get(mDescription, "itemTypes");
        for (int i = 0; i < ArraySize(list); ++i)
        {
            const juce::var element = ElementAt(list, i);
            // A repeated type id replaces the earlier type instead of throwing, unlike repeated
            // field and item ids.
            ItemType& type = mModel.itemTypes[ReadText(Get(element, "id"))] = ItemType(element);
            std::vector<const Field*> typeFields;
            const juce::var& ids = Get(element, "fields");
            // The subscript adds a default field when the id is not in the map yet, so an
            // undeclared id yields a valid pointer to an empty field and no error.
            for (int f = 0; f < ArraySize(ids); ++f)
                typeFields.push_back(&mModel.fields[ReadLenientInteger(ElementAt(ids, f))]);
            type.SetFields(std::move(typeFields));
        }
    }

    // Builds each control and the items nested in it. The items of all controls share one map in
    // the model, so an item id must be unique across the whole description, not just within its
    // control.
    void ReadControls()
    {
        const juce::var& list = Get(mDescription, "controls");
        for (int c = 0; c < ArraySize(list); ++c)
        {
            const juce::var element = ElementAt(list, c);
            const juce::String controlId = ReadText(Get(element, "id"));
            mModel.controls[controlId] = Control(element);
            std::vector<Item*> controlItems;
            const juce::var& itemList = Get(element, "items");
            for (int i = 0; i < ArraySize(itemList); ++i)
            {
                const juce::var object = ElementAt(itemList, i);
                const juce::String key = ReadText(Get(object, "id"));
                if (mModel.items.count(key) != 0)
                    NRV_THROW("Item " + key.toStdString() + " already found");
                // Built as a local first, so the constructor is handed the item map before this
                // item's own key is added to it.
                Item built(object, mModel.itemTypes, mModel.items, mModel.fields, key);
                Item& item = mModel.items[key] = std::move(built);
                // Linked once the item sits at its final place in the map. The pointer collected
                // for the control below is taken from there too, not from the local that was moved
                // from.
                item.SetType(&mModel.itemTypes[ReadText(Get(object, "type"))]);
                item.AssignHierarchy(nullptr);
                controlItems.push_back(&item);
            }
            // The items are handed over after the inner loop, so the control receives the complete
            // list in file order in one call.
            mModel.controls[controlId].SetItems(std::move(controlItems));
        }
    }

    // The tree view's paths, ordered by the numbers of the item keys: 2, 2_1, 2_9, 2_10, 10. Of
    // keys with the same numbers the later one in key order counts. The numbers of every key go
    // side by side into one block.
    void BuildHierarchy()
    {
        // Holds a position and a length instead of pointers, because the shared block of numbers
        // may move in memory while later keys are still being appended.
        struct Entry
        {
            std::size_t firstNumber;
            std::size_t numberCount;
            const Item* item;
        };
        std::vector<std::int32_t> numbers;
        std::vector<Entry> entries;
        entries.reserve(mModel.items.size());
        for (const auto& [key, item] : mModel.items)
        {
            // Items without a path and those hidden in the tree view drop out before their key is
            // parsed, so a key that is not numeric does no harm on them.
            if (item.GetHierarchy().empty() || item.IsHiddenInTreeView())
                continue;
            const std::string text = key.toStdString();
            const std::size_t firstNumber = numbers.size();
            // Splits at underscores and skips empty pieces: 2_10 and _2__10_ both give the numbers
            // 2 and 10. A piece that cannot be converted ends the whole load with the key named in
            // the message.
            for (std::size_t start = text.find_first_not_of('_'); start != std::string::npos;)
            {
                const std::size_t end = text.find('_', start);
                // For the last piece there is no further underscore, and the npos passed as length
                // makes substr take the rest of the text.
                const std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
                try
                {
                    numbers.push_back(std::stoi(piece));
                }
                catch (const std::invalid_argument&)
                {
                    NRV_THROW("Item " + text + " has a key piece that is not a number: " + piece);
                }
                catch (const std::out_of_range&)
                {
                    NRV_THROW("Item " + text + " has a key number beyond 32 bits: " + piece);
                }
                start = end == std::string::npos ? end : text.find_first_not_of('_', end);
            }
            entries.push_back({firstNumber, numbers.size() - firstNumber, &item});
        }
        // Turns an entry into its range of numbers. Used only after the loop above, when the block
        // no longer grows and its iterators stay valid.
        const auto numbersOf = [&numbers](const Entry& entry)
        {
            const auto first = numbers.begin() + static_cast<std::ptrdiff_t>(entry.firstNumber);
            return std::make_pair(first, first + static_cast<std::ptrdiff_t>(entry.numberCount));
        };
        // Compares number by number, so 2_9 comes before 2_10, which a text comparison would
        // reverse, and 2 comes before 2_1 because it is a prefix. The sort must be stable: keys
        // with equal numbers have to keep their map order for the choice made below.
        std::stable_sort(entries.begin(), entries.end(),
                         [&numbersOf](const Entry& a, const Entry& b)
                         {
                             const auto [aFirst, aLast] = numbersOf(a);
                             const auto [bFirst, bLast] = numbersOf(b);
                             return std::lexicographical_compare(aFirst, aLast, bFirst, bLast);
                         });
        mModel.hierarchy.clear();
        mModel.hierarchy.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            // Equal keys are neighbours after the sort, so looking one entry ahead is enough. With
            // 2_01 and 2_1, both 2 and 1, the first is skipped and the last of the run is kept.
            const auto [first, last] = numbersOf(entries[i]);
            if (i + 1 < entries.size())
            {
                const auto [nextFirst, nextLast] = numbersOf(entries[i + 1]);
                if (std::equal(first, last, nextFirst, nextLast))
                    continue;
            }
            mModel.hierarchy.push_back(entries[i].item->GetHierarchy());
        }
    }

    // A run of bare field ids forms one unnamed group; bare ids after a group whose name is empty
    // join it.
    void BuildGlobalFieldGroups()
    {
        const juce::var& groups = Get(mDescription, "globalFields");
        for (int g = 0; g < ArraySize(groups); ++g)
        {
            const juce::var group = ElementAt(groups, g);
            if (group.isObject() || group.isArray())
            {
                Device::FieldGroup named;
                named.name = ReadText(Get(group, "group"));
                const juce::var& ids = Get(group, "fields");
                for (int f = 0; f < ArraySize(ids); ++f)
                    named.fields.push_back(&mModel.fields[ReadLenientInteger(ElementAt(ids, f))]);
                mModel.globalFieldGroups.push_back(std::move(named));
                continue;
            }
            // A new unnamed group is opened only at the start of the list or after a named group.
            // Otherwise the id goes into the last group.
            if (mModel.globalFieldGroups.empty() || mModel.globalFieldGroups.back().name.isNotEmpty())
                mModel.globalFieldGroups.emplace_back();
            mModel.globalFieldGroups.back().fields.push_back(&mModel.fields[ReadLenientInteger(group)]);
        }
    }

    Device& mModel;
    const juce::var& mDescription;
    const juce::var& mCompanion;
};

// "Item:[1] Param:[3] SubItems:[0][2147483648]" for a run that leaves the 32-bit range.
std::string KeyDisplayText(std::int32_t itemId, std::int32_t paramId, const std::vector<std::int32_t>& subItemIds,
                           std::int64_t last)
{
    std::string text = ValueKey(itemId, paramId, subItemIds).ToString();
    if (subItemIds.empty())
        text += " SubItems:";
    return text + "[" + std::to_string(last) + "]";
}
} // namespace

// Replaces the loaded device in one go. A failure to read either file or to build the model
// returns before this object or the value store is touched. Once the new model is in place, the
// method returns success whatever happens to the test description.
juce::Result Device::SetDevice(const juce::String& fileName)
{
    const juce::File file = kResourcesDir().getChildFile(fileName);
    // The companion sits beside the description and differs only in its extension: synth.json goes
    // with synth.ui.
    const juce::File companionFile = file.withFileExtension("ui");

    juce::var description;
    if (const juce::Result parsed = ReadJsonFile(file, file.getFileName(), description); parsed.failed())
        return parsed;
    juce::var companion;
    if (const juce::Result parsed = ReadJsonFile(companionFile, companionFile.getFileName(), companion);
        parsed.failed())
        return parsed;

    // Everything is built apart; the current description stays loaded until the new one is whole.
    Device staged;
    Editor::Values values;
    // The loading steps report bad records by throwing. This is where such an exception becomes a
    // failed result, so callers have one kind of error to deal with.
    try
    {
        values = StagedLoad(staged, description, companion).Run(fileName);
    }
    catch (const std::exception& error)
    {
        const juce::String message = nrv::text::TextFromBytes(error.what());
        Logger().LogError("description", file.getFileName(), " not loaded: ", message);
        return juce::Result::fail(message);
    }

    // Not part of the description: the connection's product id and the chosen test mode.
    staged.connectedProductId = connectedProductId;
    // Copied before the move assignment, which would otherwise replace the chosen mode with the
    // fresh model's default. SetDeviceTest leaves this value alone when there is no test file.
    staged.testModeIndex = testModeIndex;
    *this = std::move(staged);
    // The store keeps its listeners; only its contents change.
    Editor::GetInstance()->AdoptValues(std::move(values));

    // A broken test description costs the device its test mode, not its load.
    juce::Result testResult = juce::Result::ok();
    try
    {
        // Has to follow the move, because the test file's name is derived from the description
        // file name of the new model. The argument kNoTestMode leaves the choice of mode to the
        // settings and the test file.
        testResult = SetDeviceTest(kNoTestMode);
    }
    catch (const std::exception& error)
    {
        testResult = juce::Result::fail(nrv::text::TextFromBytes(error.what()));
    }
    if (testResult.failed())
    {
        // SetDeviceTest may have filled zones and some suites before it failed, so both are
        // emptied rather than left half loaded.
        testSuites.clear();
        zones.clear();
        Logger().LogError("description", "Test description of ", name,
                          " not loaded, test mode unavailable: ", testResult.getErrorMessage());
    }
    // Kept in the device because the return value below does not carry it. It is the place to
    // learn why the test mode is missing.
    testDescriptionResult = testResult;
    return juce::Result::ok();
}

// Cuts at the last dot, provided it belongs to the file name: a/dev.v2.json becomes a/dev.v2,
// while a.b/dev stays whole because the text after the dot contains a separator.
juce::String Device::StripExtension(const juce::String& path)
{
    const int dot = path.lastIndexOfChar('.');
    if (dot < 0)
        return path;
    const juce::String rest = path.substring(dot + 1);
    if (rest.containsChar('\\') || rest.containsChar('/'))
        return path;
    return path.substring(0, dot);
}

// Loads the test description for one mode. It reports problems in two ways, a failed result or an
// exception, so callers must handle both, as SetDevice does.
juce::Result Device::SetDeviceTest(std::int32_t mode)
{
    // Emptied before any check, so an early return leaves the device without suites and zones of
    // the previous mode.
    testSuites.clear();
    zones.clear();
    if (mode < 0 || mode > kNoTestMode)
        return juce::Result::fail("[Mode] Invalid mode index " + juce::String(mode));

    // The suffix goes before the extension: dev.json leads to devTest.json in the resources
    // folder.
    const juce::File file = kResourcesDir().getChildFile(StripExtension(descriptionFileName) + "Test.json");
    juce::var tree;
    if (const juce::Result parsed = ReadJsonFile(file, file.getFullPathName(), tree); parsed.failed())
        return parsed;
    // None: the device has no test mode.
    if (tree.isVoid())
        return juce::Result::ok();

    // Set only once a test file has been found. For kNoTestMode it is a starting value that stays
    // when neither the settings nor the file name a mode.
    testModeIndex = mode;
    if (mode == kNoTestMode)
    {
        const juce::var& fileMode = Get(tree, "mode");
        juce::String modeText = IsStrictText(fileMode) ? fileMode.toString() : juce::String();
        // The user's choice wins, when it names a mode; a stale or edited setting is no reason to
        // refuse the test description.
        const juce::String userMode = ReadSetting(kDiagnosticModeKey);
        if (userMode.isNotEmpty())
        {
            // The settings' name is tried with a local index, so testModeIndex is written only by
            // the lookup of the name that finally counts.
            std::int32_t index = kNoTestMode;
            if (FindTestMode(userMode, index))
                modeText = userMode;
            else
                Logger().LogWarning("description", "[Mode] Invalid mode ", EscapeControlCharacters(userMode), " in ",
                                    kDiagnosticModeKey, " of the settings, ignored");
        }
        // A bad name can reach this point only from the test file, since a bad one from the
        // settings was ignored above. Here it is an error and ends the load of the test
        // description.
        if (modeText.isNotEmpty() && !FindTestMode(modeText, testModeIndex))
            NRV_THROW("[Mode] Invalid mode " + modeText.toStdString());
    }

    // Prepared once for the lists that must be arrays: strings, colours, tests and test suites.
    // Zones are not held to this.
    const juce::Result invalid = juce::Result::fail(file.getFullPathName() + " invalid!");

    const juce::var& stringList = Get(tree, "strings");
    if (!stringList.isArray())
        return invalid;
    // The tables are filled in the order they are used: strings and colours go into the tests, and
    // the tests go into the suites. A repeated id overwrites the earlier entry.
    TestStringTable strings;
    for (int i = 0; i < ArraySize(stringList); ++i)
    {
        const juce::var element = ElementAt(stringList, i);
        strings[ReadLenientInteger(Get(element, "id"))] = ReadText(Get(element, "desc"));
    }

    const juce::var& colourList = Get(tree, "colors");
    if (!colourList.isArray())
        return invalid;
    TestColourTable colours;
    for (int i = 0; i < ArraySize(colourList); ++i)
    {
        const juce::var element = ElementAt(colourList, i);
        colours[ReadLenientInteger(Get(element, "id"))] = ReadText(Get(element, "value"));
    }

    const juce::var& zoneList = Get(tree, "zones");
    for (int i = 0; i < ArraySize(zoneList); ++i)
    {
        const juce::var zone = ElementAt(zoneList, i);
        // A zone record has two forms. With a single id, x and y are single numbers. With an array
        // of ids, x and y are arrays of equal length and all the zones share one size: ids 1 and
        // 2, x 0 and 50, y 10 and 10, w 40, h 20 give (0, 10, 40, 20) and (50, 10, 40, 20).
        const juce::var& ids = Get(zone, "id");
        const std::int32_t width = ReadLenientInteger(Get(zone, "w"));
        const std::int32_t height = ReadLenientInteger(Get(zone, "h"));
        if (!ids.isArray())
        {
            zones[ReadLenientInteger(ids)] = juce::Rectangle<int>(ReadLenientInteger(Get(zone, "x")),
                                                                  ReadLenientInteger(Get(zone, "y")), width, height);
            continue;
        }
        const juce::var& xs = Get(zone, "x");
        const juce::var& ys = Get(zone, "y");
        // Both lengths are compared before the loop, which uses one index for all three arrays.
        if (!xs.isArray() || ArraySize(xs) != ArraySize(ids))
            NRV_THROW("[Zone] Invalid zone at idx " + std::to_string(i) + ": id and x array should have the same size");
        if (!ys.isArray() || ArraySize(ys) != ArraySize(ids))
            NRV_THROW("[Zone] Invalid zone at idx " + std::to_string(i) + ": id and y array should have the same size");
        for (int j = 0; j < ArraySize(ids); ++j)
            zones[ReadLenientInteger(ElementAt(ids, j))] = juce::Rectangle<int>(
                ReadLenientInteger(ElementAt(xs, j)), ReadLenientInteger(ElementAt(ys, j)), width, height);
    }

    const juce::var& testList = Get(tree, "tests");
    if (!testList.isArray())
        return invalid;
    TestTable tests;
    for (int i = 0; i < ArraySize(testList); ++i)
    {
        const juce::var element = ElementAt(testList, i);
        tests[ReadLenientInteger(Get(element, "id"))] = Test(element, strings, colours);
    }

    const juce::var& suiteList = Get(tree, "testSuites");
    if (!suiteList.isArray())
        return invalid;
    for (int i = 0; i < ArraySize(suiteList); ++i)
    {
        const juce::var element = ElementAt(suiteList, i);
        // A suite is left out when the mode in force is among its hidden modes. That is why
        // testModeIndex must be settled before the suites are read.
        bool hidden = false;
        const juce::var& hiddenModes = Get(element, "hidden-modes");
        // Every entry is looked up, so a misspelt name is found even after a match.
        for (int h = 0; h < ArraySize(hiddenModes); ++h)
        {
            const juce::String modeName = ReadText(ElementAt(hiddenModes, h));
            std::int32_t index = kNoTestMode;
            if (!FindTestMode(modeName, index))
                NRV_THROW("[Mode] Invalid mode " + modeName.toStdString());
            hidden = hidden || index == testModeIndex;
        }
        if (!hidden)
            testSuites.emplace_back(element, tests, colours);
    }

    LogStage("Test file OK");
    return juce::Result::ok();
}

// Flattens the description's bulk entries into bulkOperations. A plain entry is expanded once. A
// multibulk entry is a list of templates repeated for each index of an inclusive range, with the
// index outermost: range 0 to 1 with templates A and B gives A0, B0, A1, B1.
void Device::ExpandBulkEntries(const juce::var& bulkOperation, const BulkCheck& check)
{
    for (int e = 0; e < ArraySize(bulkOperation); ++e)
    {
        const juce::var entry = ElementAt(bulkOperation, e);
        const juce::var& multibulk = Get(entry, "multibulk");
        if (IsAbsent(multibulk))
        {
            // There is no running index here, so an "IDX" inside a plain entry resolves to -1.
            ExpandBulkEntry(entry, -1, check);
            continue;
        }
        const juce::var& range = Get(entry, "multibulk_idx");
        if (ArraySize(range) < 2)
            NRV_THROW("[Bulk] Invalid multibulk_idx, it should hold the lowest and the highest index");
        // Held in 64 bits because the size of the range can exceed 32 bits: from -2147483648 to
        // 2147483647 it is 4294967296. The loop counter is wide too, so it can step past a highest
        // index of 2147483647 and end. A low bound above the high one expands to nothing.
        const std::int64_t low = ReadLenientInteger(ElementAt(range, 0));
        const std::int64_t high = ReadLenientInteger(ElementAt(range, 1));
        if (high - low + 1 > kMaxBulkRecords)
            NRV_THROW("[Bulk] Too many multibulk indexes: " + std::to_string(low) + " to " + std::to_string(high));
        for (std::int64_t n = low; n <= high; ++n)
            for (int m = 0; m < ArraySize(multibulk); ++m)
                ExpandBulkEntry(ElementAt(multibulk, m), static_cast<std::int32_t>(n), check);
    }
}

// Appends the records of one entry, parameter by parameter. An id array is read as path positions
// followed by a first number and a count: [[1, 2], 3, 0, 4] gives the paths 1,3 and 2,3, each as a
// RANGE record with first 0 and count 4.
void Device::ExpandBulkEntry(const juce::var& entry, std::int32_t index, const BulkCheck& check)
{
    const juce::var& params = Get(entry, "bulkParamIds");
    const juce::var& itemId = Get(entry, "bulkItemId");
    for (int p = 0; p < ArraySize(params); ++p)
    {
        const std::int32_t paramId = ReadLenientInteger(ElementAt(params, p));
        if (check.paramIds.count(paramId) == 0)
            NRV_THROW("[Bulk] Invalid paramId " + std::to_string(paramId));

        if (!itemId.isArray())
        {
            if (static_cast<std::int64_t>(bulkOperations.size()) >= kMaxBulkRecords)
                NRV_THROW("[Bulk] Too many bulk records: more than " + std::to_string(kMaxBulkRecords));
            // A lone id needs no expansion. It is stored with first and count at 0, and only its
            // parameter id has been checked.
            bulkOperations.push_back({BulkOperation::SINGLE, paramId, {ReadLenientInteger(itemId)}, 0, 0});
            continue;
        }

        const int size = ArraySize(itemId);
        if (size < 2)
            NRV_THROW("[Bulk] Invalid bulkItemId , size should be bigger than 2");
        // The last two elements are taken off first. They may be "IDX" as well, so a range can
        // start at, or be as long as, the current index.
        const std::int32_t first = ResolveBulkNumber(ElementAt(itemId, size - 2), index);
        const std::int32_t count = ResolveBulkNumber(ElementAt(itemId, size - 1), index);
        if (count < 0)
            NRV_THROW("[Bulk] Invalid count " + std::to_string(count) + ", it cannot be negative");

        // Every combination of the positions' ids, first position outermost.
        const std::int64_t room = kMaxBulkRecords - static_cast<std::int64_t>(bulkOperations.size());
        // Each path starts with the item id, followed by its sub-item ids. The paths grow by one
        // id per position: 1 and 2 combined with 5 and 6 become 1,5 then 1,6 then 2,5 then 2,6.
        std::vector<std::vector<std::int32_t>> paths;
        for (int position = 0; position < size - 2; ++position)
        {
            const juce::var element = ElementAt(itemId, position);
            std::vector<std::int32_t> ids;
            if (element.isArray())
                for (int k = 0; k < ArraySize(element); ++k)
                    ids.push_back(ResolveBulkNumber(ElementAt(element, k), index));
            else
                ids.push_back(ResolveBulkNumber(element, index));
            if (paths.empty())
            {
                for (const std::int32_t id : ids)
                    paths.push_back({id});
            }
            else
            {
                // The product is tested in 64 bits before anything is reserved, so a few long id
                // lists cannot claim memory for more combinations than there is room for records.
                if (static_cast<std::int64_t>(paths.size()) * static_cast<std::int64_t>(ids.size()) > room)
                    NRV_THROW("[Bulk] Too many bulk records: more than " + std::to_string(kMaxBulkRecords));
                std::vector<std::vector<std::int32_t>> grown;
                grown.reserve(paths.size() * ids.size());
                for (const auto& path : paths)
                    for (const std::int32_t id : ids)
                    {
                        grown.push_back(path);
                        grown.back().push_back(id);
                    }
                paths = std::move(grown);
            }
            // Also covers the first position, where the paths come straight from the ids and no
            // product is tested.
            if (static_cast<std::int64_t>(paths.size()) > room)
                NRV_THROW("[Bulk] Too many bulk records: more than " + std::to_string(kMaxBulkRecords));
        }

        for (const auto& path : paths)
        {
            if (static_cast<std::int64_t>(bulkOperations.size()) >= kMaxBulkRecords)
                NRV_THROW("[Bulk] Too many bulk records: more than " + std::to_string(kMaxBulkRecords));
            // Stored before its values are checked. When a check throws during a load, the staged
            // model is dropped as a whole, so the extra record never reaches the live device.
            bulkOperations.push_back({BulkOperation::RANGE, paramId, path, first, count});
            // The first id of the path names the item and is passed separately, so only the rest
            // are sub-item ids. A path is never empty here, because each one begins with an id.
            std::vector<std::int32_t> subItemIds(path.begin() + 1, path.end());
            // Each value in the range must exist: path 1,3 with first 0 and count 4 asks for item
            // 1 with sub-items 3,0 to 3,3. A count of 0 keeps the record and asks for nothing.
            for (std::int64_t i = 0; i < count; ++i)
            {
                // The counter lives in the check object, so the limit applies to all entries of
                // the load together. It bounds the work when few records carry huge counts.
                if (++check.valueChecks > kMaxBulkValueChecks)
                    NRV_THROW("[Bulk] Too many bulk values to check: more than " + std::to_string(kMaxBulkValueChecks));
                // Added in 64 bits so that passing the limit can be seen: first 2147483647 with
                // count 2 reaches 2147483648 on the second turn and is rejected before the cast.
                const std::int64_t last = static_cast<std::int64_t>(first) + i;
                if (last > INT32_MAX)
                    NRV_THROW("[Bulk] Invalid valueId " + KeyDisplayText(path[0], paramId, subItemIds, last));
                subItemIds.push_back(static_cast<std::int32_t>(last));
                // An empty hasValue function counts as no value found, so a range with a count
                // above 0 is then refused rather than accepted unchecked.
                if (!check.hasValue || !check.hasValue(path[0], paramId, subItemIds))
                    NRV_THROW("[Bulk] Invalid valueId " + ValueKey(path[0], paramId, subItemIds).ToString());
                // Takes the last number off again, so one vector serves the whole range and the
                // next turn starts from the bare path.
                subItemIds.pop_back();
            }
        }
    }
}

// A strict integer stands for itself, and the exact text "IDX" for the index passed in. With index
// 3, the list 7, "IDX" resolves to 7 and 3. Anything else throws, "idx" in small letters included.
std::int32_t Device::ResolveBulkNumber(const juce::var& value, std::int32_t index)
{
    if (const std::optional<std::int32_t> integer = ReadStrictInteger(value))
        return *integer;
    if (IsStrictText(value) && value.toString() == "IDX")
        return index;
    NRV_THROW("[Bulk] Cannot convert one of the bulk item to int or IDX");
}

juce::Result Device::QueryFirmwareRevision(const juce::String& productKey, juce::String& currentFirmware,
                                           juce::String& latestVersion, juce::String& permalink) const
{
    // A borrowed pointer, as mProtocol remains the owner. It may be null, since a description with
    // an absent or unknown protocol key leaves the device without one. The firmware version then
    // keeps its default, and hasProtocol tells the query so.
    IProtocol* protocol = mProtocol.get();
    FirmwareQueryDevice device;
    device.name = name;
    device.connected = connected;
    device.hasProtocol = protocol != nullptr;
    if (protocol != nullptr)
        device.firmwareVersion = protocol->GetFirmwareVersion();
    // The leading :: is needed: inside this class the plain name finds the member function, which
    // hides the free function of the same name.
    return ::nrv::QueryFirmwareRevision(productKey, device, currentFirmware, latestVersion, permalink);
}
} // namespace nrv
