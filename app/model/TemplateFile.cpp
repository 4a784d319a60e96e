#include "app/model/TemplateFile.h"

#include "app/core/Log.h"
#include "app/core/TextNumbers.h"
#include "platform/AtomicFile.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace nrv
{
namespace
{
constexpr const char* kNotFound = "Template file not found.";
constexpr const char* kOtherDevice = "This template is not for this device.";
constexpr const char* kDamaged = "Template file is damaged.";

CLog& Logger()
{
    return *CSingleton<CLog>::GetInstance();
}

// Maximal runs of bytes that are none of the separators.
std::vector<std::string_view> Tokens(std::string_view line, std::string_view separators)
{
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (start < line.size())
    {
        start = line.find_first_not_of(separators, start);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = line.size();
        tokens.push_back(line.substr(start, end - start));
        start = end;
    }
    return tokens;
}

bool IsRegularFile(const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error);
}

bool ReadBytes(const juce::File& file, std::string& bytes)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteBytes(const juce::File& target, const std::string& bytes, platform::ExistingTarget existing,
                const juce::String& name)
{
    std::string error;
    if (platform::WriteFileAtomically(target.getFullPathName().toStdString(), bytes.data(), bytes.size(), existing,
                                      &error))
        return true;
    Logger().LogError("preset", "Template ", name.toStdString(), ": ", error);
    return false;
}

// Digits only, no leading zeros, at least one digit.
std::string Increment(std::string digits)
{
    for (std::size_t i = digits.size(); i-- > 0;)
    {
        if (digits[i] != '9')
        {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}
} // namespace

bool IsSafeTemplateName(const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar('.') || name.contains(".."))
        return false;
    for (const juce::juce_wchar c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    return true;
}

TemplateFile::TemplateFile(const juce::File& file, const juce::String& deviceName, bool factory)
    : mFile(file)
    , mDeviceName(deviceName)
    , mFactory(factory)
{
}

bool TemplateFile::ExistsAsFile() const
{
    return !IsEmpty() && mFile.existsAsFile();
}

juce::String TemplateFile::GetName() const
{
    return mFile.getFileNameWithoutExtension();
}

juce::String TemplateFile::Load(ValueMap& values) const
{
    const std::string name = GetName().toStdString();
    Logger().LogNotice("timing", "Load preset ", name);

    const auto fail = [&](const char* message)
    {
        Logger().LogError("preset", "Template ", name, ": ", message);
        return juce::String(message);
    };

    std::string bytes;
    // Only a regular file: reading a pipe or a device could block for ever.
    if (!ExistsAsFile() || !IsRegularFile(mFile) || !ReadBytes(mFile, bytes))
        return fail(kNotFound);

    std::vector<std::string_view> lines;
    std::string_view rest(bytes);
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    // The first line is the opening brace; the second names the device.
    if (lines.size() < 2)
        return fail(kDamaged);
    const std::vector<std::string_view> header = Tokens(lines[1], "\":,\t\r");
    if (header.empty())
        return fail(kDamaged);
    if (header.back() != mDeviceName.toStdString())
        return fail(kOtherDevice);

    // Nothing is written until the whole file has been read, so a damaged file changes nothing.
    std::vector<std::pair<ValueMap::iterator, std::int32_t>> pending;
    for (std::size_t n = 2; n < lines.size(); ++n)
    {
        const std::vector<std::string_view> tokens = Tokens(lines[n], "\":, \t\r");
        // Skips the closing brace, empty lines and keys with blanks.
        if (tokens.size() != 2)
            continue;
        const std::optional<std::int32_t> value = ParseLeadingInt32(tokens[1]);
        if (!value)
            return fail(kDamaged);
        auto found = values.find(tokens[0]);
        // Older files wrote device settings as "global_" and the key.
        if (found == values.end() && tokens[0].size() > 7)
            found = values.find(tokens[0].substr(7));
        if (found == values.end())
        {
            std::string_view line = lines[n];
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            Logger().LogError("preset", "Template ", name, ": Cannot load line: ", line);
            continue;
        }
        pending.emplace_back(found, *value);
    }
    for (const auto& [entry, value] : pending)
        entry->second = value;

    Logger().LogNotice("timing", "Load preset ", name, ":OK");
    return {};
}

std::string TemplateFile::MakeText(const ValueMap& values) const
{
    std::string text = "{\n\t\"device\": \"" + mDeviceName.toStdString() + "\",\n";
    bool first = true;
    for (const auto& [key, value] : values)
    {
        if (!first)
            text += ",\n";
        first = false;
        text += "\t\"";
        text += key;
        text += "\": ";
        text += std::to_string(value);
    }
    text += "\n}";
    return text;
}

bool TemplateFile::Save(const ValueMap& values) const
{
    if (IsEmpty() || mFactory)
        return false;
    const juce::File folder = mFile.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    return WriteBytes(mFile, MakeText(values), platform::ExistingTarget::Replace, GetName());
}

bool TemplateFile::Rename(const juce::String& newName)
{
    if (mFactory || !ExistsAsFile() || !IsSafeTemplateName(newName))
        return false;
    const juce::File folder = mFile.getParentDirectory();
    const juce::File target = folder.getChildFile(newName + mFile.getFileExtension());
    if (target.getParentDirectory() != folder)
        return false;
    std::string error;
    if (!platform::MoveFileNoReplace(mFile.getFullPathName().toStdString(), target.getFullPathName().toStdString(),
                                     &error))
    {
        Logger().LogError("preset", "Template ", GetName().toStdString(), ": ", error);
        return false;
    }
    mFile = target;
    return true;
}

bool TemplateFile::Delete() const
{
    if (mFactory || IsEmpty())
        return false;
    mFile.deleteFile();
    return !mFile.exists();
}

TemplateFile TemplateFile::CopyAs(const juce::String& newName) const
{
    if (IsEmpty() || !IsSafeTemplateName(newName))
        return {};
    juce::File folder;
    if (mFactory)
        folder = mFile.getParentDirectory().getParentDirectory();
    else if (ExistsAsFile())
        folder = mFile.getParentDirectory();
    else
        return {};
    const juce::File target = folder.getChildFile(newName + mFile.getFileExtension());
    if (target.getParentDirectory() != folder)
        return {};

    std::string bytes;
    if (!IsRegularFile(mFile) || !ReadBytes(mFile, bytes))
        return {};
    if (!WriteBytes(target, bytes, platform::ExistingTarget::Replace, newName))
        return {};
    return TemplateFile(target, mDeviceName, false);
}

void MakeNextTemplateName(juce::String& name)
{
    const int underscore = name.lastIndexOfChar('_');
    if (underscore >= 0)
    {
        const juce::String tail = name.substring(underscore + 1);
        if (tail.containsOnly("1234567890"))
        {
            const std::string digits = tail.trimCharactersAtStart("0").toStdString();
            if (!digits.empty())
            {
                name = name.substring(0, underscore + 1) + juce::String(Increment(digits));
                return;
            }
        }
    }
    name += "_1";
}
} // namespace nrv
