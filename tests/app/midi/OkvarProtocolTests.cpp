/*
 * Checks a protocol whose bulk, item and identity calls report success with no device connected,
 * whose firmware text comes from a librarian set on it, and which the factory builds under one
 * key. The fake librarian returns whatever the test stores in it, so the answer can change between
 * two calls. The factory test clears the key at both ends, since registration goes through static
 * calls and not through an object the test owns.
 */
#include "app/midi/OkvarProtocol.h"
#include "app/model/Device.h"
#include "app/model/ProtocolFactory.h"

#include <gtest/gtest.h>

namespace
{
class FakeLibrarian : public nrv::OkvarLibrarian
{
public:
    std::optional<juce::String> GetFirmwareVersionString() const override { return text; }
    std::optional<juce::String> text;
};
} // namespace

TEST(OkvarProtocol, EverythingSucceedsAtOnceWithoutTraffic)
{
    nrv::OkvarProtocol protocol;
    EXPECT_TRUE(protocol.IsOkvarProtocol());
    double* progress = protocol.GetProgress();
    // The pointer must stay the same between calls, as the check further down reads the value
    // through the one taken here.
    EXPECT_EQ(progress, protocol.GetProgress());
    EXPECT_TRUE(protocol.GetBulk(3).wasOk());
    EXPECT_TRUE(protocol.SetBulk(3).wasOk());
    EXPECT_TRUE(protocol.ReadItem(0, nullptr, nullptr).wasOk());
    EXPECT_TRUE(protocol.WriteItem(0, nullptr, nullptr).wasOk());
    EXPECT_TRUE(protocol.WriteItemValues(0, nullptr).wasOk());
    protocol.SendRecallMessage(2);
    protocol.SendStoreMessage(2);
    protocol.ProcessSysex(juce::MidiMessage::createSysExMessage("\x01\x02", 2));
    protocol.HandleMidiMessages({juce::MidiMessage::controllerEvent(1, 7, 1)});
    EXPECT_EQ(*progress, 0.0);
    // No device is connected: the identity request still succeeds.
    EXPECT_TRUE(protocol.RequestIdentity(false));
    EXPECT_TRUE(protocol.RequestIdentity(true));
    EXPECT_EQ(protocol.GetMessageHeader(), "");
    EXPECT_EQ(protocol.GetSelectedItem(), nullptr);
    EXPECT_EQ(protocol.GetLastControlNumber(), -1);
    EXPECT_EQ(protocol.GetLastControlValue(), -1);
}

TEST(OkvarProtocol, FirmwareTextFollowsTheLibrarian)
{
    nrv::OkvarProtocol protocol;
    EXPECT_EQ(protocol.GetFirmwareVersion(), "Unknown");

    FakeLibrarian librarian; // open, but its MIDI link does not exist yet
    protocol.SetLibrarian(&librarian);
    EXPECT_EQ(protocol.GetFirmwareVersion(), "Unknown");
    librarian.text = "1.2.3.4";
    EXPECT_EQ(protocol.GetFirmwareVersion(), "1.2.3.4");
    // Changed without another SetLibrarian: a text remembered from the call before would still
    // read 1.2.3.4.
    librarian.text = "1.2.4.0";
    EXPECT_EQ(protocol.GetFirmwareVersion(), "1.2.4.0");

    protocol.SetLibrarian(nullptr);
    EXPECT_EQ(protocol.GetFirmwareVersion(), "Unknown");
}

TEST(OkvarProtocol, RegisteredUnderItsKey)
{
    const nrv::Device device;
    // Drops a registration made earlier, so the null result shows that RegisterOkvarProtocol adds
    // the key.
    nrv::ProtocolFactory::Unregister("okvar");
    EXPECT_EQ(nrv::ProtocolFactory::Create("okvar", device), nullptr);
    nrv::RegisterOkvarProtocol();
    const std::unique_ptr<nrv::IProtocol> protocol = nrv::ProtocolFactory::Create("okvar", device);
    ASSERT_NE(protocol, nullptr);
    EXPECT_NE(dynamic_cast<nrv::OkvarProtocol*>(protocol.get()), nullptr);
    EXPECT_TRUE(protocol->IsOkvarProtocol());
    // Keys are case-sensitive.
    EXPECT_EQ(nrv::ProtocolFactory::Create("Okvar", device), nullptr);
    nrv::ProtocolFactory::Unregister("okvar");
}
