#include "app/core/Commands.h"
#include "app/core/Singleton.h"
#include "testing/support/HeadlessApplication.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
// Each test gets an empty data root of its own and leaves no singleton behind.
class FreshDataRoot : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        mRoot = juce::File::createTempFile("");
        mRoot.createDirectory();
        ::setenv("NORVANE_DATA_ROOT", mRoot.getFullPathName().toRawUTF8(), 1);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        nrv::ReleaseAllSingletons();
        nrv::BusyState::Reset();
        nrv::Commands::DeleteInstance();
        ::unsetenv("NORVANE_DATA_ROOT");
        mRoot.deleteRecursively();
    }

private:
    juce::File mRoot;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    juce::ScopedJuceInitialiser_GUI juce;
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDataRoot());
    const int result = RUN_ALL_TESTS();
    nrv::ReleaseAllSingletons();
    nrv::Commands::DeleteInstance();
    return result;
}
