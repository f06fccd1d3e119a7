// Libraries taken when the first image that needs them is opened instead
// of at start: a run that reads no such image does not carry them. Each is
// loaded once and kept (RTLD_NODELETE), so a later image finds it at once.
#pragma once

#include <dlfcn.h>

#include <type_traits>

namespace qb {

// The library of that shared-object name: nullptr when it cannot be loaded.
inline void* LoadLibrary(const char* soname) {
  return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// Takes the named call from the library into call: false when it has none.
template <typename Call>
bool TakeCall(void* library, Call& call, const char* name) {
  call = reinterpret_cast<std::remove_reference_t<Call>>(::dlsym(library, name));
  return call != nullptr;
}

}  // namespace qb
