// The browser's result query and its filter lists' queries, assembled from the filter state and
// the lists' selections. Every outside value is bound; table and column names of the lists come
// from view descriptions and are taken only when they are plain names.
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/preset/BasicPresetManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// ReadResultRow reads these columns by position, counted from 0 with the leading key_id of
// ResultFields or PlaylistFields. Adding, removing or moving a column means changing its indexes
// and kResultColumns together.
constexpr const char* kResultFieldsTail =
    " pi.name AS pName, t.name AS tName, p.name AS pkName, pi.key_id AS pKey, pi.file_path AS pPath, sd.name AS "
    "sdName, p.name AS packName, t.name AS typeName, i.name AS iName, pi.key_id AS pID, pi.instrument_key, "
    "pi.favorite, p.factory, pi.mode ";
constexpr const char* kQueriesFromBlock = " FROM Preset_Id pi ";
// The aliases t, i, p and sd made here are used by the sort expressions and the list queries. As
// inner joins, they leave out presets that lack a type, instrument, pack or sound designer row.
constexpr const char* kResultJoins =
    "INNER JOIN Types t ON t.key_id = pi.type INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN "
    "Packs p ON p.key_id = pi.pack INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer ";
constexpr int kResultColumns = 15;

// DISTINCT applies to the whole row in SQL, despite the parentheses. It folds the repeated rows
// that the joins on characteristics can produce.
const std::string& ResultFields()
{
    static const std::string fields = std::string("SELECT DISTINCT(pi.key_id),") + kResultFieldsTail;
    return fields;
}

// Has no DISTINCT, so a preset placed in two slots of a playlist appears twice.
const std::string& PlaylistFields()
{
    static const std::string fields = std::string("SELECT pi.key_id,") + kResultFieldsTail;
    return fields;
}

// Letters, digits, underscores and the dot of an alias.
bool QueriesIsPlainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

void Append(SqlValues& values, const SqlValues& more)
{
    values.insert(values.end(), more.begin(), more.end());
}

// The prefix must not contain placeholders, because the values are passed on unchanged and would
// no longer line up with them.
SqlCondition Joined(const std::string& prefix, const SqlCondition& condition)
{
    return {prefix + condition.text, condition.values};
}

// SQL NULL arrives as a null pointer, from which a std::string must not be built, so it becomes
// empty text.
const char* Text(char** values, int column)
{
    return values[column] != nullptr ? values[column] : "";
}

// Numbers are read as numbers: the key, instrument, flags and mode columns hold integers. A flag
// counts only when its text is exactly "1", as it always did.
bool IsOne(const SqlRow& row, int column)
{
    return row.IsInteger(column) ? row.Number(column) == 1 : std::strcmp(row.Text(column), "1") == 0;
}

// Clamped to the int range, as the text reader clamps.
std::int32_t Whole(const SqlRow& row, int column)
{
    const std::int64_t value = row.Number(column);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Turns one row into a ResultRecord at the end of the vector passed as user. A row with another
// number of columns is left out, and 0 is returned as for a good row.
int ReadResultRow(void* user, const SqlRow& row)
{
    if (user == nullptr || row.Columns() != kResultColumns)
        return 0;
    ResultRecord record;
    record.id.name = row.Text(1);
    record.id.type = row.Text(2);
    record.id.pack = row.Text(3);
    record.key = Whole(row, 4);
    record.filePath = row.Text(5);
    record.id.soundDesigner = row.Text(6);
    // Columns 7, 8 and 10 repeat the pack, type and key already read, and the instrument name in
    // column 9 is not stored.
    record.id.instrument = Whole(row, 11);
    record.id.favourite = IsOne(row, 12);
    record.id.factory = IsOne(row, 13);
    record.id.mode = Whole(row, 14);
    static_cast<std::vector<ResultRecord>*>(user)->push_back(std::move(record));
    return 0;
}

int ReadNameList(void* user, int columns, char** values, char** /*names*/)
{
    if (user != nullptr && columns >= 1)
        static_cast<std::vector<std::string>*>(user)->emplace_back(Text(values, 0));
    return 0;
}

// Unlike ReadNameList, it reports a wrong column count by returning 1. Keys are collected as text
// and turned into numbers later by KeyFromText.
int ReadKeyList(void* user, int columns, char** values, char** /*names*/)
{
    if (columns != 1)
        return 1;
    if (user != nullptr)
        static_cast<std::vector<std::string>*>(user)->emplace_back(Text(values, 0));
    return 0;
}

std::vector<std::string> RunNameQuery(Database& database, const SqlCondition& query)
{
    std::vector<std::string> names;
    // BuildListQuery returns an empty query when it refuses a filter column. That gives no names
    // here and does not reach the database.
    if (!query.empty())
        database.Execute(query.text, query.values, ReadNameList, &names);
    return names;
}

// A sort column's expression with its direction, or empty for a column that sorts nothing.
std::string SortPart(std::int32_t column, bool descending)
{
    const char* expression = nullptr;
    // The column number picks one of these fixed expressions and does not get into the SQL itself.
    // LOWER makes the text columns sort without regard to case.
    switch (column)
    {
    case 1:
        expression = "LOWER(pi.name)";
        break;
    case 2:
        expression = "LOWER(t.name)";
        break;
    case 3:
        expression = "LOWER(sd.name)";
        break;
    case 4:
        expression = "pi.favorite";
        break;
    case 5:
        expression = "LOWER(i.name)";
        break;
    case 6:
        expression = "LOWER(p.name)";
        break;
    default:
        return {};
    }
    return std::string(expression) + (descending ? " DESC " : " ASC ");
}
} // namespace

// The first condition opens the WHERE and later ones are joined with AND. Any text already in the
// stream counts as having a WHERE, which holds for the characteristics clause that
// BuildFilterWhere may put first. Values are added in the order of their placeholders.
void AppendCondition(SqlCondition& stream, const SqlCondition& condition)
{
    if (condition.empty())
        return;
    stream.text += stream.text.empty() ? " WHERE " : " AND ";
    stream.text += condition.text;
    Append(stream.values, condition.values);
}

// Turns a list's selected names into a condition, looking up their keys first for plain lists.
// Empty text means that the list does not restrict the results.
SqlCondition BuildSelectionClause(Database& database, const IPresetFilterList& list, const std::string& joiner)
{
    const std::vector<std::string> selected = list.GetSelectedNames();
    SqlCondition clause;
    switch (list.GetKind())
    {
    case IPresetFilterList::Kind::Playlists:
        return clause;
    case IPresetFilterList::Kind::Characteristics:
        if (selected.empty())
            return clause;
        // This is not a bare condition but two joins with their own WHERE, so it must stand before
        // all other conditions. IN matches presets having any of the names; filterPresetList then
        // narrows them to those having all. The joiner is not used here.
        clause.text = "JOIN Preset_Characteristics pc0 ON pi.key_id = pc0.preset_key JOIN Characteristics c0 ON "
                      "pc0.characteristic_key = c0.key_id WHERE c0.name IN ( " +
                      SqlPlaceholders(selected.size(), " , ") + " )";
        clause.values.assign(selected.begin(), selected.end());
        return clause;
    case IPresetFilterList::Kind::Plain:
        break;
    }

    const std::string filterColumn = list.GetFilterColumn();
    if (selected.empty() && filterColumn.empty())
        return clause;
    const std::string table = list.GetTable();
    const std::string column = list.GetColumn();
    // Table and column names cannot be bound as values and are pasted into the SQL, hence the
    // check before any of them is used.
    if (!QueriesIsPlainName(table) || !QueriesIsPlainName(column) ||
        (!filterColumn.empty() && !QueriesIsPlainName(filterColumn)))
    {
        CSingleton<CLog>::GetInstance()->LogError("database",
                                                  "A filter list names no table or column of the schema: ", table, " ",
                                                  column, " ", filterColumn);
        return clause;
    }
    // Placeholders are positional: the selected names come first and the filter value, if there is
    // one, must follow them.
    SqlCondition keyQuery{"SELECT key_id FROM " + table + " WHERE name IN (" + SqlPlaceholders(selected.size(), ",") +
                              ")",
                          SqlValues(selected.begin(), selected.end())};
    if (!filterColumn.empty())
    {
        keyQuery.text += " AND " + filterColumn + " = ?";
        keyQuery.values.emplace_back(list.GetFilterValue());
    }
    std::vector<std::string> keys;
    database.Execute(keyQuery.text, keyQuery.values, ReadKeyList, &keys);
    // With column pi.type, joiner " OR " and keys 3 and 8, the text becomes "(pi.type=? OR
    // pi.type=?)" with the values 3 and 8. The brackets keep the ORs together when AppendCondition
    // adds further parts with AND. Without keys the text stays empty.
    for (const auto& key : keys)
    {
        clause.text += clause.text.empty() ? "(" : joiner;
        clause.text += column + "=?";
        clause.values.emplace_back(KeyFromText(key));
    }
    if (!clause.text.empty())
        clause.text += ")";
    return clause;
}

// Builds the query for the names that a list can offer under the given clause. For a plain list,
// where must already contain the joins that define the alias, as it does when it comes from
// GetWhereClause or Joined.
SqlCondition BuildListQuery(const IPresetFilterList& list, const SqlCondition& where, const std::string& alias)
{
    SqlCondition query;
    switch (list.GetKind())
    {
    case IPresetFilterList::Kind::Playlists:
        // The playlists are listed whatever the other filters say.
        query.text = "SELECT name FROM Playlists WHERE instrument_id = ? ORDER BY idx ASC";
        query.values.emplace_back(std::int64_t{GetCurrentInstrumentId()});
        return query;
    case IPresetFilterList::Kind::Characteristics:
        // The clause goes into a subquery because it may hold its own characteristics joins and a
        // GROUP BY. Outside it, pc and the alias are joined afresh, so the names found cover all
        // characteristics of the remaining presets and not just the selected ones.
        query.text = "SELECT DISTINCT " + alias +
                     ".name FROM (SELECT pi.Name AS pName, pi.key_id AS pKey FROM "
                     "Preset_Id pi " +
                     where.text +
                     ") AS res JOIN Preset_Characteristics pc ON res.pKey = pc.preset_key JOIN "
                     "Characteristics " +
                     alias + " ON pc.characteristic_key = " + alias + ".key_id ORDER BY LOWER(" + alias + ".name) ASC";
        query.values = where.values;
        return query;
    case IPresetFilterList::Kind::Plain:
        break;
    }
    query.text = "SELECT DISTINCT " + alias + ".name FROM Preset_Id pi " + where.text;
    query.values = where.values;
    const std::string filterColumn = list.GetFilterColumn();
    if (!filterColumn.empty())
    {
        if (!QueriesIsPlainName(filterColumn))
            return {};
        // A clause holding just the joins also gets AND. The condition then extends the last ON,
        // which for an inner join filters as a WHERE would.
        query.text += (where.text.empty() ? " WHERE " : " AND ") + alias + "." + filterColumn + " = ?";
        // Added after the clause's own values, since its placeholder comes last in the text.
        query.values.emplace_back(list.GetFilterValue());
    }
    query.text += " ORDER BY LOWER(" + alias + ".name) ASC";
    return query;
}

// Takes null pointers, unlike the single setters, which throw on them. HasMandatoryLists tells
// afterwards whether enough lists are present.
void PresetBrowserController::SetFilterLists(IPresetFilterList* factoryPacks, IPresetFilterList* userPacks,
                                             IPresetFilterList* types, IPresetFilterList* characteristics,
                                             IPlaylistsList* playlists, IPresetFilterList* instruments)
{
    mFactoryPacks = factoryPacks;
    mUserPacks = userPacks;
    mTypes = types;
    mCharacteristics = characteristics;
    mPlaylists = playlists;
    mInstruments = instruments;
}

// The instruments list is left out because the code works without it.
bool PresetBrowserController::HasMandatoryLists() const
{
    return mFactoryPacks != nullptr && mUserPacks != nullptr && mTypes != nullptr && mCharacteristics != nullptr &&
           mPlaylists != nullptr;
}

// Limits presets to the host's instruments. Two keys give an IN with two placeholders; no keys
// give an empty condition and so no limit.
SqlCondition PresetBrowserController::HostInstrumentCondition() const
{
    SqlCondition condition;
    const auto& keys = mPresetDatabase.GetHostInstrumentKeys();
    if (keys.empty())
        return condition;
    condition.text = "(pi.instrument_key IN (" + SqlPlaceholders(keys.size(), ",") + "))";
    for (const auto& key : keys)
        condition.values.emplace_back(KeyFromText(key));
    return condition;
}

// Delivers the conditions in separate parts, so that filterPresetList can leave a list's own part
// out of that list's query. Characteristics and favourites go straight into stream, which the
// callers pass in empty. With ignoreLists set, the selections are not looked at.
void PresetBrowserController::BuildFilterWhere(const std::string& searchText, bool favouritesOnly, SqlCondition& stream,
                                               SqlCondition& packs, SqlCondition& types, SqlCondition& instruments,
                                               SqlCondition& search, bool ignoreLists)
{
    Database& database = mPresetDatabase.GetDatabase();
    search = {};
    SqlCondition characteristics;
    SqlCondition factory;
    SqlCondition user;
    types = {};
    instruments = {};
    if (!ignoreLists)
    {
        if (mCharacteristics != nullptr)
            characteristics = BuildSelectionClause(database, *mCharacteristics, " OR ");
        if (mFactoryPacks != nullptr)
            factory = BuildSelectionClause(database, *mFactoryPacks, " OR ");
        if (mUserPacks != nullptr)
            user = BuildSelectionClause(database, *mUserPacks, " OR ");
        if (mTypes != nullptr)
            types = BuildSelectionClause(database, *mTypes, " OR ");
        if (mInstruments != nullptr)
            instruments = BuildSelectionClause(database, *mInstruments, " OR ");
    }
    // A preset has one pack, so the factory and user selections are combined with OR; as two
    // conditions joined by AND they would exclude each other. With both selected the result is "(
    // (...) OR (...) )", the factory values coming first like their placeholders.
    if (factory.empty())
        packs = user;
    else if (!user.empty())
    {
        packs.text = "( " + factory.text + " OR " + user.text + " )";
        packs.values = factory.values;
        Append(packs.values, user.values);
    }
    else
        packs = factory;
    // Without a selection, or without an instruments list, the host's instruments restrict.
    if (instruments.empty())
        instruments = HostInstrumentCondition();

    // The characteristics text comes first because it starts with JOIN, which SQL does not allow
    // after a WHERE.
    stream.text += characteristics.text;
    Append(stream.values, characteristics.values);
    if (favouritesOnly)
        AppendCondition(stream, {"(favorite='1')", {}});
    // The wildcards are added inside the SQL, so the search text itself stays a bound value. It
    // matches anywhere in the name without regard to case, and a % or _ typed by the user acts as
    // a LIKE wildcard.
    if (!searchText.empty())
        search = {" LOWER(pi.name) LIKE LOWER('%' || ? || '%') ", {searchText}};
}

// Joins the parts into one clause that starts with kResultJoins, ready to follow "Preset_Id pi" in
// BuildListQuery.
SqlCondition PresetBrowserController::GetWhereClause(const std::string& searchText, bool favouritesOnly,
                                                     bool ignoreLists)
{
    SqlCondition stream, packs, types, instruments, search;
    BuildFilterWhere(searchText, favouritesOnly, stream, packs, types, instruments, search, ignoreLists);
    for (const auto* condition : {&packs, &types, &instruments, &search})
        AppendCondition(stream, *condition);
    return Joined(kResultJoins, stream);
}

// Columns (2, ascending) and (1, descending) give " ORDER BY LOWER(t.name) ASC , LOWER(pi.name)
// DESC ". If the primary column sorts nothing, the secondary is ignored and there is no ORDER BY
// at all.
std::string PresetBrowserController::BuildOrderBy(std::int32_t primaryColumn, bool primaryDescending,
                                                  std::int32_t secondaryColumn, bool secondaryDescending)
{
    const std::string primary = SortPart(primaryColumn, primaryDescending);
    if (primary.empty())
        return {};
    const std::string secondary = SortPart(secondaryColumn, secondaryDescending);
    return " ORDER BY " + primary + (secondary.empty() ? "" : ", " + secondary);
}

// Replaces the results shared by both kinds of view. The pending index is reset because it pointed
// into the old rows. mCurrentIndex may stay, as FindPresetIndex checks it before using it.
void PresetBrowserController::RunResultQuery(const std::string& sql, const SqlValues& values)
{
    mPresetDatabase.mResults.clear();
    mPresetDatabase.mPendingIndex = -1;
    mPresetDatabase.GetDatabase().Execute(sql, values, ReadResultRow, &mPresetDatabase.mResults);
}

// Runs the result query, then asks for each list which names still fit the other filters, and
// passes these to the visible lists.
void PresetBrowserController::filterPresetList(const std::string& searchText, bool favouritesOnly,
                                               std::int32_t primaryColumn, bool primaryDescending,
                                               std::int32_t secondaryColumn, bool secondaryDescending)
{
    Velmora::CTiming timing("Time to filterPresetList");
    // The arguments are kept so that RefreshResults can repeat the query. The final 0 resets the
    // playlist number.
    mFilterState = {searchText, favouritesOnly, primaryColumn, primaryDescending, secondaryColumn, secondaryDescending,
                    0};
    Database& database = mPresetDatabase.GetDatabase();

    // The instruments list may be missing: the host's instruments then stand for it.
    const bool lists =
        mCharacteristics != nullptr && mTypes != nullptr && mFactoryPacks != nullptr && mUserPacks != nullptr;
    SqlCondition stream, packs, types, instruments, search;
    if (lists)
        BuildFilterWhere(searchText, favouritesOnly, stream, packs, types, instruments, search, false);
    const std::string orderBy = BuildOrderBy(primaryColumn, primaryDescending, secondaryColumn, secondaryDescending);
    // These copies are taken while stream holds just characteristics and favourites. Later
    // additions to stream, above all the GROUP BY, must not get into them, since more conditions
    // are still to be appended.
    SqlCondition forTypes = stream;
    SqlCondition forPacks = stream;
    SqlCondition forInstruments = stream;
    for (const auto* condition : {&packs, &types, &instruments, &search})
        AppendCondition(stream, *condition);

    // Handled after the loop above because GROUP BY must follow the complete WHERE. With two names
    // selected, a preset having one of them yields one row, fails the count of 2 and drops out.
    const std::size_t characteristics = mCharacteristics != nullptr ? mCharacteristics->GetSelectedNames().size() : 0;
    if (characteristics > 0)
    {
        // One joined row per selected characteristic a preset has: only those with all remain.
        stream.text += " GROUP BY pi.key_id  HAVING COUNT(pi.key_id) = ? ";
        stream.values.emplace_back(static_cast<std::int64_t>(characteristics));
    }
    RunResultQuery(ResultFields() + kQueriesFromBlock + kResultJoins + stream.text + orderBy, stream.values);

    std::vector<std::string> instrumentNames, typeNames, factoryNames, userNames, characteristicNames;
    if (mInstruments != nullptr)
    {
        // The instruments' own condition is left out, so that picking one instrument does not
        // remove the others from the choice. The types and packs below follow the same rule.
        for (const auto* condition : {&packs, &types, &search})
            AppendCondition(forInstruments, *condition);
        instrumentNames =
            RunNameQuery(database, BuildListQuery(*mInstruments, Joined(kResultJoins, forInstruments), "i"));
    }
    if (!lists)
        return;
    for (const auto* condition : {&packs, &instruments, &search})
        AppendCondition(forTypes, *condition);
    // One clause serves both pack lists. It leaves out the combined pack condition, so a selection
    // in one pack list does not narrow the other.
    for (const auto* condition : {&types, &instruments, &search})
        AppendCondition(forPacks, *condition);
    typeNames = RunNameQuery(database, BuildListQuery(*mTypes, Joined(kResultJoins, forTypes), "t"));
    factoryNames = RunNameQuery(database, BuildListQuery(*mFactoryPacks, Joined(kResultJoins, forPacks), "p"));
    userNames = RunNameQuery(database, BuildListQuery(*mUserPacks, Joined(kResultJoins, forPacks), "p"));
    // Uses the full stream with its grouping, so the names are those found on the presets that
    // remain. Picking a further one therefore still leaves at least one result.
    characteristicNames = RunNameQuery(database, BuildListQuery(*mCharacteristics, Joined(kResultJoins, stream), "c"));

    const std::pair<IPresetFilterList*, std::vector<std::string>*> matching[] = {
        {mFactoryPacks, &factoryNames},
        {mUserPacks, &userNames},
        {mTypes, &typeNames},
        {mInstruments, &instrumentNames},
        {mCharacteristics, &characteristicNames},
    };
    // Lists that are not visible keep the matching names they had.
    for (const auto& [list, names] : matching)
        if (list != nullptr && list->IsListVisible())
            list->SetMatchingNames(*names);
}

// Replaces the list's entire contents, whereas filterPresetList just passes it matching names. An
// empty query empties the list.
void PresetBrowserController::FillFilter(IPresetFilterList& list, const SqlCondition& query)
{
    std::vector<std::string> names;
    if (!query.empty())
        mPresetDatabase.GetDatabase().QueryAllTexts(query.text, names, query.values);
    list.ResizeToContent();
    list.SetItems(names, false, false);
}

void PresetBrowserController::RefreshResults()
{
    // Works from a copy because filterPresetList overwrites mFilterState while still using the
    // search text it was given by reference.
    const FilterState state = mFilterState;
    filterPresetList(state.searchText, state.favouritesOnly, state.primaryColumn, state.primaryDescending,
                     state.secondaryColumn, state.secondaryDescending);
}

// Refills the lists from the database and then loads the results again. Does nothing until the
// mandatory lists are present.
void PresetBrowserController::UpdateFilters()
{
    if (!HasMandatoryLists())
        return;
    // Selections, search and favourites are left out, so the lists offer everything that the
    // host's instruments allow.
    const SqlCondition where = GetWhereClause("", false, true);
    // The one-letter aliases p, t and i must match kResultJoins, while c is introduced by
    // BuildListQuery itself. The playlists query does not use its alias.
    const std::pair<IPresetFilterList*, const char*> lists[] = {
        {mFactoryPacks, "p"},    {mUserPacks, "p"},         {mTypes, "t"},
        {mCharacteristics, "c"}, {mPlaylists, "Playlists"}, {mInstruments, "i"},
    };
    for (const auto& [list, alias] : lists)
        if (list != nullptr)
            FillFilter(*list, BuildListQuery(*list, where, alias));
    // Both branches load into the same mResults, so just the one for the present mode may run.
    if (mPlaylistMode)
        ShowPlaylist(mFilterState.playlistNumber);
    else
        RefreshResults();
}

void PresetBrowserController::ClearFiltersAndFilter(const std::string& searchText, bool favouritesOnly,
                                                    std::int32_t primaryColumn, bool primaryDescending,
                                                    std::int32_t secondaryColumn, bool secondaryDescending)
{
    // The selections must be cleared before the query, because BuildFilterWhere reads them from
    // the lists.
    for (IPresetFilterList* list : {mFactoryPacks, mUserPacks, mTypes, mCharacteristics,
                                    static_cast<IPresetFilterList*>(mPlaylists), mInstruments})
        if (list != nullptr)
            list->ClearSelection();
    filterPresetList(searchText, favouritesOnly, primaryColumn, primaryDescending, secondaryColumn,
                     secondaryDescending);
}

// Loads a playlist of the current instrument into the results, in slot order, and updates the
// playlists list and the browser.
void PresetBrowserController::ShowPlaylist(std::int32_t number)
{
    // The outer joins keep a slot whose preset is no longer in the database: it still gives a row,
    // with NULL in the preset's columns. Inner joins would drop it and move the later slots up.
    static const std::string query =
        PlaylistFields() +
        " FROM Preset_Playlists ppl LEFT OUTER JOIN Preset_id pi ON pi.key_id = ppl.preset_key LEFT OUTER JOIN Types t "
        "ON t.key_id = pi.type LEFT OUTER JOIN Instruments i ON i.key_id = pi.instrument_key LEFT OUTER JOIN Packs p "
        "ON "
        "p.key_id = pi.pack LEFT OUTER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN Playlists "
        "pl "
        "ON pl.key_id = ppl.playlist_key WHERE pl.idx = ? and pl.instrument_id = ? ORDER BY ppl.idx ASC";
    // Remembered so that UpdateFilters and SelectPlaylistSlot can load the same playlist again.
    mFilterState.playlistNumber = number;
    mPresetDatabase.mResults.reserve(kPlaylistSlots);
    RunResultQuery(query, {std::int64_t{number}, std::int64_t{GetCurrentInstrumentId()}});
    if (mPlaylists != nullptr)
        mPlaylists->SelectPlaylist(number);
    if (mBrowser != nullptr)
        mBrowser->RefreshResults(false);
}
} // namespace Velmora::JuceVelmoraLib
