#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>
#include <vector>

namespace nrv::testing
{
// Firmware files made up for the tests: random bytes in each family's file format.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random() & 0xff);
    return bytes;
}

inline juce::File WriteBytes(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    // JUCE deletes the file for no bytes: an empty file is made here.
    if (bytes.empty())
    {
        file.deleteFile();
        file.create();
    }
    else
        file.replaceWithData(bytes.data(), bytes.size());
    return file;
}

// Wexell records: a big-endian length, the data, a little-endian checksum word making the sum 0.
inline std::vector<std::uint8_t> WexellRecord(const std::vector<std::uint8_t>& data)
{
    const std::size_t length = data.size() + 2;
    std::vector<std::uint8_t> record{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xff)};
    record.insert(record.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t byte : data)
        sum += byte;
    const unsigned check = (0x10000 - (sum & 0xffff)) & 0xffff;
    record.push_back(static_cast<std::uint8_t>(check & 0xff));
    record.push_back(static_cast<std::uint8_t>(check >> 8));
    return record;
}

// An image of records holding `size` data bytes in all, with data lengths from 1 to 40.
inline std::vector<std::uint8_t> WexellImage(std::size_t size, unsigned seed = 11)
{
    std::mt19937 random(seed);
    const std::vector<std::uint8_t> data = RandomBytes(size, seed);
    std::vector<std::uint8_t> image;
    for (std::size_t at = 0; at < data.size();)
    {
        const std::size_t n = std::min<std::size_t>(1 + random() % 40, data.size() - at);
        const std::vector<std::uint8_t> record =
            WexellRecord({data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n)});
        image.insert(image.end(), record.begin(), record.end());
        at += n;
    }
    return image;
}

inline juce::String HexText(const std::vector<std::uint8_t>& bytes)
{
    return juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size()), 0).toUpperCase();
}

// The first line naming the update, then the firmware bytes.
inline std::vector<std::uint8_t> FerrinFile(const juce::String& firstLine, const std::vector<std::uint8_t>& bytes,
                                            const char* lineEnd = "\n")
{
    const std::string head = firstLine.toStdString() + lineEnd;
    std::vector<std::uint8_t> file(head.begin(), head.end());
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}
} // namespace nrv::testing
