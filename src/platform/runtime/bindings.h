// Binding tables: which native body stands behind which guest function address. Each body is
// registered beside its definition with one of the macros below; the build gathers every
// registration of the source tree into the four tables (and generates the trap and alias stubs),
// refusing duplicate addresses or locations and malformed signature strings. The tables are
// applied once, after the console executable is loaded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/runtime/guest_memory.h"

using QzFnPtr = void (*)();

struct QzNativeRow {
  uint64_t guest;         // guest function address (32-bit value)
  QzFnPtr native;
  const char* name;       // the function's symbol, for diagnostics
  const char* signature;  // or null
};
struct QzAliasRow {
  uint64_t guest;
  QzFnPtr stub;           // a one-jump entry point into the body of that address
};
struct QzHostFnRow {
  QzFnPtr host;
  const char* signature;  // or null
};
struct QzPatchRow {
  uint64_t location;      // guest data word that holds a guest function address
  QzFnPtr native;
  const char* signature;  // or null
};
static_assert(sizeof(QzNativeRow) == 32 && sizeof(QzAliasRow) == 16 && sizeof(QzHostFnRow) == 16 &&
              sizeof(QzPatchRow) == 24);

// The generated tables: rows sorted by guest address (native) and by location (patch).
extern const QzNativeRow* const qzpc_native_table[];
extern const size_t qzpc_native_count;
extern const QzAliasRow qzpc_alias_table[];
extern const size_t qzpc_alias_count;
extern const QzHostFnRow* const qzpc_hostfn_table[];
extern const size_t qzpc_hostfn_count;
extern const QzPatchRow* const qzpc_patch_table[];
extern const size_t qzpc_patch_count;

// Registers the generated tables in order (native, alias, host-function, patch) and returns the
// number of patch rows, counting those whose slot holds 0 and so bind nothing.
size_t qzpc_apply_patches();

struct QzBindingTables {
  const QzNativeRow* const* native;
  size_t native_count;
  const QzAliasRow* alias;
  size_t alias_count;
  const QzHostFnRow* const* hostfn;
  size_t hostfn_count;
  const QzPatchRow* const* patch;
  size_t patch_count;
};
size_t qzpc_apply_tables(const QzBindingTables& tables);

// ---- Compile-time check of a body's C++ type against its signature string ----

namespace qz_sig_detail {

// Function pointers by pattern, so that no pointee type is instantiated on its own (va_list's
// element type carries attributes that a template argument would drop with a warning).
template <class T>
struct is_fn_ptr : std::false_type {};
template <class R, class... A>
struct is_fn_ptr<R (*)(A...)> : std::true_type {};
template <class R, class... A>
struct is_fn_ptr<R (*)(A..., ...)> : std::true_type {};
template <class R, class... A>
struct is_fn_ptr<R (*)(A...) noexcept> : std::true_type {};

template <class T>
constexpr char kind() {
  if constexpr (std::is_void_v<T>) return 'v';
  else if constexpr (std::is_same_v<T, float>) return 'x';
  else if constexpr (is_fn_ptr<T>::value) return 'f';
  else if constexpr (std::is_pointer_v<T>) return 'p';
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return 'i';
  else return '?';
}

constexpr unsigned length(const char* s) {
  unsigned n = 0;
  while (s[n]) ++n;
  return n;
}

// `extra_words`: the body forwards integer argument registers beyond its signature.
template <class R, class... A>
constexpr bool matches(const char* sig, bool variadic, bool extra_words) {
  const char got[] = {kind<R>(), kind<A>()..., 0};
  const unsigned n = length(sig);
  const unsigned have = sizeof...(A) + 1;
  if (n < 1 || n > 7) return false;
  if (have < n && !variadic) return false;
  if (have > n && !extra_words) return false;
  for (unsigned i = 0; i < n && i < have; ++i) {
    char want = sig[i];
    if (i == 0 && want == 'v') {
      if (got[0] != 'v') return false;
      continue;
    }
    if (want != got[i]) return false;
  }
  for (unsigned i = n; i < have; ++i)
    if (got[i] != 'i') return false;
  return true;
}

template <class R, class... A>
constexpr bool check(R (*)(A...), const char* sig, bool extra = false) {
  return matches<R, A...>(sig, false, extra);
}
template <class R, class... A>
constexpr bool check(R (*)(A..., ...), const char* sig, bool extra = false) {
  return matches<R, A...>(sig, true, extra);
}

}  // namespace qz_sig_detail

#define QZ_BIND_CAT2(a, b) a##b
#define QZ_BIND_CAT(a, b) QZ_BIND_CAT2(a, b)

// A native body with its guest address and signature string.
#define QZ_NATIVE(addr, fn, sig)                                                                    \
  static_assert(qz_sig_detail::check(&fn, sig), "signature string " sig " does not match " #fn);     \
  extern "C" const QzNativeRow QZ_BIND_CAT(qz_native_row_, addr) = {addr, reinterpret_cast<QzFnPtr>(&fn), \
                                                                    #fn, sig}
// A native body whose signature is not known.
#define QZ_NATIVE_NOSIG(addr, fn) \
  extern "C" const QzNativeRow QZ_BIND_CAT(qz_native_row_, addr) = {addr, reinterpret_cast<QzFnPtr>(&fn), #fn, nullptr}
// A native body that passes on argument registers beyond its signature (entry stubs).
#define QZ_NATIVE_FORWARDING(addr, fn, sig)                                                          \
  static_assert(qz_sig_detail::check(&fn, sig, true), "signature string " sig " does not match " #fn); \
  extern "C" const QzNativeRow QZ_BIND_CAT(qz_native_row_, addr) = {addr, reinterpret_cast<QzFnPtr>(&fn), \
                                                                    #fn, sig}
// A guest function without a body: the build generates a stub that reports a trap at `addr`.
#define QZ_TRAP(addr, name) extern "C" int name(uint64_t, uint64_t, uint64_t, uint64_t)
// A second guest entry point of the body of `addr`: a one-jump stub named FUN_<address>.
#define QZ_ALIAS(addr, fn) \
  extern "C" const QzFnPtr QZ_BIND_CAT(qz_alias_target_, addr) = reinterpret_cast<QzFnPtr>(&fn)
// A host function that guest data may store, with its signature.
#define QZ_HOSTFN(fn, sig)                                                                       \
  static_assert(qz_sig_detail::check(&fn, sig), "signature string " sig " does not match " #fn);  \
  extern "C" const QzHostFnRow QZ_BIND_CAT(qz_hostfn_row_, fn) = {reinterpret_cast<QzFnPtr>(&fn), sig}
#define QZ_HOSTFN_NOSIG(fn) \
  extern "C" const QzHostFnRow QZ_BIND_CAT(qz_hostfn_row_, fn) = {reinterpret_cast<QzFnPtr>(&fn), nullptr}
// A function-table slot in the executable's data: whatever it holds is bound to `fn`.
#define QZ_PATCH(loc, fn, sig)                                                                   \
  static_assert(qz_sig_detail::check(&fn, sig), "signature string " sig " does not match " #fn);  \
  extern "C" const QzPatchRow QZ_BIND_CAT(qz_patch_row_, loc) = {loc, reinterpret_cast<QzFnPtr>(&fn), sig}
#define QZ_PATCH_NOSIG(loc, fn) \
  extern "C" const QzPatchRow QZ_BIND_CAT(qz_patch_row_, loc) = {loc, reinterpret_cast<QzFnPtr>(&fn), nullptr}
