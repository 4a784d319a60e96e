#include "app/core/ProgramFolders.h"

#include "app/core/Utilities.h"

namespace nrv
{
juce::File kProductDataDir()
{
    std::string programData;
    GetKnownFolderPath(FOLDERID_ProgramData, programData);
    return juce::File(programData).getChildFile("Velmora").getChildFile("Norvane");
}

juce::File kResourcesDir()
{
    return kProductDataDir().getChildFile("Resources");
}

juce::File kTemplatesDir()
{
    return kProductDataDir().getChildFile("Templates");
}

juce::File kFirmwareDir()
{
    return kProductDataDir().getChildFile("Firmware");
}

juce::File kPreferencesFile()
{
    return kProductDataDir().getChildFile("tmp").getChildFile("nrvu.pref");
}

juce::File ShippedResourcesDir()
{
    return juce::File(GetModulePath()).getParentDirectory().getChildFile("resources");
}

int InstallShippedResources(const juce::File& source, const juce::File& destination)
{
    if (!source.isDirectory())
        return 0;
    int copied = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(source, true, "*", juce::File::findFiles))
    {
        const juce::File target = destination.getChildFile(entry.getFile().getRelativePathFrom(source));
        if (target.exists())
            continue;
        target.getParentDirectory().createDirectory();
        if (entry.getFile().copyFileTo(target))
            ++copied;
    }
    return copied;
}

std::unique_ptr<juce::PropertiesFile> OpenSettingsFile()
{
    const juce::File file = kPreferencesFile();
    file.getParentDirectory().createDirectory();
    return std::make_unique<juce::PropertiesFile>(file, juce::PropertiesFile::Options());
}

juce::String ReadSetting(const juce::String& key)
{
    return OpenSettingsFile()->getValue(key);
}

void WriteSetting(const juce::String& key, const juce::String& value)
{
    auto settings = OpenSettingsFile();
    if (settings->getValue(key) == value && settings->containsKey(key))
        return;
    settings->setValue(key, value);
    settings->saveIfNeeded();
}
} // namespace nrv
