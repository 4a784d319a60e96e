#include "app/model/TemplateFile.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "app/core/TextNumbers.h"
#include "app/model/Field.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"
#include "platform/QuitSignal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace nrv
{
namespace
{
constexpr const char* kNotFound = "Template file not found.";
constexpr const char* kDamaged = "Template file is damaged.";

// Lines not loaded are logged one by one up to this many, then counted in one line.
constexpr std::size_t kLoggedUnknownLines = 20;

// Older files wrote device settings as this prefix and the key.
constexpr std::string_view kOlderGlobalPrefix = "global_";

// The key without the older files' prefix; empty for a key without it, which is taken as it stands.
std::string_view WithoutOlderGlobalPrefix(std::string_view key)
{
    if (key.size() <= kOlderGlobalPrefix.size() || key.substr(0, kOlderGlobalPrefix.size()) != kOlderGlobalPrefix)
        return {};
    return key.substr(kOlderGlobalPrefix.size());
}

CLog& TemplateFileLogger()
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

// The device a template's device line ("device": "name") names; nothing for another line.
std::optional<std::string_view> DeviceNamed(std::string_view line)
{
    const std::vector<std::string_view> header = Tokens(line, "\":,\t\r");
    if (header.empty() || header.front() != "device")
        return std::nullopt;
    return header.back();
}

std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The file ends with its closing brace: a file cut short anywhere lacks it.
bool EndsWithClosingBrace(const std::vector<std::string_view>& lines)
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    {
        const std::string_view text = TrimBlanks(*line);
        if (!text.empty())
            return text == "}";
    }
    return false;
}

bool WriteBytes(const std::string& target, const std::string& bytes, platform::ExistingTarget existing,
                const juce::String& name, juce::String* reason = nullptr)
{
    const platform::WriteInProgress writing("a template save");
    std::string error;
    if (platform::WriteFileAtomically(target, bytes.data(), bytes.size(), existing, &error))
        return true;
    TemplateFileLogger().LogError("preset", "Template ", name.toStdString(), ": ", error);
    if (reason != nullptr)
        *reason = nrv::text::TextFromBytes(error);
    return false;
}

std::string PathOf(const juce::File& file)
{
    return file == juce::File() ? std::string() : file.getFullPathName().toStdString();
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

// The Torran Pad's pads (items 1 to 4) once kept the note on parameter 1 and the mode on parameter
// 3 (0 note, 1 CC, 2 program); they now keep the maker's mode code on parameter 1 (9, 1, 11) and
// the note on parameter 3. The files carry no version, so their values tell: a file whose pads all
// have an earlier mode, and some pad a parameter 1 that is no mode code, can only be of the
// earlier layout. A file that fits both layouts is read as it stands.
constexpr std::string_view kEarlierPadLayoutDevice = "Torran Pad";
constexpr int kEarlierLayoutPads = 4;
constexpr std::int32_t kModeCodes[] = {9, 1, 11}; // by earlier mode

using PendingValues = std::vector<std::pair<ValueMap::iterator, std::int32_t>>;

// True when the file's pads were moved to today's places.
bool ReadEarlierPadLayout(std::string_view device, ValueMap& values, PendingValues& pending)
{
    if (device != kEarlierPadLayoutDevice)
        return false;
    const auto padParam = [](const std::string& key) -> std::pair<int, int>
    {
        for (int pad = 1; pad <= kEarlierLayoutPads; ++pad)
            for (const int param : {1, 3})
                if (key == std::to_string(pad) + "_" + std::to_string(param))
                    return {pad, param};
        return {0, 0};
    };
    bool onlyEarlier = false;
    for (const auto& [entry, value] : pending)
    {
        const int param = padParam(entry->first).second;
        if (param == 3 && (value < 0 || value > 2))
            return false;
        if (param == 1 && (value < 0 || value > 127))
            return false;
        if (param == 1 && std::find(std::begin(kModeCodes), std::end(kModeCodes), value) == std::end(kModeCodes))
            onlyEarlier = true;
    }
    if (!onlyEarlier)
        return false;
    for (auto& [entry, value] : pending)
    {
        const auto [pad, param] = padParam(entry->first);
        if (pad == 0)
            continue;
        // Parameters 1 and 3 trade places.
        const ValueMap::iterator moved = values.find(std::to_string(pad) + "_" + std::to_string(4 - param));
        if (moved == values.end())
            continue;
        if (param == 3)
            value = kModeCodes[value];
        entry = moved;
    }
    return true;
}
} // namespace

bool IsTemplateText(std::string_view bytes)
{
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f)
            return false;
    }
    return true;
}

TemplateTextFault CheckTemplateText(std::string_view bytes, std::string_view device, std::string* owner)
{
    if (bytes.empty())
        return TemplateTextFault::empty;
    if (!IsTemplateText(bytes))
        return TemplateTextFault::notText;
    // The first line is the opening brace; the second names the device; the last closes the file.
    const std::optional<std::string> named = TemplateDeviceName(bytes);
    if (!named || !EndsWithClosingBrace(Lines(bytes)))
        return TemplateTextFault::notLaidOut;
    if (*named != device)
    {
        if (owner != nullptr)
            *owner = *named;
        return TemplateTextFault::otherDevice;
    }
    return TemplateTextFault::none;
}

std::optional<std::string> TemplateDeviceName(std::string_view text)
{
    // The first line is the opening brace, the second the device line.
    const std::size_t second = text.find('\n');
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = text.substr(second + 1);
    const std::optional<std::string_view> device = DeviceNamed(rest.substr(0, rest.find('\n')));
    return device ? std::optional<std::string>(*device) : std::nullopt;
}

std::string OtherDevicesTemplate(std::string_view owner, std::string_view device)
{
    // The owner is the file's own word, which a box shows: cut to a bound.
    return "a template for the " + nrv::text::Shown(nrv::text::TextFromBytes(owner)).toStdString() + ", not the " +
           std::string(device);
}

juce::String DescribeReadNotes(const TemplateReadNotes& notes)
{
    // At most ten lines a group, each line cut to its start: a file's line can be megabytes long.
    constexpr std::size_t kShown = 10;
    juce::String text;
    const auto fieldName = [](const TemplateReadNotes::Value& value)
    { return value.field != nullptr ? " (" + value.field->GetName() + ")" : juce::String(); };
    // One group: its heading, then its first lines and how many more.
    const auto group = [&](const char* heading, std::size_t count, const auto& line)
    {
        if (count == 0)
            return;
        text << "\n" << heading;
        for (std::size_t i = 0; i < count && i < kShown; ++i)
            text << "\n  " << line(i);
        if (count > kShown)
            text << "\n  and " << juce::String(count - kShown) << " more";
    };
    group("Out of range, brought into range:", notes.outOfRange.size(),
          [&](std::size_t i)
          {
              const TemplateReadNotes::Value& value = notes.outOfRange[i];
              return "\"" + juce::String(value.key) + "\"" + fieldName(value) + ": " + juce::String(value.read) +
                     ", now " + juce::String(value.kept);
          });
    group("Missing, set to the default:", notes.missing.size(),
          [&](std::size_t i)
          {
              const TemplateReadNotes::Value& value = notes.missing[i];
              return "\"" + juce::String(value.key) + "\"" + fieldName(value) + ": " + juce::String(value.kept);
          });
    group("Not read:", notes.unreadable.size(),
          [&](std::size_t i) { return nrv::text::Shown(nrv::text::TextFromBytes(notes.unreadable[i]).trim()); });
    return text;
}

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
    , mPath(PathOf(file))
    , mDeviceName(deviceName)
    , mFactory(factory)
{
}

TemplateFile::TemplateFile(const juce::File& folder, std::string_view fileName, const juce::String& deviceName,
                           bool factory)
    : mFile(folder.getChildFile(nrv::text::TextFromBytes(fileName)))
    , mPath(PathOf(folder) + "/" + std::string(fileName))
    , mDeviceName(deviceName)
    , mFactory(factory)
{
}

bool TemplateFile::IsNameReplaced() const
{
    return mPath != PathOf(mFile);
}

bool TemplateFile::ExistsAsFile() const
{
    std::error_code error;
    return !IsEmpty() && std::filesystem::exists(mPath, error) && !std::filesystem::is_directory(mPath, error);
}

juce::String TemplateFile::GetName() const
{
    return mFile.getFileNameWithoutExtension();
}

juce::String TemplateFile::Load(ValueMap& values) const
{
    TemplateReadNotes notes;
    return Load(values, TemplateRules(), notes);
}

juce::String TemplateFile::Load(ValueMap& values, const TemplateRules& rules, TemplateReadNotes& notes) const
{
    const std::string name = GetName().toStdString();
    TemplateFileLogger().LogNotice("timing", "Load preset ", name);

    const auto fail = [&](const std::string& message)
    {
        TemplateFileLogger().LogError("preset", "Template ", name, ": ", message);
        return nrv::text::TextFromBytes(message);
    };

    // Only a regular file, far above any real template (a few hundred lines): reading a pipe or a
    // device could block for ever.
    const platform::RegularFileRead read =
        IsEmpty() ? platform::RegularFileRead() : platform::ReadRegularFile(mPath, platform::kTemplateFileBound);
    if (read.result == platform::FileReadResult::TooLarge)
        return fail("Template file " + platform::RefusalText(read) + ".");
    if (!read.Ok())
        return fail(kNotFound);
    const std::string& bytes = read.bytes;
    std::string owner;
    const TemplateTextFault fault = CheckTemplateText(bytes, mDeviceName.toStdString(), &owner);
    if (fault == TemplateTextFault::otherDevice)
        return fail("This is " + OtherDevicesTemplate(owner, mDeviceName.toStdString()) + ".");
    if (fault != TemplateTextFault::none)
        return fail(kDamaged);
    const std::vector<std::string_view> lines = Lines(bytes);

    const auto withoutCr = [](std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };
    // A device setting that older files kept beside the template values is no fault of the file.
    const auto isDeviceSetting = [&](std::string_view key)
    {
        if (rules.deviceSettings == nullptr)
            return false;
        const std::string_view older = WithoutOlderGlobalPrefix(key);
        return rules.deviceSettings->count(key) > 0 || (!older.empty() && rules.deviceSettings->count(older) > 0);
    };

    // Nothing is written or logged until the whole file has been read, so a damaged file changes
    // nothing and says only that it is damaged.
    PendingValues pending;
    std::vector<std::string_view> notLoaded;
    std::vector<std::string_view> unreadable;
    std::size_t notLoadedCount = 0;
    const auto skip = [&](std::string_view line, bool named)
    {
        if (++notLoadedCount <= kLoggedUnknownLines)
            notLoaded.push_back(withoutCr(line));
        if (named)
            unreadable.push_back(withoutCr(line));
    };
    for (std::size_t n = 2; n < lines.size(); ++n)
    {
        const std::vector<std::string_view> tokens = Tokens(lines[n], "\":, \t\r");
        if (tokens.size() != 2)
        {
            // The closing brace and empty lines are part of the layout; anything else is a line
            // that could not be read.
            if (!tokens.empty() && !(tokens.size() == 1 && tokens[0] == "}"))
                unreadable.push_back(withoutCr(lines[n]));
            continue;
        }
        auto found = values.find(tokens[0]);
        if (found == values.end() && !WithoutOlderGlobalPrefix(tokens[0]).empty())
            found = values.find(WithoutOlderGlobalPrefix(tokens[0]));
        if (found == values.end())
        {
            skip(lines[n], !isDeviceSetting(tokens[0]));
            continue;
        }
        // A value not read as written is not guessed at: its key is then one the file does not give.
        const std::optional<std::int32_t> value = ParseWholeInt32(tokens[1]);
        if (!value)
        {
            skip(lines[n], true);
            continue;
        }
        pending.emplace_back(found, *value);
    }
    for (const std::string_view line : notLoaded)
        TemplateFileLogger().LogError("preset", "Template ", name, ": Cannot load line: ", line);
    if (notLoadedCount > notLoaded.size())
        TemplateFileLogger().LogError("preset", "Template ", name, ": Cannot load ", notLoadedCount - notLoaded.size(),
                                      " more lines");
    if (ReadEarlierPadLayout(mDeviceName.toStdString(), values, pending))
        TemplateFileLogger().LogNotice("preset", "Template ", name, ": pads read in their earlier layout");

    notes = TemplateReadNotes();
    for (const std::string_view line : unreadable)
        notes.unreadable.emplace_back(line);
    // With the fields known, the file gives every value: what it does not hold is the field's
    // default, never what the template before it left.
    const bool checked = rules.fields != nullptr && rules.fields->size() == values.size();
    const auto fieldAt = [&](ValueMap::iterator entry)
    { return checked ? (*rules.fields)[static_cast<std::size_t>(entry - values.begin())] : nullptr; };
    if (checked)
    {
        std::vector<bool> given(values.size(), false);
        for (const auto& [entry, value] : pending)
            given[static_cast<std::size_t>(entry - values.begin())] = true;
        for (auto entry = values.begin(); entry != values.end(); ++entry)
        {
            const Field* field = fieldAt(entry);
            if (given[static_cast<std::size_t>(entry - values.begin())] || field == nullptr)
                continue;
            entry->second = field->GetDefaultValue();
            notes.missing.push_back({entry->first, field, entry->second, entry->second});
        }
    }
    for (const auto& [entry, value] : pending)
    {
        const Field* field = fieldAt(entry);
        const std::int32_t kept = field != nullptr ? field->ClampToRange(value) : value;
        if (kept != value)
            notes.outOfRange.push_back({entry->first, field, value, kept});
        entry->second = kept;
    }
    for (std::size_t i = 0; i < notes.missing.size() && i < kLoggedUnknownLines; ++i)
        TemplateFileLogger().LogWarning("preset", "Template ", name, ": no line for ", notes.missing[i].key,
                                        ", default ", notes.missing[i].kept, " taken");
    if (notes.missing.size() > kLoggedUnknownLines)
        TemplateFileLogger().LogWarning("preset", "Template ", name, ": no line for ",
                                        notes.missing.size() - kLoggedUnknownLines, " more keys");
    for (std::size_t i = 0; i < notes.outOfRange.size() && i < kLoggedUnknownLines; ++i)
        TemplateFileLogger().LogWarning("preset", "Template ", name, ": ", notes.outOfRange[i].key, " ",
                                        notes.outOfRange[i].read, " is out of range, ", notes.outOfRange[i].kept,
                                        " taken");
    if (notes.outOfRange.size() > kLoggedUnknownLines)
        TemplateFileLogger().LogWarning("preset", "Template ", name, ": ",
                                        notes.outOfRange.size() - kLoggedUnknownLines, " more values out of range");

    TemplateFileLogger().LogNotice("timing", "Load preset ", name, ":OK");
    return {};
}

bool TemplateFile::ReadBytes(std::string& bytes) const
{
    if (IsEmpty())
        return false;
    platform::RegularFileRead read = platform::ReadRegularFile(mPath, platform::kTemplateFileBound);
    bytes = std::move(read.bytes);
    return read.Ok();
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

bool TemplateFile::Save(const ValueMap& values, juce::String* reason) const
{
    if (IsEmpty() || mFactory)
    {
        if (reason != nullptr)
            *reason = IsEmpty() ? "no template file" : "a factory template is not overwritten";
        return false;
    }
    const juce::File folder = mFile.getParentDirectory();
    if (!folder.isDirectory())
        if (const juce::Result made = folder.createDirectory(); made.failed())
        {
            const juce::String text = "Cannot create folder " + folder.getFullPathName() + ": " + made.getErrorMessage();
            TemplateFileLogger().LogError("preset", "Template ", GetName().toStdString(), ": ", text.toStdString());
            if (reason != nullptr)
                *reason = text;
            return false;
        }
    return WriteBytes(mPath, MakeText(values), platform::ExistingTarget::Replace, GetName(), reason);
}

bool TemplateFile::Rename(const juce::String& newName, juce::String* reason)
{
    const juce::File folder = mFile.getParentDirectory();
    const juce::File target = folder.getChildFile(newName + mFile.getFileExtension());
    if (mFactory || !ExistsAsFile() || !IsSafeTemplateName(newName) || target.getParentDirectory() != folder)
    {
        TemplateFileLogger().LogError("preset", "Template ", GetName().toStdString(), ": cannot be renamed to ",
                                      newName.toStdString());
        if (reason != nullptr)
            *reason = "cannot be renamed to " + newName;
        return false;
    }
    std::string error;
    if (!platform::MoveFileNoReplace(mPath, PathOf(target), &error))
    {
        TemplateFileLogger().LogError("preset", "Template ", GetName().toStdString(), ": ", error);
        if (reason != nullptr)
            *reason = nrv::text::TextFromBytes(error);
        return false;
    }
    mFile = target;
    mPath = PathOf(target);
    return true;
}

bool TemplateFile::Delete(juce::String* reason) const
{
    if (mFactory || IsEmpty())
    {
        if (reason != nullptr)
            *reason = "a factory template cannot be deleted";
        return false;
    }
    std::error_code error;
    std::filesystem::remove(mPath, error);
    std::error_code gone;
    if (!error && !std::filesystem::exists(mPath, gone))
        return true;
    const std::string why = error ? error.message() : std::string("the file is still there");
    TemplateFileLogger().LogError("preset", "Template ", GetName().toStdString(), ": cannot be deleted: ", why);
    if (reason != nullptr)
        *reason = nrv::text::TextFromBytes(why);
    return false;
}

TemplateFile TemplateFile::CopyAs(const juce::String& newName, juce::String* reason) const
{
    // A factory template goes to the user folder above its own.
    const juce::File folder = mFactory ? mFile.getParentDirectory().getParentDirectory() : mFile.getParentDirectory();
    const juce::File target = IsEmpty() ? juce::File() : folder.getChildFile(newName + mFile.getFileExtension());
    const auto refuse = [&](const juce::String& why)
    {
        TemplateFileLogger().LogError("preset", "Template ", GetName().toStdString(), ": ", why.toStdString());
        if (reason != nullptr)
            *reason = why;
        return TemplateFile();
    };
    if (IsEmpty() || !IsSafeTemplateName(newName) || target.getParentDirectory() != folder)
        return refuse("cannot be copied to " + newName);

    std::string bytes;
    if (!ReadBytes(bytes))
        return refuse("cannot be read");
    if (!WriteBytes(PathOf(target), bytes, platform::ExistingTarget::Replace, newName, reason))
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
