#pragma once

#include "app/model/TemplateFile.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nrv
{
// The template files of the current device: the factory templates ("Default" first, then by
// character code) followed by the user's own, addressed by one overall index.
class TemplateList
{
public:
    static TemplateList* GetInstance();
    static void ReleaseInstance();

    // The folder of a device's own templates: the templates folder's child named by the device.
    // None for a device name that is not a safe file name.
    static juce::File DeviceFolder(const juce::String& deviceName);

    // Reads the folders again for the current device. A device name that is not a safe file
    // name gives empty lists.
    void Rescan();

    int GetFactoryCount() const { return static_cast<int>(mFactoryTemplates.size()); }
    int GetUserCount() const { return static_cast<int>(mUserTemplates.size()); }
    int GetCount() const { return GetFactoryCount() + GetUserCount(); }

    // The empty record for an index outside the list (callers use -1 for none).
    TemplateFile GetTemplateFile(int index) const;
    // -1 when the file is in neither list.
    int IndexOf(const TemplateFile& templateFile) const;
    TemplateFile GetFirstFactoryTemplate() const;
    // A record for the user folder's file of that name (it need not exist); the empty record for
    // a name that is not a safe file name or before the first scan.
    TemplateFile MakeUserTemplateFile(const juce::String& name) const;
    juce::StringArray GetUserTemplateNames() const;
    // Compared as the tree shows names, without the blanks around them.
    bool ContainsUserTemplate(const juce::String& name, const juce::String& except = {}) const;
    bool HasTemplateExtension(const juce::File& file) const;

    // Takes one user template out of the list, or puts one in at its place in the folder's order,
    // after its file went or came (a delete, a rename, an import), without reading the folder
    // again. Add gives its index.
    void RemoveUserTemplate(const TemplateFile& file);
    int AddUserTemplate(const TemplateFile& file);

    // Copies each regular file into the user folder under its own name without the blanks around
    // it, raised with "_N" until it is free, with the device's extension; then rescans. Only a file
    // that reads as this device's template (the load's own check) is copied: an empty one, one that
    // is no template, and another device's template are not. The copies join the list. Fails naming
    // each file not copied and why, one a line.
    // The records of the copies go into `added` (when given).
    juce::Result Import(const juce::Array<juce::File>& files, std::vector<TemplateFile>* added = nullptr);

    const juce::File& GetUserFolder() const { return mUserFolder; }
    const juce::File& GetFactoryFolder() const { return mFactoryFolder; }

private:
    TemplateList() = default;
    std::vector<TemplateFile> ListFolder(const juce::File& folder, bool factory, const juce::String& device) const;

    std::vector<TemplateFile> mFactoryTemplates;
    std::vector<TemplateFile> mUserTemplates;
    juce::File mUserFolder;
    juce::File mFactoryFolder;
    juce::String mExtension;
};
} // namespace nrv
