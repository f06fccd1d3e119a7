// The readers of the file systems inside images, one per library.
#pragma once

#include <memory>
#include <string>

#include "dos/image_fs.h"

namespace qb {

// An ISO 9660 image read through host (its primary directory);
// image_bytes bounds what a directory may take. nullptr with err set (EIO)
// when the image is no ISO 9660 volume.
std::unique_ptr<ImageReader> OpenIsoReader(HostFs& host, const std::string& path,
                                           std::uint64_t image_bytes, int& err);

// Any other file system The Sleuth Kit knows, whole or in a partition
// (partition as for ImageFs::Open); host serves the writes of a new FAT
// label and its date. nullptr with err set.
std::unique_ptr<ImageReader> OpenTskReader(HostFs& host, const std::string& path, int partition,
                                           int& err);

}  // namespace qb
