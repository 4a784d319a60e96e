/*
 * Builds the JSON replies that a local HTTP server gives for published resources, and the bodies
 * and checksums that go with them. Publish puts the text from ResourceReply on the route made of
 * type, sku and platform.
 */
#include "tests/updatemanager/support/ServiceFixture.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

namespace nrv::test
{
std::string ResourceReply(const PublishedResource& r)
{
    std::string resource = R"({"product_sku": ")" + r.sku + R"(", "name": ")" + r.name + R"(", "permalink": ")" +
                           r.permalink + R"(", "version": ")" + r.version +
                           R"(", "resources_site_link": "https://x/p")";
    // Optional keys are left out when empty. Values go in without escaping, so they must hold no
    // quotes or backslashes.
    if (!r.checksum.empty() || r.emptyChecksumKey)
        resource += R"(, "checksum": ")" + r.checksum + "\"";
    if (!r.size.empty())
        resource += R"(, "size": ")" + r.size + "\"";
    if (!r.platformMinVersion.empty())
        resource += R"(, "platform_min_version": ")" + r.platformMinVersion + "\"";
    resource += "}";
    return R"({"total": 1, "resources": [)" + resource + "]}";
}

void Publish(LocalHttpServer& server, const PublishedResource& r)
{
    server.SetRoute("/api/resources/" + r.type + "/" + r.sku + "/" + r.platform + "/latest", {200, ResourceReply(r)});
}

std::string Md5Hex(const std::string& data)
{
    Poco::MD5Engine engine;
    engine.update(data);
    return Poco::DigestEngine::digestToHex(engine.digest());
}
std::string PatternBody(std::size_t size)
{
    std::string body(size, '\0');
    // The product alone repeats every 256 bytes; i / 977 breaks that, so byte 1024 is 1 where byte
    // 0 is 0.
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return body;
}
} // namespace nrv::test
