// The engine's string-function table and its own case and search helpers.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The guest library has no plain copy or concatenation entry; these give the table's slots
// the standard meaning on guest texts.
char* string_copy(char* destination, const char* source) { return std::strcpy(destination, source); }
char* string_concat(char* destination, const char* source) { return std::strcat(destination, source); }
// The console's tokeniser behind slot 15 has no native body: a call stops with the trap report.
char* string_tokenise(char*, const char*) {
  return reinterpret_cast<char*>(uintptr_t(qzpc_trap("strtok (no native body)", 0, __builtin_return_address(0))));
}

}  // namespace

QZ_HOSTFN(string_copy, "ppp");
QZ_HOSTFN(string_concat, "ppp");
QZ_HOSTFN(string_tokenise, "ppp");

int32_t qzsg_StrICmp(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;; ++a, ++b) {
    const char x = lower(*a), y = lower(*b);
    if (x != y) return static_cast<int32_t>(static_cast<unsigned char>(x)) - static_cast<unsigned char>(y);
    if (!x) return 0;
  }
}
QZ_HOSTFN(qzsg_StrICmp, "ipp");

char* qzsg_StrUpr(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p) *p = upper(*p);
  return text;
}
QZ_HOSTFN(qzsg_StrUpr, "pp");

char* qzsg_StrLwr(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p) *p = lower(*p);
  return text;
}
QZ_HOSTFN(qzsg_StrLwr, "pp");

char* qzsg_StrChr(const char* text, int32_t c) {
  if (!text) return nullptr;
  const char ch = static_cast<char>(c);
  for (const char* p = text;; ++p) {
    if (*p == ch) return const_cast<char*>(p);
    if (!*p) return nullptr;
  }
}
QZ_HOSTFN(qzsg_StrChr, "ppi");

char* qzsg_StrRChr(const char* text, int32_t c) {
  if (!text) return nullptr;
  const char ch = static_cast<char>(c);
  const char* found = nullptr;
  for (const char* p = text;; ++p) {
    if (*p == ch) found = p;
    if (!*p) break;
  }
  return const_cast<char*>(found);
}
QZ_HOSTFN(qzsg_StrRChr, "ppi");

int qzsg__sgStringOpen() {
  auto host = [](const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); };
  const GuestAddress slots[kSgStringSlots] = {
      0x523AC8,  // formatted print (variadic)
      0x5288C8,  // formatted print from an argument list
      host(reinterpret_cast<const void*>(&string_copy), "ppp"),
      0x524828,  // bounded copy
      host(reinterpret_cast<const void*>(&string_concat), "ppp"),
      0x5244C0,  // bounded concatenate
      host(reinterpret_cast<const void*>(&qzsg_StrRChr), "ppi"),
      host(reinterpret_cast<const void*>(&qzsg_StrChr), "ppi"),
      0x524A50,  // substring search
      0x524128,  // compare
      0x524670,  // bounded compare
      host(reinterpret_cast<const void*>(&qzsg_StrICmp), "ipp"),
      0x524388,  // length
      host(reinterpret_cast<const void*>(&qzsg_StrUpr), "pp"),
      host(reinterpret_cast<const void*>(&qzsg_StrLwr), "pp"),
      host(reinterpret_cast<const void*>(&string_tokenise), "ppp"),
      0x523B40,  // formatted scan from a text (variadic)
  };
  for (uint32_t i = 0; i < kSgStringSlots; ++i) qz_guest_write32(kSgStringTable + 4 * i, slots[i]);
  return 1;
}

int qzsg__sgStringClose() { return 1; }

int qzsg__sgStringDestroy(void* text) {
  sg_free(text);
  return 1;
}
