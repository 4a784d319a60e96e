/*
 * Sends a complete device template as a series of SysEx frames, each of which must be acknowledged
 * before the next one goes out. SetBulk builds the frames from a DeviceTemplateSource and gives
 * them one by one to SendFrame, which notes the awaited ids and sequence number, sends, and waits.
 * ProcessSysex compares incoming messages with that note on the MIDI input thread, records the
 * result and wakes the sender. The note and the result are shared between the two threads and
 * guarded by mAckMutex. Reading or writing single items is refused.
 */
#include "app/midi/FerrinProtocol.h"

#include "app/core/Log.h"
#include "app/midi/MidiCommunication.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/ProtocolFactory.h"

#include <algorithm>
#include <string>

namespace nrv
{
// The map holds plain pointers to the device's items, and the editor is held by reference, so both
// must outlive this object; SetBulk keeps it as a local for one transfer.
DeviceTemplateSource::DeviceTemplateSource(const Device& device, const Editor& editor)
    : mEditor(editor)
{
    for (const nrv::Item* item : device.itemList)
        if (item != nullptr && item->GetAncestors().empty())
            mItems[item->GetId()] = item;
}

// Item here is the small result struct of the base class, while the map holds the model's
// nrv::Item. An item without a type leaves the struct's type at its default.
std::optional<FerrinTemplateSource::Item> DeviceTemplateSource::FindItem(int itemId) const
{
    const auto found = mItems.find(itemId);
    if (found == mItems.end())
        return std::nullopt;
    Item item;
    item.name = found->second->GetName();
    if (const ItemType* type = found->second->GetType())
        item.type = type->GetId();
    return item;
}

// The caller can't tell a value that was never set from a stored -1: both come back as nothing.
std::optional<int> DeviceTemplateSource::GetValue(int itemId, int parameterId) const
{
    if (!mEditor.HasValue(itemId, parameterId, {}))
        return std::nullopt;
    const std::int32_t value = mEditor.GetValue(itemId, parameterId, {});
    if (value == -1)
        return std::nullopt;
    return value;
}

FerrinProtocol::FerrinProtocol(const FerrinTiming& timing)
    : mTiming(timing)
{
}

FerrinProtocol::~FerrinProtocol() = default;

juce::Result FerrinProtocol::WriteItem(int, const nrv::Item*, const Field*)
{
    return juce::Result::fail(kForbidden);
}

juce::Result FerrinProtocol::WriteItemValues(int, const nrv::Item*)
{
    return juce::Result::fail(kForbidden);
}

juce::Result FerrinProtocol::ReadItem(int, const nrv::Item*, const Field*)
{
    return juce::Result::fail(kForbidden);
}

juce::Result FerrinProtocol::GetBulk(int)
{
    return juce::Result::fail(kForbidden);
}

// The first frame that fails ends the transfer, and the frames before it have already reached the
// device. The progress then stays where it was.
juce::Result FerrinProtocol::SetBulk(int)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    const Device* device = Device::GetInstance();
    const std::optional<FerrinIds> ids = FerrinIds::FromText(device->GetManufacturerId(), device->GetProductId());
    if (!ids)
    {
        log->LogError("midi", "Template transfer: the description's manufacturer id '",
                      device->GetManufacturerId().toStdString(), "' or product id '",
                      device->GetProductId().toStdString(), "' is not usable");
        return juce::Result::fail("The device description has no valid manufacturer or product id.");
    }

    const DeviceTemplateSource source(*device, *Editor::GetInstance());
    const std::vector<FerrinSysexMessage> frames = MakeFerrinTemplateFrames(*ids, FerrinTemplateImage::Build(source));
    // Needs at least two frames; this also keeps count - 1 below from being zero.
    if (frames.size() < 2)
    {
        log->LogError("midi", "Template transfer: the template image is empty");
        return juce::Result::fail("The template is empty; nothing was sent.");
    }

    const int count = static_cast<int>(frames.size());
    // The first frame adds no progress, so five frames give a step of 0.25 and read 0, 0.25, 0.5,
    // 0.75 and 1.
    const double step = 1.0 / static_cast<double>(count - 1);
    mProgress = 0.0;
    for (int index = 0; index < count; ++index)
    {
        const juce::Result sent = SendFrame(frames[static_cast<std::size_t>(index)], index, count);
        if (sent.failed())
            return sent;
        if (index > 0)
        {
            // The short dispatch runs other message handlers too, so the ports may be closed
            // between two frames; SendFrame therefore looks them up again before each send.
            mProgress += step;
            // Lets the progress bar move.
            if (juce::MessageManager::existsAndIsCurrentThread())
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
    }
    // Set outright because the added steps can miss 1.0 by a rounding error.
    mProgress = 1.0;
    log->LogInfo("midi", "Template transfer: ", count, " frames sent and acknowledged");
    return juce::Result::ok();
}

juce::Result FerrinProtocol::SendFrame(const FerrinSysexMessage& frame, int index, int count)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    const Device* device = Device::GetInstance();
    const std::optional<FerrinIds> ids = FerrinIds::FromText(device->GetManufacturerId(), device->GetProductId());
    const int sequence = frame.GetSequence();
    AckState state = AckState::None;
    // Stretched to the longest answer wait when that is set: the sends together wait that long.
    const int ackWaitMs = std::max(mTiming.ackWaitMs, GetLongestAnswerWaitMs() / (mTiming.resends + 1));
    // With the default 3 resends a frame goes out at most four times, 50 ms apart. A longest
    // answer wait of 2000 ms would stretch each of the four waits to 500 ms.
    for (int attempt = 0; attempt <= mTiming.resends && state == AckState::None; ++attempt)
    {
        // The ports may go away between any two frames, resends included.
        MidiCommunication* midi = MidiCommunication::GetExistingInstance();
        if (midi == nullptr || !midi->IsOpen() || !ids)
        {
            log->LogError("midi", "Template transfer: ports closed before frame ", index + 1, " of ", count);
            return juce::Result::fail(kInterrupted);
        }
        if (attempt > 0)
            log->LogWarning("midi", "Template transfer: no acknowledgement of frame ", index + 1, " (sequence ",
                            sequence, "), resend ", attempt, " of ", mTiming.resends);
        {
            // All of this must be in place before the bytes go out, since the answer can arrive on
            // the input thread before SendBytes returns. Resetting the event under the same lock
            // keeps an earlier signal from ending the new wait.
            std::lock_guard<std::mutex> lock(mAckMutex);
            mAckIds = ids;
            mAwaitedSequence = sequence;
            mAckState = AckState::None;
            mReplyEvent.reset();
        }
        midi->SendBytes(frame.GetData(), frame.GetSize());
        // The mutex must not be held during the wait, because ProcessSysex needs it to record the
        // answer. The state read afterwards decides, not the way the wait ended.
        WaitForReply(ackWaitMs);
        std::lock_guard<std::mutex> lock(mAckMutex);
        state = mAckState;
        // With the ids gone, a repeated acknowledgement is ignored until the next frame sets them
        // again.
        if (state != AckState::None)
            mAckIds.reset();
    }
    if (state == AckState::None)
    {
        // Stops ProcessSysex from accepting an answer that comes after the transfer has given up.
        std::lock_guard<std::mutex> lock(mAckMutex);
        mAckIds.reset();
        log->LogError("midi", "Template transfer: frame ", index + 1, " of ", count, " (sequence ", sequence,
                      ") not acknowledged after ", mTiming.resends, " resends");
        return juce::Result::fail("The device did not acknowledge frame " + juce::String(index + 1) + " of " +
                                  juce::String(count) + ". The template was not stored completely.");
    }
    // Such an answer counts as success and is only logged.
    if (state == AckState::NextOwn)
        log->LogInfo("midi", "Template transfer: frame ", index + 1, " (sequence ", sequence,
                     ") acknowledged with the next sequence number");
    return juce::Result::ok();
}

void FerrinProtocol::ProcessSysex(const juce::MidiMessage& message)
{
    // Only what fits a frame can be an acknowledgement; longer messages are refused before copying.
    const int size = message.getRawDataSize();
    if (size <= 0 || size > FerrinSysexMessage::kCapacity)
        return;
    const std::optional<FerrinSysexMessage> frame =
        FerrinSysexMessage::FromBytes(message.getRawData(), static_cast<std::size_t>(size));
    if (!frame)
        return;

    std::lock_guard<std::mutex> lock(mAckMutex);
    // Leaves at once when no frame is waiting or its answer is already recorded, so the first
    // acknowledgement wins.
    if (!mAckIds || mAckState != AckState::None)
        return;
    // A message that is no match changes nothing and gives no signal, so the sender waits out the
    // rest of its time.
    switch (MatchFerrinAcknowledgement(*mAckIds, mAwaitedSequence, frame->ToMidiMessage()))
    {
    case FerrinAckMatch::Own:
        mAckState = AckState::Own;
        break;
    case FerrinAckMatch::NextOwn:
        mAckState = AckState::NextOwn;
        break;
    case FerrinAckMatch::None:
        return;
    }
    mReplyEvent.signal();
}

void RegisterFerrinProtocol()
{
    // The device argument is not used, and each protocol made here gets the default FerrinTiming.
    ProtocolFactory::Register("ferrin", [](const Device&) { return std::make_unique<FerrinProtocol>(); });
}
} // namespace nrv
