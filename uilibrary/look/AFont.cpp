/*
 * Turns a font name into a juce::Font from the first source that has it: the families installed on
 * the system, the files already loaded, then a file under "fonts/" in the resource folders.
 * GetFont passes names through the shipped-file mapping, while LoadFont takes its argument
 * literally and leaves the cache alone.
 */
#include "uilibrary/look/AFont.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

namespace Velmora::JuceVelmoraLib
{
AFont::AFont()
    : mInstalled(juce::Font::findAllTypefaceNames())
{
}

std::string AFont::ShippedFontFile(const std::string& name)
{
    // Our icon font carries the glyphs at the code points the views draw; DejaVu stands for the
    // default text face.
    if (name == "fontawesome-webfont.ttf" || name == "Velmora.ttf")
        return "NorvaneIcons.ttf";
    if (name == "ITCAvantGardeStd-Bk.ttf")
        return "DejaVuSans.ttf";
    return name;
}

juce::Font AFont::GetFont(const std::string& requested)
{
    const std::string name = ShippedFontFile(requested);
    // The list of families is read once, in the constructor, so a family installed later is not
    // found here.
    if (mInstalled.contains(nrv::text::TextFromBytes(name)))
        return juce::Font(nrv::text::TextFromBytes(name), juce::Font().getHeight(), juce::Font::plain);
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kInfo, "Font ", name, " not available on the system");
    const auto found = mLoaded.find(name);
    if (found != mLoaded.end())
        return found->second;
    const juce::Font font = LoadFont(name);
    // Stored under the mapped name, so "Velmora.ttf" and "fontawesome-webfont.ttf" share one
    // entry. When LoadFont throws, nothing is stored and the next request tries the file again.
    mLoaded.emplace(name, font);
    return font;
}

juce::Font AFont::LoadFont(const std::string& fileName)
{
    const std::string relative = "fonts/" + fileName;
    std::string folder;
    if (!Resources::GetInstance()->FindConfigFile(relative, folder, true))
        throw CException("Font " + fileName + " not existing on folder fonts/", "Velmora::JuceVelmoraLib::AFont::LoadFont",
                         __LINE__);
    const std::string path = folder + relative;
    const nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(path, nrv::platform::kFontFileBound);
    if (!read.Ok())
        NRV_THROW("Failed to open file " + path + ": " + read.reason);
    const std::string& bytes = read.bytes;
    const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
    if (typeface == nullptr)
        NRV_THROW("Failed to open file " + path);
    return juce::Font(typeface);
}
} // namespace Velmora::JuceVelmoraLib
