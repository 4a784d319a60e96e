/*
 * Finds the USB vendor and product numbers behind a MIDI port, either from a Windows-style device
 * name or from an ALSA sequencer identifier. The ALSA path splits "client-port", maps the client
 * number to a sound card and reads that card's usbid file. A failed step gives nothing instead of
 * a partial result.
 */
#include "platform/UsbIds.h"
#include "platform/RegularFile.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

namespace nrv::platform
{
namespace
{
// Digits only, at least one, and the whole text; no sign, blanks or "0x".
std::optional<int> ParseDecimal(const std::string& text)
{
    // Nine digits at most keep the value at 999999999 or below, so the loop can't overflow a
    // 32-bit int.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::uint16_t> ParseHex4(const std::string& text)
{
    if (text.size() != 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // Each digit shifts the earlier ones up by four bits: "1c75" goes 1, 28, 455, 7285, which
        // is 0x1C75.
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return static_cast<std::uint16_t>(value);
}
} // namespace

std::optional<UsbId> ParseDeviceInterfaceName(const std::string& name)
{
    // The scan format of the Windows device path, kept as it is so both platforms read names alike.
    unsigned short vendor = 0;
    unsigned short product = 0;
    // Suppressed fields (%*) are not counted, so 2 means that both numbers were read.
    if (std::sscanf(name.c_str(), "\\\\?\\%*3[USBusb]#%*3[VIDvid]_%4hx&%*3[PIDpid]_%4hx&%*s", &vendor, &product) != 2)
        return std::nullopt;
    return UsbId{vendor, product};
}

std::optional<int> CardOfSequencerClient(int client)
{
    constexpr int kGlobalClients = 16;
    constexpr int kClientsPerCard = 4;
    constexpr int kDynamicClientsBegin = 128;
    if (client < kGlobalClients || client >= kDynamicClientsBegin)
        return std::nullopt;
    // Client 24 gives (24 - 16) / 4 = 2, and so do 25 to 27; client 127 gives card 27.
    return (client - kGlobalClients) / kClientsPerCard;
}

std::optional<UsbId> ReadCardUsbId(const std::string& procRoot, int card)
{
    if (card < 0)
        return std::nullopt;
    std::istringstream file(
        ReadRegularFile(procRoot + "/asound/card" + std::to_string(card) + "/usbid", kUsbIdFileBound).bytes);
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    // Nine characters with the colon in the middle also keep both substr calls below in range.
    if (line.size() != 9 || line[4] != ':')
        return std::nullopt;
    const auto vendor = ParseHex4(line.substr(0, 4));
    const auto product = ParseHex4(line.substr(5, 4));
    if (!vendor || !product)
        return std::nullopt;
    return UsbId{*vendor, *product};
}

std::optional<UsbId> UsbIdOfSequencerPort(const std::string& procRoot, const std::string& identifier)
{
    const auto dash = identifier.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto client = ParseDecimal(identifier.substr(0, dash));
    // The port picks no card but must still be a number: "24-0" goes on to card 2, "24-x" gives
    // nothing.
    if (!client || !ParseDecimal(identifier.substr(dash + 1)))
        return std::nullopt;
    const auto card = CardOfSequencerClient(*client);
    if (!card)
        return std::nullopt;
    return ReadCardUsbId(procRoot, *card);
}
} // namespace nrv::platform
