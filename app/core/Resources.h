#pragma once

#include "app/core/Singleton.h"

#include <string>
#include <vector>

namespace Velmora
{
// The folders in which resource files are looked up. Folder texts end with "/".
class Resources : public CSingleton<Resources>
{
public:
    Resources();

    // Appends the standard search folders: beside the program, the program's "resources",
    // the folder above with its "resources", the empty folder (absolute names), the product's
    // data folder and its "resources". Always true.
    bool InitPaths();

    // Makes the folder the first search folder and the last added one. An empty text only
    // builds the default list when it is still empty.
    void AddNewResourcesPath(const std::string& folder);

    // Looks `name` up in the last added folder, then in every search folder in order. An absolute
    // name is checked as it is. A relative name may hold sub-folders but no "..", and the file
    // found must lie inside the folder it was found in; relative names are never looked up in
    // the working folder. On success `folder` receives the folder (empty for an absolute name).
    bool FindConfigFile(const std::string& name, std::string& folder, bool warn);

    // The last added folder; empty (and logged) while none was added.
    std::string GetResourcesFolder() const;

    const std::string& GetProgramDataPath() const { return mProgramDataPath; }
    const std::string& GetProductName() const { return mProductName; }
    const std::vector<std::string>& GetResourcesPaths() const { return mResourcesPaths; }
    const std::string& GetLastResourcesPath() const { return mLastResourcesPath; }

private:
    std::string mProgramDataPath;
    std::string mProductName;
    std::vector<std::string> mResourcesPaths;
    std::string mLastResourcesPath;
};
} // namespace Velmora
