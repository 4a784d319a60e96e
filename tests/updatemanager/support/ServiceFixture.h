#pragma once

#include "tests/updatemanager/support/LocalHttpServer.h"

#include <cstddef>
#include <string>

namespace nrv::test
{
// One published resource of the local update service.
struct PublishedResource
{
    std::string sku{};
    std::string type{};
    std::string platform{};
    std::string version{};
    std::string permalink{};
    std::string checksum{};
    std::string size{};
    std::string platformMinVersion{};
    std::string name = "Product";
    // An empty checksum is published as "checksum": "" rather than left out.
    bool emptyChecksumKey = false;
};

// The service's reply for one resource.
std::string ResourceReply(const PublishedResource& resource);

// Publishes the resource at its "latest" path.
void Publish(LocalHttpServer& server, const PublishedResource& resource);

// `size` bytes of a fixed pattern that does not repeat over short stretches, so a byte served
// from the wrong offset shows.
std::string PatternBody(std::size_t size);

// MD5 of a text as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& data);
} // namespace nrv::test
