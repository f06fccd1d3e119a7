/*
 * Fills the table of digest calls by looking up each symbol by name, stopping at the first that
 * fails, so a false result can leave the later pointers null.
 */
#include "scan/crypto_calls.h"

#include "dos/loaded_library.h"

namespace qb {

bool CryptoCalls::Load() {
  void* library = LoadLibrary(QUILLBOX_CRYPTO_LIBRARY);
  if (library == nullptr) return false;
  return TakeCall(library, md_ctx_new, "EVP_MD_CTX_new") &&
         TakeCall(library, md_ctx_free, "EVP_MD_CTX_free") &&
         TakeCall(library, digest_init, "EVP_DigestInit_ex") &&
         TakeCall(library, digest_update, "EVP_DigestUpdate") &&
         TakeCall(library, digest_final, "EVP_DigestFinal_ex") &&
         TakeCall(library, md5, "EVP_md5") && TakeCall(library, sha1, "EVP_sha1");
}

}  // namespace qb
