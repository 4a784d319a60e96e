/*
 * Runs the GoogleTest suite inside an initialised JUCE, with a listener that isolates the tests
 * from one another. Before each test the listener points the environment at a new temporary folder
 * and records the names in the working folder; afterwards it drops global state, deletes the
 * temporary folder and adds a failure for each new name. Singletons are released once more after
 * the run, while JUCE is still alive.
 */
#include "app/core/Commands.h"
#include "app/core/Singleton.h"
#include "testing/support/HeadlessApplication.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace
{
std::set<std::string> WorkingFolderEntries()
{
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// Each test gets an empty data root of its own, leaves no singleton behind and writes nothing
// into the working folder (the source tree, when a test program is started from there).
class FreshDataRoot : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        // createTempFile only picks an unused path, so the folder itself is made next.
        mRoot = juce::File::createTempFile("");
        mRoot.createDirectory();
        ::setenv("NORVANE_DATA_ROOT", mRoot.getFullPathName().toRawUTF8(), 1);
        mWorkingFolder = WorkingFolderEntries();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        // Comes before the variable is unset and the folder deleted, so singletons being destroyed
        // still find their data root.
        nrv::ReleaseAllSingletons();
        nrv::BusyState::Reset();
        nrv::Commands::DeleteInstance();
        ::unsetenv("NORVANE_DATA_ROOT");
        mRoot.deleteRecursively();
        for (const std::string& name : WorkingFolderEntries())
            if (mWorkingFolder.count(name) == 0)
                ADD_FAILURE() << "\"" << name << "\" appeared in the working folder: tests write below their data root";
    }

private:
    juce::File mRoot;
    std::set<std::string> mWorkingFolder;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    juce::ScopedJuceInitialiser_GUI juce;
    // The listener list takes ownership and deletes the object.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDataRoot());
    const int result = RUN_ALL_TESTS();
    nrv::ReleaseAllSingletons();
    nrv::Commands::DeleteInstance();
    return result;
}
