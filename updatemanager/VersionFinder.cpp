/*
 * Finds the installed versions of products by reading version numbers from files on disk. A JSON
 * definition is turned into one set of rules per SKU, and a rule names its file either directly or
 * through a registry value that holds the folder. A lookup tries the rules of a set in turn until
 * one yields a version, and reports "unknown" or "not_installed" when none does. Rules must be
 * loaded before a lookup, since a SKU without a set counts as not installed.
 */
#include "updatemanager/VersionFinder.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "platform/FileVersion.h"
#include "platform/RegistryStore.h"
#include "updatemanager/JsonTree.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>

namespace Velmora::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
constexpr const char* kVersionFinderCategory = "update_manager";

CLog& VersionFinderLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

// Rule texts are written with either separator; this file system knows only "/".
std::string WithSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Replaces a leading "<...>" token with the known folder it stands for. A rule with no token, an
// unclosed or unlisted one, or a folder that cannot be looked up comes back unchanged and is then
// used as a literal path.
std::string ExpandPlaceholder(const std::string& rule)
{
    if (rule.empty() || rule.front() != '<')
        return rule;
    const auto close = rule.find('>');
    if (close == std::string::npos)
        return rule;
    // The token keeps its brackets to match the table: "<data>/App/a.exe" gives "<data>", with
    // `close` at 5.
    const std::string token = rule.substr(0, close + 1);
    static const std::pair<const char*, KNOWNFOLDERID> kPlaceholders[] = {
        {"<pf86>", FOLDERID_ProgramFilesX86},
        {"<pf64>", FOLDERID_ProgramFilesX64},
        {"<data>", FOLDERID_ProgramData},
        {"<user>", FOLDERID_Profile},
    };
    for (const auto& [name, folder] : kPlaceholders)
    {
        if (token != name)
            continue;
        std::string path;
        if (!GetKnownFolderPath(folder, path))
            return rule;
        // No separator is added here, so the rule has to carry its own after the token, as in
        // "<data>/App/a.exe".
        return path + rule.substr(close + 1);
    }
    return rule;
}
} // namespace

std::string FileVersionText(const std::string& file, bool& ok)
{
    const auto words = nrv::platform::ReadFileVersion(file);
    ok = words.has_value();
    if (!ok)
        return {};
    return std::to_string((*words)[0]) + "." + std::to_string((*words)[1]) + "." + std::to_string((*words)[2]) + "." +
           std::to_string((*words)[3]);
}

FileVersionFinder::FileVersionFinder(const std::string& rule)
    : mPath(WithSlashes(ExpandPlaceholder(rule)))
{
}

// Separates three outcomes: the file is absent (`found` false), present without a readable version
// (`found` true, result false), or read (both true). `version` is written only in the last case,
// so the caller's default survives a failure.
bool FileVersionFinder::Find(std::string& version, bool& found)
{
    try
    {
        // exists throws when the file's status cannot be determined; that counts as not found, so
        // one bad path does not end the whole scan.
        found = fs::exists(mPath);
    }
    catch (const fs::filesystem_error&)
    {
        found = false;
        return false;
    }
    if (!found)
        return false;
    bool ok = false;
    const std::string text = FileVersionText(mPath.string(), ok);
    if (!ok)
        return false;
    version = text;
    VersionFinderLogger().LogDebug(kVersionFinderCategory, "FileVersion: Found version ", version, " for item ",
                                   mPath.string());
    return true;
}

RegKeyVersionFinder::RegKeyVersionFinder(const std::string& keyAndValue, const std::string& fileName,
                                         const std::string& subFolder)
    : mFileName(fileName)
    , mSubFolder(subFolder)
{
    // The last separator divides key from value: "HKEY_LOCAL_MACHINE\Software\App\Path" gives the
    // key "HKEY_LOCAL_MACHINE\Software\App" and the value name "Path". Text without a separator
    // serves as both.
    const auto separator = keyAndValue.find_last_of("/\\");
    if (separator == std::string::npos)
    {
        mKeyPath = keyAndValue;
        mValueName = keyAndValue;
    }
    else
    {
        mKeyPath = keyAndValue.substr(0, separator);
        mValueName = keyAndValue.substr(separator + 1);
    }
}

namespace
{
bool ReadRegistryText(const std::string& keyPath, const std::string& valueName, std::string& text)
{
    using nrv::platform::RegistryRoot;
    static const RegistryRoot kRoots[] = {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
                                          RegistryRoot::ClassesRoot};
    const RegistryRoot* root = nullptr;
    // The loop variable is a reference into the static array, which is what keeps `root` valid
    // after the loop ends.
    for (const auto& candidate : kRoots)
    {
        if (boost::algorithm::istarts_with(keyPath, nrv::platform::RegistryRootName(candidate)))
        {
            root = &candidate;
            break;
        }
    }
    if (root == nullptr)
    {
        VersionFinderLogger().LogError("external", "Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, "
                                                   "HKEY_CLASSES_ROOT}\n The registrykey could not be resolved.");
        return false;
    }
    // The root's name goes only as far as the first backslash; the rest is the subkey, which is
    // empty when the path is the root alone.
    const auto backslash = keyPath.find('\\');
    const std::string subKey = backslash == std::string::npos ? std::string() : keyPath.substr(backslash + 1);
    const auto value = nrv::platform::ReadRegistryText(*root, subKey, valueName);
    if (!value)
        return false;
    text = *value;
    return true;
}

fs::path JoinPart(const fs::path& base, const std::string& part)
{
    return part.empty() ? base : base / WithSlashes(part);
}
} // namespace

// The registry value supplies a folder, to which the optional subfolder and then the file name are
// joined. `found` is set only once that file exists and is never cleared here, so the caller must
// pass it in as false.
bool RegKeyVersionFinder::Find(std::string& version, bool& found)
{
    std::string folder;
    if (!ReadRegistryText(mKeyPath, mValueName, folder))
        return false;
    const fs::path path = JoinPart(JoinPart(fs::path(WithSlashes(folder)), mSubFolder), mFileName);
    try
    {
        if (!fs::exists(path))
            return false;
    }
    catch (const fs::filesystem_error&)
    {
        return false;
    }
    found = true;
    bool ok = false;
    const std::string text = FileVersionText(path.string(), ok);
    if (!ok)
        return false;
    version = text;
    VersionFinderLogger().LogDebug(kVersionFinderCategory, "RegKeyVersion: Found version ", version, " for item ",
                                   mKeyPath, "/", mValueName);
    return true;
}

// The first rule that reads a version wins, so later rules are not tried. Otherwise the text tells
// the two failures apart: "unknown" when some rule located its file but could not read a version,
// "not_installed" when none located one. A set without rules also ends as "not_installed".
bool VersionFinderSet::Find(std::string& version, bool& found)
{
    // Set before the loop because the finders leave `version` alone when they fail.
    version = "unknown";
    found = false;
    for (const auto& finder : mFinders)
    {
        // A fresh flag for each finder, since a registry rule does not reset it; the results are
        // then combined so that a later miss cannot hide an earlier hit.
        bool itemFound = false;
        const bool read = finder->Find(version, itemFound);
        found = found || itemFound;
        if (read)
            return true;
    }
    if (!found)
        version = "not_installed";
    VersionFinderLogger().LogDebug(kVersionFinderCategory, "VersionFinderSet: Didn't find any version number.");
    return false;
}

VersionScanner::VersionScanner(const fs::path& definitionPath)
{
    if (!definitionPath.empty())
        mLoaded = Load(definitionPath);
}

bool VersionScanner::Load(const fs::path& path)
{
    try
    {
        if (!fs::exists(path))
        {
            VersionFinderLogger().LogWarning(kVersionFinderCategory,
                                             "Could not find scanner definition file: ", path.string());
            return false;
        }
    }
    catch (const fs::filesystem_error&)
    {
        return false;
    }

    boost::property_tree::ptree tree;
    try
    {
        ReadJsonFile(path.string(), tree);
    }
    catch (const boost::property_tree::ptree_error& error)
    {
        VersionFinderLogger().LogError(kVersionFinderCategory, " Caught exception while parsing json file ",
                                       path.string(), ": ", error.what());
        return false;
    }

    const boost::property_tree::ptree* scanner = nullptr;
    try
    {
        // The pointer refers into `tree`, which therefore has to outlive the loop below.
        scanner = &tree.get_child("scanner");
    }
    catch (const boost::property_tree::ptree_error& error)
    {
        VersionFinderLogger().LogError(kVersionFinderCategory,
                                       "'scanner' node not found in scanner definition file: ", error.what());
        return true;
    }

    for (const auto& entry : *scanner)
    {
        // Declared outside the try block so that the warning can name the product; it is still
        // empty when "name" itself is the missing member.
        std::string name;
        // The try block sits inside the loop, so a malformed entry is skipped and the remaining
        // products still load.
        try
        {
            name = entry.second.get<std::string>("name");
            const std::string sku = entry.second.get<std::string>("sku");
            // "rules" is looked up before AddRules is entered, so an entry lacking it creates no
            // set for its SKU.
            AddRules(sku, entry.second.get_child("rules"));
        }
        catch (const boost::property_tree::ptree_error& error)
        {
            VersionFinderLogger().LogWarning(kVersionFinderCategory, "Bad scanner definition for product '", name,
                                             "': ", error.what());
        }
    }
    return true;
}

void VersionScanner::AddRules(const std::string& sku, const boost::property_tree::ptree& rules)
{
    // Entries that repeat a SKU add their rules to the same set.
    VersionFinderSet& set = mSets[sku];
    for (const auto& rule : rules)
    {
        // A rule must have a member to name its kind; a plain string or an empty object has no
        // children and is passed over without a warning.
        if (rule.second.empty())
            continue;
        // Only the first member counts: {"file": "<data>/App/a.exe"} has the kind "file", and
        // further members of the same object are ignored.
        const auto& member = *rule.second.begin();
        const std::string& kind = member.first;
        std::unique_ptr<VersionFinder> finder;
        if (kind == "file")
        {
            finder = std::make_unique<FileVersionFinder>(member.second.data());
        }
        else if (kind == "regkey")
        {
            // The strings are taken by position: key with value name, file name, then an optional
            // subfolder. Any other count leaves `finder` null, so the general warning below is
            // logged as well.
            std::vector<std::string> texts;
            for (const auto& child : member.second)
                texts.push_back(child.second.data());
            if (texts.size() == 2 || texts.size() == 3)
                finder = std::make_unique<RegKeyVersionFinder>(texts[0], texts[1], texts.size() == 3 ? texts[2] : "");
            else
                VersionFinderLogger().LogWarning(
                    kVersionFinderCategory, "Missing a string in RegkeyVersionFinder definition in json '", kind, "'");
        }
        if (!finder)
        {
            VersionFinderLogger().LogWarning(kVersionFinderCategory, "Could not add Unknown Rule '", kind, "'");
            continue;
        }
        set.Add(std::move(finder));
    }
    VersionFinderLogger().LogInfo(kVersionFinderCategory, set.Size(), " scan rules to find ", sku);
}

VersionScanner::Result VersionScanner::FindInstalledVersion(const std::string& sku)
{
    VersionFinderLogger().LogInfo(kVersionFinderCategory, "Searching for ", sku);
    // This default is the answer for a SKU that has no set; otherwise Find overwrites it.
    Result result{{sku, "soft"}, "not_installed"};
    const auto it = mSets.find(sku);
    if (it != mSets.end())
    {
        bool found = false;
        it->second.Find(result.version, found);
    }
    VersionFinderLogger().LogInfo(kVersionFinderCategory, "Searching for ", "Found ", sku, "/", result.version);
    return result;
}

std::map<std::pair<std::string, std::string>, std::string> VersionScanner::ScanAll()
{
    Velmora::CTiming timing("Complete Scan");
    VersionFinderLogger().LogInfo(kVersionFinderCategory, "Complete Scan");
    std::map<std::pair<std::string, std::string>, std::string> result;
    // Products that are not installed are included too, with "unknown" or "not_installed" in place
    // of a version.
    for (auto& [sku, set] : mSets)
    {
        std::string version;
        bool found = false;
        set.Find(version, found);
        result[{sku, "soft"}] = version;
    }
    return result;
}
} // namespace Velmora::UpdateManager
