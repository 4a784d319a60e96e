#pragma once

#include "app/model/ValueMap.h"

#include <cstddef>
#include <vector>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nrv
{
// A template name becomes a file name: a name that is empty, begins with a dot, holds a path
// separator, ".." or a control character is refused rather than cleaned.
bool IsSafeTemplateName(const juce::String& name);

class Field;

// What a template load checks the file against: the field under each key of the value map, in the
// map's order (null where a key has none), and the device's own settings, which a template does
// not carry.
struct TemplateRules
{
    const std::vector<const Field*>* fields = nullptr;
    const ValueMap* deviceSettings = nullptr;
};

// What a load could not take as the file has it: keys the file does not hold (given their field's
// default), values outside their field's range (brought into it) and lines it could not read.
struct TemplateReadNotes
{
    struct Value
    {
        std::string key;
        const Field* field = nullptr;
        std::int32_t read = 0; // as the file has it; for a missing key, the default given
        std::int32_t kept = 0;
    };

    std::vector<Value> missing;
    std::vector<Value> outOfRange;
    std::vector<std::string> unreadable; // the lines as the file has them

    bool IsEmpty() const { return missing.empty() && outOfRange.empty() && unreadable.empty(); }
    std::size_t Count() const { return missing.size() + outOfRange.size() + unreadable.size(); }
};

// What a load could not take as written, group by group under its heading ("Not read:" and the
// lines as the file has them, ...), at most ten lines a group, each cut as nrv::text::Shown cuts;
// each line begins with a line break.
juce::String DescribeReadNotes(const TemplateReadNotes& notes);

// The device a template's text names in its device line (its second line); nothing when that line
// is no device line.
std::optional<std::string> TemplateDeviceName(std::string_view text);

// A template is text: a control byte other than TAB, LF and CR means some other kind of file.
bool IsTemplateText(std::string_view bytes);

// What keeps bytes from reading as a template of a device, as a load finds it: nothing, no byte,
// bytes that are no text, text without a template's device line or closing brace, or a template
// whose device line names another device.
enum class TemplateTextFault
{
    none,
    empty,
    notText,
    notLaidOut,
    otherDevice
};

// The load's own check of a file's bytes against `device`; for another device's template, `owner`
// (when given) receives the device it names.
TemplateTextFault CheckTemplateText(std::string_view bytes, std::string_view device, std::string* owner = nullptr);

// What is said of a template that names another device than the one it is opened or imported for:
// "a template for the <owner>, not the <device>".
std::string OtherDevicesTemplate(std::string_view owner, std::string_view device);

// One template file: where it is, the device it belongs to, and whether it came with the program
// (a factory template is never written, renamed or deleted).
class TemplateFile
{
public:
    // The empty record: no file, no device name, not factory.
    TemplateFile() = default;
    TemplateFile(const juce::File& file, const juce::String& deviceName, bool factory);
    // The file `fileName` of `folder`, the name as the folder's listing gave its bytes. A name that
    // is no UTF-8 shows with U+FFFD in place of its bad bytes (GetFile, GetName), which name
    // another file or none: the file itself is reached through its path as listed (GetPath).
    TemplateFile(const juce::File& folder, std::string_view fileName, const juce::String& deviceName, bool factory);

    // The file as shown; for a name that had to be replaced, not the file on disk.
    const juce::File& GetFile() const { return mFile; }
    // The path of the file on disk, in the bytes the file system has it.
    const std::string& GetPath() const { return mPath; }
    // The shown name is not the file's own (GetFile names another file or none).
    bool IsNameReplaced() const;
    const juce::String& GetDeviceName() const { return mDeviceName; }
    bool IsFactory() const { return mFactory; }
    bool IsEmpty() const { return mFile == juce::File(); }
    bool ExistsAsFile() const;
    // The file name without its folder and extension.
    juce::String GetName() const;

    // Overwrites the values of the keys the file holds; never adds or removes a key. A line is
    // taken only as written: a key the map holds (or one with the older files' "global_" prefix
    // before it) and a whole decimal number; any other line is skipped and, in the checked load,
    // named. Empty on success, otherwise the failure text; a failed load leaves every value as it
    // was.
    juce::String Load(ValueMap& values) const;

    // The same, checked against the rules: with the fields given, a key the file does not hold
    // takes its field's default and a value outside its field's range is brought into it. What
    // was not taken as written goes into `notes`.
    juce::String Load(ValueMap& values, const TemplateRules& rules, TemplateReadNotes& notes) const;

    // Writes the values through a temporary file that replaces the old one only once it is
    // complete on disk. False, with the old file intact, when any step fails; `reason` (when given)
    // then says why, as the log does.
    bool Save(const ValueMap& values, juce::String* reason = nullptr) const;

    // Every byte of the file, read through its path; false for what is no regular file or
    // cannot be read.
    bool ReadBytes(std::string& bytes) const;

    // The template's text as Save writes it.
    std::string MakeText(const ValueMap& values) const;

    // Moves a user template to the new name in its folder. Refused (false, nothing changed) for a
    // factory or missing file, an unsafe name, or a target that already exists; `reason` (when
    // given) then says why, as the log does.
    bool Rename(const juce::String& newName, juce::String* reason = nullptr);

    // Deletes a user template's file; true when no file is left there. False for a factory one,
    // `reason` (when given) then saying why.
    bool Delete(juce::String* reason = nullptr) const;

    // Copies the file into the user folder under the new name, replacing a file already there.
    // The empty record when nothing was copied, `reason` (when given) then saying why, as the log does.
    TemplateFile CopyAs(const juce::String& newName, juce::String* reason = nullptr) const;

    // Same file path on disk; device name and factory flag do not count.
    bool operator==(const TemplateFile& other) const { return mPath == other.mPath; }
    bool operator!=(const TemplateFile& other) const { return !(*this == other); }

private:
    juce::File mFile;
    std::string mPath;
    juce::String mDeviceName;
    bool mFactory = false;
};

// The next candidate for a name that is taken: a positive number after the last "_" is raised by
// one, otherwise "_1" is appended (Bass, Bass_1, Bass_2; Bass_0 gives Bass_0_1).
void MakeNextTemplateName(juce::String& name);
} // namespace nrv
