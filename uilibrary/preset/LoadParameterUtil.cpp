/*
 * Reads an XML parameter list into a map of descriptions keyed by parameter id. LoadXML first
 * collects the named item lists, then ReadParam turns the params, in document order, into
 * descriptions and stores each under one id or a numbered range of ids. Errors inside are thrown
 * and end in LoadXML as a log line and false. After false the map may still hold the params read
 * before the failure, so callers should look at the result first.
 */
#include "uilibrary/preset/LoadParameterUtil.h"

#include "app/core/Exception.h"
#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"

#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace Velmora::LoadParameterUtil
{
namespace
{
using JuceVelmoraLib::ParameterDescriptor;
using JuceVelmoraLib::ParameterItemList;
using xml_tools::Attribute;
using xml_tools::Node;

// Far beyond any real file; a range of billions of items or ids would exhaust memory.
constexpr long long kMaxRange = 100000;

const Attribute* Find(const Node* node, const char* name)
{
    // Null when the attribute is absent; optional attributes are tested for that.
    return node->first_attribute(name);
}

const Attribute* Required(const Node* node, const char* name)
{
    // Callers use the result without a null test, so they rely on CheckAttribute not returning for
    // a missing attribute.
    const Attribute* attribute = Find(node, name);
    xml_tools::CheckAttribute(attribute, __FILE__, __LINE__, name);
    return attribute;
}

// Appends to both vectors in step, so a value and its text share an index. An item is either a
// range from "from" to "to" or a single entry.
void ReadItems(const Node* parent, std::vector<std::string>& values, std::vector<std::string>& texts,
               const std::string& owner)
{
    // Numbers the items that bring no value of their own. Items A, B with value 7, and C get 0, 7
    // and 1, because an explicit value does not advance the counter.
    int counter = 0;
    for (const Node* item = parent->first_node("item"); item != nullptr; item = item->next_sibling("item"))
    {
        if (const Attribute* from = Find(item, "from"))
        {
            // The wide type keeps last - first + 1 from overflowing for bounds anywhere in the int
            // range.
            const long long first = Numbers::Atoi(from->value());
            const long long last = Numbers::Atoi(Required(item, "to")->value());
            if (last - first + 1 > kMaxRange)
                NRV_THROW("Item range too large in " + owner);
            const Attribute* prefix = Find(item, "text");
            const std::string text = prefix != nullptr ? xml_tools::Text(prefix) : std::string();
            // From 3 to 5 with the text "Ch" gives the texts Ch3, Ch4, Ch5 and, at the start of a
            // list, the values 0, 1, 2. A "to" below "from" adds nothing.
            for (long long j = first; j <= last; ++j)
            {
                texts.push_back(text + std::to_string(j));
                values.push_back(std::to_string(counter++));
            }
            continue;
        }
        texts.push_back(xml_tools::Text(Required(item, "text")));
        const Attribute* value = Find(item, "value");
        values.push_back(value != nullptr ? xml_tools::Text(value) : std::to_string(counter++));
    }
}

// The data block of a param, applied to the description stored under its id.
struct DataBlock
{
    // The flags tell an attribute that is present but zero or empty from one that is absent.
    bool hasSize = false;
    std::size_t size = 0;
    bool hasText = false;
    std::string text;

    void ApplyTo(ParameterDescriptor& description) const
    {
        // Has to come before the text, which takes its block size from the description.
        if (hasSize)
            description.SetData(nullptr, size);
        if (hasText)
        {
            // With a size of 8 the text "abc" becomes three characters and five zeros, and a text
            // of ten characters is cut to eight. With no size set, the text decides the length.
            const std::size_t blockSize = description.GetDataSize() != 0 ? description.GetDataSize() : text.size();
            // A text shorter than the block is padded with zeros.
            std::vector<unsigned char> bytes(blockSize, 0);
            std::copy_n(text.begin(), std::min(blockSize, text.size()), bytes.begin());
            description.SetData(bytes.data(), blockSize);
        }
    }
};

// The attributes of a param, found in one pass over the element.
struct ParamAttributes
{
    // These point into the parsed document and copy nothing, so they are valid only while it
    // lives. Null means that the param lacks the attribute.
    const Attribute* name = nullptr;
    const Attribute* paramId = nullptr;
    const Attribute* fromId = nullptr;
    const Attribute* count = nullptr;
    const Attribute* resetable = nullptr;
    const Attribute* reset = nullptr;
    const Attribute* value = nullptr;
    const Attribute* singleId = nullptr;
    const Attribute* minimum = nullptr;
    const Attribute* maximum = nullptr;
    const Attribute* dataSize = nullptr;
    const Attribute* data = nullptr;

    explicit ParamAttributes(const Node* param)
    {
        // Ties each XML name to its member. A new attribute needs both a member and a row here,
        // otherwise it stays null.
        const std::pair<const char*, const Attribute**> slots[] = {
            {"name", &name},           {"paramid", &paramId},     {"from_paramid", &fromId},  {"nb_paramid", &count},
            {"resetable", &resetable}, {"resetvalnorm", &reset},  {"defaultvalnorm", &value}, {"singleid", &singleId},
            {"mapping-min", &minimum}, {"mapping-max", &maximum}, {"datasize", &dataSize},    {"data", &data},
        };
        for (const Attribute* attribute = param->first_attribute(); attribute; attribute = attribute->next_attribute())
            for (const auto& [key, slot] : slots)
                // The first attribute of a name counts, as a look-up by name would find it.
                if (*slot == nullptr && std::strcmp(attribute->name(), key) == 0)
                {
                    *slot = attribute;
                    break;
                }
    }
};

// False when the param names no id: the load stops there.
bool ReadParam(const Node* param, const std::map<std::string, ParameterItemList>& lists,
               std::map<int, ParameterDescriptor>& descriptions,
               const std::function<int(const std::string&)>& idConverter)
{
    const ParamAttributes attributes(param);
    ParameterDescriptor description;
    description.mValue = 0.0f;
    description.mUnit = "ms";

    // Built before the name is checked, so a missing name has to be tolerated here; it labels the
    // errors thrown further down.
    const std::string owner =
        "param " + (attributes.name != nullptr ? xml_tools::Text(attributes.name) : std::string());
    if (const Node* listReference = param->first_node("item_list"))
    {
        const std::string listName = xml_tools::Text(Required(listReference, "name"));
        const auto list = lists.find(listName);
        if (list == lists.end())
            NRV_THROW("Unknown Item List name " + listName);
        // Copied, not moved, because several params may refer to the same list.
        description.mItemValues = list->second.mItemValues;
        description.mItemTexts = list->second.mItemTexts;
        description.mDiscrete = true;
    }
    // A param's own items are added behind those of a referenced list, and their automatic numbers
    // start again at 0.
    if (param->first_node("item") != nullptr)
    {
        description.mDiscrete = true;
        ReadItems(param, description.mItemValues, description.mItemTexts, owner);
    }

    // Any number above zero counts as true. Without the attribute the description keeps its
    // default.
    if (attributes.resetable != nullptr)
        description.mResetable = Numbers::ToFloat(attributes.resetable->value()) > 0.0f;
    if (attributes.reset != nullptr)
        description.mResetValue = Numbers::ToFloat(attributes.reset->value());
    if (attributes.value != nullptr)
        description.mValue = Numbers::ToFloat(attributes.value->value());
    if (attributes.singleId != nullptr)
        description.mSingleId = Numbers::ToInt(attributes.singleId->value());

    // The name is mandatory, and it is also the stem for the numbered names of an id range.
    xml_tools::CheckAttribute(attributes.name, __FILE__, __LINE__, "name");
    description.mName = xml_tools::Text(attributes.name);

    description.mMapping = MappingTools::Mapping(
        attributes.minimum != nullptr ? static_cast<float>(Numbers::Atof(attributes.minimum->value())) : 0.0f,
        attributes.maximum != nullptr ? static_cast<float>(Numbers::Atof(attributes.maximum->value())) : 1.0f, "linear",
        -1);

    // Held apart from the description because it has to reach the stored entry, which may stem
    // from an earlier param with the same id.
    DataBlock block;
    if (attributes.dataSize != nullptr)
    {
        // Checked while still signed: converted to size_t, a negative number would become a huge
        // size.
        const int bytes = Numbers::ToInt(attributes.dataSize->value());
        if (bytes < 0)
            NRV_THROW("Negative datasize in " + owner);
        block.hasSize = true;
        block.size = static_cast<std::size_t>(bytes);
    }
    if (attributes.data != nullptr)
    {
        block.hasText = true;
        block.text = xml_tools::Text(attributes.data);
    }

    // Storing never replaces: a later param with the same id changes only the earlier block.
    const auto store = [&descriptions, &block](int id, ParameterDescriptor&& copy)
    {
        copy.mId = id;
        // emplace returns the entry under this id whether it is new or was there before, so the
        // block is applied in both cases. The copy may have been moved from and must not be used
        // afterwards.
        ParameterDescriptor& stored = descriptions.emplace(id, std::move(copy)).first->second;
        block.ApplyTo(stored);
    };

    // A single id takes precedence: with "paramid" present, the range attributes are ignored.
    if (attributes.paramId != nullptr)
    {
        store(idConverter(xml_tools::Text(attributes.paramId)), std::move(description));
        return true;
    }
    if (attributes.fromId != nullptr && attributes.count != nullptr)
    {
        const long long first = idConverter(xml_tools::Text(attributes.fromId));
        const long long ids = Numbers::ToInt(attributes.count->value());
        // The last id, first + ids - 1, has to fit an int because the map is keyed by int. The sum
        // is formed in long long, so the test itself does not overflow.
        if (ids > kMaxRange || first + ids - 1 > INT_MAX)
            NRV_THROW("Parameter id range too large in " + owner);
        // Names count from 1: first id 100, count 3 and the name "Vol" store Vol1, Vol2 and Vol3
        // under 100, 101 and 102. A count of zero or less stores nothing and still succeeds.
        for (long long i = 0; i < ids; ++i)
        {
            // A fresh copy for each id, since store moves its argument away.
            ParameterDescriptor copy = description;
            copy.mName = description.mName + std::to_string(i + 1);
            store(static_cast<int>(first + i), std::move(copy));
        }
        return true;
    }
    // Reached when there is neither "paramid" nor the complete pair of "from_paramid" and
    // "nb_paramid".
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, "[XML] Error in param ids for node ", description.mName);
    return false;
}
} // namespace

bool LoadXML(const std::string& path, std::map<int, ParameterDescriptor>& descriptions,
             const std::function<int(const std::string&)>& idConverter)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    // Done before anything can fail, so entries of an earlier load do not remain after an error.
    descriptions.clear();
    // Only looked for here: the reader refuses what is no regular file, and says why.
    if (std::error_code missing; !std::filesystem::exists(path, missing))
    {
        log->Log("gui", CLog::kError, "[XML] File not existing ", path);
        return false;
    }
    log->Log("gui", CLog::kNotice, "[XML] Parse file ", path);

    try
    {
        // Document and buffer are both handed to the parser and declared here so that they outlive
        // root and the nodes read from it.
        xml_tools::Document document;
        std::string buffer;
        const Node* root = xml_tools::ParseFileRootNode(path, document, buffer, nrv::platform::kParameterListFileBound);
        // Logging does not end the load; CheckNode below is relied on to stop a null root from
        // being used.
        if (root == nullptr)
            NRV_LOG_LOCATED("gui", CLog::kError, " Error on opening XML document ", path);
        xml_tools::CheckNode(root, __FILE__, __LINE__, "rootnode");

        std::map<std::string, ParameterItemList> lists;
        // The lists are complete before the first param is read, so a param may stand in the file
        // ahead of the list it names.
        for (const Node* list = root->first_node("item_list"); list != nullptr; list = list->next_sibling("item_list"))
        {
            const std::string name = xml_tools::Text(Required(list, "name"));
            // Tested before lists[name] creates the entry; otherwise ReadItems would append a
            // second list to the first.
            if (lists.count(name) != 0)
                NRV_THROW("Duplicated Item List name " + name);
            ParameterItemList& items = lists[name];
            ReadItems(list, items.mItemValues, items.mItemTexts, "item list " + name);
        }
        // A param without an id ends the load at once; those behind it are not read.
        for (const Node* param = root->first_node("param"); param != nullptr; param = param->next_sibling("param"))
            if (!ReadParam(param, lists, descriptions, idConverter))
                return false;
    }
    catch (const std::exception&)
    {
        // Standard exceptions from the whole block end here, including those thrown by
        // idConverter.
        log->Log("gui", CLog::kError, "[XML] Error on parse file ", path);
        return false;
    }
    log->Log("gui", CLog::kNotice, "[XML] Parse file OK");
    return true;
}
} // namespace Velmora::LoadParameterUtil
