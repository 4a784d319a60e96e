// A library offering SQLite's entry points by name, all but one, so a connection must refuse it.
extern "C"
{
    // With C linkage the exported name carries no parameter types, so plain void pointers can
    // stand in for SQLite's own handle types when a symbol is looked up by name.
    int sqlite3_close(void*)
    {
        return 0;
    }
    // Reports success without writing the handle, so the caller's pointer keeps the value it had
    // before the call.
    int sqlite3_open(const char*, void**)
    {
        return 0;
    }
    int sqlite3_busy_timeout(void*, int)
    {
        return 0;
    }
    int sqlite3_exec(void*, const char*, void*, void*, char**)
    {
        return 0;
    }
    void sqlite3_free(void*) {}
    int sqlite3_wal_checkpoint_v2(void*, const char*, int, int*, int*)
    {
        return 0;
    }
    const char* sqlite3_errmsg(void*)
    {
        return "";
    }
    // Like the open call, it returns 0 but leaves the statement and tail pointers unwritten.
    int sqlite3_prepare_v2(void*, const char*, int, void**, const char**)
    {
        return 0;
    }
    int sqlite3_bind_text(void*, int, const char*, int, void*)
    {
        return 0;
    }
    int sqlite3_bind_int64(void*, int, long long)
    {
        return 0;
    }
    int sqlite3_bind_null(void*, int)
    {
        return 0;
    }
    int sqlite3_step(void*)
    {
        // 101 is SQLite's "done" code, so a loop that steps for rows ends at once.
        return 101;
    }
    int sqlite3_column_count(void*)
    {
        return 0;
    }
    const unsigned char* sqlite3_column_text(void*, int)
    {
        return nullptr;
    }
    const char* sqlite3_column_name(void*, int)
    {
        return nullptr;
    }
    int sqlite3_finalize(void*)
    {
        return 0;
    }
    char* sqlite3_expanded_sql(void*)
    {
        return nullptr;
    }
    // sqlite3_get_autocommit is missing on purpose.
}
