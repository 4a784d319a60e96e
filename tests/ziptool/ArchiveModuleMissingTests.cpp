// Without the archive module, making or reading an archive fails with an error that names the
// module. Alone in its binary: where the module is looked for is set before anything loads it.
#include "ziptool/ArchiveModule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace Velmora::zip;

TEST(ArchiveModule, MissingModuleIsReportedByName)
{
    Archive::SetModulePathForTesting("/nonexistent/folder/libnrv_archive.so");
    const std::string expected = "the archive module libnrv_archive.so could not be loaded (";
    std::string error;
    EXPECT_EQ(Archive::GetModule(&error), nullptr);
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    try
    {
        Archive::RequireModule();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& failure)
    {
        EXPECT_EQ(std::string(failure.what()), error);
    }
}
