// The single-purpose queries: counts, a preset's file and identity, name lists and the preset
// lists the preset manager reads.
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "app/core/Log.h"
#include "basictools/NumberReaders.h"

#include <cstdlib>
#include <cstring>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Reads the preset database for the preset browser: each method builds one SQL statement, binds
// the caller's values to its placeholders and returns what was read. Full preset rows share one
// prefix, are copied by position into PresetDataId by the row callbacks, and go through
// ReadPresetList or GetPresetDataId. List methods collect filters in an SqlCondition, whose text
// and values must grow together so that each value meets its own placeholder. The inner joins
// below drop a preset whose instrument, type, sound designer or pack key has no matching row.
constexpr const char* kPresetRowJoins =
    " INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN Types t ON t.key_id = pi.type INNER JOIN "
    "Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack ";
// The order of these columns is a contract with FillPresetDataId, which reads them by index: 0 is
// the key, 7 the favourite flag, 8 the factory flag, 10 the mode. A column added or moved here
// needs the same change there and in kPresetRowColumns.
constexpr const char* kPresetRowFields =
    "SELECT pi.key_id, pi.name AS presetName, i.key_id AS instruID, i.version AS instruVers, sd.name AS sdName, "
    "t.name AS typeName, p.name AS pkName, pi.favorite AS pFav, p.factory as pkFactory, pi.comment, pi.mode ";
constexpr const char* kFromBlock = " FROM Preset_Id pi ";
constexpr const char* kInstrumentJoin = " INNER JOIN Instruments i ON i.key_id = pi.instrument_key ";
constexpr int kPresetRowColumns = 11;

// Joined once, on the first call, and kept for the life of the program, so the returned reference
// stays valid. It ends after the joins, ready for a WHERE or ORDER BY.
const std::string& PresetRowPrefix()
{
    static const std::string prefix = std::string(kPresetRowFields) + kFromBlock + kPresetRowJoins;
    return prefix;
}

// Names of the schema only: letters, digits and underscores.
bool IsPlainName(const std::string& name)
{
    // Table and column names cannot be bound as placeholders, so ListNames pastes them into the
    // SQL and relies on this check first. An empty name fails, as do spaces, quotes and dots.
    if (name.empty())
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Gives one value per key, in the order of the keys, to match a placeholder list made from the
// same vector's size.
SqlValues KeyValues(const std::vector<std::string>& keys)
{
    SqlValues values;
    values.reserve(keys.size());
    for (const auto& key : keys)
        values.emplace_back(KeyFromText(key));
    return values;
}

std::string Column(char** values, int column)
{
    // A NULL column arrives as a null pointer, which std::string must not be built from, so it
    // becomes an empty string.
    return values[column] != nullptr ? values[column] : "";
}

bool IsOne(char** values, int column)
{
    // Only the exact text "1" counts as set; NULL, "0" and "2" all give false.
    return values[column] != nullptr && std::strcmp(values[column], "1") == 0;
}

// Needs a row of at least kPresetRowColumns columns, which both callbacks check beforehand. The
// key in column 0 is not copied, and characteristics are left alone because they come from another
// query.
void FillPresetDataId(PresetDataId& id, char** values)
{
    id.name = Column(values, 1);
    id.instrument = Numbers::Atoi(Column(values, 2).c_str());
    id.instrumentVersion = Column(values, 3);
    id.soundDesigner = Column(values, 4);
    id.type = Column(values, 5);
    id.pack = Column(values, 6);
    id.factory = IsOne(values, 8);
    id.comment = Column(values, 9);
    id.favourite = IsOne(values, 7);
    id.mode = Numbers::Atoi(Column(values, 10).c_str());
    // This is the time of reading, not a value stored with the preset.
    id.timeStamp = CurrentUnixTime();
}

int ReadOnePresetRow(void* user, int columns, char** values, char** /*names*/)
{
    if (user != nullptr && columns >= kPresetRowColumns)
        FillPresetDataId(*static_cast<PresetDataId*>(user), values);
    return 0;
}

int AppendPresetRow(void* user, int columns, char** values, char** /*names*/)
{
    // A row with too few columns is skipped rather than read past its end.
    if (user == nullptr || columns < kPresetRowColumns)
        return 0;
    auto& list = *static_cast<std::vector<PresetDataId>*>(user);
    list.emplace_back();
    FillPresetDataId(list.back(), values);
    return 0;
}

// The condition must hold exactly one placeholder, since one value goes with it. For kAnyMode
// nothing is added, so presets of every mode pass.
void AppendMode(SqlCondition& conditions, int mode, const char* condition)
{
    if (mode != PresetBrowserController::kAnyMode)
        AppendCondition(conditions, {condition, {std::int64_t{mode}}});
}

void AppendInstrument(SqlCondition& conditions, int instrument)
{
    // The condition names the alias pi, so the statement it joins must use that alias for
    // Preset_Id.
    if (instrument != PresetBrowserController::kAnyInstrument)
        AppendCondition(conditions, {" pi.instrument_key =?", {std::int64_t{instrument}}});
}

// Pack name and factory conditions of the preset manager's lists.
void AppendPack(SqlCondition& conditions, const std::string& pack, int selector)
{
    if (!pack.empty())
        AppendCondition(conditions, {" p.name = ?", {pack}});
    // Needs the Packs table under the alias p. kUserPacks binds 0, and any other selector except
    // kAllPacks binds 1.
    if (selector != PresetBrowserController::kAllPacks)
        AppendCondition(conditions,
                        {" p.factory = ?", {std::int64_t{selector == PresetBrowserController::kUserPacks ? 0 : 1}}});
}
} // namespace

std::uint32_t PresetBrowserController::CountPresets()
{
    std::uint32_t count = 0;
    const auto& hostKeys = mPresetDatabase.GetHostInstrumentKeys();
    Database& database = mPresetDatabase.GetDatabase();
    // Without host keys the whole table is counted, which also avoids an empty IN list. With three
    // keys, three placeholders are bound to three values.
    if (hostKeys.empty())
        database.QueryFirstNumber("SELECT COUNT(key_id) FROM Preset_Id", count);
    else
        database.QueryFirstNumber("SELECT COUNT(key_id) FROM Preset_Id WHERE instrument_key IN (" +
                                      SqlPlaceholders(hostKeys.size(), ",") + ")",
                                  count, KeyValues(hostKeys));
    return count;
}

std::string PresetBrowserController::GetPresetFilePath(const PresetDataId& id)
{
    std::string path;
    // The name alone may match several presets, so the instrument key and pack name narrow the
    // search. The path stays empty if the query finds nothing.
    mPresetDatabase.GetDatabase().QueryFirstText(
        "SELECT file_path FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.name=? AND "
        "pi.instrument_key=? AND p.name=?",
        path, {id.name, std::int64_t{id.instrument}, id.pack});
    return path;
}

bool PresetBrowserController::PresetNameExists(const std::string& name)
{
    std::string path;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT file_path FROM Preset_Id WHERE name=?", path, {name});
    // Existence is judged by the file path, so a row with an empty path counts as absent. The
    // match covers every instrument and pack.
    return !path.empty();
}

bool PresetBrowserController::PackExists(const std::string& pack)
{
    std::string name;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT name FROM Packs WHERE name=?", name, {pack});
    return !name.empty();
}

PresetDataId PresetBrowserController::GetPresetDataId(std::int32_t key)
{
    PresetDataId id;
    // If no row has this key the callback never runs, and the returned id keeps its default
    // fields.
    mPresetDatabase.GetDatabase().Execute(PresetRowPrefix() + " WHERE pi.key_id=?", {std::int64_t{key}},
                                          ReadOnePresetRow, &id);
    // A preset can have several characteristics, so they are read apart from the single row. The
    // lists from ReadPresetList do not fill this field.
    ReadCharacteristicNames({std::to_string(key)}, id.characteristics);
    return id;
}

std::vector<std::string> PresetBrowserController::ListPacks(int selector, int mode, int instrument)
{
    // Stays empty for a selector that is neither factory nor user, and then ListNames receives no
    // filter column and adds no factory condition.
    std::string factory;
    if (selector == kFactoryPacks)
        factory = "1";
    else if (selector == kUserPacks)
        factory = "0";
    return ListNames("Packs", mode, instrument, "pack", factory.empty() ? "" : "factory", factory);
}

std::vector<std::string> PresetBrowserController::ListTypes(int mode, int instrument)
{
    return ListNames("Types", mode, instrument, "type", "", "");
}

// The inner join to Preset_Id means only names used by at least one matching preset are returned.
// For ListPacks with kUserPacks and a given mode, the conditions are the mode and then t.factory,
// bound to the mode and "0" in that order.
std::vector<std::string> PresetBrowserController::ListNames(const std::string& table, int mode, int instrument,
                                                            const std::string& presetColumn,
                                                            const std::string& filterColumn,
                                                            const std::string& filterValue)
{
    std::vector<std::string> names;
    if (!IsPlainName(table) || !IsPlainName(presetColumn) || (!filterColumn.empty() && !IsPlainName(filterColumn)))
    {
        CSingleton<CLog>::GetInstance()->LogError("database", "ListNames : not a name of the schema: ", table, " ",
                                                  presetColumn, " ", filterColumn);
        return names;
    }
    SqlCondition conditions;
    AppendMode(conditions, mode, " pi.mode =?");
    AppendInstrument(conditions, instrument);
    // The column name has passed IsPlainName above; the value is bound instead of being pasted in.
    // Both must be non-empty for the filter to apply.
    if (!filterColumn.empty() && !filterValue.empty())
        AppendCondition(conditions, {"t." + filterColumn + " = ?", {filterValue}});
    const std::string sql = "SELECT DISTINCT(t.name) FROM " + table + " t  INNER JOIN Preset_Id pi ON pi." +
                            presetColumn + " = t.key_id " + (instrument == kAnyInstrument ? "" : kInstrumentJoin) +
                            conditions.text + " ORDER BY LOWER(t.name) ASC";
    mPresetDatabase.GetDatabase().QueryAllTexts(sql, names, conditions.values);
    return names;
}

// Reads Packs directly, so packs without presets are included, unlike in ListPacks. No order is
// requested.
std::vector<std::string> PresetBrowserController::GetPackNames(int selector)
{
    std::string sql = "SELECT name FROM Packs ";
    if (selector == kFactoryPacks)
        sql += "WHERE factory = 1";
    else if (selector == kUserPacks)
        sql += "WHERE factory = 0";
    std::vector<std::string> names;
    mPresetDatabase.GetDatabase().QueryAllTexts(sql, names);
    return names;
}

std::vector<PresetDataId> PresetBrowserController::ReadPresetList(const std::string& conditions,
                                                                  const SqlValues& values, const std::string& orderBy)
{
    Database& database = mPresetDatabase.GetDatabase();
    std::uint32_t count = 0;
    // Uses the same joins and conditions as the list query, so the count fits the rows to be read.
    // It only sizes the reservation; the vector still grows if more rows arrive.
    database.QueryFirstNumber(std::string("SELECT COUNT(pi.key_id) ") + kFromBlock + kPresetRowJoins + conditions,
                              count, values);
    std::vector<PresetDataId> presets;
    presets.reserve(count);
    const std::string sql = PresetRowPrefix() + conditions + orderBy;
    if (values.empty())
        database.Execute(sql, AppendPresetRow, &presets);
    else
        database.Execute(sql, values, AppendPresetRow, &presets);
    return presets;
}

std::vector<PresetDataId> PresetBrowserController::ListPresetsByName(int mode, int instrument)
{
    SqlCondition conditions;
    AppendMode(conditions, mode, "  pi.mode =?");
    AppendInstrument(conditions, instrument);
    return ReadPresetList(conditions.text, conditions.values, " ORDER BY LOWER(pi.name) ASC");
}

std::vector<PresetDataId> PresetBrowserController::ListPresetsByTypeAndPack(int mode, const std::string& pack,
                                                                            int selector, const std::string& type,
                                                                            int instrument)
{
    SqlCondition conditions;
    // The order of these calls fixes the order of the bound values: pack name, factory flag, type,
    // mode, instrument. An empty pack or type adds no condition.
    AppendPack(conditions, pack, selector);
    if (!type.empty())
        AppendCondition(conditions, {"t.name = ? ", {type}});
    AppendMode(conditions, mode, "  pi.mode =?");
    AppendInstrument(conditions, instrument);
    // Sorts by type name only, so the order of presets within one type is not defined.
    return ReadPresetList(conditions.text, conditions.values, " ORDER BY LOWER(t.name) ASC");
}

std::vector<std::string> PresetBrowserController::GetTypeNames(int mode, const std::string& pack, int selector,
                                                               int instrument)
{
    SqlCondition conditions;
    AppendPack(conditions, pack, selector);
    AppendMode(conditions, mode, "  pi.mode =?");
    AppendInstrument(conditions, instrument);
    // Packs is joined even when no pack filter is set, because the conditions from AppendPack
    // refer to the alias p.
    const std::string sql = std::string("SELECT DISTINCT(t.name) FROM Types t INNER JOIN Preset_Id pi ON pi.type = "
                                        "t.key_id INNER JOIN Packs p ON pi.pack = p.key_id ") +
                            (instrument == kAnyInstrument ? "" : kInstrumentJoin) + conditions.text +
                            " ORDER BY LOWER(t.name) ASC";
    std::vector<std::string> names;
    mPresetDatabase.GetDatabase().QueryAllTexts(sql, names, conditions.values);
    return names;
}

void PresetBrowserController::ReadCharacteristicNames(const std::vector<std::string>& presetKeys,
                                                      std::vector<std::string>& names)
{
    // With no keys the IN list would be empty, so names is left as it was.
    if (presetKeys.empty())
        return;
    // The subquery only tests membership, so a characteristic shared by several presets still
    // yields one row. The order is not defined.
    mPresetDatabase.GetDatabase().QueryAllTexts(
        "SELECT name FROM Characteristics WHERE key_id IN (SELECT Characteristic_key FROM Preset_Characteristics "
        "WHERE preset_key IN (" +
            SqlPlaceholders(presetKeys.size(), ",") + ") )",
        names, KeyValues(presetKeys));
}

std::string PresetBrowserController::GetInstrumentNameByKey(std::int32_t key)
{
    std::string name;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT name FROM Instruments WHERE key_id = ?", name,
                                                 {std::int64_t{key}});
    return name;
}

// Includes types that no preset uses, unlike ListTypes, and asks for no order.
std::vector<std::string> PresetBrowserController::GetAllTypeNames()
{
    std::vector<std::string> names;
    mPresetDatabase.GetDatabase().QueryAllTexts("SELECT name FROM Types", names);
    return names;
}

void PresetBrowserController::GetAllCharacteristicNames(std::vector<std::string>& names)
{
    mPresetDatabase.GetDatabase().QueryAllTexts("SELECT name FROM Characteristics ORDER BY LOWER(name) ASC", names);
}

void PresetBrowserController::GetPresetCharacteristics(const std::vector<std::string>& presetKeys,
                                                       std::vector<std::string>& names)
{
    if (presetKeys.empty())
        return;
    // The join gives one row per link, so two presets sharing a characteristic would list it twice
    // without DISTINCT. Unlike ReadCharacteristicNames, the result is sorted by name.
    mPresetDatabase.GetDatabase().QueryAllTexts(
        "SELECT DISTINCT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
        "pc.characteristic_key = c.key_id WHERE pc.preset_key IN (" +
            SqlPlaceholders(presetKeys.size(), ", ") + ") ORDER BY c.name ASC",
        names, KeyValues(presetKeys));
}
} // namespace Velmora::JuceVelmoraLib
