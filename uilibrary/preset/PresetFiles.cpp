/*
 * Stores presets as archive text files and keeps each identity in line with the file's place,
 * whose last two path elements are pack and name. A save checks the names, serialises in memory,
 * reads that text back, compares it and then replaces the file in one atomic write. A load parses
 * the file, corrects name and pack if asked, and for factory presets takes the favourite flag from
 * a separate ".info" file. Failed loads and saves of presets are logged and returned as false, so
 * archive exceptions stay inside.
 */
#include "uilibrary/preset/PresetFiles.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "platform/AtomicFile.h"
#include "platform/Directory.h"
#include "platform/KnownFolders.h"
#include "platform/RegularFile.h"
#include "uilibrary/preset/PresetArchive.h"

#include <juce_events/juce_events.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace Velmora::JuceVelmoraLib
{
namespace fs = std::filesystem;

namespace
{
CLog& Log()
{
    return *CSingleton<CLog>::GetInstance();
}

// Guards gSaveCheckFilter. SavePresetFile holds it while the filter runs, so a filter must neither
// save a preset nor install another filter, which would lock the mutex twice on one thread.
std::mutex gFilterMutex;
std::function<void(std::string&)> gSaveCheckFilter;

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(path, kPresetFileBound);
    if (!read.Ok())
        return std::nullopt;
    // A member of a local is not moved implicitly on return; without std::move the whole file
    // content would be copied.
    return std::move(read.bytes);
}

// Reads a whole archive file; a missing file fails like an empty archive.
template <class T> void ReadArchiveFile(const std::string& path, T& object)
{
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    ReadPresetArchive(*text, object);
}

bool WriteText(const std::string& path, const std::string& text, std::string& error)
{
    return nrv::platform::WriteFileAtomically(path, text.data(), text.size(), nrv::platform::ExistingTarget::Replace,
                                              &error);
}

bool IsMessageThread()
{
    // Asks for the manager without creating one, so a process that has none gets false here and no
    // manager as a side effect.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

// The name and pack a file's place gives; nothing when they cannot be an identity.
std::optional<std::pair<std::string, std::string>> PlaceOf(const std::string& path)
{
    // "x/User/Bank/Lead" gives name "Lead" and pack "Bank". A path ending in a separator has an
    // empty file name and is refused below.
    const fs::path normal = fs::path(path).lexically_normal();
    const std::string name = normal.filename().string();
    const std::string pack = normal.parent_path().filename().string();
    if (!IsSafePresetPathElement(name) || !IsSafePresetPathElement(pack))
        return std::nullopt;
    return std::make_pair(name, pack);
}

// Reads the whole preset, gives it the name and pack of its place and writes it back, when it does
// not carry them yet.
void RewriteWithPlace(const std::string& path, const std::string& name, const std::string& pack)
{
    // Reads the file again in full, since ReadPresetData has parsed just the identity and a queued
    // call may run well after the mismatch was seen.
    PresetData preset;
    try
    {
        ReadArchiveFile(path, preset);
    }
    catch (const std::exception&)
    {
        Log().Log("preset", CLog::kError, "Invalid preset : could not read data ", pack, " ", name);
        return;
    }
    // An earlier queued call may already have corrected the file, in which case there is nothing
    // left to write.
    if (preset.id.name == name && preset.id.pack == pack)
        return;
    preset.id.name = name;
    preset.id.pack = pack;
    std::string text;
    try
    {
        text = WritePresetArchive(preset);
    }
    catch (const std::exception& exception)
    {
        Log().Log("preset", CLog::kError, "Failed to write data to ", path, " with error : ", exception.what());
        return;
    }
    Log().Log("preset", CLog::kNotice, "save preset to file : ", path);
    std::string error;
    if (!WriteText(path, text, error))
        Log().Log("preset", CLog::kError, "could not reopen preset for save for error checking permissions: ", path,
                  " (", error, ")");
}

// "root/A/B/C/F" gives root and its four last elements.
bool SplitLastFour(const fs::path& path, fs::path& root, fs::path tail[4])
{
    // Fills tail from the back: "x/Presets/Factory/Bank/Lead" gives "Presets", "Factory", "Bank",
    // "Lead" and root "x".
    fs::path rest = path.lexically_normal();
    for (int i = 3; i >= 0; --i)
    {
        // Fails when the path runs out before four elements are taken, or when a ".." that
        // normalising could not resolve is reached.
        if (!rest.has_filename() || rest.filename() == "..")
            return false;
        tail[i] = rest.filename();
        rest = rest.parent_path();
    }
    root = rest;
    return true;
}

fs::path FolderOf(const std::string& folder)
{
    // "x/Presets/" has an empty last element, so its parent "x/Presets" is the folder itself.
    // Callers can then take parent_path() and get "x".
    fs::path path = fs::path(folder).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    return path;
}
} // namespace

std::string GetPresetsFolder()
{
    std::string folder;
    const std::optional<std::string> programData =
        nrv::platform::GetKnownFolder(nrv::platform::KnownFolder::ProgramData);
    std::error_code error;
    // The error_code overload turns a file system error into a plain false, which leads to the
    // fallback below instead of an exception.
    if (programData && !programData->empty() && fs::is_directory(*programData, error))
    {
        // This folder is named but not created here; SavePresetFile makes the directories when
        // something is saved. The result stays empty when neither location can be found.
        folder = (fs::path(*programData) / "Velmora" / "Presets").string();
    }
    else
    {
        const std::string resources = CSingleton<Velmora::Resources>::GetInstance()->GetResourcesFolder();
        if (!resources.empty())
        {
            folder = (FolderOf(resources) / "preset").string();
            fs::create_directories(folder, error);
        }
    }
    Log().Log("description", CLog::kInfo, "[CONF] Presets located on ", folder);
    return folder;
}

std::string GetPresetInfoPath(const std::string& presetPath)
{
    fs::path root;
    fs::path tail[4];
    if (!SplitLastFour(presetPath, root, tail))
        return "";
    // "x/Presets/Factory/Bank/Lead" becomes "x/FactoryEdit/Presets/Factory/Bank/Lead.info", so the
    // flag is stored outside the preset tree.
    fs::path info = root / "FactoryEdit" / tail[0] / tail[1] / tail[2] / tail[3];
    // Appends to the last element. replace_extension would cut a name such as "Lead 1.5" at its
    // dot, and two presets could then share one side file.
    info += ".info";
    return info.string();
}

bool IsSafePresetPathElement(const std::string& element)
{
    if (element.empty() || element == "." || element == "..")
        return false;
    for (const char c : element)
    {
        // Where char is signed, bytes above 0x7F are negative and would pass for control
        // characters; the cast keeps UTF-8 names acceptable.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

bool CheckPresetPathElements(const PresetDataId& id, const std::string& folder)
{
    // The element test alone is made when folder is empty, as in the call from SavePresetFile.
    bool safe = IsSafePresetPathElement(id.name) && IsSafePresetPathElement(id.pack);
    if (safe && !folder.empty())
    {
        const fs::path base = FolderOf(folder);
        // On Windows a name such as "D:x" carries a drive, and joining it can discard the folder.
        // The path then has no relative form and the empty result is refused; "User/Bank/Lead"
        // passes.
        const fs::path relative = fs::path(id.GetFilePath(folder)).lexically_normal().lexically_relative(base);
        safe = !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    }
    if (!safe)
        Log().Log("preset", CLog::kError, "preset name or pack can not be a file name : ", id.ToString());
    return safe;
}

bool SavePresetFile(const std::string& path, const PresetData& preset)
{
    if (!CheckPresetPathElements(preset.id))
        return false;
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as existing too. The
    // finding is just logged and the save goes on.
    if (fs::exists(fs::symlink_status(path, error)))
        Log().Log("preset", CLog::kError, "The file exist but will be erased ", path);
    // A failure to create the directories is not tested here; it shows up when WriteText cannot
    // write the file.
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, error);

    std::string text;
    try
    {
        text = WritePresetArchive(preset);
    }
    catch (const std::exception& exception)
    {
        Log().Log("preset", CLog::kError, "Failed to write data to ", path, " with error : ", exception.what());
        return false;
    }
    catch (...)
    {
        Log().Log("preset", CLog::kError, "Failed to write data to ", path);
        return false;
    }

    // The check reads the archive back before the disk is touched, so a bad save keeps the old file.
    try
    {
        // The filter works on a copy, so whatever it changes affects the check and not the text
        // that is written.
        std::string check = text;
        {
            std::lock_guard<std::mutex> lock(gFilterMutex);
            if (gSaveCheckFilter)
                gSaveCheckFilter(check);
        }
        PresetData readBack;
        ReadPresetArchive(check, readBack);
        // Uses the tolerance of PresetData::operator==, so tiny rounding in the text form passes,
        // while a NaN value makes the save fail.
        if (!(readBack == preset))
        {
            Log().Log("preset", CLog::kError, "error while writing preset ", preset.ToString());
            return false;
        }
    }
    catch (const std::exception& exception)
    {
        Log().Log("preset", CLog::kError, "Failed to check for errors in file ", path,
                  " with error : ", exception.what());
        return false;
    }
    catch (...)
    {
        Log().Log("preset", CLog::kError, "Failed to check for errors in file ", path);
        return false;
    }

    Log().Log("preset", CLog::kNotice, "save preset to file : ", path);
    std::string writeError;
    if (!WriteText(path, text, writeError))
    {
        Log().Log("preset", CLog::kError, "could not reopen preset for save for error checking permissions: ", path);
        Log().Log("preset", CLog::kError, "Failed to write data to ", path, " with error : ", writeError);
        return false;
    }
    return true;
}

bool LoadPresetFile(const std::string& path, PresetData& preset, bool fixIdentity)
{
    try
    {
        // Filled apart from the caller's object and moved over at the end, so a failed load leaves
        // preset unchanged.
        PresetData loaded;
        ReadArchiveFile(path, loaded);
        if (fixIdentity)
            MatchIdentityToFile(path, loaded.id);
        // The result is ignored on purpose of the flag's fallback: without a readable side file
        // the favourite stored in the archive stands.
        if (loaded.id.factory)
            LoadPresetInfo(path, loaded.id);
        preset = std::move(loaded);
        Log().Log("preset", CLog::kInfo, "+ preset ", preset.id.name, " in bank ", preset.id.pack, " from file ", path);
        return true;
    }
    catch (const std::exception&)
    {
        const fs::path file(path);
        Log().Log("preset", CLog::kError, "Invalid preset : could not read data ",
                  file.parent_path().filename().string(), " ", file.filename().string());
        return false;
    }
}

bool ReadPresetData(const std::string& path, PresetDataId& id)
{
    try
    {
        // The helper's archive load stops after the identity, so children, values and texts are
        // not parsed, though the file is still read into memory whole.
        PresetDataParseHelper helper;
        ReadArchiveFile(path, helper);
        MatchIdentityToFile(path, helper.id);
        if (helper.id.factory)
            LoadPresetInfo(path, helper.id);
        id = std::move(helper.id);
        return true;
    }
    catch (const std::exception&)
    {
        const fs::path file(path);
        Log().Log("preset", CLog::kError, "Invalid preset : could not read data ",
                  file.parent_path().filename().string(), " ", file.filename().string());
        return false;
    }
}

void MatchIdentityToFile(const std::string& path, PresetDataId& id)
{
    // When the place cannot serve as an identity, the stored name and pack are kept and the file
    // is left alone.
    const auto place = PlaceOf(path);
    if (!place)
    {
        Log().Log("preset", CLog::kError, "preset name or pack can not be a file name : ", path);
        return;
    }
    const auto& [name, pack] = *place;
    if (id.name == name && id.pack == pack)
        return;
    // Rewrites at once on the message thread and queues a copy of the strings from other threads.
    // With no message manager the file stays as it is and just the identity in memory changes.
    if (IsMessageThread())
    {
        RewriteWithPlace(path, name, pack);
    }
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // Indexing runs on a worker; files are only ever rewritten on the message thread.
        juce::MessageManager::callAsync([path, name = name, pack = pack] { RewriteWithPlace(path, name, pack); });
    }
    // Done whether or not the rewrite succeeds or has run yet, so the caller sees the file's place
    // immediately, even for a file that cannot be written.
    id.name = name;
    id.pack = pack;
}

bool SavePresetInfo(const std::string& presetPath, const PresetDataId& id)
{
    const std::string infoPath = GetPresetInfoPath(presetPath);
    if (infoPath.empty())
        return false;
    try
    {
        // Carries the favourite flag alone, so marking a factory preset does not touch the preset
        // file.
        PresetDataFactoryModified info;
        info.value = id.favourite;
        const std::string text = WritePresetArchive(info);
        std::string error;
        return WriteText(infoPath, text, error);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// A missing side file makes ReadArchiveFile throw, which ends here as false without a log entry
// and with id unchanged.
bool LoadPresetInfo(const std::string& presetPath, PresetDataId& id)
{
    const std::string infoPath = GetPresetInfoPath(presetPath);
    if (infoPath.empty())
        return false;
    try
    {
        PresetDataFactoryModified info;
        ReadArchiveFile(infoPath, info);
        id.favourite = info.value;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void ConvertPresetFolder(const std::string& folder, const std::map<std::string, std::string>& typeMap,
                         const std::map<std::string, std::string>& packMap)
{
    std::vector<PresetData> presets;
    for (const auto& entry : nrv::platform::ListDirectorySorted(folder))
    {
        const std::string path = (fs::path(folder) / entry).string();
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            continue;
        // Loading with fixIdentity sets the pack to the folder's name where that is usable, so
        // packMap is normally looked up by folder name, not by the pack in the archive. Unreadable
        // files are logged and skipped.
        PresetData preset;
        if (LoadPresetFile(path, preset, true))
            presets.push_back(std::move(preset));
    }

    // For "x/Old/" the target is "x", so an unmapped preset "Lead" lands in "x/Factory/Old/Lead".
    // Without FolderOf the trailing separator would make the target "x/Old".
    const std::string target = FolderOf(folder).parent_path().string();
    for (auto& preset : presets)
    {
        const std::string before = preset.ToString();
        preset.id.factory = true;
        for (auto& child : preset.children)
            child.factory = true;
        if (const auto type = typeMap.find(preset.id.type); type != typeMap.end())
            preset.id.type = type->second;
        if (const auto pack = packMap.find(preset.id.pack); pack != packMap.end())
            preset.id.pack = pack->second;
        // Children follow the pack renaming and the factory flag so that they still refer to the
        // converted presets; their types are left as stored.
        for (auto& child : preset.children)
            if (const auto pack = packMap.find(child.pack); pack != packMap.end())
                child.pack = pack->second;
        Log().Log("common", CLog::kError, "Convert file ", before, " to  ", preset.ToString());
        if (!preset.id.IsValid())
        {
            Log().Log("preset", CLog::kError,
                      "can not save a preset that has no pack nor preset name : ", preset.ToString());
            continue;
        }
        // SavePresetFile tests the names without knowing the folder, so the test against target
        // has to happen here, before the path is built.
        if (CheckPresetPathElements(preset.id, target))
            SavePresetFile(preset.id.GetFilePath(target), preset);
    }
}

const std::map<std::string, std::string>& GetPresetTypeMap()
{
    // ConvertPresetFolder looks a type up once per run and does not chain entries: "Keybaords"
    // becomes "Keyboards", not "Keys". Converting its output again with this map would move it on
    // to "Keys".
    static const std::map<std::string, std::string> map{
        {"Basses", "Bass"},
        {"Chord", "Chords"},
        {"Keybaords", "Keyboards"},
        {"Keyboards", "Keys"},
        {"Leads", "Lead"},
        {"Pads", "Pad"},
        {"Atmospheres", "Pad"},
        {"Multis", "_Multis_"},
        {"Multi", "_Multis_"},
        {"Percussion", "Percussive"},
        {"Percussives", "Percussive"},
        {"FX", "SFX"},
        {"EFX", "SFX"},
    };
    return map;
}

void SetPresetSaveCheckFilterForTesting(std::function<void(std::string&)> filter)
{
    // Passing an empty function removes the filter. The lock keeps a save on another thread from
    // calling it while it is being replaced.
    std::lock_guard<std::mutex> lock(gFilterMutex);
    gSaveCheckFilter = std::move(filter);
}

bool PresetData::SaveToFolder(const std::string& folder) const
{
    if (!id.IsValid())
    {
        Log().Log("preset", CLog::kError, "can not save a preset that has no pack nor preset name : ", ToString());
        return false;
    }
    if (!CheckPresetPathElements(id, folder))
        return false;
    return SavePresetFile(id.GetFilePath(folder), *this);
}

bool PresetData::DeleteFromFolder(const std::string& folder) const
{
    if (!id.IsValid())
    {
        Log().Log("preset", CLog::kError, "can not delete a preset that has no bank nor preset name : ", ToString());
        return false;
    }
    if (!CheckPresetPathElements(id, folder))
        return false;
    const std::string path = id.GetFilePath(folder);
    std::error_code error;
    // remove deletes a link and not its target, and it does not empty directories. When it fails,
    // the outcome is the same log entry and false as for a missing file.
    if (fs::exists(fs::symlink_status(path, error)) && fs::remove(path, error))
    {
        Log().Log("preset", CLog::kError, "File deleted : ", path);
        return true;
    }
    Log().Log("preset", CLog::kError, "The file does not exist : ", ToString());
    return false;
}
} // namespace Velmora::JuceVelmoraLib
