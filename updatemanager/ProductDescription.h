#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmora::UpdateManager
{
class HttpDownloader;

// The latest resource the service publishes for one product, beside the installed version.
struct ProductDescription
{
    std::string mLocalVersion;
    std::string mName;
    std::string mSku;
    std::string mType;
    std::string mLatestVersion;
    std::string mPermalink;
    std::string mProductPage;
    std::string mReleaseNotesUrl;
    std::string mPlatformMinVersion;
    std::string mPlatformMaxVersion;
    std::string mPlatformDisplayVersion;
    std::uint64_t mSize = 0;
    std::string mChecksum;

    // Whether the running system lies in the description's platform range. A range text that
    // cannot be read is logged and counts as unsupported.
    bool IsPlatformSupported() const;
};

class ProductDescriptionFactory
{
public:
    virtual bool Create(const std::string& sku, const std::string& type, const std::string& installedVersion,
                        const boost::property_tree::ptree& resource, ProductDescription& description);
};

// The first resource of a service reply, when the reply is well formed.
class ResourcesReply
{
public:
    explicit ResourcesReply(const boost::property_tree::ptree& tree);

    bool IsValid() const { return mValid; }
    // The reply lists no resource: the service has none, which is an answer, not a broken list.
    bool IsEmpty() const { return mEmpty; }
    const boost::property_tree::ptree& GetResource() const { return mResource; }

private:
    bool mValid = false;
    bool mEmpty = false;
    boost::property_tree::ptree mResource;
};

// "/api/resources/<type>/<sku>/<platform>/<which>" with every part checked and percent-encoded;
// empty when a part breaks the SKU rule.
std::string BuildResourcesPath(const std::string& sku, const std::string& type, const std::string& platform,
                               const std::string& which);

// The parts of a version the program compares.
constexpr std::size_t kVersionParts = 4;

// A dotted version of two to four parts, each of digits only and at most 65535, as one number of
// 16 bits a part (missing parts 0); false for any other text.
bool ReadVersionNumber(const std::string& text, std::uint64_t& number);

// ReadVersionNumber's number; 0 when the text is no version.
std::uint64_t VersionToNumber(const std::string& text);

// Writes a property tree to standard output, for debugging.
void DumpTree(const boost::property_tree::ptree& tree, int depth = 0);

enum class ResourcesOutcome
{
    Updated,
    InvalidDescription,
    InvalidResource, // the list of resources could not be read
    NoResource,      // the service lists no resource for the product
    ConnectionFailed,
    InvalidResponse,
    ServiceUnavailable, // no service configured, or its address is refused: nothing was requested
    InvalidRequest,     // the SKU, type or platform breaks the SKU rule: nothing was requested
};

// Why the last service exchange of `http` brought no description, with the client's reason:
// no answer at all (no connection, nothing in time), an answer that could not be read, one that
// is no JSON, a request sent on too many times, or one refused (an HTTP error status, too large,
// cut short).
std::string DescribeFailedReply(const HttpDownloader& http);

// Queries the service named by `serverText` (see Transport.h) for the latest resource of one
// product and, on success, replaces `description`. Every failure leaves `description` as it was
// and is logged in category "update_manager".
ResourcesOutcome RequestProductDescription(HttpDownloader& http, const std::string& serverText,
                                           const std::string& sku, const std::string& type,
                                           const std::string& platform, const std::string& installedVersion,
                                           ProductDescription& description);
} // namespace Velmora::UpdateManager
