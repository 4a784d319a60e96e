#include "app/core/ProgramFolders.h"

#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"
#include "platform/QuitSignal.h"

#include <cctype>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace nrv
{
namespace
{
// Below a folder that cannot be named there is none either: JUCE would put the child below the
// root folder.
juce::File Below(const juce::File& folder, const char* name)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile(name);
}
} // namespace

juce::File kProductDataDir()
{
    std::string programData;
    if (!GetKnownFolderPath(FOLDERID_ProgramData, programData))
        return {};
    return juce::File(programData).getChildFile("Velmora").getChildFile("Norvane");
}

juce::File kResourcesDir()
{
    return Below(kProductDataDir(), "Resources");
}

juce::File kTemplatesDir()
{
    return Below(kProductDataDir(), "Templates");
}

juce::File kFirmwareDir()
{
    return Below(kProductDataDir(), "Firmware");
}

juce::File kPreferencesFile()
{
    return Below(Below(kProductDataDir(), "tmp"), "nrvu.pref");
}

juce::File ShippedResourcesDir()
{
    return juce::File(nrv::text::TextFromBytes(GetModulePath())).getParentDirectory().getChildFile("resources");
}

int InstallShippedResources(const juce::File& source, const juce::File& destination, juce::String* failure)
{
    if (!source.isDirectory() || destination == juce::File())
        return 0;
    int copied = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(source, true, "*", juce::File::findFiles))
    {
        const juce::File target = destination.getChildFile(entry.getFile().getRelativePathFrom(source));
        if (target.exists())
            continue;
        target.getParentDirectory().createDirectory();
        // Whole or not at all: a copy cut short by a full disk would pass for the file from then on.
        const std::string from = entry.getFile().getFullPathName().toStdString();
        const platform::RegularFileRead read = platform::ReadRegularFile(from, platform::kResourceFileBound);
        std::string error;
        if (!read.Ok())
            error = "Cannot read " + from + ": " + read.reason;
        else if (platform::WriteFileAtomically(target.getFullPathName().toStdString(), read.bytes.data(),
                                               read.bytes.size(), platform::ExistingTarget::Keep, &error))
        {
            ++copied;
            continue;
        }
        if (failure != nullptr && failure->isEmpty())
            *failure = "Couldn't write file " + target.getFullPathName() + ": " + nrv::text::TextFromBytes(error);
    }
    return copied;
}

juce::File ShippedFactoryTemplatesDir(const juce::File& shippedResources)
{
    return shippedResources.getChildFile("templates");
}

int InstallFactoryTemplates(const juce::File& source, const juce::File& templatesRoot, juce::String* failure)
{
    int copied = 0;
    for (const auto& device : juce::RangedDirectoryIterator(source, false, "*", juce::File::findDirectories))
        copied += InstallShippedResources(
            device.getFile(), templatesRoot.getChildFile(device.getFile().getFileName()).getChildFile("Factory"),
            failure);
    return copied;
}

namespace
{

// Strict UTF-8 without NUL: JUCE's text reader trusts its input and may step past the end of a
// malformed sequence.
bool IsCleanUtf8(std::string_view bytes)
{
    return bytes.find('\0') == std::string_view::npos && nrv::text::IsValidUtf8(bytes);
}

void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the one XML shape a JUCE properties file has: an optional declaration, a "PROPERTIES"
// element and "VALUE" elements with quoted attributes. JUCE's own parser never sees anything else:
// some malformed documents make it loop for ever.
class SettingsScanner
{
public:
    using Attributes = std::vector<std::pair<std::string_view, std::string>>;

    SettingsScanner(std::string_view text, std::size_t position)
        : mText(text)
        , mPosition(position)
    {
    }

    bool AtEnd() const { return mPosition >= mText.size(); }

    void SkipBlanks()
    {
        while (mPosition < mText.size() && std::string_view(" \t\r\n").find(mText[mPosition]) != std::string_view::npos)
            ++mPosition;
    }

    bool Take(std::string_view literal)
    {
        if (mText.substr(mPosition, literal.size()) != literal)
            return false;
        mPosition += literal.size();
        return true;
    }

    // "<?xml ... ?>" with no markup inside.
    bool Declaration()
    {
        const std::size_t end = mText.find("?>", mPosition);
        if (end == std::string_view::npos ||
            mText.substr(mPosition, end - mPosition).find_first_of("<>") != std::string_view::npos)
            return false;
        mPosition = end + 2;
        return true;
    }

    // The attributes up to the end of a start tag; `empty` tells "/>" from ">".
    bool ReadAttributes(Attributes& attributes, bool& empty)
    {
        attributes.clear();
        for (;;)
        {
            const std::size_t before = mPosition;
            SkipBlanks();
            if (Take("/>"))
            {
                empty = true;
                return true;
            }
            if (Take(">"))
            {
                empty = false;
                return true;
            }
            std::string_view name;
            std::string value;
            if (mPosition == before || !ReadName(name))
                return false;
            SkipBlanks();
            if (!Take("="))
                return false;
            SkipBlanks();
            if (!ReadQuoted(value))
                return false;
            attributes.emplace_back(name, std::move(value));
        }
    }

private:
    static bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

    bool ReadName(std::string_view& name)
    {
        const std::size_t start = mPosition;
        if (AtEnd() || !IsNameStart(mText[mPosition]))
            return false;
        while (!AtEnd() &&
               (IsNameStart(mText[mPosition]) || std::isdigit(static_cast<unsigned char>(mText[mPosition])) ||
                mText[mPosition] == '-' || mText[mPosition] == '.'))
            ++mPosition;
        name = mText.substr(start, mPosition - start);
        return true;
    }

    // A quoted attribute value, its entities decoded.
    bool ReadQuoted(std::string& value)
    {
        if (AtEnd() || (mText[mPosition] != '"' && mText[mPosition] != '\''))
            return false;
        const char quote = mText[mPosition++];
        while (!AtEnd())
        {
            const char c = mText[mPosition++];
            if (c == quote)
                return true;
            if (c == '<')
                return false;
            if (c != '&')
                value += c;
            else if (!ReadEntity(value))
                return false;
        }
        return false;
    }

    bool ReadEntity(std::string& value)
    {
        for (const auto& [name, text] : {std::pair{"amp;", "&"}, std::pair{"lt;", "<"}, std::pair{"gt;", ">"},
                                         std::pair{"quot;", "\""}, std::pair{"apos;", "'"}})
            if (Take(name))
            {
                value += text;
                return true;
            }
        if (!Take("#"))
            return false;
        const bool hex = Take("x");
        std::uint32_t code = 0;
        int digits = 0;
        for (; !AtEnd() && mText[mPosition] != ';'; ++mPosition, ++digits)
        {
            const char c = mText[mPosition];
            const int digit = std::isdigit(static_cast<unsigned char>(c))           ? c - '0'
                              : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                                    : -1;
            if (digit < 0 || digits >= 7)
                return false;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (digits == 0 || !Take(";") || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        AppendUtf8(value, code);
        return true;
    }

    std::string_view mText;
    std::size_t mPosition;
};

std::string_view WithoutByteOrderMark(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// The document JUCE's properties file writes, and nothing else.
bool IsSoundSettingsText(std::string_view bytes)
{
    if (bytes.size() > platform::kSettingsFileBound || !IsCleanUtf8(bytes))
        return false;
    SettingsScanner scanner(WithoutByteOrderMark(bytes), 0);
    SettingsScanner::Attributes attributes;
    bool empty = false;
    scanner.SkipBlanks();
    if (scanner.Take("<?xml") && !scanner.Declaration())
        return false;
    scanner.SkipBlanks();
    if (!scanner.Take("<PROPERTIES") || !scanner.ReadAttributes(attributes, empty) || !attributes.empty())
        return false;
    while (!empty)
    {
        scanner.SkipBlanks();
        if (scanner.Take("</PROPERTIES"))
        {
            scanner.SkipBlanks();
            if (!scanner.Take(">"))
                return false;
            break;
        }
        if (!scanner.Take("<VALUE") || !scanner.ReadAttributes(attributes, empty) || !empty)
            return false;
        empty = false;
    }
    scanner.SkipBlanks();
    return scanner.AtEnd();
}

// Every complete, well-formed `<VALUE name=".." val=".."/>` element of a damaged file.
juce::StringPairArray RecoverSettings(std::string_view bytes)
{
    juce::StringPairArray found;
    constexpr std::string_view open = "<VALUE";
    for (std::size_t start = bytes.find(open); start != std::string_view::npos; start = bytes.find(open, start + 1))
    {
        const std::size_t close = bytes.find('>', start);
        if (close == std::string_view::npos)
            break;
        const std::string_view element = bytes.substr(start, close + 1 - start);
        SettingsScanner scanner(element, open.size());
        SettingsScanner::Attributes attributes;
        bool empty = false;
        if (!IsCleanUtf8(element) || !scanner.ReadAttributes(attributes, empty) || !empty)
            continue;
        const std::string* name = nullptr;
        const std::string* value = nullptr;
        for (const auto& [key, text] : attributes)
        {
            if (key == "name" && name == nullptr)
                name = &text;
            else if (key == "val" && value == nullptr)
                value = &text;
        }
        if (name != nullptr && value != nullptr && !name->empty())
            found.set(nrv::text::TextFromBytes(*name), nrv::text::TextFromBytes(*value));
    }
    return found;
}

std::mutex& SettingsRepairMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Writes the settings as JUCE lays them out, through a temporary file that replaces the old one only
// once it is complete, so that a failure leaves the file as it was and says why. The object is
// marked saved either way: its own save, on destruction, would try again without a word.
bool SaveSettings(juce::PropertiesFile& settings, juce::String& failure)
{
    const platform::WriteInProgress writing("a settings save");
    const std::string text = settings.createXml("PROPERTIES")->toString().toStdString();
    settings.setNeedsToBeSaved(false);
    const juce::File file = settings.getFile();
    std::string error;
    if (platform::WriteFileAtomically(file.getFullPathName().toStdString(), text.data(), text.size(),
                                      platform::ExistingTarget::Replace, &error))
        return true;
    failure = "Couldn't write file " + file.getFullPathName() + ": " + nrv::text::TextFromBytes(error);
    return false;
}

// Moves a damaged settings file aside under a name of its own and writes a sound one holding the
// keys that could still be read. A damaged file never turns auto-update on: it stays off until the
// user chooses. Null once the sound file is in place; otherwise the recovered keys in memory (when
// the file cannot be moved, no write may replace it).
std::unique_ptr<juce::PropertiesFile> SetAsideDamagedSettings(const juce::File& file, const std::string& bytes,
                                                              const std::string& why)
{
    const juce::StringPairArray recovered = RecoverSettings(bytes);
    const juce::String stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    juce::File kept;
    std::string error;
    for (int attempt = 1; attempt <= 100 && kept == juce::File(); ++attempt)
    {
        const juce::File candidate = file.getSiblingFile(file.getFileName() + ".damaged-" + stamp +
                                                         (attempt > 1 ? "-" + juce::String(attempt) : ""));
        if (platform::MoveFileNoReplace(file.getFullPathName().toStdString(), candidate.getFullPathName().toStdString(),
                                        &error))
            kept = candidate;
    }

    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1; // saved below, or never
    options.doNotSave = kept == juce::File();
    // Kept in memory only when the damaged file stays: JUCE must never parse it.
    auto settings = std::make_unique<juce::PropertiesFile>(kept == juce::File() ? juce::File() : file, options);
    for (int i = 0; i < recovered.size(); ++i)
        settings->setValue(recovered.getAllKeys()[i], recovered.getAllValues()[i]);
    settings->setValue(kAutoUpdateKey, kAutoUpdateDisabled);

    CLog& log = *CSingleton<CLog>::GetInstance();
    if (kept == juce::File())
    {
        log.LogError("common", "Settings file ", file.getFullPathName().toStdString(), " is damaged (", why,
                     ") and cannot be set aside (", error, "); its readable settings are used unsaved");
        return settings;
    }
    log.LogWarning("common", "Settings file ", file.getFullPathName().toStdString(), " is damaged; kept as ",
                   kept.getFileName().toStdString(), " (", why, "), ", recovered.size(),
                   " settings recovered, auto-update off until turned on");
    juce::String failure;
    if (SaveSettings(*settings, failure))
        return nullptr;
    log.LogError("common", failure);
    return settings;
}
} // namespace

std::unique_ptr<juce::PropertiesFile> OpenSettingsFile()
{
    const juce::File file = kPreferencesFile();
    file.getParentDirectory().createDirectory();
    {
        const std::lock_guard<std::mutex> lock(SettingsRepairMutex());
        // Anything but a sound regular file is set aside before JUCE's reader sees it: that reader
        // would wait on a pipe and read a device without end. A folder stays, and every write says so.
        const platform::RegularFileRead read = platform::ReadRegularFile(
            file.getFullPathName().toStdString(), platform::kSettingsFileBound, platform::OverBound::KeepFirst);
        if (read.result != platform::FileReadResult::Missing && !file.isDirectory() &&
            !(read.Ok() && IsSoundSettingsText(read.bytes)))
            if (auto unsaved =
                    SetAsideDamagedSettings(file, read.bytes, read.Ok() ? "not a settings document" : read.reason))
                return unsaved;
    }
    return std::make_unique<juce::PropertiesFile>(file, juce::PropertiesFile::Options());
}

juce::String ReadSetting(const juce::String& key)
{
    return OpenSettingsFile()->getValue(key);
}

bool WriteSetting(const juce::String& key, const juce::String& value, juce::String* failure)
{
    auto settings = OpenSettingsFile();
    if (settings->getValue(key) == value && settings->containsKey(key))
        return true;
    settings->setValue(key, value);
    juce::String text;
    if (SaveSettings(*settings, text))
        return true;
    CSingleton<CLog>::GetInstance()->LogError("common", text);
    if (failure != nullptr)
        *failure = text;
    return false;
}
} // namespace nrv
