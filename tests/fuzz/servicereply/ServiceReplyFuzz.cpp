// Arbitrary bytes as the update service's reply to a "latest resource" request: parsed as the
// client parses it, then read as a product description with its versions and platform range,
// the way the update manager and the program's own update check use them. Whatever the reply
// holds, reading it must end with an answer: an escaping exception, a crash or a sanitizer report
// is a fault.
#include "app/core/Resources.h"
#include "app/core/Singleton.h"
#include "tests/support/MuteStandardOutput.h"
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/Installer.h"
#include "updatemanager/ProductDescription.h"

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr const char* kSku = "nrvu";

std::filesystem::path gRoot;

void RemoveRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(gRoot, ignored);
}

// A resources folder of its own for the release notes.
bool Prepare()
{
    // The process id in the name lets the fuzz script remove what a crashed run left behind.
    std::string pattern = "/tmp/nrv-servicereply-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    gRoot = pattern;
    std::atexit(&RemoveRoot);
    std::filesystem::create_directories(gRoot / "Resources");
    CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath((gRoot / "Resources").string());
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Velmora::UpdateManager;
    nrv::fuzz::MuteStandardOutput();
    static const bool ready = Prepare();
    (void)ready;
    if (size > (1u << 20))
        return 0;

    boost::property_tree::ptree tree;
    if (!ParseJsonReply(std::string(reinterpret_cast<const char*>(data), size), tree))
        return 0;
    const ResourcesReply reply(tree);
    if (!reply.IsValid())
        return 0;

    ProductDescription description;
    ProductDescriptionFactory factory;
    if (!factory.Create(kSku, "soft", "1.3.1.667", reply.GetResource(), description))
        return 0;
    if (description.mSku != kSku || description.mType != "soft")
        std::abort();

    // What the program's own check decides, and the state a product record takes.
    const std::uint64_t latest = VersionToNumber(description.mLatestVersion);
    const bool newer = VersionToNumber(description.mLocalVersion) < latest;
    description.IsPlatformSupported(); // any answer will do: only the reading of the range is under test
    Installer installer(description.mPermalink, (gRoot / "Downloads" / "setup.bin").string(), kStateUnknown,
                        description.mLocalVersion, description.mLatestVersion);
    const int state = installer.GetState();
    if (latest == 0 ? state != kStateUnknown : (newer ? state != kStateUpdateNeeded : state != kStateUpToDate))
        std::abort();
    return 0;
}
