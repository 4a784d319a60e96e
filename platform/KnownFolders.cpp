#include "platform/KnownFolders.h"

#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace nrv::platform
{
namespace
{
// A value shown to the user is cut past this many bytes.
constexpr std::size_t kShownValueLimit = 200;
// A list of user folders larger than this is not one.
constexpr std::size_t kUserDirsSizeLimit = 64 * 1024;

// The value as the user is told it: each piece that is no UTF-8 text replaced, cut when long.
std::string Shown(const std::string& value)
{
    std::string text = nrv::text::ValidUtf8(value);
    if (text.size() <= kShownValueLimit)
        return text;
    std::size_t cut = kShownValueLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "\xE2\x80\xA6";
}

bool IsSet(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr && *value != '\0';
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Join(const std::string& folder, const std::string& leaf)
{
    return (folder == "/" ? folder : folder + "/") + leaf;
}

// The folder `value` names, taken from `source`; nullopt when it names none, `problem` saying why.
// A path that is no UTF-8 text cannot become a juce::File: replaced, its bytes would name another
// folder. A relative one would name a folder below wherever the program was started.
std::optional<std::string> FolderFrom(const std::string& source, const std::string& value, std::string& problem)
{
    if (!nrv::text::IsValidUtf8(value))
        problem = source + " is \"" + Shown(value) + "\", which is not UTF-8 text";
    else if (value.empty() || value.front() != '/')
        problem = source + " is \"" + Shown(value) + "\", which is not an absolute path";
    else
        return WithoutTrailingSlash(value);
    return std::nullopt;
}

std::optional<std::string> FolderIn(const std::string& name, std::string& problem)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        problem = name + " is not set";
    else if (*value == '\0')
        problem = name + " is set but empty";
    else
        return FolderFrom(name, value, problem);
    return std::nullopt;
}

// An XDG base folder: the variable's when set, HOME/<leaf> otherwise. A value that names no folder
// is passed over for HOME/<leaf>, as the XDG rules say, and noted.
FolderLookup BaseFolder(const std::string& name, const std::string& leaf)
{
    FolderLookup found;
    if (IsSet(name))
    {
        std::string passedOver;
        if ((found.path = FolderFrom(name, std::getenv(name.c_str()), passedOver)))
            return found;
        std::string ignored;
        const auto home = FolderIn("HOME", ignored);
        found.notes.push_back(passedOver + ": " + (home ? Join(*home, leaf) : "HOME/" + leaf) + " is used instead");
    }
    if (const auto home = FolderIn("HOME", found.problem))
        found.path = Join(*home, leaf);
    return found;
}

// NORVANE_DATA_ROOT, once set, is the folder or none: never passed over for another.
FolderLookup DataRoot()
{
    FolderLookup found;
    found.path = FolderIn("NORVANE_DATA_ROOT", found.problem);
    return found;
}

// The folder `path` (named by `source` as `value`) as the kernel resolves it: links and ".." are
// followed where they lead, so that JUCE, which folds ".." by text, and std::filesystem reach the
// same folder. Of a folder still to be made, the part that is there is resolved and the rest kept
// as named; with `mustExist` it must be there whole. Nullopt, `problem` saying why, when anything
// on the way is not a folder or cannot be reached.
std::optional<std::string> Resolved(const std::string& source, const std::string& value, const std::string& path,
                                    bool mustExist, std::string& problem)
{
    const std::string named = source + " is \"" + Shown(value) + "\"";
    std::string there = path;
    std::string rest;
    for (;;)
    {
        if (char* real = ::realpath(there.c_str(), nullptr))
        {
            there = real;
            std::free(real);
            break;
        }
        if (errno != ENOENT && errno != ENOTDIR)
        {
            problem = named + ", which cannot be reached (" + std::strerror(errno) + ")";
            return std::nullopt;
        }
        const auto slash = there.find_last_of('/');
        const std::string leaf = there.substr(slash + 1);
        // A folder to be made is named by its own name: "." or ".." would lead by text through a
        // folder that is not there.
        if (leaf == "." || leaf == "..")
        {
            problem = named + ", which leads through a folder that does not exist";
            return std::nullopt;
        }
        if (!leaf.empty())
            rest = "/" + leaf + rest;
        there = slash == 0 ? "/" : there.substr(0, slash);
    }
    struct stat status = {};
    if (::stat(there.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        problem = rest.empty() ? named + ", which is not a folder" : named + ": " + Shown(there) + " is not a folder";
    else if (mustExist && !rest.empty())
        problem = named + ", which names no folder";
    else
        return there == "/" && !rest.empty() ? rest : there + rest;
    return std::nullopt;
}

// The folder for the program's data as the kernel resolves it. Once it is there whole, its
// resolution is kept for as long as it is named so: every reader, whenever it asks, uses that one
// folder, wherever a link on the way leads later.
FolderLookup DataFolder()
{
    const bool rooted = std::getenv("NORVANE_DATA_ROOT") != nullptr;
    FolderLookup found = rooted ? DataRoot() : BaseFolder("XDG_DATA_HOME", ".local/share");
    if (!found.path)
        return found;

    static std::mutex pinnedMutex;
    static std::string pinnedName;
    static std::string pinnedFolder;
    {
        const std::lock_guard<std::mutex> lock(pinnedMutex);
        if (!pinnedName.empty() && pinnedName == *found.path)
        {
            found.path = pinnedFolder;
            return found;
        }
    }

    const std::string named = *found.path;
    const bool fromXdg = !rooted && found.notes.empty() && IsSet("XDG_DATA_HOME");
    if (rooted || fromXdg)
    {
        const std::string source = rooted ? "NORVANE_DATA_ROOT" : "XDG_DATA_HOME";
        found.path = Resolved(source, std::getenv(source.c_str()), named, false, found.problem);
    }
    else
    {
        // Below HOME: the home folder must be there; the folders below it are made as needed.
        const std::string home = std::getenv("HOME");
        found.path = Resolved("HOME", home, WithoutTrailingSlash(home), true, found.problem);
        if (found.path)
            found.path = Resolved("HOME", home, named, false, found.problem);
    }
    struct stat status = {};
    if (found.path && ::stat(found.path->c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    {
        const std::lock_guard<std::mutex> lock(pinnedMutex);
        pinnedName = named;
        pinnedFolder = *found.path;
    }
    return found;
}

// A user folder as xdg-user-dir finds it: XDG_<NAME>_DIR from the environment or from the user's
// user-dirs.dirs, HOME/<leaf> otherwise.
FolderLookup UserFolder(const std::string& name, const std::string& leaf)
{
    const std::string variable = "XDG_" + name + "_DIR";
    FolderLookup found;
    if (IsSet(variable))
    {
        found.path = FolderFrom(variable, std::getenv(variable.c_str()), found.problem);
        return found;
    }
    const FolderLookup config = BaseFolder("XDG_CONFIG_HOME", ".config");
    found.notes = config.notes;
    const std::string file = config.path ? Join(*config.path, "user-dirs.dirs") : std::string();
    // Only a regular file, and no more of it than such a file ever holds.
    const RegularFileRead list = file.empty() ? RegularFileRead{} : ReadRegularFile(file, kUserDirsSizeLimit);
    std::istringstream dirs(list.bytes);
    const std::string key = variable + "=";
    for (std::string line; std::getline(dirs, line);)
    {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
        {
            const auto home = FolderIn("HOME", found.problem);
            if (!home)
                return found;
            value = *home + value.substr(5);
        }
        if (!value.empty() && value.front() == '/')
        {
            found.path = FolderFrom(variable + " in " + Shown(file), value, found.problem);
            return found;
        }
    }
    if (const auto home = FolderIn("HOME", found.problem))
        found.path = Join(*home, leaf);
    // A list that is there but cannot be read (a pipe, a device, far too large) is passed over as
    // a missing one is, and said.
    if (!file.empty() && !list.Ok() && list.result != FileReadResult::Missing)
        found.notes.push_back(Shown(file) + " is not read (" + list.reason + ")" +
                              (found.path ? ": " + *found.path + " is used instead" : std::string()));
    return found;
}

// The installation prefix: the folder above the one holding the executable.
FolderLookup InstallPrefix()
{
    FolderLookup found;
    const std::string module = GetModuleFilePath();
    const auto bin = module.find_last_of('/');
    const auto prefix = bin == std::string::npos || bin == 0 ? std::string::npos : module.find_last_of('/', bin - 1);
    if (prefix == std::string::npos)
        found.problem = "the program's own path \"" + Shown(module) + "\" has no folder above its own";
    else
        found.path = FolderFrom("the program's installation folder", prefix == 0 ? "/" : module.substr(0, prefix),
                                found.problem);
    return found;
}
} // namespace

FolderLookup LookUpKnownFolder(KnownFolder folder)
{
    const bool rooted = std::getenv("NORVANE_DATA_ROOT") != nullptr;
    switch (folder)
    {
    case KnownFolder::ProgramData:
        return DataFolder();
    case KnownFolder::ProgramFilesX86:
    case KnownFolder::ProgramFilesX64:
        return InstallPrefix();
    case KnownFolder::Desktop:
        return UserFolder("DESKTOP", "Desktop");
    case KnownFolder::Downloads:
        if (rooted)
        {
            FolderLookup root = DataFolder();
            if (root.path)
                root.path = Join(*root.path, "Downloads");
            return root;
        }
        return UserFolder("DOWNLOAD", "Downloads");
    case KnownFolder::Documents:
        return UserFolder("DOCUMENTS", "Documents");
    case KnownFolder::Profile:
    {
        FolderLookup found;
        found.path = FolderIn("HOME", found.problem);
        return found;
    }
    }
    return {};
}

std::optional<std::string> GetDataRootOverride()
{
    return IsSet("NORVANE_DATA_ROOT") ? DataRoot().path : std::nullopt;
}

std::optional<std::string> GetKnownFolder(KnownFolder folder)
{
    return LookUpKnownFolder(folder).path;
}
} // namespace nrv::platform
