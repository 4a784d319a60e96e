#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::UpdateManager
{
// Finds the installed version of one product.
class VersionFinder
{
public:
    virtual ~VersionFinder() = default;
    // True when a version was read into `version`; `found` is set when the item looked for
    // exists, whether or not a version could be read from it.
    virtual bool Find(std::string& version, bool& found) = 0;
};

// The version of a program file, read through the platform's file-version reader.
class FileVersionFinder : public VersionFinder
{
public:
    // The rule text may begin with "<pf86>", "<pf64>", "<data>" or "<user>".
    explicit FileVersionFinder(const std::string& rule);
    bool Find(std::string& version, bool& found) override;
    const boost::filesystem::path& GetPath() const { return mPath; }

private:
    boost::filesystem::path mPath;
};

// The version of a program file in an install folder kept in the registry store.
class RegKeyVersionFinder : public VersionFinder
{
public:
    // `keyAndValue` is the root, the key path and the value name in one text.
    RegKeyVersionFinder(const std::string& keyAndValue, const std::string& fileName, const std::string& subFolder);
    bool Find(std::string& version, bool& found) override;

    const std::string& GetKeyPath() const { return mKeyPath; }
    const std::string& GetValueName() const { return mValueName; }

private:
    std::string mKeyPath;
    std::string mValueName;
    std::string mFileName;
    std::string mSubFolder;
};

// The finders of one product, asked in order.
class VersionFinderSet : public VersionFinder
{
public:
    // The answer is a version, "unknown" (an item exists but gave none) or "not_installed".
    bool Find(std::string& version, bool& found) override;
    void Add(std::unique_ptr<VersionFinder> finder) { mFinders.push_back(std::move(finder)); }
    std::size_t Size() const { return mFinders.size(); }

private:
    std::vector<std::unique_ptr<VersionFinder>> mFinders;
};

// Installed versions of the products of a scanner definition file.
class VersionScanner
{
public:
    // An empty path reads nothing.
    explicit VersionScanner(const boost::filesystem::path& definitionPath);

    bool IsLoaded() const { return mLoaded; }
    // True when the definition holds rules for the SKU.
    bool HasProduct(const std::string& sku) const { return mSets.count(sku) != 0; }

    struct Result
    {
        std::pair<std::string, std::string> key; // SKU, "soft"
        std::string version;
    };
    Result FindInstalledVersion(const std::string& sku);
    std::map<std::pair<std::string, std::string>, std::string> ScanAll();

private:
    bool Load(const boost::filesystem::path& path);
    void AddRules(const std::string& sku, const boost::property_tree::ptree& rules);

    std::map<std::string, VersionFinderSet> mSets;
    bool mLoaded = false;
};

// The text of a file version, every word in full.
std::string FileVersionText(const std::string& file, bool& ok);
} // namespace Velmora::UpdateManager
