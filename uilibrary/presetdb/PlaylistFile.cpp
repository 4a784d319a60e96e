/*
 * Keeps the playlists in step between an XML file in the user's folder and the index behind
 * PresetBrowserController. InitPlaylistFile has to run first: it settles the two path globals that
 * parsing and saving read, and seeds the user's file from the factory one when there is none.
 * ParseFromFile turns the XML into plain entries, SaveToFile writes the controller's playlists
 * back together with the items still waiting for their presets, and CleanPlaylists drops from the
 * index what the parsed entries no longer list. Errors are logged and come back as return values.
 */
#include "uilibrary/presetdb/PlaylistFile.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <boost/filesystem.hpp>

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kFileName = "plugin.playlist.xml";
constexpr const char* kGui = "gui";

// Set once, on the message thread, before any reader runs.
std::string gPlaylistConfFile;
// Taken from GetPresetsFolder by InitPlaylistFile. SaveToFile strips its canonical form from the
// front of item paths.
std::string gPresetsFolder;

CLog& PlaylistFileLog()
{
    return *CSingleton<CLog>::GetInstance();
}

std::string ReadWhole(const std::string& path)
{
    // The read is bounded by kPlaylistFileBound, the same limit ParseFromFile hands to the XML
    // reader.
    return nrv::platform::ReadRegularFile(path, kPlaylistFileBound).bytes;
}

// Replaces from left to right; `from` must not be empty, since an empty text is found at every
// position and the loop would not end.
std::string ReplaceAllText(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so `to` may itself contain `from`: "<playlist
    // idx" becomes "<playlist factory="1" idx" once, and the new "<playlist" is not matched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Resolves links and dot parts so that prefixes can be compared as text. A path that cannot be
// resolved, for instance because it does not exist, comes back unchanged.
std::string CanonicalOrSame(const std::string& path)
{
    boost::system::error_code error;
    const boost::filesystem::path canonical = boost::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

// A path below the presets folder is written from the separator after the folder on; a sibling
// whose name merely begins with the folder's is written whole.
std::string RelativeItemPath(const std::string& path, const std::string& presetsFolder)
{
    // With the folder "/a/Presets", "/a/Presets/Bass/x" gives "/Bass/x", while "/a/Presets2/x"
    // fails the separator test and stays whole. The folder must come without a trailing slash, or
    // the character tested is the one after the separator and nothing is shortened.
    if (!presetsFolder.empty() && path.size() > presetsFolder.size() &&
        path.compare(0, presetsFolder.size(), presetsFolder) == 0 && path[presetsFolder.size()] == '/')
        return path.substr(presetsFolder.size());
    return path;
}

// Moves a damaged file aside under a name of its own, as the settings file is, so the new one
// never takes the place of what could still be read. True when nothing is left in the way.
bool SetAsideDamagedFile(const std::string& path)
{
    boost::system::error_code error;
    // The status of the link itself is asked for, so a link whose target is gone still counts as
    // something in the way.
    if (!boost::filesystem::exists(boost::filesystem::symlink_status(path, error)))
        return true;
    const std::string stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S").toStdString();
    std::string failure;
    // The stamp is only exact to the second, so a name may already be taken. The first try uses
    // the bare stamp, the second adds "-2", and so on up to "-100"; an existing file is never
    // replaced.
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const std::string kept =
            path + ".damaged-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : std::string());
        if (nrv::platform::MoveFileNoReplace(path, kept, &failure))
        {
            PlaylistFileLog().Log(kGui, CLog::kWarning, "Playlist file ", path, " could not be read; kept as ", kept);
            return true;
        }
    }
    PlaylistFileLog().Log(kGui, CLog::kError, "Playlist file ", path, " could not be read and cannot be set aside (",
                          failure, "); it is not replaced");
    return false;
}

// Lets the readers go on with a missing attribute: a null pointer reads as empty text.
const char* Value(const xml_tools::Attribute* attribute)
{
    return attribute != nullptr ? attribute->value() : "";
}

// Appends the playlists in file order, including those without items. With firstOnly it stops
// after the first playlist and that playlist's first item, which is all InitPlaylistFile needs.
void ReadEntries(xml_tools::Node* root, std::vector<PlaylistFileEntry>& entries, bool firstOnly)
{
    for (xml_tools::Node* playlist = root->first_node("playlist"); playlist != nullptr;
         playlist = playlist->next_sibling("playlist"))
    {
        PlaylistFileEntry entry;
        entry.items.reserve(PresetBrowserController::kPlaylistSlots);
        const xml_tools::Attribute* number = playlist->first_attribute("idx");
        xml_tools::CheckAttribute(number, __FILE__, __LINE__, "idx");
        const xml_tools::Attribute* name = playlist->first_attribute("name");
        xml_tools::CheckAttribute(name, __FILE__, __LINE__, "name");
        entry.name = Value(name);
        entry.number = Numbers::Atoi(Value(number));
        // Without the attribute the entry keeps the default value of its factory member and is
        // still read.
        if (const xml_tools::Attribute* factory = playlist->first_attribute("factory"))
            entry.factory = xml_tools::GetBoolAttribute(factory, "playlist");
        else
            PlaylistFileLog().Log(kGui, CLog::kError,
                                  "[XML] Playlist file : you should define a factory attribute for each playlist");
        for (xml_tools::Node* item = playlist->first_node("item"); item != nullptr; item = item->next_sibling("item"))
        {
            const xml_tools::Attribute* slot = item->first_attribute("idx");
            xml_tools::CheckAttribute(slot, __FILE__, __LINE__, "idx");
            const xml_tools::Attribute* path = item->first_attribute("path");
            xml_tools::CheckAttribute(path, __FILE__, __LINE__, "path");
            entry.items.push_back({Value(path), Numbers::Atoi(Value(slot))});
            if (firstOnly)
                break;
        }
        // An entry is added only once its items are read, so an exception partway leaves the
        // earlier playlists in the list but no half-read one.
        entries.push_back(std::move(entry));
        if (firstOnly)
            break;
    }
}
} // namespace

const std::string& GetPlaylistConfFile()
{
    return gPlaylistConfFile;
}

const std::string& GetPlaylistPresetsFolder()
{
    return gPresetsFolder;
}

// Until InitPlaylistFile runs again, ParseFromFile then answers "not found" and SaveToFile refuses
// to write.
void ResetPlaylistFileForTesting()
{
    gPlaylistConfFile.clear();
    gPresetsFolder.clear();
}

// Answers the path of the first item of the first playlist, as it stands in the file. The answer
// is empty when the file cannot be read or when that first playlist has no items, even if a later
// one has some.
std::string InitPlaylistFile()
{
    const std::string resources = CSingleton<Resources>::GetInstance()->GetResourcesFolder();
    // The user's folder sits beside the resources folder: "/x/Resources" gives the base "/x" and
    // the file "/x/User/plugin.playlist.xml".
    const auto slash = resources.find_last_of('/');
    const std::string base = slash == std::string::npos ? std::string() : resources.substr(0, slash);
    const std::string userFolder = base + "/User";
    boost::system::error_code error;
    boost::filesystem::create_directories(userFolder, error);
    const std::string path = userFolder + "/" + kFileName;
    const std::string factory =
        resources.empty() || resources.back() == '/' ? resources + kFileName : resources + "/" + kFileName;

    // The copy is made only when the user has no file yet, so playlists the user has saved are not
    // overwritten at startup.
    if (!boost::filesystem::exists(path, error) && boost::filesystem::exists(factory, error))
    {
        PlaylistFileLog().Log(kGui, CLog::kNotice,
                              "The Playlist has never been used, copy them from Factory on first use");
        // Every playlist copied from the factory file is a factory playlist.
        const std::string copy = ReplaceAllText(ReadWhole(factory), "<playlist", "<playlist factory=\"1\"");
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before ParseFromFile opens it below.
        std::ofstream(path, std::ios::binary) << copy;
    }
    // Must be set before the ParseFromFile call below, which takes its path from this global and
    // not from an argument.
    gPlaylistConfFile = path;
    gPresetsFolder = GetPresetsFolder();

    std::vector<PlaylistFileEntry> entries;
    ParseFromFile(entries, true);
    if (!entries.empty() && !entries.front().items.empty())
        return entries.front().items.front().path;
    return {};
}

// Clears `entries` first and sets `why` only on failure. When the answer is false after an
// exception, `entries` may still hold the playlists read before it, so callers should go by the
// answer and not by the list being empty.
bool ParseFromFile(std::vector<PlaylistFileEntry>& entries, bool firstOnly, std::string* why)
{
    entries.clear();
    entries.reserve(PresetBrowserController::kPlaylistSlots);
    const std::string& path = gPlaylistConfFile;
    boost::system::error_code error;
    // Something that is there but no regular file is not "not found": the read says what it is.
    if (path.empty() || !boost::filesystem::exists(path, error))
    {
        NRV_LOG_LOCATED(kGui, CLog::kInfo, " File not found : ", path);
        if (why != nullptr)
            *why = "not found";
        return false;
    }
    try
    {
        // The document and its buffer are declared here so that they outlive the use of `root` in
        // ReadEntries.
        xml_tools::Document document;
        std::string buffer;
        std::string refused;
        xml_tools::Node* root = xml_tools::ParseFileRootNode(path, document, buffer, kPlaylistFileBound, &refused);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED(kGui, CLog::kError, " Error on opening playlist XML file : ", path,
                            refused.empty() ? std::string() : " (" + refused + ")");
            // A reason given by the reader is passed on; "no rootnode" stands for a null root
            // without one.
            if (why != nullptr)
                *why = refused.empty() ? std::string("no rootnode") : refused;
            return false;
        }
        ReadEntries(root, entries, firstOnly);
        return true;
    }
    catch (const std::exception& exception)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on parse playlist file ", path, " : ", exception.what());
        if (why != nullptr)
            *why = exception.what();
    }
    catch (...)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on parse playlist file ", path);
        if (why != nullptr)
            *why = "not a playlist file";
    }
    return false;
}

// Tells the controller the outcome through PlaylistFileWritten on every return except the one for
// an empty path, where nothing was attempted. A new return path has to do the same.
bool SaveToFile(PresetBrowserController& controller)
{
    using DeclarativeUI::UIBuilder;
    const std::string path = gPlaylistConfFile;
    if (path.empty())
    {
        NRV_LOG_LOCATED(kGui, CLog::kError, " Cannot save playlist to file because sPlaylistConfFile is empty");
        return false;
    }
    // Only a file the controller reports as damaged is moved away. If that fails, the save is
    // given up so the damaged file stays where it is.
    if (controller.IsPlaylistFileDamaged() && !SetAsideDamagedFile(path))
    {
        controller.PlaylistFileWritten(false);
        return false;
    }
    // Stays false when anything below throws, so the single report after the catch blocks is right
    // for exceptions too.
    bool written = false;
    try
    {
        controller.PlaylistFileWriting();
        // Only the folder is made canonical; item paths are compared as they stand, and one
        // spelled differently, such as through a link, is written whole.
        const std::string presetsFolder = CanonicalOrSame(gPresetsFolder);
        xml_tools::Document document;
        xml_tools::Node* root = xml_tools::AppendXmlDeclaration(document);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED(kGui, CLog::kError, " Error on opening playlist XML document.");
            controller.PlaylistFileWritten(false);
            return false;
        }
        const PresetBrowserController::WaitingItems waiting = controller.GetWaitingPlaylistItems();
        // A named empty map, so that `held` can be a reference in both cases and `next` stays
        // valid for the whole merge.
        const std::map<std::int32_t, std::string> none;
        for (const auto& playlist : controller.GetPlaylistsWithItems())
        {
            xml_tools::Node* element = UIBuilder::CreateChildNode(&document, "playlist", root);
            UIBuilder::AppendAttribute(&document, element, "idx", std::to_string(playlist.number));
            UIBuilder::AppendAttribute(&document, element, "name", playlist.name);
            UIBuilder::AppendAttribute(&document, element, "factory", playlist.factory ? "1" : "0");
            // The items waiting for their presets keep their slots, in slot order with the others.
            const auto found = waiting.find(playlist.number);
            const std::map<std::int32_t, std::string>& held = found != waiting.end() ? found->second : none;
            auto next = held.begin();
            const auto append = [&](std::int32_t slot, const std::string& itemPath)
            {
                xml_tools::Node* item = UIBuilder::CreateChildNode(&document, "item", element);
                UIBuilder::AppendAttribute(&document, item, "idx", std::to_string(slot));
                UIBuilder::AppendAttribute(&document, item, "path", itemPath);
            };
            // Merges two lists by slot, which relies on playlist.items being in ascending slot
            // order. With waiting slots 2 and 5 and filled slots 1, 2 and 7, the output is 1
            // filled, 2 waiting, 5 waiting, 7 filled.
            for (const auto& filled : playlist.items)
            {
                for (; next != held.end() && next->first < filled.slot; ++next)
                    append(next->first, next->second);
                if (next != held.end() && next->first == filled.slot)
                {
                    // When both claim a slot the waiting item wins and the filled one is not
                    // written, so no slot appears twice. Waiting paths are written unchanged,
                    // without RelativeItemPath.
                    append(next->first, next->second);
                    ++next;
                    continue;
                }
                append(filled.slot, RelativeItemPath(filled.path, presetsFolder));
            }
            // Writes the waiting items beyond the last filled slot, or all of them when the
            // playlist has no filled slots.
            for (; next != held.end(); ++next)
                append(next->first, next->second);
        }
        written = UIBuilder::SaveXmlToFile(path, &document);
        if (!written)
            NRV_LOG_LOCATED(kGui, CLog::kError, " Failed to save playlist on file ", path);
    }
    catch (const std::exception& exception)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on write playlist file ", path, " : ", exception.what());
    }
    catch (...)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on write playlist file ", path);
    }
    controller.PlaylistFileWritten(written);
    return written;
}

// Treats the file as the authority and deletes from the index only. Pass the list of a successful,
// full ParseFromFile: an empty or firstOnly list makes the playlists it lacks look deleted, and
// they are removed up to the first factory one.
void CleanPlaylists(PresetBrowserController& controller, const std::vector<PlaylistFileEntry>& filePlaylists)
{
    // The file's playlists by number (the first of a number, as a search from the front finds),
    // and the index's filled slots of every playlist, each read once.
    std::unordered_map<std::int32_t, const PlaylistFileEntry*> onFile;
    onFile.reserve(filePlaylists.size());
    // emplace ignores a number already present, which keeps the first. The pointers refer into
    // filePlaylists, which must not change during the call.
    for (const auto& entry : filePlaylists)
        onFile.emplace(entry.number, &entry);
    std::unordered_map<std::int32_t, std::vector<PlaylistFileItem>> filled;
    // The items are copied, so the loops below walk a list of their own while the controller
    // removes presets.
    for (auto& playlist : controller.GetPlaylistsWithItems())
    {
        auto& slots = filled[playlist.number];
        slots.insert(slots.end(), playlist.items.begin(), playlist.items.end());
    }
    for (const auto& playlist : controller.GetPlaylists())
    {
        // Factory playlists, and everything numbered after the first of them, stay as they are.
        if (playlist.factory)
            break;
        const auto entry = onFile.find(playlist.number);
        if (entry == onFile.end())
        {
            PlaylistFileLog().Log("preset", CLog::kError, "[Playlist Cleaning] Playlist ", playlist.name,
                                  " [idx:", playlist.number, "] on db not found on file : Delete");
            controller.DeletePlaylist(playlist.number);
            continue;
        }
        // Slots are compared by number alone, not by path. If the file lists slots 1 and 3 and the
        // index fills 1, 2 and 3, the preset in slot 2 is removed, while 1 and 3 stay as long as
        // their preset files are found on disk.
        std::unordered_set<std::int32_t> listed;
        for (const auto& item : entry->second->items)
            listed.insert(item.slot);
        const auto slots = filled.find(playlist.number);
        if (slots == filled.end())
            continue;
        for (const auto& slot : slots->second)
        {
            if (listed.count(slot.slot) == 0)
            {
                PlaylistFileLog().Log("preset", CLog::kError, "[Playlist Cleaning] Preset ", slot.path,
                                      " [playlist idx:", playlist.number, "] on db not found on file : Delete");
                controller.RemovePresetFromPlaylist(slot.path, playlist.number);
            }
            else if (boost::system::error_code error; !boost::filesystem::exists(slot.path, error))
            {
                PlaylistFileLog().Log("preset", CLog::kError, "[Playlist Cleaning] Preset ", slot.path,
                                      " [playlist idx:", playlist.number, "] on db not found filesystem : Delete");
                controller.RemovePresetFromPlaylist(slot.path, playlist.number);
            }
        }
    }
}
} // namespace Velmora::JuceVelmoraLib
