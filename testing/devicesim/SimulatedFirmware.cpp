/*
 * Builds, reads and files make-believe firmware images. MakeSimulatedImage puts a text line with
 * device, version, size and checksum in front of a generated payload, and ReadSimulatedImage
 * parses that line back and recomputes the checksum with the same helper.
 * WriteSimulatedFirmwareFile takes the updater family and file name pattern from a device's JSON
 * description and wraps an image in that family's form: bare, as hexadecimal records, behind a
 * text line, or through FirmwareDataFile.
 */
#include "testing/devicesim/SimulatedFirmware.h"

#include "app/core/ProgramFolders.h"
#include "app/core/Resources.h"
#include "app/synth/FirmwareDataFile.h"
#include "app/synth/TorvikModelSettings.h"
#include "platform/Json.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <sstream>

namespace nrv::devicesim
{
namespace
{
const std::string kSimulatedMark = "NORVANE-SIMULATED";

std::uint32_t SimulatedChecksum(const std::uint8_t* data, std::size_t size)
{
    // FNV-1a: any changed byte changes it.
    std::uint32_t hash = 2166136261u;
    // The unsigned product wraps modulo 2^32, as the hash requires; no data at all gives the
    // starting value, 811c9dc5.
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

std::string SimulatedHex8(std::uint32_t value)
{
    // Eight digits and the terminator. Leading zeros are kept, 255 becoming 000000ff, because
    // ReadSimulatedImage compares the text.
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// Wexell records: a big-endian length, the data, a little-endian word making the data's sum 0.
std::vector<std::uint8_t> SimulatedWexellRecords(const std::vector<std::uint8_t>& image)
{
    constexpr std::size_t kData = 32;
    std::vector<std::uint8_t> records;
    for (std::size_t at = 0; at < image.size(); at += kData)
    {
        // The last record may be short: 70 bytes of image become records of 32, 32 and 6.
        const std::size_t n = std::min(kData, image.size() - at);
        // The length counts the check word too, so a full record starts with 00 22 and takes 36
        // bytes.
        const std::size_t length = n + 2;
        records.push_back(static_cast<std::uint8_t>(length >> 8));
        records.push_back(static_cast<std::uint8_t>(length & 0xff));
        unsigned sum = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            records.push_back(image[at + i]);
            sum += image[at + i];
        }
        // A data sum of 0x0123 gives 0xfedd, stored as dd fe. The outer mask turns the 0x10000 of
        // a zero sum into 0.
        const unsigned check = (0x10000 - (sum & 0xffff)) & 0xffff;
        records.push_back(static_cast<std::uint8_t>(check & 0xff));
        records.push_back(static_cast<std::uint8_t>(check >> 8));
    }
    return records;
}
} // namespace

std::vector<std::uint8_t> MakeSimulatedImage(const std::string& device, const std::string& version,
                                             std::size_t payloadSize)
{
    std::vector<std::uint8_t> payload(payloadSize);
    // Varied bytes, the same for the same device and version.
    std::uint32_t state = SimulatedChecksum(reinterpret_cast<const std::uint8_t*>(version.data()), version.size());
    for (std::uint8_t& byte : payload)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // ReadSimulatedImage splits this line at white space, so a device or version containing a
    // space would shift the fields after it.
    const std::string head = kSimulatedMark + " " + device + " " + version + " " + std::to_string(payloadSize) + " " +
                             SimulatedHex8(SimulatedChecksum(payload.data(), payload.size())) + "\n";
    std::vector<std::uint8_t> image(head.begin(), head.end());
    image.insert(image.end(), payload.begin(), payload.end());
    return image;
}

std::optional<SimulatedImage> ReadSimulatedImage(const std::vector<std::uint8_t>& image)
{
    constexpr std::size_t kLongestHead = 256;
    std::size_t end = 0;
    // The search stops at 256 bytes, so long data without a line end is turned down without being
    // scanned to its end.
    while (end < image.size() && end < kLongestHead && image[end] != '\n')
        ++end;
    if (end >= image.size() || image[end] != '\n')
        return std::nullopt;
    std::istringstream head(std::string(image.begin(), image.begin() + static_cast<long>(end)));
    std::string mark;
    std::string checksum;
    SimulatedImage read;
    std::size_t size = 0;
    if (!(head >> mark >> read.device >> read.version >> size >> checksum) || mark != kSimulatedMark)
        return std::nullopt;
    const std::size_t start = end + 1;
    // end lies inside the image, so start is at most its size and the subtraction cannot wrap.
    // With 4096 bytes announced and 4000 there, the result is none.
    if (image.size() - start < size)
        return std::nullopt;
    // A complete payload with a wrong checksum still returns the device and version, which lets a
    // caller tell damage from an image that is still arriving.
    read.intact = SimulatedHex8(SimulatedChecksum(image.data() + start, size)) == checksum;
    return read;
}

juce::Result WriteSimulatedFirmwareFile(const juce::String& name, const juce::String& version,
                                        const juce::File& folder, juce::File& written)
{
    juce::var description;
    const juce::File file = kResourcesDir().getChildFile(name + ".json");
    if (!json::ParseJsonFile(file, description).wasOk() || description.getDynamicObject() == nullptr)
        return juce::Result::fail("No description " + file.getFullPathName());
    const juce::Array<juce::var>* alternatives = description.getProperty("alternatives", juce::var()).getArray();
    const juce::var updater =
        alternatives != nullptr && !alternatives->isEmpty()
            ? alternatives->getReference(0).getProperty("firmwareUpdater", juce::var())
            : juce::var();
    if (updater.getDynamicObject() == nullptr)
        return juce::Result::fail(name + " has no firmware updater");
    const juce::String family = updater.getProperty("name", juce::var()).toString();
    juce::String pattern = updater.getProperty("firmwareFilePattern", juce::var()).toString();
    // Of several patterns the first counts: fw_*.bin;*.hex is cut to fw_*.bin, and version 1.02
    // makes it fw_1.02.bin.
    pattern = pattern.upToFirstOccurrenceOf(";", false, false).unquoted();
    if (!pattern.containsChar('*'))
        return juce::Result::fail(name + "'s updater names no file pattern with a \"*\"");
    written = folder.getChildFile(pattern.replace("*", version));
    if (!folder.createDirectory())
        return juce::Result::fail("Cannot make " + folder.getFullPathName());

    const std::vector<std::uint8_t> image = MakeSimulatedImage(name.toStdString(), version.toStdString());
    std::vector<std::uint8_t> bytes;
    if (family == "yantic" || family == "zubron")
        bytes = image;
    else if (family == "wexell")
    {
        const std::vector<std::uint8_t> records = SimulatedWexellRecords(image);
        // Group size 0 leaves out the spaces JUCE would otherwise put between bytes.
        const juce::String text = juce::String::toHexString(records.data(), static_cast<int>(records.size()), 0);
        const std::string upper = text.toUpperCase().toStdString();
        bytes.assign(upper.begin(), upper.end());
    }
    else if (family == "ferrin")
    {
        // Without the property this is a bare line end. ReadSimulatedImage looks for its mark in
        // the first line, so this line has to be taken off before the image is read.
        const std::string line =
            updater.getProperty("extraParameters", juce::var()).getProperty("updateFileFirstLine", juce::var())
                .toString()
                .toStdString() +
            "\n";
        bytes.assign(line.begin(), line.end());
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    else if (family == "okvar")
    {
        // Stored as the program stores the family's files, scrambled with the model's key. The key
        // is looked up first where the program looks once its librarian is open: "okvar" in the
        // Resources the descriptions come from, not only beside the tool.
        Velmora::Resources::GetInstance()->AddNewResourcesPath(
            kResourcesDir().getChildFile("okvar").getFullPathName().toStdString());
        auto& settings = *Velmora::TorvikRodaru::TorvikModelSettings::GetInstance();
        try
        {
            settings.SelectModel(description.getProperty("name", juce::var()).toString().toStdString());
        }
        catch (const std::exception& error)
        {
            return juce::Result::fail(nrv::text::TextFromBytes(error.what()));
        }
        if (settings.GetKeyText().empty())
            return juce::Result::fail("No firmware key for " + name);
        // An older file is removed first; otherwise the existence check below would succeed even
        // if nothing was written.
        written.deleteFile();
        {
            Velmora::TorvikRodaru::FirmwareDataFile data(written, settings.GetKeyText());
            data.GetOutputStream()->write(image.data(), image.size());
        }
        return written.existsAsFile() ? juce::Result::ok() : juce::Result::fail("Cannot write " + written.getFullPathName());
    }
    else
        return juce::Result::fail("No simulated boot loader for the family " + family);
    if (!written.replaceWithData(bytes.data(), bytes.size()))
        return juce::Result::fail("Cannot write " + written.getFullPathName());
    return juce::Result::ok();
}
} // namespace nrv::devicesim
