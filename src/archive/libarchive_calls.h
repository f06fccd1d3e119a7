// libarchive's calls, taken from the library when an archive is first read
// instead of linking it: libarchive brings a dozen libraries of its own
// (ICU and libxml2 among them), and a run that reads no archive should not
// carry them. The library is loaded once and kept (RTLD_NODELETE), so each
// later load only looks its calls up again.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace qb {

struct LibarchiveCalls {
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_support_format_zip) support_format_zip = nullptr;
  decltype(&::archive_read_support_format_7zip) support_format_7zip = nullptr;
  decltype(&::archive_read_support_format_rar) support_format_rar = nullptr;
  decltype(&::archive_read_support_format_rar5) support_format_rar5 = nullptr;
  decltype(&::archive_read_support_format_lha) support_format_lha = nullptr;
  decltype(&::archive_read_support_format_tar) support_format_tar = nullptr;
  decltype(&::archive_read_support_format_cpio) support_format_cpio = nullptr;
  decltype(&::archive_read_support_format_iso9660) support_format_iso9660 = nullptr;
  decltype(&::archive_read_support_format_xar) support_format_xar = nullptr;
  decltype(&::archive_read_support_format_raw) support_format_raw = nullptr;
  decltype(&::archive_read_support_filter_gzip) support_filter_gzip = nullptr;
  decltype(&::archive_read_support_filter_bzip2) support_filter_bzip2 = nullptr;
  decltype(&::archive_read_support_filter_xz) support_filter_xz = nullptr;
  decltype(&::archive_read_support_filter_lzma) support_filter_lzma = nullptr;
  decltype(&::archive_read_support_filter_lzip) support_filter_lzip = nullptr;
  decltype(&::archive_read_support_filter_zstd) support_filter_zstd = nullptr;
  decltype(&::archive_read_support_filter_compress) support_filter_compress = nullptr;
  decltype(&::archive_read_support_filter_lz4) support_filter_lz4 = nullptr;
  decltype(&::archive_read_set_read_callback) set_read_callback = nullptr;
  decltype(&::archive_read_set_skip_callback) set_skip_callback = nullptr;
  decltype(&::archive_read_set_seek_callback) set_seek_callback = nullptr;
  decltype(&::archive_read_set_callback_data) set_callback_data = nullptr;
  decltype(&::archive_read_open1) open1 = nullptr;
  decltype(&::archive_read_open_filename) open_filename = nullptr;
  decltype(&::archive_read_next_header) next_header = nullptr;
  decltype(&::archive_read_data) read_data = nullptr;
  decltype(&::archive_format) format = nullptr;
  decltype(&::archive_filter_count) filter_count = nullptr;
  decltype(&::archive_filter_code) filter_code = nullptr;
  decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
  decltype(&::archive_entry_size) entry_size = nullptr;
  decltype(&::archive_entry_pathname) entry_pathname = nullptr;
  decltype(&::archive_entry_filetype) entry_filetype = nullptr;
  decltype(&::archive_entry_is_encrypted) entry_is_encrypted = nullptr;
  decltype(&::archive_entry_mtime_is_set) entry_mtime_is_set = nullptr;
  decltype(&::archive_entry_mtime) entry_mtime = nullptr;

  // Loads the library and takes every call: false when it cannot be
  // loaded or lacks one (then no call may be made).
  bool Load();
};

}  // namespace qb
