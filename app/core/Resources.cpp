/*
 * Finds which folder holds a resource file by trying an ordered list of search folders. The
 * constructor works out the program-data path and the product name, which InitPaths needs for the
 * data folders of the list; the list itself is built by the first AddNewResourcesPath or
 * FindConfigFile. An added folder goes to the front and is also kept as the last added one. A
 * lookup opens nothing: it hands back the folder, to be joined with the name.
 */
#include "app/core/Resources.h"

#include "app/core/Log.h"
#include "app/core/Paths.h"
#include "app/core/Utilities.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <unistd.h>

namespace Velmora
{
namespace
{
constexpr const char* kCategory = "description";

CLog& Logger()
{
    // Asked for at each call instead of kept: after a release a kept pointer would dangle, while
    // GetInstance creates a fresh logger.
    return *CSingleton<CLog>::GetInstance();
}

std::string WithTrailingSlash(std::string folder)
{
    // An empty text stays empty; a slash alone would turn it into the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// True when `file` is a regular file whose real location lies inside `folder`.
bool IsFileInside(const std::string& file, const std::string& folder)
{
    namespace fs = boost::filesystem;
    // With an error_code the boost calls report a missing or unreadable path here instead of
    // throwing.
    boost::system::error_code error;
    if (!fs::is_regular_file(file, error))
        return false;
    // canonical follows symbolic links, so a link inside the folder is judged by where it points.
    const fs::path realFile = fs::canonical(file, error);
    if (error)
        return false;
    const fs::path realFolder = fs::canonical(folder.empty() ? "." : folder, error);
    if (error)
        return false;
    // Compared part by part, not as text: "/a/res2/x" begins with the text "/a/res" but does not
    // lie in that folder.
    auto f = realFile.begin();
    for (auto d = realFolder.begin(); d != realFolder.end(); ++d, ++f)
        if (f == realFile.end() || *f != *d)
            return false;
    return true;
}

bool CanOpen(const std::string& path)
{
    boost::system::error_code error;
    // Never opened to look: opening a pipe waits for a writer. Its reader checks it again.
    return boost::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}
} // namespace

Resources::Resources()
{
    const bool found = GetKnownFolderPath(FOLDERID_ProgramData, mProgramDataPath);
    Logger().LogInfo(kCategory, "[CONF] ProgramData Path : ", mProgramDataPath);
    if (!found)
        Logger().LogError(kCategory, "[CONF] ProgramData not found - Path : ", mProgramDataPath);
    // InitPaths puts "/Velmora/" straight after this text, so a separator left at its end would be
    // doubled.
    mProgramDataPath = StripTrailingSeparators(mProgramDataPath);

    const std::string module = GetModulePath();
    Logger().LogNotice(kCategory, "[CONF] GetDyLibFullPath filename:", module);
    if (!module.empty())
    {
        // The product name is taken from the program's file name, so renaming the program changes
        // the data folder that InitPaths adds.
        mProductName = RemoveExtension(GetFileName(module));
        Logger().LogNotice(kCategory, "[CONF] productname:", mProductName);
    }
    else
    {
        Logger().LogNotice(kCategory, "[CONF] DyLibFullPath not found - Path : ", module);
    }
}

// Appends without clearing, so a second call would repeat every entry; the callers here make sure
// the list is empty first. The order of the calls is the order of the search.
bool Resources::InitPaths()
{
    const std::string binary = GetParentFolder(GetModulePath()) + "/";
    Logger().LogNotice(kCategory, "[CONF] Get Current Binary Folder absolute path:", binary);
    mResourcesPaths.push_back(binary);
    mResourcesPaths.push_back(binary + "resources/");
    const std::string above = GetParentFolder(binary);
    mResourcesPaths.push_back(above + "/resources/");
    mResourcesPaths.push_back(above + "/");
    mResourcesPaths.push_back("");
    const std::string data = mProgramDataPath + "/Velmora/" + mProductName + "/";
    Logger().LogNotice(kCategory, "[CONF] Get Program Data Product Absolute path:", data);
    mResourcesPaths.push_back(data);
    mResourcesPaths.push_back(data + "resources/");
    return true;
}

void Resources::AddNewResourcesPath(const std::string& folder)
{
    Logger().LogInfo(kCategory, "AddNewResourcesPath : ", folder);
    // The defaults must come first: once the new folder was in the list, it would no longer be
    // empty and the standard folders would not be added by a later lookup.
    if (mResourcesPaths.empty())
        InitPaths();
    if (folder.empty())
        return;
    // Brought to one form so that "res" and "res/" count as the same entry below, and a name can
    // be appended directly.
    const std::string entry = WithTrailingSlash(ToForwardSlashes(folder));
    // A folder added again is moved to the front, not listed twice.
    const auto existing = std::find(mResourcesPaths.begin(), mResourcesPaths.end(), entry);
    if (existing != mResourcesPaths.end())
        mResourcesPaths.erase(existing);
    mResourcesPaths.insert(mResourcesPaths.begin(), entry);
    mLastResourcesPath = entry;
}

// On failure `folder` keeps its old value; `warn` only chooses the level at which the miss is
// logged.
bool Resources::FindConfigFile(const std::string& name, std::string& folder, bool warn)
{
    if (mResourcesPaths.empty())
        InitPaths();

    const std::string wanted = ToForwardSlashes(name);
    std::vector<std::string> tried;
    const auto found = [&](const std::string& where, const std::string& full) {
        folder = where;
        Logger().LogInfo(kCategory, "[CONF] File found on ", full);
        return true;
    };

    if (!wanted.empty() && wanted.front() == '/')
    {
        if (CanOpen(wanted))
            return found("", wanted);
        tried.push_back(wanted);
    }
    else if (!wanted.empty() && !HasParentSegment(wanted))
    {
        std::vector<std::string> folders;
        if (!mLastResourcesPath.empty())
            folders.push_back(mLastResourcesPath);
        folders.insert(folders.end(), mResourcesPaths.begin(), mResourcesPaths.end());
        for (const auto& candidateFolder : folders)
        {
            // The empty folder stands for absolute names only: never the working folder.
            if (candidateFolder.empty())
                continue;
            const std::string full = candidateFolder + wanted;
            tried.push_back(full);
            // The file must also really lie in the folder: a link that leads out of it is passed
            // over and the search goes on with the next folder.
            if (CanOpen(full) && IsFileInside(full, candidateFolder))
                return found(candidateFolder, full);
        }
    }
    else
    {
        // An empty name or one with a parent segment is not looked up at all, only named in the
        // message.
        tried.push_back(wanted);
    }

    std::string message = "[CONF] File not found on ";
    for (const auto& path : tried)
        message += "\n" + path;
    Logger().Log(kCategory, warn ? CLog::kWarning : CLog::kInfo, message);
    return false;
}

// This is the folder added last, not the one where a file was last found.
std::string Resources::GetResourcesFolder() const
{
    if (mLastResourcesPath.empty())
        Logger().LogError(kCategory, "Resources Folder not yet defined");
    return mLastResourcesPath;
}
} // namespace Velmora
