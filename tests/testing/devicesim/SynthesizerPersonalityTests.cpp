#include "testing/devicesim/SynthesizerPersonality.h"

#include <gtest/gtest.h>

using nrv::devicesim::SynthesizerPersonality;
using Bytes = std::vector<std::uint8_t>;

namespace
{
constexpr std::uint8_t kQuandor = 6;

juce::MidiMessage MessageOf(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}
} // namespace

// A request is read no further than its own bytes: one cut right after its code (the shortest
// the device looks at) or short of the payload its length byte gives is refused, not answered.
TEST(SynthesizerPersonality, RequestsCutShortOfTheirPayloadAreRefused)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"sequence read ending at its code", {0xf0, 0x00, 0x31, 0x7c, kQuandor, 0x01, 0x00, 0x03, 59, 0xf7}},
        {"sequence write ending at its code", {0xf0, 0x00, 0x31, 0x7c, kQuandor, 0x01, 0x00, 35, 58, 0xf7}},
        {"sequence read with one payload byte", {0xf0, 0x00, 0x31, 0x7c, kQuandor, 0x01, 0x00, 0x03, 59, 0x00, 0xf7}},
        {"preset read ending at its code", {0xf0, 0x00, 0x31, 0x7c, kQuandor, 0x01, 0x00, 0x03, 25, 0xf7}},
        {"preset store ending at its code", {0xf0, 0x00, 0x31, 0x7c, kQuandor, 0x01, 0x00, 32, 27, 0xf7}},
    };
    for (const Case& c : cases)
    {
        SynthesizerPersonality synth(kQuandor);
        std::vector<juce::MidiMessage> replies;
        EXPECT_FALSE(synth.HandleRequest(MessageOf(c.bytes), replies)) << c.label;
        EXPECT_TRUE(replies.empty()) << c.label;
    }
}
