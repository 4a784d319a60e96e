#pragma once

#include "app/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The UI library's picture store. Pictures are named by paths that may hold "__SKIN__" and
// "__SIZE__"; bitmaps whose key holds one are reloaded when the skin or size changes. Every
// picture handed out by pointer stays owned here and valid for the manager's life (a reload
// replaces the picture inside the same object). Used on the message thread.
class VelmoraImageManager : public CSingleton<VelmoraImageManager>
{
public:
    VelmoraImageManager();
    ~VelmoraImageManager() override;

    // Finds a picture in the resource folders (with `strip`, its first frame, "knob1.png" for
    // "knob.png", first); `path` receives the absolute folder followed by `name` as passed.
    bool FindImageFile(const std::string& name, std::string& path, bool strip, bool warn);
    // Loads, or reloads, the bitmap of `key`.
    void ReloadImage(const std::string& key);
    juce::Image* FindLoaded(const std::string& key);
    // A predefined picture, loaded on first use; nullptr for an unknown id.
    juce::Image* GetImage(int id);
    // The id's path; an unknown id is added with an empty path.
    std::string GetPredefinedImagePath(int id);
    // An SVG (or any picture as a drawable), loaded once; never reloaded.
    juce::Drawable* GetDrawable(const std::string& path);
    static bool IsSvg(const std::string& path);

    void ReloadImageStrip(const std::string& key);
    // Frame `frame` (from 1) of a registered strip; a null image for an unknown key.
    juce::Image GetImageStripFrame(const std::string& key, unsigned frame);

    // The full path of the picture file, or empty.
    std::string ResolveImagePath(const std::string& path);
    juce::Image GetImageFromPath(const std::string& path);

    // The pixel size from the file's header, without decoding; false for anything unreadable.
    static bool GetImageFileSize(const std::string& path, int& width, int& height);
    // The pixel size of a picture named as ResolveImagePath takes it.
    bool GetImageSize(const std::string& path, int& width, int& height);
    // True when every pixel is fully transparent (and for an empty image).
    static bool CheckImageAlpha(const juce::Image& image);

    void SetSkin(const std::string& skin);
    void SetSize(const std::string& size);
    const std::string& GetSkin() const { return mSkin; }
    const std::string& GetSize() const { return mSize; }
    void ReloadAllImages();
    std::uint32_t GetTotalLoadingTime() const { return mTotalLoadingTime; }

private:
    struct ImageEntry
    {
        std::string key;
        std::unique_ptr<juce::Image> image;
    };
    struct StripEntry
    {
        std::string key;
        std::string resolved;
    };

    void InitPredefinedImages();
    // The resources look-up. The pictures found and their pixel sizes are remembered: a view asks
    // for the same few pictures for many components, each time through the file system otherwise
    // (like JUCE's image cache, a picture file is taken as there for the program's run). Only what
    // was found is kept, and it is forgotten when the resource folders, the skin or the size change.
    bool FindFile(const std::string& name, std::string& folder, bool warn);
    void ForgetLookupsIfFoldersChanged();
    void ForgetLookups();
    std::string Substitute(const std::string& path) const;
    ImageEntry* FindEntry(const std::string& key);

    std::uint32_t mTotalLoadingTime = 0;
    // The resource folders the remembered look-ups were made in (the last one first).
    std::vector<std::string> mLookupFolders;
    std::map<std::string, std::string> mFoundFolders;
    // FindImageFile (without strip) and ResolveImagePath answers by the name asked for.
    std::map<std::string, std::string> mFoundImages;
    std::map<std::string, std::string> mResolvedPaths;
    std::map<std::string, std::pair<int, int>> mImageSizes;
    std::map<std::string, std::unique_ptr<juce::Drawable>> mDrawables;
    std::vector<ImageEntry> mImages;
    std::vector<StripEntry> mStrips;
    std::map<int, std::string> mPredefinedPaths;
    std::string mSkin;
    std::string mSize;
};
} // namespace Velmora::JuceVelmoraLib
