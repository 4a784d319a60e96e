/*
 * Turns the "replace" and "group" children of a description element into a flat list of copies and
 * writes the aliases of a copy into the context. ReplaceNodeGetListOfAliasMap chooses the units,
 * the element and then its groups, and ExpandReplace turns each "replace" of a unit into one alias
 * map per index and item. ApplyAliases takes one such map, puts it into the string constants
 * through ReplaceConstants and then sets numeric variables. The entries keep plain node pointers,
 * so the XML tree must outlive the list.
 */
#include "uilibrary/base/AliasExpansion.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
// No real description comes near; a range such as 0 to 999999999 would exhaust memory.
constexpr std::size_t kMaxEntries = 10000;
// An alias that names its own constant doubles it with every copy: refused long before memory runs out.
constexpr std::size_t kMaxConstantLength = 1 << 20;

// How an index is spelled. The letter forms count from 0, so index 2 is "2", "c" or "C".
enum class IndexForm
{
    Decimal,
    Lower,
    Upper,
};

// One of the src2, src3, ... aliases of a "replace". It runs in step with the main range: its
// index is start plus the distance from the first main index.
struct IndexedAlias
{
    std::string name;
    long long start = 0;
    IndexForm form = IndexForm::Decimal;
};

// Copies by length, since a RapidXML name need not end in a zero character.
std::string Name(const XmlNode* node) { return std::string(node->name(), node->name_size()); }

const XmlAttribute* Attribute(const XmlNode* node, const std::string& name)
{
    return node->first_attribute(name.c_str(), name.size());
}

// A missing attribute and an empty one both give "", so code that must tell them apart tests the
// pointer.
std::string Value(const XmlAttribute* attribute)
{
    return attribute != nullptr ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSingleLetter(const XmlAttribute* attribute)
{
    return attribute != nullptr && attribute->value_size() == 1 && IsAsciiLetter(attribute->value()[0]);
}
// Changes A to Z only, so for a letter Lower(c) == c means it was lower case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The letter forms need an index from 0 to 25. ExpandReplace ensures this: main bounds are letters
// themselves, and the end of each secondary letter run is checked beforehand.
std::string WriteIndex(long long index, IndexForm form)
{
    switch (form)
    {
    case IndexForm::Lower:
        return std::string(1, static_cast<char>('a' + index));
    case IndexForm::Upper:
        return std::string(1, static_cast<char>('A' + index));
    case IndexForm::Decimal:
        break;
    }
    return std::to_string(index);
}

// An index bound read as an expression, truncated toward zero; an absent one counts as 0.
long long ReadBound(const XmlAttribute* attribute, SmartComponentAttributes& context, const std::string& element)
{
    if (attribute == nullptr)
        return 0;
    // "7/2" gives 3 and "-7/2" gives -3.
    const double value = std::trunc(ArithmeticExpression::Evaluate(Value(attribute), context.mVariables));
    // Written as a negated range test so that NaN, as from "0/0", fails too. The int range also
    // keeps the cast defined and the later long long arithmetic on the bounds from overflowing.
    if (!(value >= INT_MIN && value <= INT_MAX))
        NRV_THROW("Array too large in " + element);
    return static_cast<long long>(value);
}

std::string RequireAliasName(const XmlAttribute* attribute, const std::string& element)
{
    std::string name = Value(attribute);
    if (name.empty())
        NRV_THROW("Empty alias name in " + element);
    return name;
}

std::vector<XmlNode*> ChildElements(XmlNode* node, const char* name)
{
    std::vector<XmlNode*> children;
    for (XmlNode* child = node->first_node(name); child != nullptr; child = child->next_sibling(name))
        if (child->type() == rapidxml::node_element)
            children.push_back(child);
    return children;
}

// Appends the copies of one "replace", index by index and, within an index, item by item. A range
// 1 to 3 with two items gives six entries: 1 with both items, then 2, then 3. A range whose end
// lies before its start adds nothing.
void ExpandReplace(XmlNode* replace, XmlNode* unit, const std::string& element, SmartComponentAttributes& context,
                   std::vector<AliasExpansionEntry>& entries)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    // May stay empty: the range then only sets the number of copies and drives the secondary
    // aliases.
    const std::string primary = Value(Attribute(replace, "src"));

    const XmlAttribute* from = Attribute(replace, "from");
    const XmlAttribute* to = Attribute(replace, "to");
    long long first = 0;
    long long last = 0;
    IndexForm primaryForm = IndexForm::Decimal;
    // Letters count only when both ends are single letters; otherwise both are expressions, where
    // a letter is a variable name. The case of "from" decides the output: "b" to "D" gives 1 to 3,
    // written b, c, d.
    if (IsSingleLetter(from) && IsSingleLetter(to))
    {
        first = Lower(from->value()[0]) - 'a';
        last = Lower(to->value()[0]) - 'a';
        primaryForm = Lower(from->value()[0]) == from->value()[0] ? IndexForm::Lower : IndexForm::Upper;
    }
    else
    {
        first = ReadBound(from, context, element);
        last = ReadBound(to, context, element);
    }

    std::vector<IndexedAlias> secondary;
    // Numbering starts at 2 and must have no gap, as the first missing number ends the search.
    for (int k = 2;; ++k)
    {
        const XmlAttribute* src = Attribute(replace, "src" + std::to_string(k));
        if (src == nullptr)
            break;
        IndexedAlias alias;
        alias.name = RequireAliasName(src, element);
        const XmlAttribute* start = Attribute(replace, "from" + std::to_string(k));
        // Decided for each alias alone, so a numeric main range can run beside letters.
        if (IsSingleLetter(start))
        {
            const char c = start->value()[0];
            alias.start = Lower(c) - 'a';
            alias.form = Lower(c) == c ? IndexForm::Lower : IndexForm::Upper;
            // Checks the last letter before a copy is made. Start "x" is 23: three indices end at
            // 25, "z", while four reach 26 and throw.
            if (alias.start + (last - first) > 25)
                NRV_THROW("Can't use letters in array node because it would go after Z.");
        }
        else
        {
            alias.start = ReadBound(start, context, element);
        }
        secondary.push_back(alias);
    }

    const std::vector<XmlNode*> items = ChildElements(replace, "item");
    // A reversed range would make the count zero or negative, and the loop below does not run for
    // it.
    if (last >= first)
    {
        const long long copies = (last - first + 1) * static_cast<long long>(items.empty() ? 1 : items.size());
        // Counts entries of earlier units too, so the limit holds for the whole element. The
        // subtraction cannot wrap, because both places that add entries check the limit first.
        if (copies > static_cast<long long>(kMaxEntries - entries.size()))
            NRV_THROW("Array too large in " + element);
    }

    for (long long i = first; i <= last; ++i)
    {
        // New for each index but shared by its items, so an alias set by one item is still present
        // for the next unless overwritten.
        AliasMap aliases;
        if (!primary.empty())
            aliases[primary] = WriteIndex(i, primaryForm);
        // Written after the main alias, so a secondary alias of the same name replaces it.
        for (const IndexedAlias& alias : secondary)
            aliases[alias.name] = WriteIndex(alias.start + (i - first), alias.form);

        if (items.empty())
        {
            log->Log("gui", CLog::kNotice, "[XML] Array - Duplicate node - No item - Add one duplicate. Src = ", primary,
                     " Dest = ", i);
            entries.push_back({aliases, unit});
            continue;
        }
        for (XmlNode* item : items)
        {
            const XmlAttribute* src = Attribute(item, "src");
            const XmlAttribute* dest = Attribute(item, "dest");
            xml_tools::CheckAttribute(src, __FILE__, __LINE__, "src");
            xml_tools::CheckAttribute(dest, __FILE__, __LINE__, "dest");
            const std::string srcName = RequireAliasName(src, element);
            // The text is resolved against the map as built so far: the index aliases and earlier
            // src/dest pairs. The right side is evaluated before the alias is stored, so a dest
            // that names its own alias reads the previous text.
            aliases[srcName] = ReplaceAliases(Value(dest), aliases);
            for (int k = 2;; ++k)
            {
                const XmlAttribute* srcK = Attribute(item, "src" + std::to_string(k));
                if (srcK == nullptr)
                    break;
                const std::string destName = "dest" + std::to_string(k);
                const XmlAttribute* destK = Attribute(item, destName);
                xml_tools::CheckAttribute(destK, __FILE__, __LINE__, destName);
                aliases[RequireAliasName(srcK, element)] = ReplaceAliases(Value(destK), aliases);
            }
            log->Log("gui", CLog::kNotice, "[XML] Array - Duplicate node - Item - Add one duplicate. Src = ", Value(src),
                     " Dest = ", Value(dest));
            // Stores a copy of the map, so later items do not alter this entry.
            entries.push_back({aliases, unit});
        }
    }
}
} // namespace

// Works in place and in key order, so a later alias sees the new text of an earlier one: with a =
// "1" and b = "a", constant b becomes "1". A throw midway leaves the constants already written
// changed.
void ReplaceConstants(const AliasMap& aliases, std::map<std::string, std::string>& constants)
{
    for (const auto& [name, text] : aliases)
    {
        // Uses find because operator[] would silently create the unknown constant.
        const auto constant = constants.find(name);
        if (constant == constants.end())
            NRV_THROW("Constants " + name + " has not be defined in constants");
        // Substituted first, so the constant's old value still reads while its new text is made.
        std::string value = ReplaceAliases(text, constants);
        if (value.size() > kMaxConstantLength)
            NRV_THROW("Constant " + name + " is too long");
        constant->second = std::move(value);
    }
}

void ApplyAliases(const AliasMap& aliases, SmartComponentAttributes& context)
{
    ReplaceConstants(aliases, context.mConstants);
    // Reads the alias's own text, not the substituted constant: b = "a" sets no variable even if
    // constant b became "1". Text that is no number leaves an existing variable of that name as it
    // was.
    for (const auto& [alias, text] : aliases)
    {
        try
        {
            std::size_t consumed = 0;
            const double number = Numbers::ToDouble(text, &consumed);
            // Requires the number to fill the text, so "12px" does not become 12.
            if (consumed == text.size())
                context.mVariables[alias] = number;
        }
        catch (const std::invalid_argument&)
        {
        }
        catch (const std::out_of_range&)
        {
        }
    }
}

// Copies come out in unit order, then "replace" order, then index and item order. An element with
// two groups and no "replace" anywhere gives three entries: itself and each group.
std::vector<AliasExpansionEntry> ReplaceNodeGetListOfAliasMap(XmlNode* element, SmartComponentAttributes& context)
{
    const std::string elementName = Name(element);

    // The element stays the first unit even when it has groups, so its own copies precede theirs.
    std::vector<XmlNode*> units{element};
    bool groupSeen = false;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        // Skips text and comments, which may therefore stand between groups.
        if (child->type() != rapidxml::node_element)
            continue;
        if (Name(child) == "group")
        {
            groupSeen = true;
            units.push_back(child);
        }
        else if (groupSeen)
        {
            // Other children may precede the first group but not follow one: "replace" then
            // "group" passes, "group" then "replace" throws.
            NRV_THROW("Group failed in " + elementName +
                      ": as soon as there is a group, we cant have different children - move it to a group wihtout "
                      "replace");
        }
    }

    std::vector<AliasExpansionEntry> entries;
    for (XmlNode* unit : units)
    {
        const std::vector<XmlNode*> replaces = ChildElements(unit, "replace");
        if (replaces.empty())
        {
            // This path bypasses the check in ExpandReplace, so the limit is tested here as well.
            if (entries.size() >= kMaxEntries)
                NRV_THROW("Array too large in " + elementName);
            entries.push_back({AliasMap(), unit});
            continue;
        }
        // Several "replace" children add up and do not multiply: ranges of 3 and 4 give 7 entries,
        // not 12.
        for (XmlNode* replace : replaces)
            ExpandReplace(replace, unit, elementName, context, entries);
    }
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, "[XML] Array - Duplicate node ", entries.size(),
                                         " times.");
    return entries;
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
