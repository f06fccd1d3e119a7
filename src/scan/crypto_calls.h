// libcrypto's digest calls, taken from the library when the first file is
// hashed instead of linking it: a run that hashes nothing (most runs) does
// not carry its 2 MB. The library is loaded once and kept (RTLD_NODELETE),
// so each later load only looks its calls up again.
#pragma once

#include <openssl/evp.h>

namespace qb {

struct CryptoCalls {
  decltype(&::EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&::EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&::EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&::EVP_DigestUpdate) digest_update = nullptr;
  decltype(&::EVP_DigestFinal_ex) digest_final = nullptr;
  decltype(&::EVP_md5) md5 = nullptr;
  decltype(&::EVP_sha1) sha1 = nullptr;

  // Loads the library and takes every call: false when it cannot be
  // loaded or lacks one (then no call may be made).
  bool Load();
};

}  // namespace qb
