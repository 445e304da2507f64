// The game library's scanf: directives, character, integer and floating conversions over a
// counted run of characters in memory.
#include "platform/guestlib/scanf.h"

#include <climits>
#include <cstring>

#include "platform/guestlib/decimal.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/softdouble.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int kFieldMax = 349;       // characters of a numeric field
constexpr int kExponentLimit = 328;  // where a rewritten exponent may start at the latest

bool is_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// The input and what has been taken from it.
struct Input {
  // A counted run, not a C string: peek and take don't test for the end, so callers check empty()
  // first. give_back may return only characters taken by this scan, which keeps consumed right for
  // %n.
  const char* p;
  uint64_t left;
  uint64_t consumed = 0;

  bool empty() const { return left == 0; }
  unsigned char peek() const { return static_cast<unsigned char>(*p); }
  void take() {
    ++p;
    --left;
    ++consumed;
  }
  void give_back(uint64_t n) {
    p -= n;
    left += n;
    consumed -= n;
  }
  void skip_space() {
    while (!empty() && is_space(peek())) take();
  }
};

// Keeps the low bytes of v for the conversion's size: 70000 stored with size 2 becomes 4464.
// memcpy lets dst be unaligned, and a null dst drops the value without failing the conversion.
void store_int(void* dst, int size, uint64_t v) {
  if (!dst) return;
  if (size == 8) {
    std::memcpy(dst, &v, 8);
  } else if (size == 2) {
    const uint16_t s = static_cast<uint16_t>(v);
    std::memcpy(dst, &s, 2);
  } else {
    const uint32_t w = static_cast<uint32_t>(v);
    std::memcpy(dst, &w, 4);
  }
}

// Reads an integer field into buf; gives false for a matching failure. `base` may change (0 to
// 8, 10 or 16; 16 after a prefix).
bool integer_field(Input& in, int width, int& base, char* buf) {
  enum : unsigned { kSignOk = 1, kNoDigits = 2, kNoZeroDigits = 4, kPrefixOk = 8 };
  unsigned flags = kSignOk | kNoDigits | kNoZeroDigits;
  if (base == 16) flags |= kPrefixOk;
  char* p = buf;
  int limit = (width == 0 || width > kFieldMax) ? kFieldMax : width;
  for (; limit > 0 && !in.empty(); --limit) {
    const int c = in.peek();
    bool ok = false;
    switch (c) {
      case '0':
        if (base == 0) {
          base = 8;
          flags |= kPrefixOk;
        }
        // The first leading zero keeps kPrefixOk so that an x may follow; a second zero or another
        // digit clears it. With base 0, "0x1F" goes to base 8 at the 0, then to 16 at the x.
        if (flags & kNoZeroDigits) flags &= ~(kSignOk | kNoZeroDigits | kNoDigits);
        else flags &= ~(kSignOk | kPrefixOk | kNoDigits);
        ok = true;
        break;
      case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        if (base == 0) base = 10;
        flags &= ~(kSignOk | kPrefixOk | kNoDigits);
        ok = true;
        break;
      case '8': case '9':
        if (base == 0) base = 10;
        if (base <= 8) break;
        flags &= ~(kSignOk | kPrefixOk | kNoDigits);
        ok = true;
        break;
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
      case 'a': case 'b': case 'c': case 'd': case 'e': case 'f':
        if (base <= 10) break;
        flags &= ~(kSignOk | kPrefixOk | kNoDigits);
        ok = true;
        break;
      case '+': case '-':
        if (flags & kSignOk) {
          flags &= ~kSignOk;
          ok = true;
        }
        break;
      case 'x': case 'X':
        if ((flags & kPrefixOk) && p == buf + 1) {
          base = 16;
          flags &= ~kPrefixOk;
          ok = true;
        }
        break;
      default:
        break;
    }
    if (!ok) break;
    *p++ = static_cast<char>(c);
    in.take();
  }
  if (flags & kNoDigits) {
    if (p > buf) in.give_back(1);  // a lone sign
    return false;
  }
  // The x was taken in the hope of a hex digit. In "0xg" none came, so the x goes back and the
  // field is "0".
  if (p[-1] == 'x' || p[-1] == 'X') {
    --p;
    in.give_back(1);
  }
  *p = 0;
  return true;
}

// Reads a floating field into buf in the form strtod reads; gives false for a matching failure.
bool float_field(GuestReent* record, Input& in, int width, char* buf) {
  enum : unsigned { kSignOk = 1, kNoDigits = 2, kPointOk = 4, kExpOk = 8 };
  unsigned flags = kSignOk | kNoDigits | kPointOk | kExpOk;
  long zeroes = 0, leading_zeroes = 0, exp_adjust = 0;
  char* exp_start = nullptr;
  char* p = buf;
  int limit = (width == 0 || width > kFieldMax) ? kFieldMax : width;
  for (; limit > 0 && !in.empty(); --limit) {
    const int c = in.peek();
    bool copy = false, skip = false;
    switch (c) {
      case '0':
        if (flags & kNoDigits) {
          // Leading zeros are counted, not copied.
          flags &= ~kSignOk;
          // Dropped zeros still use up width and input, though no room in buf. A zero after the
          // first nonzero digit goes to the case below and is copied.
          ++zeroes;
          skip = true;
          break;
        }
        [[fallthrough]];
      case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        flags &= ~(kSignOk | kNoDigits);
        copy = true;
        break;
      case '+': case '-':
        if (flags & kSignOk) {
          flags &= ~kSignOk;
          copy = true;
        }
        break;
      case '.':
        if (flags & kPointOk) {
          flags &= ~(kSignOk | kPointOk);
          // zeroes now holds those before the point; its later growth is the number dropped after
          // the point.
          leading_zeroes = zeroes;
          copy = true;
        }
        break;
      case 'e': case 'E':
        // No exponent without some digits.
        if ((flags & (kNoDigits | kExpOk)) == kExpOk || ((flags & kExpOk) && zeroes)) {
          if (!(flags & kPointOk)) {
            exp_adjust = zeroes - leading_zeroes;
            exp_start = p;
          }
          // The exponent is read like a fresh number: a sign is allowed again, digits are required
          // again, and its own leading zeros are counted from 0.
          flags = (flags & ~(kExpOk | kPointOk)) | kSignOk | kNoDigits;
          zeroes = 0;
          copy = true;
        }
        break;
      default:
        break;
    }
    if (!copy && !skip) break;
    if (copy) {
      if (p - buf >= kFieldMax) break;  // the buffer is full
      *p++ = static_cast<char>(c);
    }
    in.take();
  }
  // A part made up only of zeros never cleared kNoDigits, yet it is a number.
  if (zeroes) flags &= ~kNoDigits;
  if (flags & kNoDigits) {
    if (flags & kExpOk) {
      // No digits at all.
      in.give_back(static_cast<uint64_t>(p - buf));
      return false;
    }
    // Only a bad exponent (the letter and maybe a sign): give it back.
    char c = *--p;
    in.give_back(1);
    if (c != 'e' && c != 'E') {
      --p;
      in.give_back(1);
    }
  }
  *p = 0;
  // Zeros left out after the point go back in through the exponent.
  long new_exp = 0;
  // A point but no exponent: "00.0012" has zeroes 4 and leading_zeroes 2, and buf holds ".12", so
  // "e-2" is appended. Without a point the dropped zeros were leading ones and change nothing.
  if ((flags & (kPointOk | kExpOk)) == kExpOk) {
    exp_adjust = zeroes - leading_zeroes;
    new_exp = -exp_adjust;
    exp_start = p;
  } else if (exp_adjust) {
    // "0.001e5" has two zeros dropped after the point and buf holds ".1e5"; the written 5 less 2
    // gives ".1e3", the same 100.
    const long written = static_cast<long>(static_cast<int64_t>(qz_parse_integer(record, exp_start + 1, nullptr, 10, true)));
    // Mend: an exponent at the parser's limit saturates instead of overflowing.
    if (__builtin_sub_overflow(written, static_cast<long>(exp_adjust), &new_exp)) new_exp = exp_adjust > 0 ? LONG_MIN : LONG_MAX;
  }
  if (exp_adjust) {
    // Only trailing fraction digits can be cut here, because exp_adjust is nonzero only when the
    // point comes before every copied digit. From index 328 an e, a minus, 19 digits and the
    // terminator end at index 349.
    if (exp_start > buf + kExponentLimit) exp_start = buf + kExponentLimit;
    // "e" and the exponent in decimal.
    char digits[24];
    int n = 0;
    uint64_t m = new_exp < 0 ? 0 - static_cast<uint64_t>(new_exp) : static_cast<uint64_t>(new_exp);
    // Runs once even for 0, so there is always a digit after the e.
    do {
      digits[n++] = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m);
    char* q = exp_start;
    *q++ = 'e';
    if (new_exp < 0) *q++ = '-';
    while (n) *q++ = digits[--n];
    *q = 0;
  }
  return true;
}

}  // namespace

// Takes the next destination and advances its source: a host pointer from the variable arguments,
// or a guest address in the low 32 bits of a 64-bit word, turned into a host pointer. It must be
// called once for each unsuppressed conversion, or later ones get the wrong destination.
void* scan_arg(QzScanArgs* source) {
  if (source->ap) return va_arg(*source->ap, void*);
  const GuestAddress g = static_cast<GuestAddress>(*source->words++);
  return g ? qz_g2h(g) : nullptr;
}

// Walks the format, taking input as it matches. The result is the number of conversions done. An
// input failure before the first one gives -1, while a matching failure gives the count so far,
// which may be 0. On every return *input and *left are moved past what was taken, so the caller
// can go on from there. *left must not exceed the readable characters at *input.
int scan(GuestReent* record, const char** input, uint64_t* left, const char* fmt, QzScanArgs* source) {
  Input in{*input, *left};
  int count = 0;
  int result;
  char buf[kFieldMax + 40];

  for (;;) {
    int c = static_cast<unsigned char>(*fmt++);
    if (c == 0) {
      result = count;
      goto done;
    }
    if (is_space(c)) {
      in.skip_space();
      continue;
    }
    if (c != '%') {
    literal:
      if (in.empty()) goto input_failure;
      if (in.peek() != c) {
        result = count;
        goto done;
      }
      in.take();
      continue;
    }

    bool suppress = false;
    int width = 0;
    int size = 4;
    bool dbl = false;
    // Star, lengths and width digits may come in any order; the last length decides size, but an l
    // or L keeps dbl set.
    for (;;) {
      c = static_cast<unsigned char>(*fmt++);
      if (c == '*') {
        suppress = true;
      } else if (c == 'h') {
        size = 2;
      } else if (c == 'l' || c == 'L') {
        size = 8;
        dbl = true;
      } else if (c >= '0' && c <= '9') {
        // Mend: a width of ten or more digits saturates instead of overflowing.
        width = width > (INT_MAX - 9) / 10 ? INT_MAX : width * 10 + (c - '0');
      } else {
        break;
      }
    }
    if (c == 0) {
      result = -1;
      goto done;
    }
    if (c == '%') goto literal;
    // Handled before the test for empty input so that %n works at the very end. It isn't counted,
    // and consumed covers this call alone.
    if (c == 'n') {
      if (!suppress) store_int(scan_arg(source), size, in.consumed);
      continue;
    }
    if (in.empty()) goto input_failure;
    if (c != 'c' && c != '[') {
      in.skip_space();
      if (in.empty()) goto input_failure;
    }

    switch (c) {
      case 'c': {
        char* dst = suppress ? nullptr : static_cast<char*>(scan_arg(source));
        int n = width ? width : 1;
        for (; n > 0 && !in.empty(); --n) {
          if (dst) *dst++ = static_cast<char>(in.peek());
          in.take();
        }
        if (!suppress) ++count;
        break;
      }
      case 's': {
        char* dst = suppress ? nullptr : static_cast<char*>(scan_arg(source));
        // Without a width only white space or the end of input stops the copy, so dst must have
        // room for the whole run and its terminator.
        uint64_t n = width ? static_cast<uint64_t>(width) : ~0ull;
        for (; n > 0 && !in.empty() && !is_space(in.peek()); --n) {
          if (dst) *dst++ = static_cast<char>(in.peek());
          in.take();
        }
        if (dst) *dst = 0;
        if (!suppress) ++count;
        break;
      }
      case '[': {
        bool set[256] = {};
        bool complement = false;
        if (*fmt == '^') {
          complement = true;
          ++fmt;
        }
        int prev = -1;
        if (*fmt == ']') {
          set[']'] = true;
          prev = ']';
          ++fmt;
        }
        while (*fmt && *fmt != ']') {
          const int ch = static_cast<unsigned char>(*fmt++);
          // A '-' makes a range only between two characters that don't descend; otherwise it is a
          // member itself. "a-f" sets a to f, while "z-a" sets z, '-' and a.
          if (ch == '-' && prev >= 0 && *fmt && *fmt != ']' && static_cast<unsigned char>(*fmt) >= prev) {
            const int hi = static_cast<unsigned char>(*fmt++);
            for (int k = prev; k <= hi; ++k) set[k] = true;
            prev = hi;
            continue;
          }
          set[ch] = true;
          prev = ch;
        }
        // An unclosed set leaves fmt on its terminator, so the main loop can still see the end of
        // the format.
        if (*fmt == ']') ++fmt;
        char* dst = suppress ? nullptr : static_cast<char*>(scan_arg(source));
        uint64_t n = width ? static_cast<uint64_t>(width) : ~0ull;
        uint64_t got = 0;
        for (; n > 0 && !in.empty() && set[in.peek()] != complement; --n, ++got) {
          if (dst) *dst++ = static_cast<char>(in.peek());
          in.take();
        }
        if (got == 0) {
          result = count;  // matching failure
          goto done;
        }
        if (dst) *dst = 0;
        if (!suppress) ++count;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G': {
        if (!float_field(record, in, width, buf)) {
          result = count;
          goto done;
        }
        if (!suppress) {
          void* dst = scan_arg(source);
          // The result is the bits of a double; with l or L all 8 bytes are stored, otherwise
          // dptofp narrows it to a 4-byte float.
          const uint64_t v = qz_decimal_strtod(record, buf, nullptr);
          if (dst) {
            if (dbl) {
              std::memcpy(dst, &v, 8);
            } else {
              const float f = dptofp(v);
              std::memcpy(dst, &f, 4);
            }
          }
          ++count;
        }
        break;
      }
      default: {
        int base = 10;
        bool is_signed = true;
        switch (c) {
          case 'd': break;
          case 'D': size = 8; break;
          case 'i': base = 0; break;
          case 'o': base = 8; is_signed = false; break;
          case 'O': base = 8; is_signed = false; size = 8; break;
          case 'u': is_signed = false; break;
          case 'x': case 'X': base = 16; is_signed = false; break;
          case 'p': base = 16; is_signed = false; size = 4; break;
          default:
            if (c >= 'A' && c <= 'Z') size = 8;
            break;
        }
        if (!integer_field(in, width, base, buf)) {
          result = count;
          goto done;
        }
        if (!suppress) {
          // integer_field may have changed base, so %i parses with the base its digits showed:
          // "010" gives 8.
          const uint64_t v = qz_parse_integer(record, buf, nullptr, base, is_signed);
          store_int(scan_arg(source), size, v);
          ++count;
        }
        break;
      }
    }
  }

input_failure:
  result = count ? count : -1;
done:
  *input = in.p;
  *left = in.left;
  return result;
}

// ---- Guest entries ----

namespace {

int sscanf_with(GuestReent* record, const char* text, const char* fmt, va_list* ap) {
  QzScanArgs source{ap, nullptr};
  uint64_t left = std::strlen(text);
  return scan(record, &text, &left, fmt, &source);
}

}  // namespace

// Uses the global reentrancy record, which must be set before the call; qz_reent ends the process
// otherwise.
int func_00523b40(const char* text, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = sscanf_with(qz_reent(), text, fmt, &ap);
  va_end(ap);
  return n;
}
QZ_NATIVE(0x523B40, func_00523b40, "ipp");

int func_00523bc8(GuestReent* record, const char* text, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = sscanf_with(record, text, fmt, &ap);
  va_end(ap);
  return n;
}
QZ_NATIVE(0x523BC8, func_00523bc8, "ippp");

// Scans the characters already buffered in a stream. There is no refill, so the end of this run is
// the end of input.
int func_00527b48(GuestReent* record, GuestScanStream* stream, const char* fmt, const uint64_t* words) {
  QzScanArgs source{nullptr, words};
  const char* p = stream->next ? static_cast<const char*>(qz_g2h(stream->next)) : "";
  // A negative count is taken as no input; cast directly, it would become a huge length.
  uint64_t left = stream->left > 0 ? static_cast<uint64_t>(stream->left) : 0;
  const char* start = p;
  const int n = scan(record, &p, &left, fmt, &source);
  stream->next += static_cast<GuestAddress>(p - start);
  stream->left = static_cast<int32_t>(left);
  return n;
}
QZ_NATIVE(0x527B48, func_00527b48, "ipppp");
