// The game library's formatter (4.4BSD vfprintf conversions) and its console output path.
#include "platform/guestlib/printf.h"

#include <cstdlib>
#include <cstring>

#include "platform/guestlib/decimal.h"
#include "platform/guestlib/reent.h"
#include "platform/guestlib/softdouble.h"
#include "platform/pad/input_script.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"

namespace {

// Pad characters are written in blocks of 16.
struct Pad {
  char blanks[16];
  char zeroes[16];
};
const Pad pad = {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
                 {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'}};

// All output passes through here. The count grows by the full n even when the buffer is full,
// which lets finish return the length of the uncut text.
void put(QzPrintSink* sink, const char* p, uint64_t n) {
  if (n == 0) return;
  if (sink->stream) {
    if (fwrite(p, 1, n, sink->stream) != n) sink->error = 1;
    if (std::memchr(p, '\n', n)) sink->line_end = 1;
  } else if (sink->buffer && sink->capacity > 0 && sink->count < sink->capacity - 1) {
    // One byte stays reserved for the terminator: with capacity 8 and count 5 the room is 2, so a
    // piece of 4 bytes stores 2 and moves the count to 9. The test for a capacity above 0 comes
    // first because 0 - 1 would wrap.
    const uint64_t room = sink->capacity - 1 - sink->count;
    std::memcpy(sink->buffer + sink->count, p, n < room ? n : room);
  }
  sink->count += n;
}

// A zero or negative n writes nothing, so emit passes its differences unchecked. For n = 20 it
// writes 16 characters and then 4.
void put_pad(QzPrintSink* sink, int64_t n, const char* block) {
  while (n > 16) {
    put(sink, block, 16);
    n -= 16;
  }
  if (n > 0) put(sink, block, static_cast<uint64_t>(n));
}

// The argument list with the kinds mask: which consumed argument is a console value.
struct Args {
  va_list ap;
  uint32_t kinds;
  // Must advance by one for every argument taken, "*" widths and precisions included; otherwise
  // later mask bits are applied to the wrong arguments.
  unsigned index;

  bool console() {
    const bool set = index < 32 && ((kinds >> index) & 1u);
    ++index;
    return set;
  }
  int next_int() {
    ++index;
    return va_arg(ap, int);
  }
  // An integer argument: a 64-bit slot for console values and 64-bit lengths, else an int.
  uint64_t next_integer(bool wide) {
    // console() has to stand first: it also advances the index, and behind "wide" it would be
    // skipped for 64-bit lengths.
    if (console() || wide) return va_arg(ap, uint64_t);
    return static_cast<uint32_t>(va_arg(ap, int));
  }
  // A pointer argument as a host pointer: console values are guest addresses (0 is null).
  void* next_pointer() {
    if (console()) {
      const GuestAddress g = static_cast<GuestAddress>(va_arg(ap, uint64_t));
      return g ? qz_g2h(g) : nullptr;
    }
    return va_arg(ap, void*);
  }
  uint64_t next_double() {
    ++index;
    return qzpc_dp_from_host(va_arg(ap, double));
  }
};

enum : unsigned {
  kAlt = 1,
  kLeft = 2,
  kPlus = 4,
  kSpace = 8,
  kZero = 16,
  // Not a flag character: run sets it for %p and for a non-zero value with "#" in hexadecimal.
  kHexPrefix = 32,
};

constexpr uint64_t kSignBit = 0x8000000000000000ull;

// One converted field: sign, "0x" prefix, zeros up to the precision, the text.
struct Field {
  char sign = 0;
  char prefix[2] = {0, 0};
  int dprec = 0;
  const char* text = "";
  int64_t size = 0;
};

// Writes the parts in the order blanks, sign or prefix, zero fill, precision zeros, text, trailing
// blanks. For "%+08d" and 42, realsz is 3, so "+" is followed by five zeros and "42". For "%-8.3d"
// and 5, dprec makes realsz 3, giving "005" and five blanks.
void emit(QzPrintSink* sink, unsigned flags, int width, const Field& f) {
  int64_t realsz = f.dprec > f.size ? f.dprec : f.size;
  if (f.sign) ++realsz;
  else if (flags & kHexPrefix) realsz += 2;
  if (!(flags & (kLeft | kZero))) put_pad(sink, width - realsz, pad.blanks);
  if (f.sign) put(sink, &f.sign, 1);
  else if (flags & kHexPrefix) put(sink, f.prefix, 2);
  // "-" wins over "0": a left-aligned field is filled with blanks on the right only.
  if ((flags & (kLeft | kZero)) == kZero) put_pad(sink, width - realsz, pad.zeroes);
  put_pad(sink, f.dprec - f.size, pad.zeroes);
  put(sink, f.text, static_cast<uint64_t>(f.size));
  if (flags & kLeft) put_pad(sink, width - realsz, pad.blanks);
}

// The exponent part of e-style output: the letter, the sign, at least two digits.
std::size_t exponent_text(char* out, int expo, char letter) {
  std::size_t n = 0;
  out[n++] = letter;
  if (expo < 0) {
    out[n++] = '-';
    expo = -expo;
  } else {
    out[n++] = '+';
  }
  char digits[12];
  int nd = 0;
  // Digits come out lowest first and are reversed below; 5 becomes "e+05" and 123 becomes "e+123".
  do {
    digits[nd++] = static_cast<char>('0' + expo % 10);
    expo /= 10;
  } while (expo);
  if (nd < 2) out[n++] = '0';
  while (nd) out[n++] = digits[--nd];
  return n;
}

// Floating-point conversion into `text` (room for the caller's precision plus the exponent).
// Gives the length.
std::size_t convert_double(uint64_t value, char ch, int prec, unsigned flags, char* text, std::size_t room) {
  std::size_t n = 0;
  auto out = [&](char c) {
    // The length keeps counting beyond the room, so the caller has to cut the result, as run does.
    if (n < room) text[n] = c;
    ++n;
  };
  const bool g_style = ch == 'g' || ch == 'G';
  int mode, ndigits;
  if (ch == 'f') {
    mode = 3;
    ndigits = prec;
  } else {
    mode = 2;
    // Mode 3 counts digits after the point, mode 2 counts significant digits. The e style has one
    // digit before the point, so "%.3e" asks for four.
    ndigits = g_style ? prec : prec + 1;
  }
  // expt is the position of the decimal point relative to the digits: 12.5 is "125" with expt 2,
  // and 0.05 is "5" with expt -1.
  int expt = 0, dsgn = 0;
  char* rve = nullptr;
  const char* digits = qz_decimal_dtoa(qz_reent(), value, mode, ndigits, &expt, &dsgn, &rve);
  if (!digits) return 0;  // the guest heap is exhausted: nothing to print
  const bool zero = dpcmp(value, 0) == 0;
  int ndig = static_cast<int>(rve - digits);
  // Digits with the trailing zeros that the precision asks for.
  auto digit = [&](int i) { return i < static_cast<int>(rve - digits) ? digits[i] : '0'; };
  if (!g_style || (flags & kAlt)) {
    int want = ndigits;
    if (ch == 'f') {
      if (digits[0] == '0' && !zero) expt = -ndigits + 1;
      // The f style also needs the digits before the point: 12.5 with "%.3f" wants 3 + 2 = 5
      // digits, "12500", which are split below into "12.500". For 0.05 it wants 3 - 1 = 2.
      want += expt;
    }
    if (want > ndig) ndig = want;
  }

  char style = ch;
  if (g_style) {
    // The printed exponent is expt - 1, so these tests mean an exponent below -4 or not less than
    // the precision. With precision 6, 100000 has expt 6 and stays as it is, while 1000000 has
    // expt 7 and becomes "1e+06".
    if (expt <= -4 || expt > prec) style = ch == 'g' ? 'e' : 'E';
    else style = 'g';
  }
  if (style == 'e' || style == 'E') {
    out(digit(0));
    if (ndig > 1 || (flags & kAlt)) {
      out('.');
      for (int i = 1; i < ndig; ++i) out(zero ? '0' : digit(i));
    }
    char ex[16];
    const std::size_t m = exponent_text(ex, zero ? 0 : expt - 1, style);
    for (std::size_t i = 0; i < m; ++i) out(ex[i]);
    return n;
  }
  if (zero) {
    out('0');
    if (expt < ndig || (flags & kAlt)) {
      out('.');
      for (int i = 1; i < ndig; ++i) out('0');
    }
  } else if (expt <= 0) {
    out('0');
    // No point for a precision of 0 unless "#" asks for it.
    if (style != 'f' || prec > 0 || (flags & kAlt)) {
      out('.');
      // Zeros between the point and the first digit: 0.05 with "%.3f" gets one here and then "50",
      // which makes "0.050".
      for (int i = 0; i < -expt; ++i) out('0');
      for (int i = 0; i < ndig; ++i) out(digit(i));
    }
  } else if (expt >= ndig) {
    // All digits lie before the point, and zeros fill the missing places: 1500 under %g is "15"
    // with expt 4, so two zeros follow.
    for (int i = 0; i < ndig; ++i) out(digit(i));
    for (int i = ndig; i < expt; ++i) out('0');
    if (flags & kAlt) out('.');
  } else {
    for (int i = 0; i < expt; ++i) out(digit(i));
    out('.');
    for (int i = expt; i < ndig; ++i) out(digit(i));
  }
  return n;
}

// Alternates between copying literal text and handling one conversion. The result is not the
// returned 0 but what collects in the sink, which finish turns into the caller's value.
int run(QzPrintSink* sink, const char* fmt, Args& args) {
  const char* p = fmt;
  for (;;) {
    const char* lit = p;
    while (*p && *p != '%') ++p;
    put(sink, lit, static_cast<uint64_t>(p - lit));
    if (!*p) break;
    ++p;  // the '%'

    unsigned flags = 0;
    int width = 0, prec = -1;
    int length = 0;  // 0 int, 1 short, 2 64-bit
    char ch;
    // Flags, width, precision and length are accepted in any order. Inside the switch, "continue"
    // fetches the next character; "break" leaves the switch, and the break behind it ends this
    // loop with the conversion letter in ch.
    for (;;) {
      ch = *p++;
      switch (ch) {
        case ' ':
          // "+" overrides a space in either order: a later space is ignored here, and a later "+"
          // clears the flag.
          if (!(flags & kPlus)) flags |= kSpace;
          continue;
        case '#':
          flags |= kAlt;
          continue;
        case '-':
          flags |= kLeft;
          continue;
        case '+':
          flags |= kPlus;
          flags &= ~kSpace;
          continue;
        case '*': {
          int w = args.next_int();
          if (w < 0) {
            flags |= kLeft;
            w = -w;
          }
          width = w;
          continue;
        }
        case '.':
          if (*p == '*') {
            ++p;
            const int n = args.next_int();
            // A negative "*" precision counts as none given, whereas a bare "." means 0.
            prec = n < 0 ? -1 : n;
          } else {
            int n = 0;
            while (*p >= '0' && *p <= '9') n = 10 * n + (*p++ - '0');
            prec = n;
          }
          continue;
        case '0':
          // Only a 0 outside a number gets here; the 0 in "%10d" is consumed together with the
          // width.
          flags |= kZero;
          continue;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
          int n = ch - '0';
          while (*p >= '0' && *p <= '9') n = 10 * n + (*p++ - '0');
          width = n;
          continue;
        }
        case 'h':
          length = 1;
          continue;
        case 'l':
        case 'q':
          length = 2;
          continue;
        case 'L':
          continue;
        default:
          break;
      }
      break;
    }
    // p already stands behind the terminator, so the loop must not go on reading.
    if (ch == '\0') break;  // a conversion cut off by the end of the format

    Field f;
    // A 64-bit value needs at most 22 octal digits plus the "#" zero. Precision zeros are written
    // by emit and take no room here.
    char buf[100];  // integer digits, from the least significant end
    char fbuf[512];
    bool is_int = false;
    uint64_t uval = 0;
    int base = 10;
    const char* xdigs = "0123456789abcdef";

    switch (ch) {
      case 'c':
        buf[0] = static_cast<char>(args.next_int() & 0xFF);
        f.text = buf;
        f.size = 1;
        break;
      case 'D':
        length = 2;
        [[fallthrough]];
      case 'd':
      case 'i': {
        const uint64_t raw = args.next_integer(length == 2);
        int64_t v;
        if (length == 2) v = static_cast<int64_t>(raw);
        else if (length == 1) v = static_cast<int16_t>(raw);
        else v = static_cast<int32_t>(raw);
        if (v < 0) {
          f.sign = '-';
          // Negating as unsigned also works for the smallest int64_t, whose magnitude 2^63 does
          // not fit the signed type.
          uval = 0 - static_cast<uint64_t>(v);
        } else {
          uval = static_cast<uint64_t>(v);
          if (flags & kPlus) f.sign = '+';
          else if (flags & kSpace) f.sign = ' ';
        }
        is_int = true;
        break;
      }
      case 'O':
      case 'U':
        length = 2;
        [[fallthrough]];
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        const uint64_t raw = args.next_integer(length == 2);
        if (length == 2) uval = raw;
        else if (length == 1) uval = static_cast<uint16_t>(raw);
        else uval = static_cast<uint32_t>(raw);
        base = (ch == 'o' || ch == 'O') ? 8 : (ch == 'x' || ch == 'X') ? 16 : 10;
        if (ch == 'X') xdigs = "0123456789ABCDEF";
        if (base == 16 && (flags & kAlt) && uval != 0) {
          flags |= kHexPrefix;
          f.prefix[0] = '0';
          f.prefix[1] = ch;
        }
        is_int = true;
        break;
      }
      case 'p': {
        // The mask is read here instead of through next_pointer because the guest address itself
        // is printed. Host pointers are converted to guest addresses, and null prints as "0x0".
        const bool console = args.index < 32 && ((args.kinds >> args.index) & 1u);
        if (console) {
          ++args.index;
          uval = static_cast<uint32_t>(va_arg(args.ap, uint64_t));
        } else {
          ++args.index;
          const void* ptr = va_arg(args.ap, void*);
          uval = ptr ? qz_h2g(ptr) : 0;
        }
        base = 16;
        flags |= kHexPrefix;
        f.prefix[0] = '0';
        f.prefix[1] = 'x';
        is_int = true;
        break;
      }
      case 's': {
        const char* s = static_cast<const char*>(args.next_pointer());
        if (!s) s = "(null)";
        int64_t n = 0;
        // With a precision the scan stops after that many characters, so the string needs no
        // terminator within them. The substitute for null is cut as well: "%.3s" prints "(nu".
        if (prec >= 0) {
          while (n < prec && s[n]) ++n;
        } else {
          n = static_cast<int64_t>(std::strlen(s));
        }
        f.text = s;
        f.size = n;
        break;
      }
      case 'n': {
        void* dst = args.next_pointer();
        if (dst) {
          if (length == 1) {
            // The count includes characters that did not fit the buffer. The length modifier sets
            // the number of bytes stored: 2, 8 or 4.
            const int16_t v = static_cast<int16_t>(sink->count);
            std::memcpy(dst, &v, 2);
          } else if (length == 2) {
            const int64_t v = static_cast<int64_t>(sink->count);
            std::memcpy(dst, &v, 8);
          } else {
            const int32_t v = static_cast<int32_t>(sink->count);
            std::memcpy(dst, &v, 4);
          }
        }
        continue;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        uint64_t v = args.next_double();
        const uint32_t hi = static_cast<uint32_t>(v >> 32);
        // All exponent bits set means infinity or NaN, which must not reach the digit conversion.
        // Only infinity can show a minus sign.
        if ((hi & 0x7FF00000u) == 0x7FF00000u) {
          const bool inf = (v & 0x000FFFFFFFFFFFFFull) == 0;
          if (inf && (v & kSignBit)) f.sign = '-';
          else if (flags & kPlus) f.sign = '+';
          else if (flags & kSpace) f.sign = ' ';
          f.text = inf ? "Inf" : "NaN";
          f.size = 3;
          break;
        }
        // Testing the sign bit rather than comparing with zero keeps the "-" of a negative zero.
        if (v & kSignBit) {
          f.sign = '-';
          v = dpsub(0, v);
        } else if (flags & kPlus) {
          f.sign = '+';
        } else if (flags & kSpace) {
          f.sign = ' ';
        }
        if (prec < 0) prec = 6;
        if ((ch == 'g' || ch == 'G') && prec == 0) prec = 1;
        // Long texts (large values in f style, huge precisions) are built in a heap buffer.
        const std::size_t need = static_cast<std::size_t>(prec) + 340;
        // The largest double has 309 digits before the point, which the extra 340 covers along
        // with the point or an exponent. Precisions up to 172 fit the local buffer.
        char* text = need <= sizeof fbuf ? fbuf : static_cast<char*>(std::malloc(need));
        if (!text) break;
        std::size_t len = convert_double(v, ch, prec, flags, text, need);
        if (len > need) len = need;
        f.text = text;
        f.size = static_cast<int64_t>(len);
        // Emitted here and not at the common exit, because the text may be a heap block that is
        // freed next.
        emit(sink, flags, width, f);
        if (text != fbuf) std::free(text);
        continue;
      }
      default:
        // Any other letter prints itself, which is also how "%%" yields a percent sign.
        buf[0] = ch;
        f.text = buf;
        f.size = 1;
        break;
    }

    if (is_int) {
      // A precision drops the "0" flag.
      if ((f.dprec = prec) >= 0) flags &= ~kZero;
      else f.dprec = 0;
      char* cp = buf + sizeof buf;
      // A zero value with precision 0 has no digits at all; only "#" in octal still gives it a
      // "0".
      if (uval != 0 || prec != 0) {
        do {
          *--cp = xdigs[uval % static_cast<unsigned>(base)];
          uval /= static_cast<unsigned>(base);
        } while (uval);
        if (base == 8 && (flags & kAlt) && *cp != '0') *--cp = '0';
      } else if (base == 8 && (flags & kAlt)) {
        *--cp = '0';
      }
      f.text = cp;
      f.size = buf + sizeof buf - cp;
    }
    emit(sink, flags, width, f);
  }
  return 0;
}

// Places the terminator behind the text or in the last byte, but returns the uncut count: capacity
// 8 with 12 characters produced puts the zero at index 7 and returns 12. A short stream write
// gives -1.
int finish(QzPrintSink* sink) {
  if (sink->buffer && sink->capacity > 0) {
    const uint64_t at = sink->count < sink->capacity - 1 ? sink->count : sink->capacity - 1;
    sink->buffer[at] = 0;
  }
  return sink->error ? -1 : static_cast<int>(sink->count);
}

// Console output switch and line state.
int tty_on = -1;
// Kept between calls because a line may arrive in several pieces, and only its first piece gets
// the frame prefix.
int tty_at_line_start = 1;

// The variable is read on the first call only; unset, empty or beginning with "0" means off.
bool tty_flip_on() {
  if (tty_on < 0) {
    const char* v = getenv("QZPC_TTY_FLIP");
    tty_on = (v && *v && *v != '0') ? 1 : 0;
  }
  return tty_on == 1;
}

void input_script_copy(const char* fmt, uint32_t kinds, va_list ap) {
  if (!qzpc_input_script_active()) return;
  char line[256];
  qzpc_ee_vsnprintf(line, sizeof line, fmt, kinds, ap);
  qzpc_input_script_log_line(line);
}

}  // namespace

// Works on a copy of the list, so the caller's own list is not advanced.
int format(QzPrintSink* sink, const char* fmt, uint32_t kinds, va_list ap) {
  Args args;
  va_copy(args.ap, ap);
  args.kinds = kinds;
  args.index = 0;
  run(sink, fmt, args);
  va_end(args.ap);
  return finish(sink);
}

// A null buffer or a capacity of 0 stores nothing and still returns the length, which can serve to
// measure a text.
int qzpc_ee_vsnprintf(char* buffer, uint64_t capacity, const char* fmt, uint32_t kinds, va_list ap) {
  QzPrintSink sink{buffer, capacity, 0, nullptr, 0};
  return format(&sink, fmt, kinds, ap);
}

int qzpc_ee_vfprintf(FILE* stream, const char* fmt, uint32_t kinds, va_list ap) {
  QzPrintSink sink{nullptr, 0, 0, stream, 0};
  return format(&sink, fmt, kinds, ap);
}

int qzpc_ee_snprintf(char* buffer, uint64_t capacity, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = qzpc_ee_vsnprintf(buffer, capacity, fmt, 0, ap);
  va_end(ap);
  return n;
}

int qzpf_sprintf(char* buffer, const char* fmt, uint32_t kinds, ...) {
  va_list ap;
  va_start(ap, kinds);
  // The capacity is only nominal: the caller must provide room for the whole text and its
  // terminator.
  const int n = qzpc_ee_vsnprintf(buffer, 0x7FFFFFFF, fmt, kinds, ap);
  va_end(ap);
  return n;
}

int qzpf_snprintf(char* buffer, uint64_t capacity, const char* fmt, uint32_t kinds, ...) {
  va_list ap;
  va_start(ap, kinds);
  const int n = qzpc_ee_vsnprintf(buffer, capacity, fmt, kinds, ap);
  va_end(ap);
  return n;
}

int qzpf_fprintf(FILE* stream, const char* fmt, uint32_t kinds, ...) {
  va_list ap;
  va_start(ap, kinds);
  const int n = qzpc_ee_vfprintf(stream, fmt, kinds, ap);
  va_end(ap);
  return n;
}

namespace {

// Departure: the console's text goes out at the end of each line, not after every call (a line
// written in fragments costs one write, not one per fragment); exit flushes standard output, and
// the trap stop, the crash and abort reports flush it before they print.
int console_vprintf(const char* fmt, uint32_t kinds, va_list ap) {
  QzPrintSink sink{nullptr, 0, 0, stdout, 0};
  const int n = format(&sink, fmt, kinds, ap);
  if (sink.line_end) fflush(stdout);
  return n;
}

}  // namespace

int qzpc_tty_vprintf(const char* fmt, uint32_t kinds, va_list ap) {
  int n;
  if (!tty_flip_on()) {
    n = console_vprintf(fmt, kinds, ap);
  } else {
    char text[8192];
    n = qzpc_ee_vsnprintf(text, sizeof text, fmt, kinds, ap);
    if (n > 0) {
      // What the buffer kept: the count, cut to the buffer (a %c of 0 may lie inside).
      std::size_t len = static_cast<std::size_t>(n);
      if (len > sizeof text - 1) len = sizeof text - 1;
      std::size_t at = 0;
      while (at < len) {
        // Splits the text at newlines: "a\nb" prints a prefix with "a", flushes, then a prefix
        // with "b". The state is then 0, so the next call continues that line without a prefix.
        const char* nl = static_cast<const char*>(std::memchr(text + at, '\n', len - at));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - text) + 1 : len;
        if (tty_at_line_start) fprintf(stdout, "[f%u] ", qzpc_flip_count());
        fwrite(text + at, 1, end - at, stdout);
        tty_at_line_start = text[end - 1] == '\n' ? 1 : 0;
        at = end;
        if (tty_at_line_start) fflush(stdout);
      }
    }
  }
  return n;
}

int qzpf_printf(const char* fmt, uint32_t kinds, ...) {
  va_list ap;
  va_start(ap, kinds);
  const int n = qzpc_tty_vprintf(fmt, kinds, ap);
  va_end(ap);
  // The list is started afresh for the second formatting, so that it does not depend on what the
  // first one left.
  va_start(ap, kinds);
  input_script_copy(fmt, kinds, ap);
  va_end(ap);
  return n;
}

// ---- Guest library entries ----

int func_005225a8(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = qzpc_tty_vprintf(fmt, 0, ap);
  va_end(ap);
  va_start(ap, fmt);
  input_script_copy(fmt, 0, ap);
  va_end(ap);
  return n;
}
QZ_NATIVE(0x5225A8, func_005225a8, "ip");

// Differs from func_005225a8 in that nothing is copied to the input script's log.
int func_00505e48(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = qzpc_tty_vprintf(fmt, 0, ap);
  va_end(ap);
  return n;
}
QZ_NATIVE(0x505E48, func_00505e48, "ip");

// Goes past the flip switch: its text gets no frame prefix and leaves the line state as it was.
int qzonly_func_00446e88(const char* fmt, va_list ap) { return console_vprintf(fmt, 0, ap); }
QZ_NATIVE(0x446E88, qzonly_func_00446e88, "ipp");

int func_00523ac8(char* buffer, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = qzpc_ee_vsnprintf(buffer, 0x7FFFFFFF, fmt, 0, ap);
  va_end(ap);
  return n;
}
QZ_NATIVE(0x523AC8, func_00523ac8, "ipp");

int func_005288c8(char* buffer, const char* fmt, va_list ap) {
  return qzpc_ee_vsnprintf(buffer, 0x7FFFFFFF, fmt, 0, ap);
}
QZ_NATIVE(0x5288C8, func_005288c8, "ippp");
