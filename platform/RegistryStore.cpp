/*
 * Keeps text values in one JSON file, shaped as an object of keys whose members are the values.
 * Reading and writing both load the file afresh, so no state is held between calls. A write
 * changes the loaded tree in memory and then replaces the whole file with it.
 */
#include "platform/RegistryStore.h"

#include "platform/Json.h"
#include "platform/KnownFolders.h"
#include "platform/RegularFile.h"

#include <juce_core/juce_core.h>

namespace nrv::platform
{
namespace
{
// The full path is one flat member name, not nested objects: CurrentUser with "Software\Abc" gives
// "HKEY_CURRENT_USER\Software\Abc", and an empty subkey gives the root's name alone.
juce::String KeyName(RegistryRoot root, const std::string& subKey)
{
    juce::String key(RegistryRootName(root));
    if (!subKey.empty())
        key << "\\" << juce::String(subKey);
    return key;
}

juce::var ReadStore(const juce::File& file)
{
    // A missing file gives a void var, in which FindMember finds nothing, so callers need no
    // separate case for it.
    if (!file.existsAsFile())
        return {};
    juce::var store;
    json::ParseJsonFile(file, store, kRegistryFileBound);
    return store;
}

// The member whose name equals `name` without regard to case.
const juce::var* FindMember(const juce::var& object, const juce::String& name)
{
    auto* dynamic = object.getDynamicObject();
    if (dynamic == nullptr)
        return nullptr;
    for (const auto& property : dynamic->getProperties())
        if (property.name.toString().equalsIgnoreCase(name))
            return &property.value;
    return nullptr;
}
} // namespace

const char* RegistryRootName(RegistryRoot root)
{
    switch (root)
    {
    case RegistryRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "";
}

std::string GetRegistryStorePath()
{
    const auto root = GetKnownFolder(KnownFolder::ProgramData);
    if (!root)
        return {};
    return *root + "/registry.json";
}

std::optional<std::string> ReadRegistryText(RegistryRoot root, const std::string& subKey, const std::string& valueName)
{
    const std::string path = GetRegistryStorePath();
    if (path.empty())
        return std::nullopt;
    const juce::var store = ReadStore(juce::File(path));
    const juce::var* key = FindMember(store, KeyName(root, subKey));
    if (key == nullptr)
        return std::nullopt;
    const juce::var* value = FindMember(*key, juce::String(valueName));
    if (value == nullptr || !value->isString())
        return std::nullopt;
    return value->toString().toStdString();
}

bool WriteRegistryText(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                       const std::string& value)
{
    const std::string path = GetRegistryStorePath();
    if (path.empty())
        return false;
    const juce::File file(path);
    juce::var store = ReadStore(file);
    if (store.getDynamicObject() == nullptr)
        store = juce::var(new juce::DynamicObject());
    const juce::String keyName = KeyName(root, subKey);
    juce::var key;
    // Copying a var that holds an object shares the object, so the value set on `key` below also
    // appears in `store`.
    if (const juce::var* existing = FindMember(store, keyName))
        key = *existing;
    // Reached when the key is absent or its member is not an object; the new object has to be
    // attached to the store, or the value would not be written with it.
    if (key.getDynamicObject() == nullptr)
    {
        key = juce::var(new juce::DynamicObject());
        store.getDynamicObject()->setProperty(keyName, key);
    }
    key.getDynamicObject()->setProperty(juce::String(valueName), juce::String(value));
    if (!file.getParentDirectory().createDirectory())
        return false;
    return file.replaceWithText(juce::JSON::toString(store));
}
} // namespace nrv::platform
