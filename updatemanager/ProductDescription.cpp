/*
 * Asks the update service for a product's latest release and turns the JSON answer into a
 * ProductDescription. RequestProductDescription drives it: the server is resolved, a path built
 * and the reply fetched, then ResourcesReply checks the envelope and takes its first entry, from
 * which the factory reads the fields. Failures come back as outcome values, and the caller's
 * description is replaced only when every stage has passed. Versions become 64-bit numbers that
 * compare in order, and IsPlatformSupported judges the stored range against the running system.
 */
#include "updatemanager/ProductDescription.h"

#include "app/core/Log.h"
#include "app/core/Paths.h"
#include "app/core/Resources.h"
#include "app/core/Utilities.h"
#include "platform/AtomicFile.h"
#include "platform/SystemVersion.h"
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/optional.hpp>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Velmora::UpdateManager
{
namespace
{
constexpr const char* kProductDescriptionManagerCategory = "update_manager";
constexpr const char* kDescriptionCategory = "description";
constexpr const char* kCreateName = "Velmora::UpdateManager::ProductDescriptionFactory::Create";

CLog& ProductDescriptionLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

// Empty parts are kept, as split does not merge neighbouring dots: "1..2" gives "1", "" and "2",
// which ReadVersionPart then refuses. Empty text gives one empty part, so parts[0] is there for
// every caller.
std::vector<std::string> SplitAtDots(const std::string& text)
{
    std::vector<std::string> parts;
    boost::split(parts, text, boost::is_any_of("."));
    return parts;
}

// Reads an integer exactly as the tree's stream translator does, but a failed read still carries a
// value: the stock empty result leaves its storage unset, which GCC reports as possibly
// uninitialised once inlined here.
struct IntegerTranslator
{
    using internal_type = std::string;
    using external_type = int;

    // Text such as "12" or "12 " reads as 12, while "1.5" fails because ".5" is left over.
    boost::optional<int> get_value(const std::string& text) const
    {
        std::istringstream stream(text);
        int value = 0;
        stream >> value;
        if (!stream.eof())
            stream >> std::ws;
        // fail() is asked before get(), since get() at the end of the text sets the fail bit
        // itself.
        const bool read = !stream.fail() && stream.get() == std::char_traits<char>::eof();
        return boost::make_optional(read, value);
    }
};

// A version part: digits only, within 16 bits.
bool ReadVersionPart(const std::string& text, std::uint16_t& value)
{
    if (text.empty())
        return false;
    std::uint32_t number = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        // Testing the bound after every digit keeps number at 655359 at most, so a long run of
        // digits cannot wrap 32 bits; "70000" is refused at its fifth digit.
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
        if (number > 65535)
            return false;
    }
    value = static_cast<std::uint16_t>(number);
    return true;
}

// A platform range part as the standard text-to-unsigned conversion reads it. Throws
// std::invalid_argument when no number can be read; `tooLarge` when it exceeds 32 bits.
std::uint32_t ReadRangePart(const std::string& text, bool& tooLarge)
{
    // stoull stops at the first character that is not a digit, so "10a" reads as 10. Text beyond
    // 64 bits throws std::out_of_range, which IsPlatformSupported catches along with
    // invalid_argument.
    const unsigned long long value = std::stoull(text, nullptr, 10);
    if (value > 0xffffffffULL)
        tooLarge = true;
    return static_cast<std::uint32_t>(value & 0xffff);
}

// Digits only, within 64 bits.
bool ReadSize(const std::string& text, std::uint64_t& size)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Refuses the digit before the multiplication can wrap. With value 1844674407370955161 a 5
        // still fits, as (UINT64_MAX - 5) / 10 is that same number, but for a 6 the quotient is
        // one lower and the text is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    size = value;
    return true;
}

// Writes the release notes into "<resources>temp/<sku>.html", a folder only this user may enter.
std::string WriteReleaseNotes(const std::string& sku, const std::string& notes)
{
    namespace fs = boost::filesystem;
    const std::string tempDir = CSingleton<Velmora::Resources>::GetInstance()->GetResourcesFolder() + "temp";
    try
    {
        // Only the last folder is created here, so its parent must be there already; without it
        // there are no notes and no log line.
        const std::string parent = GetParentFolder(tempDir);
        if (parent.empty() || !fs::is_directory(parent))
            return {};
        // symlink_status looks at the name itself and not at what a link leads to, so even a link
        // to a proper folder is refused.
        const fs::file_status status = fs::symlink_status(tempDir);
        if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status)))
        {
            ProductDescriptionLogger().LogError(kDescriptionCategory, kCreateName,
                                                "release notes folder is not a plain folder", "\n", "[LOG] ## ",
                                                "dest_dir", " = ", tempDir);
            return {};
        }
        if (!fs::exists(status))
        {
            fs::create_directory(tempDir);
            fs::permissions(tempDir, fs::owner_all);
        }
        const fs::path file = fs::absolute(fs::path(tempDir) / (sku + ".html"));
        // Never write through a link left in the folder.
        if (fs::is_symlink(fs::symlink_status(file)))
            fs::remove(file);
        // Whole or not at all: a page cut short by a full disk would be shown as the notes.
        std::string error;
        if (!nrv::platform::WriteFileAtomically(file.string(), notes.data(), notes.size(),
                                                nrv::platform::ExistingTarget::Replace, &error))
        {
            ProductDescriptionLogger().LogError(kDescriptionCategory, kCreateName, "release notes not written: ",
                                                error);
            return {};
        }
        return "file://" + file.string();
    }
    catch (const fs::filesystem_error& error)
    {
        ProductDescriptionLogger().LogError(kDescriptionCategory, kCreateName, error.what(), "\n", "[LOG] ## ",
                                            "dest_dir", " = ", tempDir);
    }
    // An empty result means there is no notes page; Create stores it as it is and still succeeds.
    return {};
}
} // namespace

// Both ends of the range are included, and an empty end sets no limit, so two empty ends mean
// supported. A range that cannot be read, or a part beyond 32 bits, counts as unsupported.
bool ProductDescription::IsPlatformSupported() const
{
    try
    {
        bool tooLarge = false;
        bool lower = true;
        if (!mPlatformMinVersion.empty())
        {
            const auto parts = SplitAtDots(mPlatformMinVersion);
            const std::uint32_t major = ReadRangePart(parts[0], tooLarge);
            const std::uint32_t minor = parts.size() > 1 ? ReadRangePart(parts[1], tooLarge) : 0;
            const std::uint32_t servicePack = parts.size() > 2 ? ReadRangePart(parts[2], tooLarge) : 0;
            lower = nrv::platform::IsRunningSystemAtLeast(major, minor, servicePack);
        }
        if (!lower)
            return false;
        bool result = lower;
        if (!mPlatformMaxVersion.empty())
        {
            const auto parts = SplitAtDots(mPlatformMaxVersion);
            const std::uint32_t major = ReadRangePart(parts[0], tooLarge);
            // Missing parts count as 65535 here, where the minimum takes 0, so a maximum of "10.1"
            // still admits 10.1.5 and a minimum of "10" means 10.0.0.
            const std::uint32_t minor = parts.size() > 1 ? ReadRangePart(parts[1], tooLarge) : 65535;
            // The test below asks whether the system is past the maximum, so a given third part is
            // raised by one: "6.1.1" becomes "not at least 6.1.2", and 6.1.1 itself passes.
            const std::uint32_t servicePack = parts.size() > 2 ? ReadRangePart(parts[2], tooLarge) + 1 : 65535;
            result = !nrv::platform::IsRunningSystemAtLeast(major, minor, servicePack);
        }
        return result && !tooLarge;
    }
    catch (const std::exception& error)
    {
        ProductDescriptionLogger().LogError(kProductDescriptionManagerCategory, "Unreadable platform range '",
                                            mPlatformMinVersion, "' to '", mPlatformMaxVersion, "' for ", mSku,
                                            ": treated as unsupported (", error.what(), ")");
        return false;
    }
}

// A missing product_sku, name, permalink or version makes get throw, which ends in false through
// the catch below; fields read with a default may be absent. The fields are set one by one, so
// after false the description may be partly filled.
bool ProductDescriptionFactory::Create(const std::string& sku, const std::string& type,
                                       const std::string& installedVersion, const boost::property_tree::ptree& resource,
                                       ProductDescription& description)
{
    // Checked first because the sku later names the release notes file and goes into log lines as
    // it stands.
    if (!IsValidSku(sku))
    {
        ProductDescriptionLogger().LogError(kDescriptionCategory, kCreateName, "invalid sku '", PercentEncode(sku),
                                            "'");
        return false;
    }
    try
    {
        const std::string productSku = resource.get<std::string>("product_sku");
        const std::string productId = resource.get<std::string>("product_id", "");
        if (productSku != sku && productId != sku)
        {
            ProductDescriptionLogger().LogError(kDescriptionCategory, "Failed to find sku", "\n", "[LOG] ## ", "sku",
                                                " = ", productSku, "\n", "[LOG] ## ", "inSKU", " = ", sku);
            return false;
        }
        description.mSku = sku;
        description.mType = type;
        description.mLocalVersion = installedVersion;
        description.mName = resource.get<std::string>("name");
        description.mPermalink = resource.get<std::string>("permalink");
        description.mLatestVersion = resource.get<std::string>("version");
        // An answer whose version cannot be compared says nothing about the one installed.
        if (std::uint64_t number = 0; !ReadVersionNumber(description.mLatestVersion, number))
        {
            ProductDescriptionLogger().LogError(kDescriptionCategory, "Unreadable version '",
                                                EscapeControlCharacters(description.mLatestVersion),
                                                "' published for ", sku);
            return false;
        }
        // The nested link wins; resources_site_link becomes a required field only when that one is
        // absent or empty.
        description.mProductPage = resource.get<std::string>("links.product_page.href", "");
        if (description.mProductPage.empty())
            description.mProductPage = resource.get<std::string>("resources_site_link");

        const std::string notes = resource.get<std::string>("release_notes_html", "");
        if (!notes.empty())
            description.mReleaseNotesUrl = WriteReleaseNotes(sku, notes);

        description.mPlatformMinVersion = resource.get<std::string>("platform_min_version", "");
        description.mPlatformMaxVersion = resource.get<std::string>("platform_max_version", "");
        description.mPlatformDisplayVersion = resource.get<std::string>("platform_display_version", "");
        std::uint64_t size = 0;
        description.mSize = ReadSize(resource.get<std::string>("size", ""), size) ? size : 0;
        description.mChecksum = resource.get<std::string>("checksum", "");
        return true;
    }
    catch (const boost::property_tree::ptree_error& error)
    {
        ProductDescriptionLogger().LogError(kDescriptionCategory, kCreateName, error.what());
        return false;
    }
}

// Ends in one of three ways: valid with the first entry copied, empty, or neither when the
// envelope is malformed. Exceptions stop here, so the caller only has to ask IsValid and IsEmpty.
ResourcesReply::ResourcesReply(const boost::property_tree::ptree& tree)
{
    try
    {
        // A missing or non-integer total throws before the list is looked at, so such a reply is
        // invalid even when its list is empty.
        const int total = tree.get<int>("total", IntegerTranslator());
        const boost::property_tree::ptree& resources = tree.get_child("resources");
        const auto count = static_cast<long long>(resources.size());
        if (count == 0)
        {
            ProductDescriptionLogger().LogWarning(kProductDescriptionManagerCategory, "Resource is empty");
            mEmpty = true;
            return;
        }
        // total must equal the entries received: one entry with a total of 2 is refused as
        // incomplete. Of three entries with a total of 3, only the first is taken.
        if (count == total)
        {
            mValid = true;
            mResource = resources.front().second;
            return;
        }
        ProductDescriptionLogger().LogError(kProductDescriptionManagerCategory, "Invalid resources: ", "got ", count,
                                            " while ", "total indicates ", total);
    }
    catch (const std::exception& error)
    {
        ProductDescriptionLogger().LogError(kProductDescriptionManagerCategory,
                                            "Error in resource parsing: ", error.what());
    }
    catch (...)
    {
        ProductDescriptionLogger().LogError(kProductDescriptionManagerCategory, "Unknown error in resource parsing");
    }
}

// Empty text tells the caller to request nothing. When type "app", sku "abc", platform "linux" and
// which "latest" pass their checks, the result is "/api/resources/app/abc/linux/latest".
std::string BuildResourcesPath(const std::string& sku, const std::string& type, const std::string& platform,
                               const std::string& which)
{
    if (!IsValidSku(sku) || !IsValidPathWord(type) || !IsValidPathWord(platform) || !IsValidPathWord(which))
        return {};
    return "/api/resources/" + PercentEncode(type) + "/" + PercentEncode(sku) + "/" + PercentEncode(platform) + "/" +
           PercentEncode(which);
}

bool ReadVersionNumber(const std::string& text, std::uint64_t& number)
{
    const auto parts = SplitAtDots(text);
    // Four parts are compared: a fifth would be dropped unseen.
    if (parts.size() < 2 || parts.size() > kVersionParts)
        return false;
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < kVersionParts; ++i)
    {
        std::uint16_t value = 0;
        if (i < parts.size() && !ReadVersionPart(parts[i], value))
            return false;
        result |= static_cast<std::uint64_t>(value) << (48 - 16 * i);
    }
    number = result;
    return true;
}

// 0 stands both for unreadable text and for "0.0"; a caller that must tell them apart needs
// ReadVersionNumber, as Create does.
std::uint64_t VersionToNumber(const std::string& text)
{
    std::uint64_t number = 0;
    return ReadVersionNumber(text, number) ? number : 0;
}

// Recurses through the children, with depth as the number of blanks before each line, so every
// level stands one blank further in.
void DumpTree(const boost::property_tree::ptree& tree, int depth)
{
    for (const auto& child : tree)
    {
        const std::string blanks(static_cast<std::size_t>(depth), ' ');
        std::cout << blanks << "+" << child.first << " : " << child.second.data() << " {" << std::endl;
        DumpTree(child.second, depth + 1);
        std::cout << blanks << "}" << std::endl;
    }
}

std::string DescribeFailedReply(const HttpDownloader& http)
{
    const std::string& reason = http.GetError();
    const std::string inBrackets = reason.empty() ? std::string() : " (" + reason + ")";
    if (http.GetRedirectFailure() == HttpDownloader::RedirectFailure::TooManyRedirects)
        return "the update service sent the request on too many times" + inBrackets;
    switch (http.GetStatus())
    {
    case HttpDownloader::ConnectionFailed:
        return "no answer from the update service" + inBrackets;
    case HttpDownloader::Unreadable:
        return "the update service's answer could not be read" + inBrackets;
    // The text is meant for a GetJson that has already failed, so a completed transfer leaves the
    // content of the answer as the cause.
    case HttpDownloader::Complete:
        return "the update service's answer is not JSON";
    default:
        return "no usable answer from the update service" + inBrackets;
    }
}

// Server text and key are checked before anything is sent, so ServiceUnavailable and
// InvalidRequest cost no exchange. description keeps its old contents unless the result is
// Updated.
ResourcesOutcome RequestProductDescription(HttpDownloader& http, const std::string& serverText, const std::string& sku,
                                           const std::string& type, const std::string& platform,
                                           const std::string& installedVersion, ProductDescription& description)
{
    std::string base;
    std::string error;
    if (!ResolveUpdateServer(serverText, base, error))
    {
        // Running without a service is a set-up of its own, not a fault to warn about.
        ProductDescriptionLogger().Log(kProductDescriptionManagerCategory,
                                       serverText.empty() ? CLog::kDebug : CLog::kWarning,
                                       " Could not get product information for ", PercentEncode(sku),
                                       ": update service unavailable (", error, ")");
        return ResourcesOutcome::ServiceUnavailable;
    }
    const std::string path = BuildResourcesPath(sku, type, platform, "latest");
    if (path.empty())
    {
        ProductDescriptionLogger().LogError(
            kProductDescriptionManagerCategory, " Invalid product key, nothing requested: sku '", PercentEncode(sku),
            "', type '", PercentEncode(type), "', platform '", PercentEncode(platform), "'");
        return ResourcesOutcome::InvalidRequest;
    }

    boost::property_tree::ptree tree;
    // An offset left on this client by an earlier download must not apply here, where the whole
    // reply is needed.
    http.SetResumeOffset(0);
    if (!http.GetJson(base + path, tree))
    {
        // A request cancelled (the program quitting) is no failure of the service.
        if (http.IsCancelled())
            ProductDescriptionLogger().LogNotice(kProductDescriptionManagerCategory,
                                                 " Could not get product information for ", sku, ": request cancelled");
        else
            ProductDescriptionLogger().LogError(kProductDescriptionManagerCategory,
                                                " Could not get product information for ", sku, ": ",
                                                DescribeFailedReply(http));
        // A cancelled request has no outcome of its own: only the log line differs, and the status
        // decides the result as for other failures.
        return http.GetStatus() == HttpDownloader::ConnectionFailed ? ResourcesOutcome::ConnectionFailed
                                                                   : ResourcesOutcome::InvalidResponse;
    }

    const ResourcesReply reply(tree);
    if (!reply.IsValid())
    {
        ProductDescriptionLogger().LogWarning(kProductDescriptionManagerCategory,
                                              " Could not get product information for ", sku,
                                              ": invalid resource data");
        // An empty list is a readable answer that offers no product, so it is reported apart from
        // a malformed one.
        return reply.IsEmpty() ? ResourcesOutcome::NoResource : ResourcesOutcome::InvalidResource;
    }
    // Create may stop half way, so it works on a local object that is copied to the caller only
    // after success.
    ProductDescription fresh;
    ProductDescriptionFactory factory;
    if (!factory.Create(sku, type, installedVersion, reply.GetResource(), fresh))
    {
        ProductDescriptionLogger().LogWarning(kProductDescriptionManagerCategory,
                                              " Could not get product information for ", sku,
                                              ": invalid description data");
        return ResourcesOutcome::InvalidDescription;
    }
    description = fresh;
    return ResourcesOutcome::Updated;
}
} // namespace Velmora::UpdateManager
