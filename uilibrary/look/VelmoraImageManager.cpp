/*
 * Turns picture names with skin and size placeholders into files, and keeps the bitmaps, drawables
 * and strip names loaded from them. A name is substituted, searched for in the resource folders,
 * made absolute and then read. The answers of the search are remembered in several maps, which
 * hold only for one set of folders, one skin and one size, so each look-up first compares the
 * folders and a skin or size change clears the maps. Loaded bitmaps live behind their own pointers
 * and are overwritten in place, which keeps pointers held by callers valid across reloads.
 */
#include "uilibrary/look/VelmoraImageManager.h"

#include "app/core/Paths.h"
#include "app/core/Resources.h"
#include "basictools/LocatedLog.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <exception>
#include <sstream>

namespace Velmora::JuceVelmoraLib
{
namespace
{
bool HasPlaceholder(const std::string& key)
{
    return key.find("__SKIN__") != std::string::npos || key.find("__SIZE__") != std::string::npos;
}

// The extension runs from the last "." when no folder separator follows it.
std::size_t ExtensionStart(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // Without an extension the result is the name's length, so text inserted there lands at the
    // end. "bitmap/knob.png" gives 11; "a.b/knob" gives 8, as its dot belongs to a folder.
    if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos)
        return name.size();
    return dot;
}

// Returns only the folder, made absolute; callers append the name directly, so the folder must
// bring its own trailing separator. With the working directory "/app", "res/" becomes "/app/res/".
// An empty folder with an absolute name stays empty, which leaves the name as the whole path.
std::string MakeAbsolute(const std::string& folder, const std::string& name)
{
    // Only the first character of the joined path decides.
    if (juce::File::isAbsolutePath(juce::StringRef((folder.empty() ? name : folder).c_str())))
        return folder;
    return juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString() + "/" + folder;
}

// JPEG and PNG store the high byte first, GIF the low byte first: 300 is 01 2C in the former and
// 2C 01 in the latter.
unsigned Big16(const unsigned char* bytes) { return (unsigned(bytes[0]) << 8) | bytes[1]; }
unsigned Little16(const unsigned char* bytes) { return (unsigned(bytes[1]) << 8) | bytes[0]; }
std::uint32_t Big32(const unsigned char* bytes)
{
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 as an int would run into
    // the sign bit.
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           bytes[3];
}

// The codes are listed one by one because 0xC4, in the middle of the range, marks Huffman tables
// and not a frame header.
bool IsStartOfFrame(unsigned char code)
{
    return code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC3 || code == 0xC9 || code == 0xCA ||
           code == 0xCB;
}

// Walks the segments from just after the two-byte start marker until a frame header turns up.
// There, bytes 5 and 6 hold the height and bytes 7 and 8 the width. The outputs are written only
// on success.
bool JpegSize(std::istream& file, std::streamoff fileSize, int& width, int& height)
{
    std::streamoff position = 2;
    std::array<unsigned char, 12> segment{};
    for (;;)
    {
        if (position + 12 > fileSize)
            return false;
        file.seekg(position);
        if (!file.read(reinterpret_cast<char*>(segment.data()), 12))
            return false;
        if (segment[0] != 0xFF)
            return false;
        if (IsStartOfFrame(segment[1]))
        {
            height = static_cast<int>(Big16(&segment[5]));
            width = static_cast<int>(Big16(&segment[7]));
            return true;
        }
        // The stored length counts its own two bytes but not the two marker bytes. A segment at 2
        // with length 16 is followed by one at 20. The position grows by at least 2 each round, so
        // the loop ends at the file size at the latest.
        position += 2 + Big16(&segment[2]);
    }
}
} // namespace

VelmoraImageManager::VelmoraImageManager() { InitPredefinedImages(); }

VelmoraImageManager::~VelmoraImageManager() = default;

// Drops only the answers of searches and the sizes; loaded bitmaps, drawables and strips stay.
void VelmoraImageManager::ForgetLookups()
{
    mFoundImages.clear();
    mResolvedPaths.clear();
    mFoundFolders.clear();
    mImageSizes.clear();
}

void VelmoraImageManager::ForgetLookupsIfFoldersChanged()
{
    const Resources* resources = Resources::GetInstance();
    const std::vector<std::string>& paths = resources->GetResourcesPaths();
    const std::string& last = resources->GetLastResourcesPath();
    // The size is compared first: a match means at least one element, so front() and the range
    // after it are valid.
    const bool same = mLookupFolders.size() == paths.size() + 1 && mLookupFolders.front() == last &&
                      std::equal(paths.begin(), paths.end(), mLookupFolders.begin() + 1);
    if (same)
        return;
    ForgetLookups();
    mLookupFolders.clear();
    mLookupFolders.push_back(last);
    mLookupFolders.insert(mLookupFolders.end(), paths.begin(), paths.end());
}

bool VelmoraImageManager::FindFile(const std::string& name, std::string& folder, bool warn)
{
    ForgetLookupsIfFoldersChanged();
    const auto known = mFoundFolders.find(name);
    if (known != mFoundFolders.end())
    {
        folder = known->second;
        return true;
    }
    if (!Resources::GetInstance()->FindConfigFile(name, folder, warn))
        return false;
    // The search may have set the folders up on its first use.
    ForgetLookupsIfFoldersChanged();
    // Stored after the second folder check, because a changed folder list would wipe an entry
    // added before it.
    mFoundFolders.emplace(name, folder);
    // The picture is then asked for by its full path, which the search would find as it is.
    const std::string full = MakeAbsolute(folder, name) + name;
    // Finding "a.png" in "/res/" also records "/res/a.png" with an empty folder, so that
    // MakeAbsolute adds nothing when the full path is looked up later.
    if (!full.empty() && full.front() == '/' && full.find('\\') == std::string::npos)
        mFoundFolders.emplace(full, std::string());
    return true;
}

// Sizes are keyed by the resolved path, so different names for one file share an entry. On failure
// width and height keep the caller's values.
bool VelmoraImageManager::GetImageSize(const std::string& path, int& width, int& height)
{
    const std::string resolved = ResolveImagePath(path);
    const auto known = mImageSizes.find(resolved);
    if (known != mImageSizes.end())
    {
        width = known->second.first;
        height = known->second.second;
        return true;
    }
    if (!GetImageFileSize(resolved, width, height))
        return false;
    mImageSizes.emplace(resolved, std::make_pair(width, height));
    return true;
}

void VelmoraImageManager::InitPredefinedImages()
{
    // Ids 6 and 7 share a path, and bitmaps are keyed by path, so GetImage returns the same object
    // for both.
    mPredefinedPaths = {
        {0, "bitmap/predefined/CrossBtn_Pressed.png"}, {1, "bitmap/predefined/CrossBtn_Hover.png"},
        {2, "bitmap/predefined/CrossBtn_Inactive.png"}, {3, "bitmap/predefined/Export.svg"},
        {4, "bitmap/predefined/Import.svg"},            {5, "bitmap/predefined/Infos.svg"},
        {6, "bitmap/predefined/Save.svg"},              {7, "bitmap/predefined/Save.svg"},
        {8, "bitmap/predefined/Settings.svg"},          {9, "bitmap/predefined/Zoom.svg"},
    };
}

// With skin "dark" and size "2x", "__SKIN__/knob__SIZE__.png" becomes "dark/knob2x.png". A path
// without placeholders passes unchanged, so callers may hand an already substituted path to
// ResolveImagePath, which substitutes again.
std::string VelmoraImageManager::Substitute(const std::string& path) const
{
    return ReplaceAll(ReplaceAll(path, "__SIZE__", mSize), "__SKIN__", mSkin);
}

// The entry pointer is good only until mImages grows; the image it owns does not move.
VelmoraImageManager::ImageEntry* VelmoraImageManager::FindEntry(const std::string& key)
{
    for (ImageEntry& entry : mImages)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

bool VelmoraImageManager::FindImageFile(const std::string& name, std::string& path, bool strip, bool warn)
{
    ForgetLookupsIfFoldersChanged();
    // Strip answers bypass this map, since the same name can lead to another folder when the first
    // frame is looked for.
    if (!strip)
    {
        const auto known = mFoundImages.find(name);
        if (known != mFoundImages.end())
        {
            path = known->second;
            return true;
        }
    }
    const std::string substituted = Substitute(name);
    std::string folder;
    std::string found;
    if (strip)
    {
        const std::size_t extension = ExtensionStart(substituted);
        const std::string candidate = substituted.substr(0, extension) + "1" + substituted.substr(extension);
        if (FindFile(candidate, folder, warn))
            found = candidate;
    }
    if (found.empty())
    {
        if (!FindFile(substituted, folder, warn))
            return false;
        found = substituted;
    }
    // The file found decides only the folder. The name is appended as passed, so placeholders
    // remain in the path and no "1" is added for a strip.
    path = MakeAbsolute(folder, found) + name;
    if (!strip)
        mFoundImages.emplace(name, path);
    return true;
}

// Unlike FindImageFile, this returns the path with placeholders replaced. It is remembered under
// the unreplaced name, so the entry goes stale when the skin or size changes. A miss is not
// remembered and is searched for again next time.
std::string VelmoraImageManager::ResolveImagePath(const std::string& path)
{
    ForgetLookupsIfFoldersChanged();
    const auto known = mResolvedPaths.find(path);
    if (known != mResolvedPaths.end())
        return known->second;
    const std::string substituted = Substitute(path);
    std::string folder;
    if (!FindFile(substituted, folder, true))
        return std::string();
    std::string resolved = MakeAbsolute(folder, substituted) + substituted;
    mResolvedPaths.emplace(path, resolved);
    return resolved;
}

juce::Image VelmoraImageManager::GetImageFromPath(const std::string& path)
{
    const std::string resolved = ResolveImagePath(path);
    if (resolved.empty())
        return juce::Image();
    return nrv::platform::ReadImageFile(resolved);
}

// A new entry is added even when the file was not found, holding a null image; GetImage then sees
// the key as loaded and does not try again. If loading throws, no entry is added.
void VelmoraImageManager::ReloadImage(const std::string& key)
{
    if (key.empty())
        return;
    const std::string substituted = Substitute(key);
    try
    {
        if (ImageEntry* entry = FindEntry(key))
        {
            // Into the same object: pointers handed out earlier stay valid.
            *entry->image = GetImageFromPath(substituted);
            return;
        }
        const std::int64_t start = nrv::platform::GetSteadyTime100ns();
        auto image = std::make_unique<juce::Image>(GetImageFromPath(substituted));
        mImages.push_back({key, std::move(image)});
        // Ticks of 100 ns divided by 10000 give whole milliseconds: 25000 ticks add 2, and less
        // than 1 ms adds nothing. Only first loads are counted, not reloads.
        mTotalLoadingTime += static_cast<std::uint32_t>((nrv::platform::GetSteadyTime100ns() - start) / 10000);
    }
    catch (const std::exception&)
    {
        NRV_LOG_LOCATED("gui", CLog::kError, "image was not found : ", substituted, "(", key, ")");
    }
}

// Does not load anything: nullptr means the key has no entry, while a returned image may still be
// a null one.
juce::Image* VelmoraImageManager::FindLoaded(const std::string& key)
{
    ImageEntry* entry = FindEntry(key);
    return entry != nullptr ? entry->image.get() : nullptr;
}

juce::Image* VelmoraImageManager::GetImage(int id)
{
    const auto found = mPredefinedPaths.find(id);
    if (found == mPredefinedPaths.end())
    {
        NRV_LOG_LOCATED("gui", CLog::kError, "Predefined image path not found : ", id);
        return nullptr;
    }
    // An id added by GetPredefinedImagePath has an empty path, which ReloadImage skips, so the
    // result is nullptr there too.
    const std::string path = found->second;
    if (FindEntry(path) == nullptr)
        ReloadImage(path);
    return FindLoaded(path);
}

std::string VelmoraImageManager::GetPredefinedImagePath(int id) { return mPredefinedPaths[id]; }

juce::Drawable* VelmoraImageManager::GetDrawable(const std::string& path)
{
    // Keyed by the path as passed, placeholders included, so a drawable loaded under one skin is
    // still returned after the skin changes.
    const auto found = mDrawables.find(path);
    if (found != mDrawables.end())
        return found->second.get();
    try
    {
        const std::string resolved = ResolveImagePath(path);
        if (resolved.empty())
            return nullptr;
        const nrv::platform::RegularFileRead read =
            nrv::platform::ReadRegularFile(resolved, nrv::platform::kImageFileBound);
        auto drawable = read.Ok() ? juce::Drawable::createFromImageData(read.bytes.data(), read.bytes.size()) : nullptr;
        // Taken before the move, which leaves the local pointer empty. A file that cannot be read
        // or decoded is stored as nullptr and not tried again, whereas a path that did not resolve
        // is.
        juce::Drawable* result = drawable.get();
        mDrawables[path] = std::move(drawable);
        return result;
    }
    catch (const std::exception&)
    {
        NRV_LOG_LOCATED("gui", CLog::kError, "drawable image was not found : ", path);
        return nullptr;
    }
}

// The comparison is case-sensitive, so "a.SVG" gives false.
bool VelmoraImageManager::IsSvg(const std::string& path)
{
    const std::size_t extension = ExtensionStart(path);
    return path.compare(extension, std::string::npos, ".svg") == 0;
}

// Only records the substituted name; no frame is read until GetImageStripFrame asks for it.
void VelmoraImageManager::ReloadImageStrip(const std::string& key)
{
    const std::string resolved = Substitute(key);
    for (StripEntry& strip : mStrips)
        if (strip.key == key)
        {
            strip.resolved = resolved;
            return;
        }
    mStrips.push_back({key, resolved});
}

juce::Image VelmoraImageManager::GetImageStripFrame(const std::string& key, unsigned frame)
{
    for (const StripEntry& strip : mStrips)
        if (strip.key == key)
        {
            const std::size_t extension = ExtensionStart(strip.resolved);
            // The frame number goes in front of the extension: "knob.png" with frame 3 loads
            // "knob3.png". The frame is not stored here, so each call goes through
            // GetImageFromPath.
            return GetImageFromPath(strip.resolved.substr(0, extension) + std::to_string(frame) +
                                    strip.resolved.substr(extension));
        }
    return juce::Image();
}

bool VelmoraImageManager::GetImageFileSize(const std::string& path, int& width, int& height)
{
    const nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(path, nrv::platform::kImageFileBound);
    if (!read.Ok())
        return false;
    std::istringstream file(read.bytes);
    const std::streamoff size = static_cast<std::streamoff>(read.bytes.size());
    // 24 bytes reach exactly to the end of the PNG height, the furthest field read from the
    // header.
    if (size < 24)
        return false;
    file.seekg(0);
    std::array<unsigned char, 24> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), 24))
        return false;

    if (header[0] == 0xFF && header[1] == 0xD8 && header[2] == 0xFF)
    {
        const bool jfif = header[3] == 0xE0 && std::equal(header.begin() + 6, header.begin() + 10, "JFIF");
        const bool exif = header[3] == 0xE1 && std::equal(header.begin() + 6, header.begin() + 10, "Exif");
        // Only a JPEG whose first segment is JFIF or Exif is measured; the size itself lies
        // further on, in the frame header.
        return (jfif || exif) && JpegSize(file, size, width, height);
    }
    if (header[0] == 'G' && header[1] == 'I' && header[2] == 'F')
    {
        width = static_cast<int>(Little16(&header[6]));
        height = static_cast<int>(Little16(&header[8]));
        return true;
    }
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The first chunk follows the 8-byte signature: 4 bytes of length, the type at 12, then width
    // at 16 and height at 20.
    if (std::equal(header.begin(), header.begin() + 8, png) &&
        std::equal(header.begin() + 12, header.begin() + 16, "IHDR"))
    {
        width = static_cast<int>(Big32(&header[16]));
        height = static_cast<int>(Big32(&header[20]));
        return true;
    }
    return false;
}

// Stops at the first pixel that is not fully transparent, so only a blank image costs a full scan.
bool VelmoraImageManager::CheckImageAlpha(const juce::Image& image)
{
    if (!image.isValid())
        return true;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour(x, y).getAlpha() != 0)
                return false;
    return true;
}

void VelmoraImageManager::SetSkin(const std::string& skin)
{
    if (skin == mSkin)
        return;
    // Set before the reload, because Substitute reads the member.
    mSkin = skin;
    ReloadAllImages();
}

void VelmoraImageManager::SetSize(const std::string& size)
{
    if (size == mSize)
        return;
    mSize = size;
    ReloadAllImages();
}

void VelmoraImageManager::ReloadAllImages()
{
    // Must come first: names remembered with placeholders would otherwise still lead to the
    // previous skin's or size's files.
    ForgetLookups();
    // Keys without a placeholder name the same file under any skin or size and are left alone. The
    // substitution starts from the key, which still holds the placeholders.
    for (ImageEntry& entry : mImages)
        if (HasPlaceholder(entry.key))
            *entry.image = GetImageFromPath(Substitute(entry.key));
    for (StripEntry& strip : mStrips)
        if (HasPlaceholder(strip.key))
            strip.resolved = Substitute(strip.key);
}
} // namespace Velmora::JuceVelmoraLib
