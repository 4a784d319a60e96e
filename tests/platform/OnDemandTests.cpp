// The on-demand entry points of libraries JUCE calls directly: a library is mapped by the first
// call of one of its functions, which arrives with its arguments (integer and floating-point)
// and returns its result as if the library had been linked.
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
bool IsMapped(const std::string& library)
{
    std::ifstream in("/proc/self/maps");
    const std::string maps{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return maps.find(library) != std::string::npos;
}

long NominalBitrate(float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    const int result = vorbis_encode_init_vbr(&info, 2, 44100, quality);
    const long bitrate = result == 0 ? info.bitrate_nominal : -1;
    vorbis_info_clear(&info);
    return bitrate;
}
} // namespace

TEST(OnDemand, CodecLibrariesLoadOnTheFirstCallWithTheCallersArguments)
{
    ASSERT_FALSE(IsMapped("libvorbisenc")) << "linked instead of loaded on demand";
    // The first call goes through the loader: its float argument must arrive as given.
    const long high = NominalBitrate(0.9f);
    EXPECT_TRUE(IsMapped("libvorbisenc"));
    const long low = NominalBitrate(0.1f);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low);
    EXPECT_EQ(NominalBitrate(0.9f), high);
    // Integer arguments: no encoder for zero channels.
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_NE(vorbis_encode_init_vbr(&info, 0, 44100, 0.5f), 0);
    vorbis_info_clear(&info);
}
