#include "scan/crypto_calls.h"

#include <dlfcn.h>

#include <type_traits>

namespace qb {

namespace {

template <typename Call>
bool Take(void* library, Call& call, const char* name) {
  call = reinterpret_cast<std::remove_reference_t<Call>>(::dlsym(library, name));
  return call != nullptr;
}

}  // namespace

bool CryptoCalls::Load() {
  void* library = ::dlopen(QUILLBOX_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return false;
  return Take(library, md_ctx_new, "EVP_MD_CTX_new") &&
         Take(library, md_ctx_free, "EVP_MD_CTX_free") &&
         Take(library, digest_init, "EVP_DigestInit_ex") &&
         Take(library, digest_update, "EVP_DigestUpdate") &&
         Take(library, digest_final, "EVP_DigestFinal_ex") && Take(library, md5, "EVP_md5") &&
         Take(library, sha1, "EVP_sha1");
}

}  // namespace qb
