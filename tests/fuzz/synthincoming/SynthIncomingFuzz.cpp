// Messages from a synthesizer of the family, fed to the link's two incoming readers while a
// request waits and a template send and receive run, and the input's tail to the unpacker.
// Input: which request waits, the raw length and checksum for the unpacker, then the message
// descriptions (ReplyFuzzing.h); a clock tick goes before every third message.
#include "tests/support/ReplyFuzzing.h"

#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"

#include <algorithm>
#include <future>
#include <thread>

namespace
{
using namespace Velmora::TorvikRodaru;

juce::MidiMessage Genuine(int code, int counter, std::vector<std::uint8_t> payload, bool packed)
{
    const TorvikSysexMessage message(code, payload.data(), static_cast<int>(payload.size()), 1, packed, counter);
    return message.ToMidiMessage();
}

// A zero wait only polls, and leaves the result in place for the later get().
bool Ready(std::future<bool>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = []
    {
        nrv::fuzz::MuteStandardOutput();
        TorvikModelSettings::GetInstance()->SelectModel("Quandor");
        TorvikLinkTiming timing;
        timing.requestSlices = 1000;
        timing.templateSilenceMs = 50;
        timing.templateSliceMs = 1;
        TorvikTransfer::SetTiming(timing);
        return true;
    }();
    (void)prepared;

    // The reads are separate statements because their order is the input format: the request
    // choice, the raw length, the checksum, then the rest.
    nrv::fuzz::InputReader input(data, size);
    const std::uint8_t which = input.Byte();
    const int rawLength = input.Byte() % 40;
    const std::uint8_t checksum = input.Byte();
    const std::vector<std::uint8_t> rest = input.Rest();

    // The extra byte keeps the buffer non-empty when the raw length is 0.
    std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(rawLength) + 1);
    // Each group of up to 7 raw bytes takes 8 packed ones: a raw length of 10 gives 16 / 7 = 2
    // groups, so 16 bytes must be there. Shorter input skips the unpacker.
    if (rest.size() >= static_cast<std::size_t>(8 * ((rawLength + 6) / 7)))
        UnpackSysexData(rest.data(), rawLength, static_cast<int>(rest.size()), unpacked.data(), checksum);

    // Start, chunk and last chunk carry the consecutive counters 40, 41 and 42, so the list holds
    // one whole template in order for the messages to be derived from.
    const std::vector<juce::MidiMessage> genuine = {
        Genuine(kTorvikChannelIn, 3, {0x2a}, false),
        Genuine(kTorvikGetPreset, 4, std::vector<std::uint8_t>(32, 0x11), false),
        Genuine(kTorvikTemplateAck, 0, {0x00}, true),
        Genuine(kTorvikTemplateStart, 40, {0x02}, false),
        Genuine(kTorvikTemplateChunk, 41, std::vector<std::uint8_t>(16, 0x22), false),
        Genuine(kTorvikTemplateLastChunk, 42, {0x33, 0x44}, false),
    };
    const std::vector<juce::MidiMessage> messages = nrv::fuzz::DeriveMessages(rest, genuine);

    // The last input's end stopped the requests; this one is the link's next exchange.
    TorvikTransfer::ResumeRequests();
    // The threads below use these two objects by reference, so both must outlive the futures.
    TorvikTransfer::TemplateTransfer sending(40);
    TorvikTransfer::TemplateTransfer receiving(0);
    std::future<bool> request = std::async(std::launch::async,
                                           [which]
                                           {
                                               if (which % 2 == 0)
                                               {
                                                   std::uint8_t value = 0;
                                                   return TorvikTransfer::ReadParameter(5, 6, nullptr, value);
                                               }
                                               TorvikPresetInfo info;
                                               return TorvikTransfer::ReadPresetInfo(nullptr, 0, 0, info);
                                           });
    std::future<bool> sent = std::async(std::launch::async, [&] { return sending.Send(nullptr); });
    std::future<bool> received = std::async(std::launch::async, [&] { return receiving.Receive(nullptr); });
    // Feeding starts once each of the three operations is either waiting or already over. The
    // second half matters: one that finished before it was seen busy would otherwise keep this
    // loop spinning forever.
    while (!(TorvikTransfer::IsWaiting() || Ready(request)) || !(sending.IsBusy() || Ready(sent)) ||
           !(receiving.IsBusy() || Ready(received)))
        std::this_thread::yield();

    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        if (i % 3 == 0)
        {
            TorvikTransfer::HandleIncomingReply(juce::MidiMessage::midiClock());
            TorvikTransfer::DispatchToTemplateTransfers(juce::MidiMessage::midiClock());
        }
        // Both readers get every message, since the request and the template transfers are pending
        // at the same time.
        TorvikTransfer::HandleIncomingReply(messages[i]);
        TorvikTransfer::DispatchToTemplateTransfers(messages[i]);
    }
    // Must come before request.get(): a request that no message answered may still be waiting, and
    // get() blocks until its thread returns.
    TorvikTransfer::ResetRequestState();
    request.get();
    // The results do not matter, as either answer is allowed; get() joins the work before the
    // transfers go out of scope and rethrows anything thrown on those threads.
    sent.get();
    received.get();
    return 0;
}
