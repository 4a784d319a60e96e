/*
 * Runs SQL on one SQLite file through a library loaded at run time, whose functions are called
 * through a table of pointers. Construction loads the library, opens the file in write-ahead mode
 * and replaces it with an empty one if it is damaged. The Execute overloads and the Query helpers
 * lead to Run, which repeats a busy query, and on to RunOnce, which prepares or reuses a
 * statement, binds the values and hands rows to a callback. Completed statements wait in a cache
 * with its own mutex, and Close has to finalize them before the connection goes.
 */
#include "uilibrary/presetdb/Database.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kCategory = "database";
constexpr const char* kLibraryName = "/libsqlite3.so.0";
constexpr const char* kSystemLibrary = "libsqlite3.so.0";

constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kAbort = 4;
constexpr int kBusy = 5;
constexpr int kCorrupt = 11;
constexpr int kRange = 25;
constexpr int kNotADatabase = 26;
constexpr int kRow = 100;
constexpr int kDone = 101;
constexpr int kIntegerType = 1; // SQLITE_INTEGER
constexpr int kTransient = -1;  // SQLITE_TRANSIENT: SQLite copies the bound text

// Four runs with a pause between them add at most 150 ms of sleep to the busy timeout that SQLite
// applies inside its own calls.
constexpr int kBusyRuns = 4;
constexpr auto kBusyPause = std::chrono::milliseconds(50);

CLog& Log()
{
    return *CSingleton<CLog>::GetInstance();
}

// True for whatever stat can reach, a folder included.
bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0;
}
} // namespace

// Connections, statements and mutexes are plain void pointers here, since SQLite's own header is
// not included. The signatures must match its C interface exactly, because the cast in LoadSqlite
// hides a mismatch from the compiler. The table is put to use only when all its pointers were
// found, so callers do not test them one by one.
struct SqliteApi
{
    int (*close)(void*) = nullptr;
    int (*open)(const char*, void**) = nullptr;
    int (*busy_timeout)(void*, int) = nullptr;
    int (*exec)(void*, const char*, RowCallback, void*, char**) = nullptr;
    void (*free)(void*) = nullptr;
    int (*wal_checkpoint_v2)(void*, const char*, int, int*, int*) = nullptr;
    const char* (*errmsg)(void*) = nullptr;
    int (*prepare_v2)(void*, const char*, int, void**, const char**) = nullptr;
    int (*bind_text)(void*, int, const char*, int, void (*)(void*)) = nullptr;
    int (*bind_int64)(void*, int, long long) = nullptr;
    int (*bind_null)(void*, int) = nullptr;
    int (*step)(void*) = nullptr;
    int (*column_count)(void*) = nullptr;
    const unsigned char* (*column_text)(void*, int) = nullptr;
    long long (*column_int64)(void*, int) = nullptr;
    int (*column_type)(void*, int) = nullptr;
    const char* (*column_name)(void*, int) = nullptr;
    int (*finalize)(void*) = nullptr;
    char* (*expanded_sql)(void*) = nullptr;
    int (*get_autocommit)(void*) = nullptr;
    int (*reset)(void*) = nullptr;
    int (*clear_bindings)(void*) = nullptr;
    void* (*db_mutex)(void*) = nullptr;
    void (*mutex_enter)(void*) = nullptr;
    void (*mutex_leave)(void*) = nullptr;
};

namespace
{
// Holds the connection's own mutex, so that the error text read after a call is that call's and
// not one the other thread's call left meanwhile.
class ConnectionLock
{
public:
    // SQLite's connection mutex is recursive, so the calls made under this lock can enter it
    // again. SQLite has no such mutex in its less strict threading modes; the pointer is then null
    // and nothing is locked.
    ConnectionLock(const SqliteApi& api, void* connection)
        : mApi(api)
        , mMutex(api.db_mutex(connection))
    {
        if (mMutex != nullptr)
            mApi.mutex_enter(mMutex);
    }
    ~ConnectionLock()
    {
        if (mMutex != nullptr)
            mApi.mutex_leave(mMutex);
    }
    // A copy would leave the mutex a second time.
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    const SqliteApi& mApi;
    void* mMutex;
};
} // namespace

// Gives up the library held before, so one object holds at most one.
bool SharedLibrary::LoadLibrary(const char* path, bool /*flag*/)
{
    Release();
    mHandle = nrv::platform::OpenDynamicLibrary(path != nullptr ? path : "");
    return mHandle != nullptr;
}

void* SharedLibrary::GetProcAddress(const char* name) const
{
    return nrv::platform::FindDynamicSymbol(mHandle, name);
}

// Clearing the handle makes a repeated call do nothing. Function pointers fetched from the library
// are dead after this.
void SharedLibrary::Release()
{
    if (mHandle != nullptr)
        nrv::platform::CloseDynamicLibrary(mHandle);
    mHandle = nullptr;
}

// /data/db/a.db gives /data/db/../Shared/libsqlite3.so.0. A path without a slash has an empty
// folder, so the result then begins at the root.
std::string SqliteLibraryPathBeside(const std::string& databasePath)
{
    const auto slash = databasePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : databasePath.substr(0, slash);
    return folder + "/../Shared" + kLibraryName;
}

// A missing library is no error here and just leaves mLoaded false, while a file that cannot be
// opened throws DatabaseError.
Database::Database(const std::string& path, std::int32_t busyTimeout)
    : mPath(path)
    , mBusyTimeout(busyTimeout)
{
    LoadSqlite();
    if (!mLoaded)
        return;
    openDatabase(mPath, busyTimeout);
    // True means damage, so this branch gives up the content of the file.
    if (IntegrityCheck())
        ReCreateDatabase();
}

Database::~Database()
{
    // Closing calls into the library, so the library can be released only afterwards.
    if (mLoaded)
        Close();
    mSharedSQLite.Release();
}

// Looks beside the database first, then beside the resources folder, then asks the system's
// loader. A file that exists but does not load ends the search; the later places are not tried.
void Database::LoadSqlite()
{
    const std::string resPath = SqliteLibraryPathBeside(mPath);
    // Without a resources folder the candidate would be relative to wherever the program was
    // started, so it is left out; nothing is ever looked for in the working folder either.
    const std::string resources = CSingleton<Resources>::GetInstance()->GetResourcesFolder();
    // Joined without a slash of its own, so the folder has to end in one: /app/res/ gives
    // /app/res/../Shared/libsqlite3.so.0.
    const std::string devPath = resources.empty() ? std::string() : resources + "../Shared" + kLibraryName;

    bool loadLibrarySuccess = false;
    if (Exists(resPath))
    {
        NRV_CHECK(loadLibrarySuccess = mSharedSQLite.LoadLibrary(resPath.c_str(), false), kCategory,
                  "Failed to load sqlite dynamic library from ", resPath);
    }
    else if (!devPath.empty() && Exists(devPath))
    {
        NRV_CHECK(loadLibrarySuccess = mSharedSQLite.LoadLibrary(devPath.c_str(), false), kCategory,
                  "Failed to load sqlite dynamic library from ", devPath);
    }
    else
    {
        // The system library counts as existing when the loader finds it by its soname.
        loadLibrarySuccess = mSharedSQLite.LoadLibrary(kSystemLibrary, false);
        if (!loadLibrarySuccess)
            Log().LogError(kCategory, "Failed to find sqlite dynamic library", resPath, "  ; ", devPath);
    }
    if (!loadLibrarySuccess)
        return;

    auto api = std::make_unique<SqliteApi>();
    bool all = true;
    // Casts the symbol to the type of the pointer it fills. One failed lookup keeps the flag false
    // through the lookups that follow.
    auto bind = [&](auto& holder, const char* name)
    {
        holder = reinterpret_cast<std::remove_reference_t<decltype(holder)>>(mSharedSQLite.GetProcAddress(name));
        all = all && holder != nullptr;
    };
    bind(api->close, "sqlite3_close");
    bind(api->open, "sqlite3_open");
    bind(api->busy_timeout, "sqlite3_busy_timeout");
    bind(api->exec, "sqlite3_exec");
    bind(api->free, "sqlite3_free");
    bind(api->wal_checkpoint_v2, "sqlite3_wal_checkpoint_v2");
    bind(api->errmsg, "sqlite3_errmsg");
    bind(api->prepare_v2, "sqlite3_prepare_v2");
    bind(api->bind_text, "sqlite3_bind_text");
    bind(api->bind_int64, "sqlite3_bind_int64");
    bind(api->bind_null, "sqlite3_bind_null");
    bind(api->step, "sqlite3_step");
    bind(api->column_count, "sqlite3_column_count");
    bind(api->column_text, "sqlite3_column_text");
    bind(api->column_int64, "sqlite3_column_int64");
    bind(api->column_type, "sqlite3_column_type");
    bind(api->column_name, "sqlite3_column_name");
    bind(api->finalize, "sqlite3_finalize");
    bind(api->expanded_sql, "sqlite3_expanded_sql");
    bind(api->get_autocommit, "sqlite3_get_autocommit");
    bind(api->reset, "sqlite3_reset");
    bind(api->clear_bindings, "sqlite3_clear_bindings");
    bind(api->db_mutex, "sqlite3_db_mutex");
    bind(api->mutex_enter, "sqlite3_mutex_enter");
    bind(api->mutex_leave, "sqlite3_mutex_leave");
    if (!all)
    {
        Log().LogError(kCategory, "Failed to load sqlite functions");
        return;
    }
    // Set together, so code that has tested mLoaded may use mApi.
    mApi = std::move(api);
    mLoaded = true;
}

// Also clears the connection pointer, so a second call finds nothing to free and ReCreateDatabase
// can open anew. A statement that RunOnce is still stepping is not in the cache, so no query may
// be running here.
void Database::Close()
{
    {
        // A connection with statements left does not close.
        std::lock_guard<std::mutex> lock(mCacheMutex);
        for (auto& [sql, statement] : mCachedStatements)
            mApi->finalize(statement);
        mCachedStatements.clear();
    }
    if (mConnection != nullptr)
        mApi->close(mConnection);
    mConnection = nullptr;
}

// Takes the statement out of the cache, so its borrower has it alone. A second thread with the
// same text meanwhile finds nothing and prepares its own. The key is the exact text; another
// spacing is a miss.
void* Database::TakeCachedStatement(const std::string& sql)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto found = mCachedStatements.find(sql);
    if (found == mCachedStatements.end())
        return nullptr;
    void* statement = found->second;
    mCachedStatements.erase(found);
    return statement;
}

void Database::ReturnCachedStatement(const std::string& sql, void* statement)
{
    // The reset ends the run and its hold on the database. Clearing the bindings keeps old values
    // out of the next run, where a parameter left unbound reads as NULL.
    mApi->reset(statement);
    mApi->clear_bindings(statement);
    std::lock_guard<std::mutex> lock(mCacheMutex);
    // A full cache keeps what it has, and the statement coming back is finalized.
    if (mCachedStatements.size() < kCachedStatements)
        mCachedStatements.emplace(sql, statement);
    else
        mApi->finalize(statement);
}

void Database::openDatabase(const std::string& path, std::int32_t busyTimeout)
{
    if (!mLoaded)
        return;
    Log().LogNotice(kCategory, "openDatabase");
    void* connection = nullptr;
    const int result = mApi->open(path.c_str(), &connection);
    if (result != kOk)
    {
        // SQLite can hand back a connection even when opening fails. It carries the error text,
        // which is copied before the close frees it.
        const std::string error = connection != nullptr ? mApi->errmsg(connection) : "out of memory";
        if (connection != nullptr)
            mApi->close(connection);
        throw DatabaseError(result, "Failed to open/create database : " + path + " : " + error);
    }
    mConnection = connection;
    // Comes before the first statement, so the journal mode queries below already wait for locks
    // of other connections.
    SetBusyTimeout(busyTimeout);

    // Write-ahead logging lets readers go on while a connection writes. The mode is stored in the
    // file, so a later open finds it set and skips the change. The result of the switch is not
    // used, so a failure leaves the database open in its old mode.
    std::string mode;
    if (QueryFirstText("PRAGMA journal_mode", mode) == kOk && mode != "wal" && mode != "WAL")
        Execute("PRAGMA journal_mode=WAL");
}

void Database::SetBusyTimeout(std::int32_t milliseconds)
{
    // Kept even without a connection, because ReCreateDatabase opens with this value.
    mBusyTimeout = milliseconds;
    if (mLoaded && mConnection != nullptr)
        mApi->busy_timeout(mConnection, milliseconds);
}

// True means that the file is damaged: the check ran and answered something other than "ok", or
// SQLite finds the file corrupt or no database at all. Other failures, such as a busy file, give
// false, so a passing error does not cost the user the database.
bool Database::IntegrityCheck()
{
    std::string answer;
    const std::int32_t result = QueryFirstText("PRAGMA integrity_check", answer);
    if (result == kOk)
        return answer != "ok";
    return result == kCorrupt || result == kNotADatabase;
}

void Database::ReCreateDatabase()
{
    if (!mLoaded)
        return;
    Log().LogNotice(kCategory, "ReCreateDatabase");
    // The connection has to go before the file does, or it would keep working on the removed one.
    // Opening then creates an empty database; its tables are not made here.
    Close();
    std::remove(mPath.c_str());
    openDatabase(mPath, mBusyTimeout);
}

// Without values nothing is bound and Run logs the text as it stands. The overloads with values,
// even an empty list, leave the logging to RunOnce, which shows the values filled in.
std::int32_t Database::Execute(const std::string& sql, RowCallback callback, void* user)
{
    return Run(sql, nullptr, RowSink{callback, nullptr, user});
}

std::int32_t Database::Execute(const std::string& sql, const SqlValues& values, RowCallback callback, void* user)
{
    return Run(sql, &values, RowSink{callback, nullptr, user});
}

std::int32_t Database::Execute(const std::string& sql, const SqlValues& values, TypedRowCallback callback, void* user)
{
    return Run(sql, &values, RowSink{nullptr, callback, user});
}

// NULL reads as an empty text. The pointer belongs to SQLite and dies with the next step, so a
// callback copies what it wants to keep.
const char* SqlRow::Text(int column) const
{
    const unsigned char* text = mApi.column_text(mStatement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::int64_t SqlRow::Number(int column) const
{
    return mApi.column_int64(mStatement, column);
}

// Tells the type of this row's value, not the column's declared type. It has to be asked before
// Text or Number, since a conversion leaves the reported type undefined.
bool SqlRow::IsInteger(int column) const
{
    return mApi.column_type(mStatement, column) == kIntegerType;
}

namespace
{
// Finalizes the statement however the run leaves it, a throwing callback included.
struct StatementGuard
{
    const SqliteApi& api;
    void* statement = nullptr;
    ~StatementGuard()
    {
        if (statement != nullptr)
            api.finalize(statement);
    }
};

// A comment counts as more text, so a statement followed by one is not cached.
bool OnlySpaceLeft(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    return *text == '\0';
}
} // namespace

// Works through the text one statement at a time, with next pointing at what is left. The first
// failure returns at once, and statements completed before it stay done unless a transaction
// surrounds them. The values are shared out over the statements, so valueIndex lives outside the
// loop.
std::int32_t Database::RunOnce(const std::string& sql, const SqlValues* values, const RowSink& sink, std::string& error)
{
    const SqliteApi& api = *mApi;
    const char* next = sql.c_str();
    std::size_t valueIndex = 0;
    std::vector<char*> texts;
    std::vector<char*> names;
    while (next != nullptr && *next != '\0')
    {
        StatementGuard guard{api};
        // A text of one statement is prepared once and kept for its next run.
        const bool whole = next == sql.c_str();
        bool cacheable = false;
        int result = kOk;
        if (whole && (guard.statement = TakeCachedStatement(sql)) != nullptr)
        {
            // A cached statement stands for the whole text, so nothing is left to prepare after
            // it.
            next = nullptr;
            cacheable = true;
        }
        else
        {
            const char* tail = nullptr;
            ConnectionLock lock(api, mConnection);
            result = api.prepare_v2(mConnection, next, -1, &guard.statement, &tail);
            if (result != kOk)
            {
                error = api.errmsg(mConnection);
                return result;
            }
            next = tail;
            // "SELECT 1; " can be cached, but "SELECT 1; SELECT 2" cannot: the key is the whole
            // text, and a hit would run its first statement alone.
            cacheable = whole && guard.statement != nullptr && (tail == nullptr || OnlySpaceLeft(tail));
        }
        if (guard.statement == nullptr) // blank or comment only
            continue;

        if (values != nullptr)
        {
            ConnectionLock lock(api, mConnection);
            // SQLite counts parameters from 1 in each statement. With three values and "INSERT
            // INTO t VALUES (?, ?); DELETE FROM u WHERE id = ?", the first statement takes two,
            // its third bind reports kRange, and the third value goes to parameter 1 of the
            // DELETE. Parameters without a value stay NULL.
            for (int parameter = 1; valueIndex < values->size(); ++parameter)
            {
                const SqlValue& value = (*values)[valueIndex];
                if (const auto* text = std::get_if<std::string>(&value))
                    result = api.bind_text(guard.statement, parameter, text->data(), static_cast<int>(text->size()),
                                           reinterpret_cast<void (*)(void*)>(kTransient));
                else if (const auto* number = std::get_if<std::int64_t>(&value))
                    result = api.bind_int64(guard.statement, parameter, *number);
                else
                    result = api.bind_null(guard.statement, parameter);
                if (result == kRange) // this statement has no more parameters: the rest are the next one's
                    break;
                if (result != kOk)
                {
                    error = api.errmsg(mConnection);
                    return result;
                }
                ++valueIndex;
            }
        }
        // Expanding builds a copy of the SQL with its values, so it is done only when the notice
        // is wanted. The copy is SQLite's memory and goes back through its own free, which accepts
        // the null it may return when memory is short.
        if (values != nullptr && Log().IsEnabled(kCategory, CLog::kNotice))
        {
            char* expanded = api.expanded_sql(guard.statement);
            Log().LogNotice(kCategory, "[execute] ", expanded != nullptr ? expanded : "");
            api.free(expanded);
        }

        bool namesRead = false;
        // Rows are handed on without the lock; the error of a failed step is read under it.
        const auto step = [&]
        {
            ConnectionLock lock(api, mConnection);
            const int stepped = api.step(guard.statement);
            if (stepped != kRow && stepped != kDone)
                error = api.errmsg(mConnection);
            return stepped;
        };
        while ((result = step()) == kRow)
        {
            if (sink.typed != nullptr)
            {
                // A nonzero answer stops the query. The guard then finalizes the statement, so it
                // does not reach the cache.
                if (sink.typed(sink.user, SqlRow(api, guard.statement, api.column_count(guard.statement))) != 0)
                {
                    error = "query aborted";
                    return kAbort;
                }
                continue;
            }
            // Without a callback the rows are stepped over, so the statement still runs to its
            // end.
            if (sink.texts == nullptr)
                continue;
            const int columns = api.column_count(guard.statement);
            texts.resize(static_cast<std::size_t>(columns));
            // Names are the same for all rows, so they are read once. That happens after the first
            // step, because a step may prepare the statement anew after a schema change and make
            // names read earlier invalid.
            if (!namesRead)
            {
                names.resize(static_cast<std::size_t>(columns));
                for (int column = 0; column < columns; ++column)
                    names[static_cast<std::size_t>(column)] =
                        const_cast<char*>(api.column_name(guard.statement, column));
                namesRead = true;
            }
            // A NULL column gives a null pointer, which the callback has to expect. The texts last
            // until the next step.
            for (int column = 0; column < columns; ++column)
                texts[static_cast<std::size_t>(column)] =
                    reinterpret_cast<char*>(const_cast<unsigned char*>(api.column_text(guard.statement, column)));
            if (sink.texts(sink.user, columns, texts.data(), names.data()) != 0)
            {
                error = "query aborted";
                return kAbort;
            }
        }
        if (result != kDone)
            return result;
        if (cacheable)
        {
            // ReturnCachedStatement keeps the statement or finalizes it. Either way the guard must
            // forget it, or it would be finalized again.
            ReturnCachedStatement(sql, guard.statement);
            guard.statement = nullptr;
        }
    }
    return kOk;
}

// Reports failures as a code and a log entry. An exception from a callback does not pass through:
// it is caught here, and a throw in the first run leaves the result at kError.
std::int32_t Database::Run(const std::string& sql, const SqlValues* values, const RowSink& sink)
{
    if (!mLoaded)
        return kNotLoaded;
    if (values == nullptr)
        Log().LogNotice(kCategory, "[execute] ", sql);

    std::int32_t result = kError;
    std::string error;
    try
    {
        // A new run starts again at the first statement and the first value. Results other than
        // kBusy end the loop at once.
        for (int run = 0; run < kBusyRuns; ++run)
        {
            if (run > 0)
                std::this_thread::sleep_for(kBusyPause);
            error.clear();
            result = RunOnce(sql, values, sink, error);
            if (result != kBusy)
                break;
        }
    }
    catch (...)
    {
        Log().LogNotice(kCategory, "[execute] PREVIOUS CMD THROW");
        if (error.empty())
            error = "Unknown sqlite error";
    }
    if (result != kOk)
    {
        if (error.empty())
            error = "Unknown sqlite error";
        Log().LogError(kCategory, "[execute] query failed with error code ", result, " (", error, "): ", sql);
    }
    return result;
}

// The user version is a number SQLite keeps in the file for the application's own use. It is 0 in
// a new database, and 0 also comes back when the query fails, since the text then stays empty.
std::int32_t Database::GetUserVersion()
{
    std::string text;
    QueryFirstText("PRAGMA user_version", text);
    return static_cast<std::int32_t>(std::atoi(text.c_str()));
}

void Database::SetUserVersion(std::int32_t version)
{
    Execute("PRAGMA user_version = " + std::to_string(version));
}

// Copies the write-ahead log into the database file. The passive mode, 0, does what it can without
// waiting, while the full mode, 1, waits for other connections within the busy timeout. The null
// name stands for all attached databases.
void Database::Checkpoint(bool full)
{
    if (!mLoaded || mConnection == nullptr)
        return;
    mApi->wal_checkpoint_v2(mConnection, nullptr, full ? 1 : 0, nullptr, nullptr);
}

// SQLite switches autocommit off at BEGIN and on again when the transaction ends, including when
// it rolls back by itself after an error.
bool Database::InTransaction() const
{
    return mLoaded && mConnection != nullptr && mApi->get_autocommit(mConnection) == 0;
}

// A query without rows leaves the text as it was and still returns kOk, so the caller sets its
// default beforehand.
std::int32_t Database::QueryFirstText(const std::string& sql, std::string& text, const SqlValues& values)
{
    return values.empty() ? Execute(sql, CollectFirstText, &text) : Execute(sql, values, CollectFirstText, &text);
}

// A text that is no number makes the collector throw, which Run turns into an error code.
std::int32_t Database::QueryFirstNumber(const std::string& sql, std::uint32_t& number, const SqlValues& values)
{
    return values.empty() ? Execute(sql, CollectFirstNumber, &number)
                          : Execute(sql, values, CollectFirstNumber, &number);
}

std::int32_t Database::QueryAllTexts(const std::string& sql, std::vector<std::string>& texts, const SqlValues& values)
{
    return values.empty() ? Execute(sql, CollectAllTexts, &texts) : Execute(sql, values, CollectAllTexts, &texts);
}

std::int32_t Database::QueryNamedTexts(const std::string& sql, std::map<std::string, std::string>& texts,
                                       const SqlValues& values)
{
    return values.empty() ? Execute(sql, CollectNamedTexts, &texts) : Execute(sql, values, CollectNamedTexts, &texts);
}

// Work done while this object lives is undone by the destructor unless Commit was called, so an
// early return or an exception rolls back. SQLite does not nest BEGIN, so a connection can have
// one such object at a time.
DatabaseTransaction::DatabaseTransaction(Database& database)
    : mDatabase(database)
{
    mDatabase.Execute("BEGIN");
}

DatabaseTransaction::~DatabaseTransaction()
{
    if (!mCommitted)
        mDatabase.Execute("ROLLBACK");
}

std::int32_t DatabaseTransaction::Commit()
{
    const std::int32_t result = mDatabase.Execute("COMMIT");
    // Set even when COMMIT failed, so the destructor does not roll back again after the branch
    // below.
    mCommitted = true;
    // A failed COMMIT, on a busy database for instance, can leave the transaction open. The
    // connection is asked first because SQLite may have ended it already. The caller still gets
    // the code of the COMMIT.
    if (result != 0 && mDatabase.InTransaction())
    {
        Log().LogError(kCategory, "[transaction] COMMIT failed with error code ", result, ", rolling back");
        mDatabase.Execute("ROLLBACK");
    }
    return result;
}

// For objects made with new. The destructor runs as usual, so uncommitted work is rolled back.
void DatabaseTransaction::Destroy()
{
    delete this;
}

// Doubles single quotes for use inside a quoted SQL text: it's becomes it''s. The enclosing quotes
// are left to the caller.
std::string EscapeSqlQuotes(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        escaped.push_back(c);
        if (c == '\'')
            escaped.push_back('\'');
    }
    return escaped;
}

// A count of 3 with ", " gives "?, ?, ?", and 0 gives an empty text.
std::string SqlPlaceholders(std::size_t count, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : std::string(separator) + "?";
    return text;
}

// Text without a leading number gives 0, "12abc" gives 12, and values out of range stop at the
// limits of the type.
std::int64_t KeyFromText(const std::string& key)
{
    return std::strtoll(key.c_str(), nullptr, 10);
}

std::uint64_t CurrentUnixTime()
{
    const std::int64_t ticks = nrv::platform::GetSystemTime100ns();
    // Ticks of 100 ns are 10000000 to the second, so 25000000 give 2. A negative time becomes 0,
    // as the unsigned cast would turn it into a huge one.
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks) / 10000000u;
}

std::string CurrentUnixTimeText()
{
    return std::to_string(CurrentUnixTime());
}

// Each row overwrites the text, so the last of several rows stays. NULL becomes an empty text, and
// rows with more than one column are passed over. Returning 0 lets the query go on.
int CollectFirstText(void* user, int columns, char** values, char** /*names*/)
{
    if (user != nullptr && columns == 1)
        *static_cast<std::string*>(user) = values[0] != nullptr ? values[0] : "";
    return 0;
}

// NULL leaves the number as it was. White space and one plus sign are skipped, and then a digit
// must follow: "-1" throws, where strtoull would wrap it to a large value. Text after the digits
// is ignored.
int CollectFirstNumber(void* user, int columns, char** values, char** /*names*/)
{
    if (user == nullptr || columns != 1 || values[0] == nullptr)
        return 0;
    const char* text = values[0];
    const char* digits = text;
    while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
        ++digits;
    if (*digits == '+')
        ++digits;
    if (*digits < '0' || *digits > '9')
        throw std::invalid_argument("invalid stoul argument");
    // Overflow shows only in errno, which strtoull does not clear on success. The second test
    // catches values that fit its wider type but not 32 bits, from 4294967296 on.
    errno = 0;
    const unsigned long long value = std::strtoull(digits, nullptr, 10);
    if (errno == ERANGE || value > std::numeric_limits<std::uint32_t>::max())
        throw std::out_of_range("stoul argument out of range");
    *static_cast<std::uint32_t*>(user) = static_cast<std::uint32_t>(value);
    return 0;
}

// Appends to what the list already holds, column by column within a row. NULL is left out, so with
// several columns the positions after it move up.
int CollectAllTexts(void* user, int columns, char** values, char** /*names*/)
{
    if (user == nullptr)
        return 0;
    auto& texts = *static_cast<std::vector<std::string>*>(user);
    for (int column = 0; column < columns; ++column)
        if (values[column] != nullptr)
            texts.emplace_back(values[column]);
    return 0;
}

// Column names are the keys, so a later row replaces the values of an earlier one. A NULL adds no
// entry and leaves an earlier row's value in place.
int CollectNamedTexts(void* user, int columns, char** values, char** names)
{
    if (user == nullptr)
        return 0;
    auto& texts = *static_cast<std::map<std::string, std::string>*>(user);
    for (int column = 0; column < columns; ++column)
        if (values[column] != nullptr && names[column] != nullptr)
            texts[names[column]] = values[column];
    return 0;
}
} // namespace Velmora::JuceVelmoraLib
