#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::TorvikRodaru
{
// A repeating-key XOR; scrambling and unscrambling are the same operation. A fresh key starts at
// its byte 4.
class FirmwareScrambler
{
public:
    void SetKey(const char* key, int length);
    void ChangeKey(const char* key, int length);
    void Reset();
    void Skip(int count);
    void Scramble(std::uint8_t* buffer, std::size_t count);
    void Unscramble(std::uint8_t* buffer, std::size_t count);

private:
    std::vector<std::uint8_t> mKey;
    int mKeyLength = 0;
    int mPosition = 0;
};

// A firmware file of the family: the model's key text, a separator byte and the image, all of it
// scrambled with the key text. Loading checks the key text; a writer's image is stored when the
// object goes.
class FirmwareDataFile
{
public:
    // A missing file gives an empty image and is not created; a file that cannot be read or fails
    // the key check gives no image (a warning box says why). A store that fails says so in a
    // warning box naming the file and the reason.
    FirmwareDataFile(const juce::File& file, const std::string& keyText);
    // The image of a file's contents already read; it is never stored.
    FirmwareDataFile(const juce::MemoryBlock& contents, const std::string& keyText);
    ~FirmwareDataFile();

    // The warning's text for a file that cannot be read: the file and the system's reason.
    static juce::String DescribeUnreadable(const juce::File& file);
    // Without a box: whether `contents` are a firmware file of the key, its key text once
    // unscrambled, then the separator and an image. Ok, or what is wrong, for the user.
    static juce::Result Check(const juce::MemoryBlock& contents, const std::string& keyText);

    FirmwareDataFile(const FirmwareDataFile&) = delete;
    FirmwareDataFile& operator=(const FirmwareDataFile&) = delete;

    // Over the image, created on the first call and kept; null without an image.
    juce::MemoryInputStream* GetInputStream();
    // Writes the image from its start; its existence makes the destructor store the file.
    juce::MemoryOutputStream* GetOutputStream();

    const std::uint8_t* GetData() const;
    std::size_t GetSize() const;
    bool HasImage() const { return mImage != nullptr; }
    bool FileExisted() const { return mFileExisted; }

private:
    void Load();
    void Read(juce::MemoryBlock contents);
    // Unscrambles `contents` in place; true when they start with the key text and its separator.
    static bool Unscramble(juce::MemoryBlock& contents, const std::string& keyText);
    void Store();

    const juce::File mFile;
    const std::string mKeyText;
    bool mFileExisted = false;
    std::unique_ptr<juce::MemoryBlock> mImage;
    std::unique_ptr<juce::MemoryInputStream> mInput;
    std::unique_ptr<juce::MemoryOutputStream> mOutput;
};
} // namespace Velmora::TorvikRodaru
