// Arbitrary bytes as the user's playlist file, read whole and first-only: never a crash, and a
// first-only read holds at most one playlist with at most one item.
#include "app/core/Resources.h"
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/presetdb/PlaylistFile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Velmora::JuceVelmoraLib;
    static const bool located = []
    {
        const std::string resources = (nrv::test::FuzzScratchFolder("playlist_file") / "Resources").string() + "/";
        CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(resources);
        InitPlaylistFile();
        return !GetPlaylistConfFile().empty();
    }();
    if (!located)
        std::abort();
    {
        std::ofstream file(GetPlaylistConfFile(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<PlaylistFileEntry> entries;
    ParseFromFile(entries, false);
    ParseFromFile(entries, true);
    if (entries.size() > 1 || (!entries.empty() && entries.front().items.size() > 1))
        std::abort();
    return 0;
}
