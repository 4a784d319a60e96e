#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Holds one loaded shared library; releasing it (or destruction) frees the library.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary() { Release(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The flag has no effect; true when the library was loaded.
    bool LoadLibrary(const char* path, bool flag);
    void* GetProcAddress(const char* name) const;
    void Release();
    bool IsLoaded() const { return mHandle != nullptr; }

private:
    void* mHandle = nullptr;
};

class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(std::int32_t code, const std::string& message)
        : std::runtime_error(message)
        , mCode(code)
    {
    }
    std::int32_t GetCode() const { return mCode; }

private:
    std::int32_t mCode;
};

// Row callback of the sqlite3_exec form: user pointer, column count, values (each may be null),
// column names; answers 0 to go on.
using RowCallback = int (*)(void*, int, char**, char**);

// The SQLite entry points one connection calls, bound from the library it loaded itself.
struct SqliteApi;

// One row of a running statement, each column read in its stored type.
class SqlRow
{
public:
    SqlRow(const SqliteApi& api, void* statement, int columns)
        : mApi(api)
        , mStatement(statement)
        , mColumns(columns)
    {
    }
    int Columns() const { return mColumns; }
    // "" for null.
    const char* Text(int column) const;
    // The column as a whole number (SQLite's conversion for text; 0 for null).
    std::int64_t Number(int column) const;
    // True when the column holds an integer (not text, real, blob or null).
    bool IsInteger(int column) const;

private:
    const SqliteApi& mApi;
    void* mStatement;
    int mColumns;
};

// Row callback reading the columns typed; answers 0 to go on.
using TypedRowCallback = int (*)(void*, const SqlRow&);

// A value for one "?" of a statement.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlValues = std::vector<SqlValue>;

// Where the SQLite library is looked for first: beside the database's folder.
std::string SqliteLibraryPathBeside(const std::string& databasePath);

class Database
{
public:
    static constexpr std::int32_t kNotLoaded = 57005;

    Database(const std::string& path, std::int32_t busyTimeout);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void openDatabase(const std::string& path, std::int32_t busyTimeout);
    // True when the file is damaged: the check completed with an answer other than "ok", or the
    // file is not a database or is corrupt. A busy or otherwise failing check is not damage.
    bool IntegrityCheck();
    void ReCreateDatabase();

    std::int32_t Execute(const std::string& sql, RowCallback callback = nullptr, void* user = nullptr);
    // The values are bound to the "?" parameters in order, across the statements of the text.
    std::int32_t Execute(const std::string& sql, const SqlValues& values, RowCallback callback = nullptr,
                         void* user = nullptr);

    // As above, the rows read typed: numbers never pass through text.
    std::int32_t Execute(const std::string& sql, const SqlValues& values, TypedRowCallback callback, void* user);

    std::int32_t GetUserVersion();
    void SetUserVersion(std::int32_t version);
    void Checkpoint(bool full);
    // True when the connection is inside a transaction.
    bool InTransaction() const;

    bool IsLoaded() const { return mLoaded; }
    std::int32_t GetBusyTimeout() const { return mBusyTimeout; }
    void SetBusyTimeout(std::int32_t milliseconds);
    const std::string& GetPath() const { return mPath; }

    std::int32_t QueryFirstText(const std::string& sql, std::string& text, const SqlValues& values = {});
    std::int32_t QueryFirstNumber(const std::string& sql, std::uint32_t& number, const SqlValues& values = {});
    std::int32_t QueryAllTexts(const std::string& sql, std::vector<std::string>& texts, const SqlValues& values = {});
    std::int32_t QueryNamedTexts(const std::string& sql, std::map<std::string, std::string>& texts,
                                 const SqlValues& values = {});

private:
    // Where the rows go: one of the two callbacks, or neither.
    struct RowSink
    {
        RowCallback texts = nullptr;
        TypedRowCallback typed = nullptr;
        void* user = nullptr;
    };
    std::int32_t Run(const std::string& sql, const SqlValues* values, const RowSink& sink);
    std::int32_t RunOnce(const std::string& sql, const SqlValues* values, const RowSink& sink, std::string& error);
    void LoadSqlite();
    void Close();
    // Prepared single statements kept by their text; one in use is out of the cache, so two
    // threads never run the same statement object.
    void* TakeCachedStatement(const std::string& sql);
    void ReturnCachedStatement(const std::string& sql, void* statement);
    static constexpr std::size_t kCachedStatements = 64;
    std::mutex mCacheMutex;
    std::unordered_multimap<std::string, void*> mCachedStatements;

    SharedLibrary mSharedSQLite;
    void* mConnection = nullptr;
    std::string mPath;
    std::int32_t mBusyTimeout = 0;
    bool mLoaded = false;
    // Bound per connection: another connection loading another library never rebinds these.
    std::unique_ptr<SqliteApi> mApi;
};

// Runs "BEGIN" at construction and "ROLLBACK" at destruction unless committed.
class DatabaseTransaction
{
public:
    explicit DatabaseTransaction(Database& database);
    ~DatabaseTransaction();
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

    // Runs "COMMIT". When it fails while the connection is still inside the transaction, the
    // transaction is rolled back so later statements do not join it. Answers the commit's result.
    std::int32_t Commit();
    // Deletes a guard kept on the heap.
    void Destroy();

private:
    Database& mDatabase;
    bool mCommitted = false;
};

std::string EscapeSqlQuotes(const std::string& text);
// `count` "?" joined by `separator`, for an IN list or a row of values.
std::string SqlPlaceholders(std::size_t count, const char* separator = ",");
// A key given as text, read as the C conversion reads it (0 when it is no number).
std::int64_t KeyFromText(const std::string& key);
std::string CurrentUnixTimeText();
std::uint64_t CurrentUnixTime();

// The general row collectors.
int CollectFirstText(void* user, int columns, char** values, char** names);
int CollectFirstNumber(void* user, int columns, char** values, char** names);
int CollectAllTexts(void* user, int columns, char** values, char** names);
int CollectNamedTexts(void* user, int columns, char** values, char** names);
} // namespace Velmora::JuceVelmoraLib
