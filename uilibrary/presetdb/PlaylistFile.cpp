#include "uilibrary/presetdb/PlaylistFile.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kFileName = "plugin.playlist.xml";
constexpr const char* kGui = "gui";

// Set once, on the message thread, before any reader runs.
std::string gPlaylistConfFile;
std::string gPresetsFolder;

CLog& PlaylistFileLog()
{
    return *CSingleton<CLog>::GetInstance();
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string ReplaceAllText(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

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
    if (!presetsFolder.empty() && path.size() > presetsFolder.size() &&
        path.compare(0, presetsFolder.size(), presetsFolder) == 0 && path[presetsFolder.size()] == '/')
        return path.substr(presetsFolder.size());
    return path;
}

const char* Value(const xml_tools::Attribute* attribute)
{
    return attribute != nullptr ? attribute->value() : "";
}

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

void ResetPlaylistFileForTesting()
{
    gPlaylistConfFile.clear();
    gPresetsFolder.clear();
}

std::string InitPlaylistFile()
{
    const std::string resources = CSingleton<Resources>::GetInstance()->GetResourcesFolder();
    const auto slash = resources.find_last_of('/');
    const std::string base = slash == std::string::npos ? std::string() : resources.substr(0, slash);
    const std::string userFolder = base + "/User";
    boost::system::error_code error;
    boost::filesystem::create_directories(userFolder, error);
    const std::string path = userFolder + "/" + kFileName;
    const std::string factory =
        resources.empty() || resources.back() == '/' ? resources + kFileName : resources + "/" + kFileName;

    if (!boost::filesystem::exists(path, error) && boost::filesystem::exists(factory, error))
    {
        PlaylistFileLog().Log(kGui, CLog::kNotice,
                              "The Playlist has never been used, copy them from Factory on first use");
        // Every playlist copied from the factory file is a factory playlist.
        const std::string copy = ReplaceAllText(ReadWhole(factory), "<playlist", "<playlist factory=\"1\"");
        std::ofstream(path, std::ios::binary) << copy;
    }
    gPlaylistConfFile = path;
    gPresetsFolder = GetPresetsFolder();

    std::vector<PlaylistFileEntry> entries;
    ParseFromFile(entries, true);
    if (!entries.empty() && !entries.front().items.empty())
        return entries.front().items.front().path;
    return {};
}

bool ParseFromFile(std::vector<PlaylistFileEntry>& entries, bool firstOnly)
{
    entries.clear();
    entries.reserve(PresetBrowserController::kPlaylistSlots);
    const std::string& path = gPlaylistConfFile;
    boost::system::error_code error;
    if (path.empty() || !boost::filesystem::is_regular_file(path, error))
    {
        NRV_LOG_LOCATED(kGui, CLog::kInfo, " File not found : ", path);
        return false;
    }
    try
    {
        xml_tools::Document document;
        std::string buffer;
        xml_tools::Node* root = xml_tools::ParseFileRootNode(path, document, buffer);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED(kGui, CLog::kError, " Error on opening playlist XML file : ", path);
            return false;
        }
        ReadEntries(root, entries, firstOnly);
        return true;
    }
    catch (const std::exception& exception)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on parse playlist file ", path, " : ", exception.what());
    }
    catch (...)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on parse playlist file ", path);
    }
    return false;
}

bool SaveToFile(PresetBrowserController& controller)
{
    using DeclarativeUI::UIBuilder;
    const std::string path = gPlaylistConfFile;
    if (path.empty())
    {
        NRV_LOG_LOCATED(kGui, CLog::kError, " Cannot save playlist to file because sPlaylistConfFile is empty");
        return false;
    }
    try
    {
        const std::string presetsFolder = CanonicalOrSame(gPresetsFolder);
        xml_tools::Document document;
        xml_tools::Node* root = xml_tools::AppendXmlDeclaration(document);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED(kGui, CLog::kError, " Error on opening playlist XML document.");
            return false;
        }
        for (const auto& playlist : controller.GetPlaylists())
        {
            xml_tools::Node* element = UIBuilder::CreateChildNode(&document, "playlist", root);
            UIBuilder::AppendAttribute(&document, element, "idx", std::to_string(playlist.number));
            UIBuilder::AppendAttribute(&document, element, "name", playlist.name);
            UIBuilder::AppendAttribute(&document, element, "factory", playlist.factory ? "1" : "0");
            for (const auto& slot : controller.GetPlaylistContent(playlist.number))
            {
                if (slot.filePath.empty())
                    continue;
                xml_tools::Node* item = UIBuilder::CreateChildNode(&document, "item", element);
                UIBuilder::AppendAttribute(&document, item, "idx", std::to_string(slot.slot));
                UIBuilder::AppendAttribute(&document, item, "path", RelativeItemPath(slot.filePath, presetsFolder));
            }
        }
        if (!UIBuilder::SaveXmlToFile(path, &document))
        {
            NRV_LOG_LOCATED(kGui, CLog::kError, " Failed to save playlist on file ", path);
            return false;
        }
        return true;
    }
    catch (const std::exception& exception)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on write playlist file ", path, " : ", exception.what());
    }
    catch (...)
    {
        PlaylistFileLog().Log(kGui, CLog::kError, "[XML] Error on write playlist file ", path);
    }
    return false;
}

void CleanPlaylists(PresetBrowserController& controller, const std::vector<PlaylistFileEntry>& filePlaylists)
{
    for (const auto& playlist : controller.GetPlaylists())
    {
        // Factory playlists, and everything numbered after the first of them, stay as they are.
        if (playlist.factory)
            break;
        const PlaylistFileEntry* onFile = nullptr;
        for (const auto& entry : filePlaylists)
            if (entry.number == playlist.number)
            {
                onFile = &entry;
                break;
            }
        if (onFile == nullptr)
        {
            PlaylistFileLog().Log("preset", CLog::kError, "[Playlist Cleaning] Playlist ", playlist.name,
                                  " [idx:", playlist.number, "] on db not found on file : Delete");
            controller.DeletePlaylist(playlist.number);
            continue;
        }
        for (const auto& slot : controller.GetPlaylistContent(playlist.number))
        {
            if (slot.filePath.empty())
                continue;
            bool listed = false;
            for (const auto& item : onFile->items)
                listed = listed || item.slot == slot.slot;
            if (!listed)
            {
                PlaylistFileLog().Log("preset", CLog::kError, "[Playlist Cleaning] Preset ", slot.filePath,
                                      " [playlist idx:", playlist.number, "] on db not found on file : Delete");
                controller.RemovePresetFromPlaylist(slot.filePath, playlist.number);
            }
            else if (!std::ifstream(slot.filePath).is_open())
            {
                PlaylistFileLog().Log("preset", CLog::kError, "[Playlist Cleaning] Preset ", slot.filePath,
                                      " [playlist idx:", playlist.number, "] on db not found filesystem : Delete");
                controller.RemovePresetFromPlaylist(slot.filePath, playlist.number);
            }
        }
    }
}
} // namespace Velmora::JuceVelmoraLib
