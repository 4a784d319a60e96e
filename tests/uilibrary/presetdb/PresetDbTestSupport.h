#pragma once

#include "tests/support/TestEnvironment.h"

#include <sqlite3.h>

#include <string>

namespace nrv::test
{
// A file below the test's data root; its folder is created.
inline std::string PathIn(const std::string& relative)
{
    const juce::File file = DataRoot().getChildFile(relative);
    file.getParentDirectory().createDirectory();
    return file.getFullPathName().toStdString();
}

// The system SQLite, linked directly: prepares files and reads what the connection left.
class Direct
{
public:
    explicit Direct(const std::string& path) { sqlite3_open(path.c_str(), &mConnection); }
    ~Direct() { sqlite3_close(mConnection); }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    int Run(const std::string& sql) { return sqlite3_exec(mConnection, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every value of every row, joined by "|".
    std::string Texts(const std::string& sql)
    {
        std::string joined;
        sqlite3_exec(
            mConnection, sql.c_str(),
            [](void* user, int columns, char** values, char**)
            {
                auto& text = *static_cast<std::string*>(user);
                for (int i = 0; i < columns; ++i)
                    text += std::string(text.empty() ? "" : "|") + (values[i] != nullptr ? values[i] : "NULL");
                return 0;
            },
            &joined, nullptr);
        return joined;
    }

private:
    sqlite3* mConnection = nullptr;
};
} // namespace nrv::test
