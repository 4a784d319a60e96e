#include "platform/KnownFolders.h"

#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <sstream>

namespace nrv::platform
{
namespace
{
std::optional<std::string> Env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<std::string> Home()
{
    return Env("HOME");
}

// Reads XDG_<NAME>_DIR from the environment or from ~/.config/user-dirs.dirs, as xdg-user-dir does.
std::optional<std::string> UserDir(const std::string& name, const char* fallbackLeaf)
{
    const auto home = Home();
    if (auto fromEnv = Env(("XDG_" + name + "_DIR").c_str()))
        return WithoutTrailingSlash(*fromEnv);

    const std::string config = Env("XDG_CONFIG_HOME").value_or(home.value_or("") + "/.config");
    std::istringstream dirs(ReadRegularFile(config + "/user-dirs.dirs", kConfigurationFileBound).bytes);
    const std::string key = "XDG_" + name + "_DIR=";
    for (std::string line; std::getline(dirs, line);)
    {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
        {
            if (!home)
                return std::nullopt;
            value = *home + value.substr(5);
        }
        if (!value.empty() && value.front() == '/')
            return WithoutTrailingSlash(value);
    }
    if (!home)
        return std::nullopt;
    return *home + "/" + fallbackLeaf;
}

// The installation prefix: the folder above the one holding the executable.
std::optional<std::string> InstallPrefix()
{
    const std::string module = GetModuleFilePath();
    const auto bin = module.find_last_of('/');
    if (bin == std::string::npos || bin == 0)
        return std::nullopt;
    const auto prefix = module.find_last_of('/', bin - 1);
    if (prefix == std::string::npos)
        return std::nullopt;
    return prefix == 0 ? std::string("/") : module.substr(0, prefix);
}

std::optional<std::string> DataRootOverride()
{
    if (auto root = Env("NORVANE_DATA_ROOT"))
        return WithoutTrailingSlash(*root);
    return std::nullopt;
}

std::optional<std::string> KnownFolderPath(KnownFolder folder)
{
    switch (folder)
    {
    case KnownFolder::ProgramData:
        if (auto root = DataRootOverride())
            return root;
        if (auto data = Env("XDG_DATA_HOME"))
            return WithoutTrailingSlash(*data);
        if (auto home = Home())
            return *home + "/.local/share";
        return std::nullopt;
    case KnownFolder::ProgramFilesX86:
    case KnownFolder::ProgramFilesX64:
        return InstallPrefix();
    case KnownFolder::Desktop:
        return UserDir("DESKTOP", "Desktop");
    case KnownFolder::Downloads:
        if (auto root = DataRootOverride())
            return *root + "/Downloads";
        return UserDir("DOWNLOAD", "Downloads");
    case KnownFolder::Profile:
        return Home();
    }
    return std::nullopt;
}

// A path that is no UTF-8 text cannot become a juce::File: replaced, its bytes would name
// another folder, so it counts as one the system does not name.
std::optional<std::string> AsText(std::optional<std::string> path)
{
    if (path && !nrv::text::IsValidUtf8(*path))
        return std::nullopt;
    return path;
}
} // namespace

std::optional<std::string> GetDataRootOverride()
{
    return AsText(DataRootOverride());
}

std::optional<std::string> GetKnownFolder(KnownFolder folder)
{
    return AsText(KnownFolderPath(folder));
}
} // namespace nrv::platform
