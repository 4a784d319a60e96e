#pragma once

namespace Velmora::TorvikRodaru
{
// Why a preset transfer between a file on the computer and a slot of the synthesizer failed, so
// that the user learns which side to look at.
enum class PresetTransferFault
{
    None,
    FileUnreadable,   // the preset file to send is missing or does not read as a preset
    FileUnwritable,   // the preset that arrived could not be written to its file
    NotConnected,     // no port leads to the synthesizer
    NoAnswer,         // the synthesizer did not answer
    SendIncomplete,   // the synthesizer did not take the whole preset
    ReceiveIncomplete // the preset did not arrive whole from the synthesizer
};
} // namespace Velmora::TorvikRodaru
