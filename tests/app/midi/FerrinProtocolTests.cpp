// The drum-controller template transfer, end to end: the shipped description loaded, the protocol
// sending through the MIDI object on the virtual backend, a simulated Ferrin device rebuilding
// the image and acknowledging (or not) each frame.
#include "tests/app/midi/MidiTestSupport.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/FerrinProtocol.h"
#include "app/model/Editor.h"
#include "app/model/ProtocolFactory.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/FerrinPersonality.h"

#include <set>

using namespace nrv;
using nrv::test::Bytes;
using nrv::test::BytesOf;

namespace
{
constexpr int kFrames = 188;

class FerrinProtocolTest : public testing::Test
{
protected:
    FerrinProtocolTest()
    {
        platform::SelectMidiBackend(mBackend);
        EXPECT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    }

    ~FerrinProtocolTest() override
    {
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        mSimulated.reset();
        platform::SelectMidiBackend(nullptr);
    }

    // Loads the shipped description, plugs its simulated device with the template side, opens it.
    // A frame waits for its acknowledgement as long as a real device is given: one the loaded
    // machine holds back is still owed, not missing.
    void Open(const devicesim::FerrinFaults& faults = {})
    {
        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice("Brask8.json");
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        const auto ids = FerrinIds::FromText(device.GetManufacturerId(), device.GetProductId());
        ASSERT_TRUE(ids.has_value());
        mIds = *ids;

        const devicesim::SimulatedDevice::Config config = devicesim::ConfigFromDevice(device);
        mSimulated = std::make_unique<devicesim::SimulatedDevice>(mBackend, config);
        auto personality = std::make_unique<devicesim::FerrinPersonality>(mIds);
        personality->SetFaults(faults);
        mFerrin = personality.get();
        mSimulated->AddPersonality(std::move(personality));
        mSimulated->Plug();
        device.SetConnected(true, config.usb.productId);
        ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
        mProtocol = dynamic_cast<FerrinProtocol*>(device.GetProtocol());
        ASSERT_NE(mProtocol, nullptr);
    }

    // What the host sent to the device after the identity exchange.
    std::vector<Bytes> SentFrames() const
    {
        std::vector<Bytes> frames;
        for (const auto& message : mSimulated->GetReceivedMessages())
        {
            const Bytes bytes = BytesOf(message);
            if (bytes.size() > 5 && bytes[1] == mIds.manufacturer[0] && bytes[2] == mIds.manufacturer[1] &&
                bytes[3] == mIds.manufacturer[2] && bytes[4] == mIds.product)
                frames.push_back(bytes);
        }
        return frames;
    }

    std::vector<std::uint8_t> ExpectedImage() const
    {
        return FerrinTemplateImage::Build(DeviceTemplateSource(*Device::GetInstance(), *Editor::GetInstance()));
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    const ProtocolFactory::ScopedRegistration mRegistration{"ferrin", [](const Device&)
                                                            { return std::make_unique<FerrinProtocol>(); }};
    std::unique_ptr<devicesim::SimulatedDevice> mSimulated;
    devicesim::FerrinPersonality* mFerrin = nullptr;
    FerrinProtocol* mProtocol = nullptr;
    FerrinIds mIds;
};

std::string Text(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t size)
{
    return std::string(image.begin() + static_cast<std::ptrdiff_t>(offset),
                       image.begin() + static_cast<std::ptrdiff_t>(offset + size));
}
} // namespace

TEST(FerrinDescription, ShippedDescriptionHoldsEveryItemTheImageLaysOut)
{
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    const ProtocolFactory::ScopedRegistration registration("ferrin", [](const Device&)
                                                           { return std::make_unique<FerrinProtocol>(); });
    Device& device = *Device::GetInstance();
    const juce::Result loaded = device.SetDevice("Brask8.json");
    ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
    const DeviceTemplateSource source(device, *Editor::GetInstance());

    const std::vector<int> ids = FerrinTemplateImage::GetItemIds();
    EXPECT_EQ(ids.size(), 173u);
    for (const int id : ids)
    {
        SCOPED_TRACE(id);
        const auto item = source.FindItem(id);
        ASSERT_TRUE(item.has_value());
        // Every parameter the record reads for the item's type has a value that fits its field.
        const juce::String type = item->type;
        std::set<int> read = {1, 2, 6, 7, 8};
        if (type == "encoder")
            read.insert({3, 5});
        else if (type == "switch" || type == "pad")
            read.insert({4, 5});
        else if (type == "selectSwitch")
            read.insert(5);
        const std::map<int, int> widths = {{1, 4}, {2, 4}, {3, 4}, {4, 2}, {5, 2}, {6, 18}, {7, 7}, {8, 7}};
        for (const int parameter : read)
        {
            const auto value = source.GetValue(id, parameter);
            ASSERT_TRUE(value.has_value()) << "parameter " << parameter;
            EXPECT_GE(*value, 0);
            EXPECT_LT(*value, 1 << widths.at(parameter)) << "parameter " << parameter;
        }
    }
    // Sub-item 1 of the kit does not stand in for pad 1; an id the image does not list is absent.
    EXPECT_EQ(source.FindItem(1)->name, "Pad 1");
    EXPECT_FALSE(source.FindItem(38).has_value());
    EXPECT_FALSE(source.GetValue(1, 200).has_value());
}

TEST(FerrinDescription, FactoryMakesTheFerrinProtocolOnceRegistered)
{
    ProtocolFactory::Unregister("ferrin");
    EXPECT_EQ(ProtocolFactory::Create("ferrin", Device()), nullptr);
    RegisterFerrinProtocol();
    EXPECT_NE(dynamic_cast<FerrinProtocol*>(ProtocolFactory::Create("ferrin", Device()).get()), nullptr);
    ProtocolFactory::Unregister("ferrin");
}

TEST_F(FerrinProtocolTest, TemplateArrivesByteExactAndAcknowledged)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // A value of our own, to see it travel: pad 1 on channel 3.
    Editor::GetInstance()->SetValue(1, 2, {}, 3);

    const juce::Result result = mProtocol->SetBulk(0);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);

    const std::vector<std::uint8_t> image = mFerrin->GetImage();
    ASSERT_EQ(image.size(), 2992u);
    EXPECT_TRUE(mFerrin->IsComplete());
    EXPECT_TRUE(mFerrin->GetErrors().empty());
    EXPECT_EQ(mFerrin->GetFramesTaken(), kFrames);
    EXPECT_EQ(image, ExpectedImage());
    EXPECT_EQ(SentFrames().size(), static_cast<std::size_t>(kFrames));

    // Pad 1's entry of records A, by hand: message 0, channel 3; hold 0, velocity 127, note 38.
    const Bytes entry(image.begin() + 38, image.begin() + 48);
    EXPECT_EQ(entry, (Bytes{0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0xa6, 0x3f, 0x00, 0x00}));
    EXPECT_EQ(Text(image, 1600 + 8, 8), "Pad 1   ");
    EXPECT_EQ(Text(image, 1600 + 38 * 8, 48), std::string(48, ' '));
    EXPECT_EQ(Text(image, 2984, 8), "Scene 1 ");
}

class FerrinAckFaultTest : public FerrinProtocolTest, public testing::WithParamInterface<devicesim::FerrinFaults::Ack>
{
};

TEST_P(FerrinAckFaultTest, FailsAfterThreeResendsOfTheStartFrame)
{
    devicesim::FerrinFaults faults;
    faults.ack = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(faults));

    const juce::Result result = mProtocol->SetBulk(0);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(),
              "The device did not acknowledge frame 1 of 188. The template was not stored completely.");
    // The start frame and three resends of the same bytes, then nothing more.
    test::Pump(100);
    const std::vector<Bytes> sent = SentFrames();
    ASSERT_EQ(sent.size(), 4u);
    for (const Bytes& frame : sent)
        EXPECT_EQ(frame, sent.front());
    EXPECT_EQ(sent.front()[6], 0x00);
    EXPECT_EQ(sent.front()[8], 0x07);
    EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 0.0);
    EXPECT_FALSE(mFerrin->IsComplete());
}

INSTANTIATE_TEST_SUITE_P(Faults, FerrinAckFaultTest,
                         testing::Values(devicesim::FerrinFaults::Ack::None,
                                         devicesim::FerrinFaults::Ack::WrongSequence,
                                         devicesim::FerrinFaults::Ack::BadChecksum),
                         [](const testing::TestParamInfo<devicesim::FerrinFaults::Ack>& info)
                         {
                             switch (info.param)
                             {
                             case devicesim::FerrinFaults::Ack::None:
                                 return std::string("NoAck");
                             case devicesim::FerrinFaults::Ack::WrongSequence:
                                 return std::string("WrongSequence");
                             default:
                                 return std::string("BadChecksum");
                             }
                         });

// A device slower than the waits on purpose is not one the machine holds back: its delay, and the
// resends queued behind it, count against the deadline, and the transfer gives up as with a silent
// device.
TEST_F(FerrinProtocolTest, ADeviceSlowerThanItsWaitsFailsAfterThreeResends)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    devicesim::Faults slow;
    slow.replyDelayMs = 60000; // ended when the device goes
    mSimulated->SetFaults(slow);

    const juce::Result result = mProtocol->SetBulk(0);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(),
              "The device did not acknowledge frame 1 of 188. The template was not stored completely.");
    EXPECT_EQ(SentFrames().size(), 4u);
}

TEST_F(FerrinProtocolTest, ResendAfterOneLostAcknowledgementSucceeds)
{
    test::LogLines log;
    devicesim::FerrinFaults faults;
    faults.loseAckOnce = 5;
    ASSERT_NO_FATAL_FAILURE(Open(faults));

    const juce::Result result = mProtocol->SetBulk(0);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(mFerrin->GetImage(), ExpectedImage());
    EXPECT_EQ(mFerrin->GetFramesTaken(), kFrames);
    // Frame 6 went out again: the same bytes, the same sequence number.
    std::vector<Bytes> sixth;
    for (const Bytes& frame : SentFrames())
        if (frame[6] == 5)
            sixth.push_back(frame);
    ASSERT_GE(sixth.size(), 2u);
    EXPECT_EQ(sixth[0], sixth[1]);
    EXPECT_GE(log.Count("resend 1 of 3"), 1);
}

TEST_F(FerrinProtocolTest, AcknowledgementWithTheNextNumberIsAcceptedAndLogged)
{
    test::LogLines log;
    devicesim::FerrinFaults faults;
    faults.ack = devicesim::FerrinFaults::Ack::NextSequence;
    ASSERT_NO_FATAL_FAILURE(Open(faults));

    const juce::Result result = mProtocol->SetBulk(0);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(mFerrin->GetImage(), ExpectedImage());
    EXPECT_EQ(mFerrin->GetFramesTaken(), kFrames);
    EXPECT_EQ(log.Count("acknowledged with the next sequence number"), kFrames);
}

TEST_F(FerrinProtocolTest, ClosedPortsInterruptBeforeAnyFrame)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    MidiCommunication::GetInstance()->CloseDevice();
    const juce::Result result = mProtocol->SetBulk(0);
    EXPECT_EQ(result.getErrorMessage(), "The transfer has been interrupted. Please verify your device is connected.");
    EXPECT_TRUE(SentFrames().empty());
}

TEST_F(FerrinProtocolTest, SingleValueOperationsAreForbiddenAndSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const Item* item = Device::GetInstance()->itemList.front();
    for (const juce::Result& result : {mProtocol->WriteItem(0, item, nullptr), mProtocol->WriteItemValues(0, item),
                                       mProtocol->ReadItem(0, item, nullptr), mProtocol->GetBulk(0)})
        EXPECT_EQ(result.getErrorMessage(), "This action is forbidden for the selected device");
    EXPECT_EQ(mProtocol->GetMessageHeader(), "");
    EXPECT_EQ(mProtocol->GetSelectedItem(), nullptr);

    // A message longer than a frame is dropped whole, whatever it starts with.
    Bytes longMessage = BytesOf(mFerrin->MakeAck(0, 0));
    longMessage.insert(longMessage.end() - 1, 40, 0x00);
    mProtocol->ProcessSysex(test::MessageOf(longMessage));

    test::Pump(50);
    EXPECT_TRUE(SentFrames().empty());
}
