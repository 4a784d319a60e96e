#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The playlist file "plugin.playlist.xml": the copy of the database's playlists kept in a folder
// of the user's own once a location is set, read back when the index is updated.
namespace Velmora::JuceVelmoraLib
{
class PresetBrowserController;

// The file holds at most 128 playlists of 128 items, each a preset's path (below the presets
// folder: a pack and a name of at most 255 bytes each) in an element of about 60 bytes: some 11 MB
// at the very most, a few kilobytes as used.
constexpr std::size_t kPlaylistFileBound = std::size_t{16} << 20;

struct PlaylistFileItem
{
    std::string path;
    std::int32_t slot = 0;
};

struct PlaylistFileEntry
{
    std::string name;
    std::int32_t number = 0;
    bool factory = false;
    std::vector<PlaylistFileItem> items;
};

// Sets the file's location (the User folder beside the resources folder, created), makes the
// file from the factory one on first use and answers the path of the first item of the first
// playlist (empty when there is none).
std::string InitPlaylistFile();
// Reads the playlists of the file; with `firstOnly` the first playlist with its first item only.
// False when there is no file, when it cannot be read (larger than kPlaylistFileBound, not a
// regular file, unreadable: `why`, when given, says which), has no "rootnode" or an entry is
// malformed; the entries read before a malformed one stay.
bool ParseFromFile(std::vector<PlaylistFileEntry>& entries, bool firstOnly, std::string* why = nullptr);
// Writes every playlist of the controller; false, logged, when there is no location or the
// file cannot be written.
bool SaveToFile(PresetBrowserController& controller);
// Empty until InitPlaylistFile has run.
const std::string& GetPlaylistConfFile();
// The presets folder the items' paths are relative to; empty until InitPlaylistFile has run.
const std::string& GetPlaylistPresetsFolder();
// Deletes, from the first playlist on up to the first factory one, what the file lacks: a
// playlist of a number the file has not, a slot the file's playlist has not or whose file cannot
// be read.
void CleanPlaylists(PresetBrowserController& controller, const std::vector<PlaylistFileEntry>& filePlaylists);

// Forgets the location, as before InitPlaylistFile.
void ResetPlaylistFileForTesting();
} // namespace Velmora::JuceVelmoraLib
