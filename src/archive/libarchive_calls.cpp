/*
 * Binds libarchive at run time by filling a table of function pointers. Load opens the library,
 * then Take looks up one exported name for each field. ReadWithLibarchive loads a fresh table for
 * each reading and makes its calls through it, and it reports kNotArchive when Load fails. ARJ,
 * ARC and CAB archives are recognised before that point, so listing them does not depend on this
 * load.
 */
#include "archive/libarchive_calls.h"

#include <dlfcn.h>

#include <type_traits>

namespace qb {

namespace {

// Call is deduced from the field passed in, so the untyped address from dlsym takes the signature
// that libarchive's header declares. The compiler cannot check that name belongs to that field, so
// a mismatched pair would build and then call the wrong function.
template <typename Call>
bool Take(void* library, Call& call, const char* name) {
  call = reinterpret_cast<std::remove_reference_t<Call>>(::dlsym(library, name));
  return call != nullptr;
}

}  // namespace

// RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
// instead of a later call. RTLD_LOCAL keeps its symbols from resolving references in libraries
// loaded afterwards.
bool LibarchiveCalls::Load() {
  void* library = ::dlopen(QUILLBOX_ARCHIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return false;
  // The chain stops at the first name not found: without the zstd filter, for example, the fields
  // before it are set, but support_filter_compress and those after it stay null. A new field needs
  // its own Take here, or it stays null though Load returns true.
  return Take(library, read_new, "archive_read_new") &&
         Take(library, read_free, "archive_read_free") &&
         Take(library, support_format_zip, "archive_read_support_format_zip") &&
         Take(library, support_format_7zip, "archive_read_support_format_7zip") &&
         Take(library, support_format_rar, "archive_read_support_format_rar") &&
         Take(library, support_format_rar5, "archive_read_support_format_rar5") &&
         Take(library, support_format_lha, "archive_read_support_format_lha") &&
         Take(library, support_format_tar, "archive_read_support_format_tar") &&
         Take(library, support_format_cpio, "archive_read_support_format_cpio") &&
         Take(library, support_format_iso9660, "archive_read_support_format_iso9660") &&
         Take(library, support_format_xar, "archive_read_support_format_xar") &&
         Take(library, support_format_raw, "archive_read_support_format_raw") &&
         Take(library, support_filter_gzip, "archive_read_support_filter_gzip") &&
         Take(library, support_filter_bzip2, "archive_read_support_filter_bzip2") &&
         Take(library, support_filter_xz, "archive_read_support_filter_xz") &&
         Take(library, support_filter_lzma, "archive_read_support_filter_lzma") &&
         Take(library, support_filter_lzip, "archive_read_support_filter_lzip") &&
         Take(library, support_filter_zstd, "archive_read_support_filter_zstd") &&
         Take(library, support_filter_compress, "archive_read_support_filter_compress") &&
         Take(library, support_filter_lz4, "archive_read_support_filter_lz4") &&
         Take(library, set_read_callback, "archive_read_set_read_callback") &&
         Take(library, set_skip_callback, "archive_read_set_skip_callback") &&
         Take(library, set_seek_callback, "archive_read_set_seek_callback") &&
         Take(library, set_callback_data, "archive_read_set_callback_data") &&
         Take(library, open1, "archive_read_open1") &&
         Take(library, open_filename, "archive_read_open_filename") &&
         Take(library, next_header, "archive_read_next_header") &&
         Take(library, read_data, "archive_read_data") && Take(library, format, "archive_format") &&
         Take(library, filter_count, "archive_filter_count") &&
         Take(library, filter_code, "archive_filter_code") &&
         Take(library, entry_size_is_set, "archive_entry_size_is_set") &&
         Take(library, entry_size, "archive_entry_size") &&
         Take(library, entry_pathname, "archive_entry_pathname") &&
         Take(library, entry_filetype, "archive_entry_filetype") &&
         Take(library, entry_is_encrypted, "archive_entry_is_encrypted") &&
         Take(library, entry_mtime_is_set, "archive_entry_mtime_is_set") &&
         Take(library, entry_mtime, "archive_entry_mtime");
}

}  // namespace qb
