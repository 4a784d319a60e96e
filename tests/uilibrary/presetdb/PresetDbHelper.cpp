// A second process on a database file, for tests that need another program holding it.
//   hold <db> <ready> <release>: takes the file exclusively, creates <ready>, and lets go once
//       <release> exists.
//   exchange <db> <rounds> <folder>: per round waits for <folder>/go<n>, exchanges "DBUpdate" for
//       "1" and appends "<result> <old value>" to <folder>/answers, then creates <folder>/done<n>.
//   index <db> <folder>: constructs a controller that updates at start, in place; its second read
//       of a preset file creates <folder>/reading.<pid> and waits for <folder>/release. Creates
//       <folder>/finished.<pid> once the controller is gone.
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/presetdb/PresetDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0;
}

// Gives up after a minute so a broken test never leaves the helper behind.
bool WaitFor(const std::string& path)
{
    for (int i = 0; i < 6000; ++i)
    {
        if (Exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

int Hold(const std::string& db, const std::string& ready, const std::string& release)
{
    sqlite3* connection = nullptr;
    if (sqlite3_open(db.c_str(), &connection) != SQLITE_OK)
        return 2;
    sqlite3_busy_timeout(connection, 10000);
    const int result = sqlite3_exec(connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    Touch(ready);
    if (result == SQLITE_OK)
    {
        WaitFor(release);
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(connection);
    return result == SQLITE_OK ? 0 : 3;
}

int Exchange(const std::string& db, int rounds, const std::string& folder)
{
    using Velmora::JuceVelmoraLib::PresetDatabase;
    PresetDatabase database(db, {}, "");
    std::ofstream answers(folder + "/answers." + std::to_string(::getpid()));
    for (int round = 0; round < rounds; ++round)
    {
        if (!WaitFor(folder + "/go" + std::to_string(round)))
            return 4;
        std::string value = "1";
        std::uint64_t timestamp = 0;
        const int result = database.ExchangeStatus("DBUpdate", value, timestamp, true);
        answers << round << ' ' << result << ' ' << (value.empty() ? "-" : value) << std::endl;
        Touch(folder + "/done" + std::to_string(round) + "." + std::to_string(::getpid()));
    }
    return 0;
}
// Holds the second read until the test lets it go: one folder is indexed and counted by then.
struct PausingFiles : Velmora::JuceVelmoraLib::PresetFileRoutines
{
    explicit PausingFiles(std::string folderPath)
        : folder(std::move(folderPath))
    {
    }
    bool ReadPresetData(const std::string& path, Velmora::JuceVelmoraLib::PresetDataId& id) override
    {
        if (++reads == 2)
        {
            Touch(folder + "/reading." + std::to_string(::getpid()));
            WaitFor(folder + "/release");
        }
        return PresetFileRoutines::ReadPresetData(path, id);
    }
    std::string folder;
    int reads = 0;
};

int Index(const std::string& db, const std::string& folder)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PausingFiles files(folder);
    Velmora::JuceVelmoraLib::PresetFileRoutines::SetStartingRoutinesForTesting(&files);
    {
        Velmora::JuceVelmoraLib::PresetBrowserController controller(db, {}, "", true, false);
    }
    Velmora::JuceVelmoraLib::PresetFileRoutines::SetStartingRoutinesForTesting(nullptr);
    Touch(folder + "/finished." + std::to_string(::getpid()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 5)
        return Hold(argv[2], argv[3], argv[4]);
    if (mode == "index" && argc == 4)
        return Index(argv[2], argv[3]);
    if (mode == "exchange" && argc == 5)
        return Exchange(argv[2], std::stoi(argv[3]), argv[4]);
    return 1;
}
