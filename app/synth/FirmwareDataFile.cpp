/*
 * Turns a scrambled firmware file into its plain image and back. Read unscrambles a block,
 * compares its start with the key text and keeps what follows the separator as the image, which
 * callers reach through streams made on first request or through the raw pointer. Asking for the
 * output stream marks the image for writing: the destructor then joins key, zero byte and image,
 * scrambles them and replaces the file. Both directions start from a freshly set key, so the same
 * byte offset meets the same key byte.
 */
#include "app/synth/FirmwareDataFile.h"

#include "app/core/ShownText.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <cstring>

namespace Velmora::TorvikRodaru
{
namespace
{
constexpr int kFirstKeyByte = 4;

// The whole file; false with the system's reason when it cannot be read.
bool ReadAll(const juce::File& file, juce::MemoryBlock& contents, juce::String& reason)
{
    std::string why;
    if (nrv::platform::ReadRegularFile(file, nrv::platform::kFirmwareFileBound, contents, &why))
        return true;
    reason = nrv::text::TextFromBytes(why);
    return false;
}

juce::String UnreadableText(const juce::File& file, const juce::String& reason)
{
    return "Unable to open the data file " + nrv::text::Shown(file.getFullPathName()) + ":\n" + reason;
}
} // namespace

juce::String FirmwareDataFile::DescribeUnreadable(const juce::File& file)
{
    // Reads the file again only to learn the reason; the contents are dropped.
    juce::MemoryBlock contents;
    juce::String reason;
    if (ReadAll(file, contents, reason))
        reason = "it is not a file";
    return UnreadableText(file, reason);
}

void FirmwareScrambler::SetKey(const char* key, int length)
{
    ChangeKey(key, length);
    Reset();
}

void FirmwareScrambler::ChangeKey(const char* key, int length)
{
    // A null key or a length of zero or less leaves an empty key, with which Scramble changes
    // nothing.
    mKeyLength = key != nullptr && length > 0 ? length : 0;
    mKey.assign(key, key + mKeyLength);
    mPosition = kFirstKeyByte;
}

void FirmwareScrambler::Reset()
{
    // A key of 3 bytes starts at 4 % 3 = 1, one of 8 bytes at 4.
    mPosition = mKeyLength > 0 ? kFirstKeyByte % mKeyLength : 0;
}

void FirmwareScrambler::Skip(int count)
{
    // Adding the key length before the last remainder keeps a negative count in range: with 5 key
    // bytes, position 4 and count -7 give (4 - 2 + 5) % 5 = 2.
    if (mKeyLength > 0)
        mPosition =
            static_cast<int>((static_cast<long long>(mPosition) + count % mKeyLength + mKeyLength) % mKeyLength);
}

void FirmwareScrambler::Scramble(std::uint8_t* buffer, std::size_t count)
{
    if (mKeyLength <= 0)
        return;
    // The position carries over between calls, so data scrambled in consecutive pieces comes out
    // as if done in one go.
    for (std::size_t i = 0; i < count; ++i)
    {
        if (mPosition >= mKeyLength)
            mPosition = 0;
        buffer[i] ^= mKey[static_cast<std::size_t>(mPosition)];
        if (++mPosition >= mKeyLength)
            mPosition = 0;
    }
}

void FirmwareScrambler::Unscramble(std::uint8_t* buffer, std::size_t count)
{
    Scramble(buffer, count);
}

FirmwareDataFile::FirmwareDataFile(const juce::File& file, const std::string& keyText)
    : mFile(file)
    , mKeyText(keyText)
{
    Load();
}

FirmwareDataFile::FirmwareDataFile(const juce::MemoryBlock& contents, const std::string& keyText)
    : mKeyText(keyText)
    , mFileExisted(true)
{
    Read(contents);
}

FirmwareDataFile::~FirmwareDataFile()
{
    // An image built from a memory block has no file, and a failed load has no image, so neither
    // is stored.
    if (mImage && mOutput && mFile != juce::File())
        Store();
    // The streams work on the image's memory and therefore go before it.
    mInput.reset();
    mOutput.reset();
    mImage.reset();
}

void FirmwareDataFile::Load()
{
    if (!mFile.existsAsFile())
    {
        // A writer's start: nothing is created until the image is stored.
        mImage = std::make_unique<juce::MemoryBlock>();
        return;
    }
    mFileExisted = true;
    juce::MemoryBlock contents;
    if (juce::String reason; !ReadAll(mFile, contents, reason))
    {
        ModalWindowHandler::ShowWarning("Loading error", UnreadableText(mFile, reason));
        return;
    }
    Read(std::move(contents));
}

bool FirmwareDataFile::Unscramble(juce::MemoryBlock& contents, const std::string& keyText)
{
    FirmwareScrambler scrambler;
    scrambler.SetKey(keyText.data(), static_cast<int>(keyText.size()));
    auto* bytes = static_cast<std::uint8_t*>(contents.getData());
    scrambler.Unscramble(bytes, contents.getSize());
    const std::size_t keyLength = keyText.size();
    // The size test runs before memcmp, so a short block is not read past its end, and it lets
    // Read subtract key and separator without underflow. With an 8-byte key, 9 bytes are the least
    // that pass.
    return keyLength > 0 && contents.getSize() >= keyLength + 1 && std::memcmp(bytes, keyText.data(), keyLength) == 0;
}

juce::Result FirmwareDataFile::Check(const juce::MemoryBlock& contents, const std::string& keyText)
{
    // Unscramble fails for an empty key too; testing it first gives the user the real reason.
    if (keyText.empty())
        return juce::Result::fail("no firmware key is known for the synthesizer to check it");
    if (contents.isEmpty())
        return juce::Result::fail("it is empty");
    // Unscramble works in place, so a copy keeps the caller's bytes as they are.
    juce::MemoryBlock copy(contents);
    if (!Unscramble(copy, keyText))
        return juce::Result::fail("it is not a firmware file of this synthesizer (it does not begin with the "
                                  "synthesizer's key once unscrambled)");
    // With an 8-byte key, exactly 9 bytes are refused here, while Read takes them as an empty
    // image.
    if (copy.getSize() == keyText.size() + 1)
        return juce::Result::fail("it holds no firmware after its key");
    return juce::Result::ok();
}

void FirmwareDataFile::Read(juce::MemoryBlock contents)
{
    // On failure mImage stays null, which HasImage and the getters pass on to the caller.
    if (!Unscramble(contents, mKeyText))
    {
        ModalWindowHandler::ShowWarning("Checking error", "This file is not a crypted firmware file.");
        return;
    }
    const std::size_t keyLength = mKeyText.size();
    mImage = std::make_unique<juce::MemoryBlock>(static_cast<const std::uint8_t*>(contents.getData()) + keyLength + 1,
                                                 contents.getSize() - keyLength - 1);
}

void FirmwareDataFile::Store()
{
    mOutput->flush();
    mOutput.reset(); // trims the image to what was written
    mInput.reset();

    // The size is taken after the output stream has gone, because an open stream may keep spare
    // room at the block's end. An 8-byte key and a 100-byte image give 109 bytes.
    std::vector<std::uint8_t> buffer(mKeyText.size() + 1 + mImage->getSize());
    std::memcpy(buffer.data(), mKeyText.data(), mKeyText.size());
    buffer[mKeyText.size()] = 0;
    // An empty block may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (mImage->getSize() > 0)
        std::memcpy(buffer.data() + mKeyText.size() + 1, mImage->getData(), mImage->getSize());
    FirmwareScrambler scrambler;
    scrambler.SetKey(mKeyText.data(), static_cast<int>(mKeyText.size()));
    scrambler.Scramble(buffer.data(), buffer.size());

    juce::String reason;
    std::string error;
    if (const juce::Result made = mFile.getParentDirectory().createDirectory(); made.failed())
        reason = "Cannot create folder " + mFile.getParentDirectory().getFullPathName() + ": " + made.getErrorMessage();
    else if (!nrv::platform::WriteFileAtomically(mFile.getFullPathName().toStdString(), buffer.data(), buffer.size(),
                                                 nrv::platform::ExistingTarget::Replace, &error))
        reason = nrv::text::TextFromBytes(error);
    // Store runs from the destructor, so a failure can only be shown, not returned.
    if (reason.isNotEmpty())
        ModalWindowHandler::ShowWarning("Storing error",
                                        "Unable to write the data file " + nrv::text::Shown(mFile.getFullPathName()) +
                                            ":\n" + reason);
}

juce::MemoryInputStream* FirmwareDataFile::GetInputStream()
{
    if (!mImage)
        return nullptr;
    // The stream reads the image in place, with the address and size it has at this first call.
    if (!mInput)
        mInput = std::make_unique<juce::MemoryInputStream>(*mImage, false);
    return mInput.get();
}

juce::MemoryOutputStream* FirmwareDataFile::GetOutputStream()
{
    if (!mImage)
        return nullptr;
    // Passing false overwrites from the start instead of appending: once flushed, the image is
    // just what was written, even if a longer one was loaded.
    if (!mOutput)
        mOutput = std::make_unique<juce::MemoryOutputStream>(*mImage, false);
    return mOutput.get();
}

const std::uint8_t* FirmwareDataFile::GetData() const
{
    return mImage ? static_cast<const std::uint8_t*>(mImage->getData()) : nullptr;
}

std::size_t FirmwareDataFile::GetSize() const
{
    return mImage ? mImage->getSize() : 0;
}
} // namespace Velmora::TorvikRodaru
