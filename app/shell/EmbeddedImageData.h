#pragma once

#include <cstddef>

namespace nrv::embedded
{
// The PNG files of the embedded images, written at build time by images/RenderEmbeddedImages.cpp.
constexpr int kImageCount = 11;
extern const unsigned char* const kImageData[kImageCount];
extern const std::size_t kImageSize[kImageCount];
} // namespace nrv::embedded
