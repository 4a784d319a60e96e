/*
 * Keeps the current device's templates in memory as two lists read from disk, factory and user,
 * which callers address by one index with the factory templates first. Rescan takes the extension
 * and the folders from the device and fills both lists; record making, name checks and imports
 * work with that state, so it has to run before them and again when the device changes. Between
 * scans AddUserTemplate and RemoveUserTemplate alter only the user list, not the disk. Import
 * checks each source's bytes, writes a copy under a free name and then adds its record through
 * AddUserTemplate.
 */
#include "app/model/TemplateList.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/model/Device.h"
#include "platform/AtomicFile.h"
#include "platform/Directory.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <iterator>

namespace nrv
{
namespace
{
TemplateList* sTemplateListInstance = nullptr;

// Why an import does not take a file whose bytes the check found so; empty for a template of the
// device.
std::string NotATemplate(TemplateTextFault fault, const std::string& owner, const std::string& device)
{
    // There is no default case, so a compiler can warn when an enumerator is added without its
    // text; the return after the switch covers values outside the enumeration.
    switch (fault)
    {
    case TemplateTextFault::none:
        return {};
    case TemplateTextFault::empty:
        return "an empty file, not a template";
    case TemplateTextFault::notText:
        return "not a template: it holds bytes that are not text";
    case TemplateTextFault::notLaidOut:
        return "not a template: it lacks a template's device line or closing brace";
    case TemplateTextFault::otherDevice:
        // Under this device's extension another device's template would never open.
        return OtherDevicesTemplate(owner, device);
    }
    return {};
}
} // namespace

// The instance made here has empty lists and no folders until Rescan runs. A call after
// ReleaseInstance builds a new one in that same state.
TemplateList* TemplateList::GetInstance()
{
    if (sTemplateListInstance == nullptr)
    {
        sTemplateListInstance = new TemplateList();
        RegisterSingletonRelease(&TemplateList::ReleaseInstance);
    }
    return sTemplateListInstance;
}

void TemplateList::ReleaseInstance()
{
    TemplateList* instance = sTemplateListInstance;
    // Cleared before the delete, so the pointer never names an object that is being destroyed.
    sTemplateListInstance = nullptr;
    delete instance;
}

// Filters by mExtension, so Rescan sets that first. The records keep the order of the directory
// listing.
std::vector<TemplateFile> TemplateList::ListFolder(const juce::File& folder, bool factory,
                                                   const juce::String& device) const
{
    std::vector<TemplateFile> files;
    const std::string extension = mExtension.toStdString();
    for (const std::string& entry : platform::ListDirectorySorted(folder.getFullPathName().toStdString()))
    {
        // The length test comes first because the subtraction would wrap around for an entry
        // shorter than the extension. With a four-byte extension, an eight-byte entry is compared
        // from byte 4 on. The comparison is by bytes, so capitals count.
        if (entry.size() < extension.size() || entry.compare(entry.size() - extension.size(), std::string::npos,
                                                             extension) != 0)
            continue;
        TemplateFile file(folder, entry, device, factory);
        // A folder can carry the extension in its name too; it is dropped here.
        if (file.ExistsAsFile())
            files.push_back(std::move(file));
    }
    return files;
}

// The check keeps a name such as ".." from leading out of the templates root.
juce::File TemplateList::DeviceFolder(const juce::String& deviceName)
{
    // The device name is a folder name below the templates root.
    return IsSafeTemplateName(deviceName) ? kTemplatesDir().getChildFile(deviceName) : juce::File();
}

void TemplateList::Rescan()
{
    const Device& device = *Device::GetInstance();
    mExtension = device.GetTemplateExtension();
    mFactoryTemplates.clear();
    mUserTemplates.clear();
    mUserFolder = DeviceFolder(device.GetName());
    // The lists are already empty at this point; the factory folder is reset too, so nothing of
    // the previous device stays behind.
    if (mUserFolder == juce::File())
    {
        mFactoryFolder = juce::File();
        return;
    }
    mFactoryFolder = mUserFolder.getChildFile("Factory");

    mFactoryTemplates = ListFolder(mFactoryFolder, true, device.GetName());
    mUserTemplates = ListFolder(mUserFolder, false, device.GetName());

    // Only the factory list is sorted here. The user list stays in listing order, which
    // AddUserTemplate relies on for its search.
    std::sort(mFactoryTemplates.begin(), mFactoryTemplates.end(),
              [](const TemplateFile& a, const TemplateFile& b)
              {
                  const juce::String nameA = a.GetName();
                  const juce::String nameB = b.GetName();
                  // Two records named "Default" compare as equal (false both ways), as std::sort
                  // requires of its comparison.
                  if (nameA == "Default" || nameB == "Default")
                      return nameA == "Default" && nameB != "Default";
                  // Character-code order: capitals before small letters.
                  return nameA.toStdString() < nameB.toStdString();
              });
}

// Gives a copy, which stays valid when a later scan refills the lists.
TemplateFile TemplateList::GetTemplateFile(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    if (index < GetFactoryCount())
        return mFactoryTemplates[static_cast<std::size_t>(index)];
    // With 3 factory and 2 user templates, index 3 is the first user template, 4 the second, and 5
    // has already given the empty record.
    return mUserTemplates[static_cast<std::size_t>(index - GetFactoryCount())];
}

// Records match by path, so one obtained before a rescan is still found while its file is listed.
int TemplateList::IndexOf(const TemplateFile& templateFile) const
{
    for (std::size_t i = 0; i < mFactoryTemplates.size(); ++i)
        if (mFactoryTemplates[i] == templateFile)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < mUserTemplates.size(); ++i)
        if (mUserTemplates[i] == templateFile)
            return GetFactoryCount() + static_cast<int>(i);
    return -1;
}

TemplateFile TemplateList::GetFirstFactoryTemplate() const
{
    return mFactoryTemplates.empty() ? TemplateFile() : mFactoryTemplates.front();
}

TemplateFile TemplateList::MakeUserTemplateFile(const juce::String& name) const
{
    if (mUserFolder == juce::File() || !IsSafeTemplateName(name))
        return {};
    const juce::File file = mUserFolder.getChildFile(name + mExtension);
    // A second guard after the name check: the record must lie directly in the user folder,
    // wherever getChildFile resolved the name to.
    if (file.getParentDirectory() != mUserFolder)
        return {};
    return TemplateFile(file, Device::GetInstance()->GetName(), false);
}

juce::StringArray TemplateList::GetUserTemplateNames() const
{
    juce::StringArray names;
    for (const TemplateFile& file : mUserTemplates)
        names.add(file.GetName());
    return names;
}

// `except` lets a caller leave one record out, such as the one being renamed. It is compared with
// its blanks, unlike `name`: with except "Bass", the name "Bass " does not collide with the file
// "Bass".
bool TemplateList::ContainsUserTemplate(const juce::String& name, const juce::String& except) const
{
    // Blanks around a name do not show in the tree: " Bass" and "Bass" read the same.
    const juce::String shown = name.trim();
    return std::any_of(mUserTemplates.begin(), mUserTemplates.end(),
                       [&](const TemplateFile& file)
                       { return file.GetName() != except && file.GetName().trim() == shown; });
}

bool TemplateList::HasTemplateExtension(const juce::File& file) const
{
    return file.getFileExtension() == mExtension;
}

// Unknown records are ignored. Overall indices behind the removed one drop by one, so callers must
// not keep old ones.
void TemplateList::RemoveUserTemplate(const TemplateFile& file)
{
    const auto found = std::find(mUserTemplates.begin(), mUserTemplates.end(), file);
    if (found != mUserTemplates.end())
        mUserTemplates.erase(found);
}

int TemplateList::AddUserTemplate(const TemplateFile& file)
{
    // In the order the folder's listing gives, by the names' bytes.
    const auto nameOf = [](const TemplateFile& record)
    { return record.GetPath().substr(record.GetPath().rfind('/') + 1); };
    // The binary search needs the list sorted by this same comparison. Equal names go behind those
    // present; nothing here stops a record from being listed twice.
    const auto at = std::upper_bound(mUserTemplates.begin(), mUserTemplates.end(), file,
                                     [&](const TemplateFile& a, const TemplateFile& b)
                                     { return platform::NameSortsBefore(nameOf(a), nameOf(b)); });
    // Taken before the insert, which may move the vector's storage and invalidate `at`.
    const auto index = at - mUserTemplates.begin();
    mUserTemplates.insert(at, file);
    return GetFactoryCount() + static_cast<int>(index);
}

// Each source is handled on its own: a refused one is logged and noted, and the loop goes on with
// the next.
juce::Result TemplateList::Import(const juce::Array<juce::File>& files, std::vector<TemplateFile>* added)
{
    juce::StringArray failed;
    const auto refuse = [&](const juce::File& source, const std::string& why)
    {
        CSingleton<CLog>::GetInstance()->LogError("preset", "Import of ", source.getFullPathName().toStdString(),
                                                  " failed: ", why);
        failed.add(source.getFullPathName() + ": " + nrv::text::TextFromBytes(why));
    };
    // The user folder is created on demand. If that fails, no source is read and each is refused
    // for that reason.
    const bool haveFolder =
        mUserFolder != juce::File() && (mUserFolder.isDirectory() || mUserFolder.createDirectory().wasOk());
    const std::string device = Device::GetInstance()->GetName().toStdString();
    for (const juce::File& source : files)
    {
        juce::String name = source.getFileNameWithoutExtension().trim();
        // Only regular files: a pipe or a device would block the copy or never end it.
        const platform::RegularFileRead read =
            haveFolder ? platform::ReadRegularFile(source.getFullPathName().toStdString(), platform::kTemplateFileBound)
                       : platform::RegularFileRead();
        // TooLarge and Failed still count as regular, so these sources are refused with the read's
        // own reason rather than as "not a regular file".
        const bool regular = read.Ok() || read.result == platform::FileReadResult::TooLarge ||
                             read.result == platform::FileReadResult::Failed;
        // The first condition that holds gives the reason; an empty text means the source passed.
        const std::string refusal = !haveFolder                 ? "no template folder"
                                    : !regular                  ? "not a regular file"
                                    : !IsSafeTemplateName(name) ? "not a template name"
                                    : !read.Ok()                ? "cannot be read: " + read.reason
                                                                : "";
        if (!refusal.empty())
        {
            refuse(source, refusal);
            continue;
        }
        const std::string& bytes = read.bytes;
        // Only what opens as this device's template comes in: anything else would be listed and
        // then fail at its first click.
        std::string owner;
        // `owner` is passed on by reference, so NotATemplate sees what CheckTemplateText wrote
        // into it, in whatever order the arguments are evaluated.
        const std::string notTemplate = NotATemplate(CheckTemplateText(bytes, device, &owner), owner, device);
        if (!notTemplate.empty())
        {
            refuse(source, notTemplate);
            continue;
        }

        // The disk check finds files the list does not have, the list check names that differ only
        // in blanks. With Bass and Bass_1 taken, a source named Bass becomes Bass_2.
        while (mUserFolder.getChildFile(name + mExtension).exists() || ContainsUserTemplate(name))
            MakeNextTemplateName(name);
        const juce::File target = mUserFolder.getChildFile(name + mExtension);
        std::string error;
        // Keep is for a file that appears under this name after the loop above found it free.
        if (!platform::WriteFileAtomically(target.getFullPathName().toStdString(), bytes.data(), bytes.size(),
                                           platform::ExistingTarget::Keep, &error))
            refuse(source, error);
        else
        {
            const TemplateFile record(target, Device::GetInstance()->GetName(), false);
            // Only a written copy joins the list, and at once, so the next source's name is
            // checked against it.
            AddUserTemplate(record);
            if (added != nullptr)
                added->push_back(record);
        }
    }
    if (failed.isEmpty())
        return juce::Result::ok();
    // A failure can be partial: copies already made stay on disk and in the list, and `added`
    // tells which they are.
    return juce::Result::fail("Could not import:\n" + failed.joinIntoString("\n"));
}
} // namespace nrv
