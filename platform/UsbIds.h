#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nrv::platform
{
struct UsbId
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    bool operator==(const UsbId& other) const { return vendorId == other.vendorId && productId == other.productId; }
    bool operator!=(const UsbId& other) const { return !(*this == other); }
};

// Reads the vendor and product of a Windows-style USB device-interface name such as
// "\\?\USB#VID_1C75&PID_0288&MI_00#...": the prefix, "USB" (either case), "#", "VID", "_",
// up to four hex digits, "&", "PID", "_", up to four hex digits, then anything. Names that do
// not carry both numbers give nothing.
std::optional<UsbId> ParseDeviceInterfaceName(const std::string& name);

// ALSA's view of USB sound cards under a /proc root (normally "/proc"; any tree of the same
// layout can stand in).

// The card of a kernel sequencer client: cards 0 to 27 own the clients 16 + 4 * card onwards.
// User clients (128 and up) and the system clients belong to no card.
std::optional<int> CardOfSequencerClient(int client);

// The "vvvv:pppp" pair in <procRoot>/asound/card<N>/usbid; nothing for a non-USB card.
std::optional<UsbId> ReadCardUsbId(const std::string& procRoot, int card);

// The USB pair of an ALSA sequencer port identified as "<client>-<port>".
std::optional<UsbId> UsbIdOfSequencerPort(const std::string& procRoot, const std::string& identifier);
} // namespace nrv::platform
