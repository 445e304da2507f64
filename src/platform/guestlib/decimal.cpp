// Decimal conversion: Gay's dtoa and strtod on the console's software doubles, with big integers
// in the guest heap. The code follows the published algorithm step by step (IEEE double, 32-bit
// digits); only the arithmetic and the storage are the console's.
#include "platform/guestlib/decimal.h"

#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/softdouble.h"
#include "platform/runtime/bindings.h"

namespace {

using u32 = uint32_t;
using u64 = uint64_t;

// Thrown by the allocator inside a conversion when the guest heap is exhausted; caught at the
// entry of every public function, so nothing goes on with a null big integer.
struct HeapExhausted {};

// ---- Soft-double arithmetic ----
constexpr u64 D(double v) { return std::bit_cast<u64>(v); }
inline u64 dadd(u64 a, u64 b) { return func_00531170(a, b); }
inline u64 dsub(u64 a, u64 b) { return dpsub(a, b); }
inline u64 dmul(u64 a, u64 b) { return func_00531230(a, b); }
inline u64 ddiv(u64 a, u64 b) { return dpdiv(a, b); }
inline int dcmp(u64 a, u64 b) { return dpcmp(a, b); }
inline u64 dint(int32_t v) { return litodp(v); }
inline u32 word0(u64 d) { return static_cast<u32>(d >> 32); }
inline u32 word1(u64 d) { return static_cast<u32>(d); }
inline u64 words(u32 w0, u32 w1) { return (static_cast<u64>(w0) << 32) | w1; }
inline u64 set_word0(u64 d, u32 w0) { return words(w0, word1(d)); }

constexpr u64 kZero = D(0.0);
constexpr u64 kHalf = D(0.5);
constexpr u64 kOne = D(1.0);
constexpr u64 kTwo = D(2.0);
constexpr u64 kFive = D(5.0);
constexpr u64 kTen = D(10.0);

// ---- Parameters of the IEEE double as the published code names them ----
constexpr u32 Exp_shift = 20;
constexpr u32 Exp_msk1 = 0x100000;
constexpr u32 Exp_mask = 0x7ff00000;
constexpr int P = 53;
constexpr int Bias = 1023;
constexpr int Emin = -1022;
constexpr u32 Exp_1 = 0x3ff00000;
constexpr u32 Exp_11 = 0x3ff00000;
constexpr int Ebits = 11;
constexpr u32 Frac_mask = 0xfffff;
constexpr u32 Frac_mask1 = 0xfffff;
constexpr int Ten_pmax = 22;
constexpr u32 Bletch = 0x10;
constexpr u32 Bndry_mask = 0xfffff;
constexpr u32 Bndry_mask1 = 0xfffff;
constexpr u32 LSB = 1;
constexpr u32 Sign_bit = 0x80000000;
constexpr int Log2P = 1;
constexpr u32 Tiny1 = 1;
constexpr int Quick_max = 14;
constexpr int Int_max = 14;
constexpr u32 Big0 = 0x7fefffff;
constexpr u32 Big1 = 0xffffffff;
constexpr int n_bigtens = 5;
constexpr int DBL_DIG_ = 15;
constexpr int DBL_MAX_10_EXP_ = 308;
constexpr int DBL_MAX_EXP_ = 1024;
constexpr int kMaxDigits = 800;  // above the 767 significant digits of any double

// ---- Console tables ----
inline u64 read_double(GuestAddress a) {
  u64 v;
  std::memcpy(&v, qz_g2h(a), 8);
  return v;
}
inline u64 tens(int i) { return read_double(kDecimalTens + 8u * static_cast<u32>(i)); }
inline u64 bigtens(int i) { return read_double(kDecimalBigTens + 8u * static_cast<u32>(i)); }
inline u64 tinytens(int i) { return read_double(kDecimalTinyTens + 8u * static_cast<u32>(i)); }

// ---- Big integers ----
inline u32* X(GuestBigint* b) { return qz_bigint_digits(b); }
inline const u32* X(const GuestBigint* b) { return qz_bigint_digits(b); }
inline GuestBigint* at(GuestAddress a) { return a ? qz_guest_ptr<GuestBigint>(a) : nullptr; }

GuestAddress* freelist(GuestReent* r) {
  if (!r->freelist) {
    void* table = qzpc_heap_calloc(16, 4);
    if (!table) throw HeapExhausted{};
    r->freelist = qz_h2g(table);
  }
  return qz_guest_ptr<GuestAddress>(r->freelist);
}

GuestBigint* balloc(GuestReent* r, int k) {
  GuestAddress* lists = freelist(r);
  GuestBigint* b;
  if (k >= 0 && k < 16 && lists[k]) {
    b = at(lists[k]);
    lists[k] = b->next;
  } else {
    const int x = 1 << k;
    void* p = qzpc_heap_calloc(1, static_cast<uint32_t>(sizeof(GuestBigint) + 4u * static_cast<u32>(x)));
    if (!p) throw HeapExhausted{};
    b = static_cast<GuestBigint*>(p);
    b->k = k;
    b->maxwds = x;
  }
  b->sign = 0;
  b->wds = 0;
  return b;
}

void bfree(GuestReent* r, GuestBigint* b) {
  if (!b) return;
  GuestAddress* lists = freelist(r);
  if (b->k < 0 || b->k >= 16) return;  // a class without a list: the block stays where it is
  b->next = lists[b->k];
  lists[b->k] = qz_h2g(b);
}

void bcopy(GuestBigint* to, const GuestBigint* from) {
  to->sign = from->sign;
  to->wds = from->wds;
  std::memmove(X(to), X(from), 4u * static_cast<u32>(from->wds));
}

GuestBigint* multadd(GuestReent* r, GuestBigint* b, int m, int a) {
  const int wds = b->wds;
  u32* x = X(b);
  u64 carry = static_cast<u32>(a);
  for (int i = 0; i < wds; ++i) {
    const u64 y = static_cast<u64>(x[i]) * static_cast<u32>(m) + carry;
    x[i] = static_cast<u32>(y);
    carry = y >> 32;
  }
  if (carry) {
    int n = wds;
    if (n >= b->maxwds) {
      GuestBigint* b1 = balloc(r, b->k + 1);
      bcopy(b1, b);
      bfree(r, b);
      b = b1;
    }
    X(b)[n++] = static_cast<u32>(carry);
    b->wds = n;
  }
  return b;
}

int hi0bits(u32 x) { return x ? std::countl_zero(x) : 32; }

int lo0bits(u32* y) {
  const u32 x = *y;
  if (!x) return 32;
  const int k = std::countr_zero(x);
  *y = x >> k;
  return k;
}

GuestBigint* i2b(GuestReent* r, int i) {
  GuestBigint* b = balloc(r, 1);
  X(b)[0] = static_cast<u32>(i);
  b->wds = 1;
  return b;
}

GuestBigint* mult(GuestReent* r, GuestBigint* a, GuestBigint* b) {
  if (a->wds < b->wds) std::swap(a, b);
  int k = a->k;
  const int wa = a->wds, wb = b->wds;
  int wc = wa + wb;
  if (wc > a->maxwds) ++k;
  GuestBigint* c = balloc(r, k);
  u32* xc = X(c);
  std::memset(xc, 0, 4u * static_cast<u32>(wc));
  const u32* xa = X(a);
  const u32* xb = X(b);
  for (int j = 0; j < wb; ++j) {
    const u64 y = xb[j];
    if (!y) continue;
    u64 carry = 0;
    for (int i = 0; i < wa; ++i) {
      const u64 z = xa[i] * y + xc[i + j] + carry;
      xc[i + j] = static_cast<u32>(z);
      carry = z >> 32;
    }
    xc[wa + j] = static_cast<u32>(carry);
  }
  while (wc > 0 && !xc[wc - 1]) --wc;
  c->wds = wc;
  return c;
}

GuestBigint* pow5mult(GuestReent* r, GuestBigint* b, int k) {
  static const int p05[3] = {5, 25, 125};
  if (int i = k & 3) b = multadd(r, b, p05[i - 1], 0);
  if (!(k >>= 2)) return b;
  // The powers 5^4, 5^8, 5^16, ... are built for this call and released after it.
  GuestBigint* p5 = i2b(r, 625);
  for (;;) {
    if (k & 1) {
      GuestBigint* b1 = mult(r, b, p5);
      bfree(r, b);
      b = b1;
    }
    if (!(k >>= 1)) break;
    GuestBigint* p51 = mult(r, p5, p5);
    bfree(r, p5);
    p5 = p51;
  }
  bfree(r, p5);
  return b;
}

GuestBigint* lshift(GuestReent* r, GuestBigint* b, int k) {
  const int n = k >> 5;
  int k1 = b->k;
  int n1 = n + b->wds + 1;
  for (int i = b->maxwds; n1 > i; i <<= 1) ++k1;
  GuestBigint* b1 = balloc(r, k1);
  u32* x1 = X(b1);
  for (int i = 0; i < n; ++i) *x1++ = 0;
  const u32* x = X(b);
  const u32* xe = x + b->wds;
  if (k &= 0x1f) {
    const int kk = 32 - k;
    u32 z = 0;
    do {
      *x1++ = *x << k | z;
      z = *x++ >> kk;
    } while (x < xe);
    if ((*x1 = z)) ++n1;
  } else {
    do *x1++ = *x++;
    while (x < xe);
  }
  b1->wds = n1 - 1;
  bfree(r, b);
  return b1;
}

int cmp(const GuestBigint* a, const GuestBigint* b) {
  int i = a->wds;
  const int j = b->wds;
  if ((i -= j)) return i;
  const u32* xa = X(a);
  const u32* xb = X(b);
  for (int n = j - 1; n >= 0; --n)
    if (xa[n] != xb[n]) return xa[n] < xb[n] ? -1 : 1;
  return 0;
}

GuestBigint* diff(GuestReent* r, GuestBigint* a, GuestBigint* b) {
  int i = cmp(a, b);
  if (!i) {
    GuestBigint* c = balloc(r, 0);
    c->wds = 1;
    X(c)[0] = 0;
    return c;
  }
  if (i < 0) {
    std::swap(a, b);
    i = 1;
  } else {
    i = 0;
  }
  GuestBigint* c = balloc(r, a->k);
  c->sign = i;
  int wa = a->wds;
  const int wb = b->wds;
  const u32* xa = X(a);
  const u32* xb = X(b);
  u32* xc = X(c);
  int64_t borrow = 0;
  for (int n = 0; n < wa; ++n) {
    const int64_t y = static_cast<int64_t>(xa[n]) - (n < wb ? xb[n] : 0) + borrow;
    xc[n] = static_cast<u32>(y);
    borrow = y < 0 ? -1 : 0;
  }
  while (wa > 1 && !xc[wa - 1]) --wa;
  c->wds = wa;
  return c;
}

GuestBigint* d2b(GuestReent* r, u64 d, int* e, int* bits) {
  GuestBigint* b = balloc(r, 1);
  u32* x = X(b);
  u32 z = word0(d) & Frac_mask;
  const u32 w0 = word0(d) & 0x7fffffff;
  const int de = static_cast<int>(w0 >> Exp_shift);
  if (de) z |= Exp_msk1;
  int k, i;
  if (u32 y = word1(d)) {
    if ((k = lo0bits(&y))) {
      x[0] = y | z << (32 - k);
      z >>= k;
    } else {
      x[0] = y;
    }
    i = b->wds = (x[1] = z) ? 2 : 1;
  } else {
    k = lo0bits(&z);
    x[0] = z;
    i = b->wds = 1;
    k += 32;
  }
  if (de) {
    *e = de - Bias - (P - 1) + k;
    *bits = P - k;
  } else {
    *e = de - Bias - (P - 1) + 1 + k;
    *bits = 32 * i - hi0bits(x[i - 1]);
  }
  return b;
}

int quorem(GuestBigint* b, GuestBigint* S) {
  int n = S->wds;
  if (b->wds < n) return 0;
  u32* sx = X(S);
  u32* bx = X(b);
  --n;
  u32 q = bx[n] / (sx[n] + 1);  // never above the true quotient
  if (q) {
    u64 carry = 0;
    int64_t borrow = 0;
    for (int i = 0; i <= n; ++i) {
      const u64 ys = static_cast<u64>(sx[i]) * q + carry;
      carry = ys >> 32;
      const int64_t y = static_cast<int64_t>(bx[i]) - static_cast<u32>(ys) + borrow;
      bx[i] = static_cast<u32>(y);
      borrow = y < 0 ? -1 : 0;
    }
    if (!bx[n]) {
      while (n > 0 && !bx[n]) --n;
      b->wds = n + 1;
      n = S->wds - 1;
    }
  }
  if (cmp(b, S) >= 0) {
    ++q;
    int64_t borrow = 0;
    for (int i = 0; i <= n; ++i) {
      const int64_t y = static_cast<int64_t>(bx[i]) - sx[i] + borrow;
      bx[i] = static_cast<u32>(y);
      borrow = y < 0 ? -1 : 0;
    }
    int w = n;
    while (w > 0 && !bx[w]) --w;
    b->wds = w + 1;
  }
  return static_cast<int>(q);
}

GuestBigint* s2b(GuestReent* r, const char* s, int nd0, int nd, u32 y9) {
  const int x = (nd + 8) / 9;
  int k = 0;
  for (int y = 1; x > y; y <<= 1) ++k;
  GuestBigint* b = balloc(r, k);
  X(b)[0] = y9;
  b->wds = 1;
  int i = 9;
  if (9 < nd0) {
    s += 9;
    do b = multadd(r, b, 10, *s++ - '0');
    while (++i < nd0);
    ++s;
  } else {
    s += 10;
  }
  for (; i < nd; ++i) b = multadd(r, b, 10, *s++ - '0');
  return b;
}

u64 ulp(u64 x) {
  int32_t L = static_cast<int32_t>((word0(x) & Exp_mask) - (P - 1) * Exp_msk1);
  if (L > 0) return words(static_cast<u32>(L), 0);
  L = -L >> Exp_shift;
  if (L < static_cast<int32_t>(Exp_shift)) return words(0x80000u >> L, 0);
  L -= Exp_shift;
  return words(0, L >= 31 ? 1u : 1u << (31 - L));
}

u64 b2d(const GuestBigint* a, int* e) {
  const u32* xa0 = X(a);
  const u32* xa = xa0 + a->wds;
  u32 y = *--xa;
  int k = hi0bits(y);
  *e = 32 - k;
  u32 d0, d1;
  if (k < Ebits) {
    d0 = Exp_1 | y >> (Ebits - k);
    const u32 w = xa > xa0 ? *--xa : 0;
    d1 = y << ((32 - Ebits) + k) | w >> (Ebits - k);
    return words(d0, d1);
  }
  const u32 z = xa > xa0 ? *--xa : 0;
  if ((k -= Ebits)) {
    d0 = Exp_1 | y << k | z >> (32 - k);
    y = xa > xa0 ? *--xa : 0;
    d1 = z << k | y >> (32 - k);
  } else {
    d0 = Exp_1 | y;
    d1 = z;
  }
  return words(d0, d1);
}

u64 ratio(const GuestBigint* a, const GuestBigint* b) {
  int ka, kb;
  u64 da = b2d(a, &ka);
  u64 db = b2d(b, &kb);
  int k = ka - kb + 32 * (a->wds - b->wds);
  if (k > 0) {
    da = set_word0(da, word0(da) + static_cast<u32>(k) * Exp_msk1);
  } else {
    k = -k;
    db = set_word0(db, word0(db) + static_cast<u32>(k) * Exp_msk1);
  }
  return ddiv(da, db);
}

// ---- dtoa ----

void release_result(GuestReent* r) {
  if (!r->result) return;
  GuestBigint* b = at(r->result);
  // The digits were written over the header: restore the class before it goes back.
  b->k = r->result_k;
  b->maxwds = 1 << r->result_k;
  bfree(r, b);
  r->result = 0;
}

char* dtoa(GuestReent* r, u64 d, int mode, int ndigits, int* decpt, int* sign, char** rve) {
  int bbits, b2, b5, be, dig, i, ieps, ilim, ilim0, ilim1, j, j1, k, k0, k_check, leftright, m2, m5, s2, s5;
  int spec_case, try_quick;
  int32_t L;  // a digit; '0' + L is added as the console's 32-bit words wrap (unsigned here)
  u64 d2, eps, ds;
  GuestBigint *b, *b1, *delta, *mlo, *mhi, *S;
  char *s, *s0;

  release_result(r);

  if (word0(d) & Sign_bit) {
    *sign = 1;
    d = set_word0(d, word0(d) & ~Sign_bit);
  } else {
    *sign = 0;
  }

  if ((word0(d) & Exp_mask) == Exp_mask) {
    *decpt = 9999;
    const bool inf = !word1(d) && !(word0(d) & 0xfffff);
    s = static_cast<char*>(qz_g2h(inf ? kDecimalInfText : kDecimalNanText));
    if (rve) *rve = s + (inf ? 8 : 3);
    return s;
  }
  if (dcmp(d, kZero) == 0) {
    *decpt = 1;
    s = static_cast<char*>(qz_g2h(kDecimalZeroText));
    if (rve) *rve = s + 1;
    return s;
  }

  b = d2b(r, d, &be, &bbits);
  i = static_cast<int>(word0(d) >> Exp_shift & (Exp_mask >> Exp_shift));
  // A subnormal compares equal to zero above, so the exponent field is never 0 here.
  d2 = set_word0(d, (word0(d) & Frac_mask1) | Exp_11);
  i -= Bias;
  // log10(x) ~ (x' - 1.5) * 0.289529654602168 + 0.1760912590558 + e * 0.301029995663981
  ds = dadd(dadd(dmul(dsub(d2, D(1.5)), D(0.289529654602168)), D(0.1760912590558)),
            dmul(dint(i), D(0.301029995663981)));
  k = dptoli(ds);
  if (dcmp(ds, kZero) < 0 && dcmp(ds, dint(k)) != 0) --k;
  k_check = 1;
  if (k >= 0 && k <= Ten_pmax) {
    if (dcmp(d, tens(k)) < 0) --k;
    k_check = 0;
  }
  j = bbits - i - 1;
  if (j >= 0) {
    b2 = 0;
    s2 = j;
  } else {
    b2 = -j;
    s2 = 0;
  }
  if (k >= 0) {
    b5 = 0;
    s5 = k;
    s2 += k;
  } else {
    b2 -= k;
    b5 = -k;
    s5 = 0;
  }
  if (mode < 0 || mode > 9) mode = 0;
  // Mend: digit counts near the ends of the int range would overflow the arithmetic on them
  // below (the guest entry passes any count); no double has that many digits either way.
  if (ndigits > INT_MAX - 1024) ndigits = INT_MAX - 1024;
  else if (ndigits < INT_MIN + 1024) ndigits = INT_MIN + 1024;
  try_quick = 1;
  if (mode > 5) {
    mode -= 4;
    try_quick = 0;
  }
  leftright = 1;
  ilim = ilim1 = -1;
  i = 18;
  switch (mode) {
    case 0:
    case 1:
      i = 18;
      ndigits = 0;
      break;
    case 2:
      leftright = 0;
      [[fallthrough]];
    case 4:
      if (ndigits <= 0) ndigits = 1;
      ilim = ilim1 = i = ndigits;
      break;
    case 3:
      leftright = 0;
      [[fallthrough]];
    case 5:
      i = ndigits + k + 1;
      ilim = i;
      ilim1 = i - 1;
      if (i <= 0) i = 1;
  }
  // The digits are written over a big integer large enough for i characters and a terminator.
  // Mend: a double has at most 767 significant digits (the generation below stops after the
  // last non-zero one), so a larger count needs no larger block.
  if (i > kMaxDigits) i = kMaxDigits;
  j = 4;
  for (r->result_k = 0; static_cast<int>(sizeof(GuestBigint)) + j <= i; j <<= 1) r->result_k++;
  {
    GuestBigint* res = balloc(r, r->result_k);
    r->result = qz_h2g(res);
    s = s0 = reinterpret_cast<char*>(res);
  }

  mhi = mlo = S = nullptr;

  if (ilim >= 0 && ilim <= Quick_max && try_quick) {
    // Try to get by with floating-point arithmetic.
    i = 0;
    d2 = d;
    k0 = k;
    ilim0 = ilim;
    ieps = 2;  // conservative
    if (k > 0) {
      ds = tens(k & 0xf);
      j = k >> 4;
      if (j & Bletch) {
        // prevent overflows
        j &= Bletch - 1;
        d = ddiv(d, bigtens(n_bigtens - 1));
        ieps++;
      }
      for (; j; j >>= 1, i++)
        if (j & 1) {
          ieps++;
          ds = dmul(ds, bigtens(i));
        }
      d = ddiv(d, ds);
    } else if ((j1 = -k)) {
      d = dmul(d, tens(j1 & 0xf));
      for (j = j1 >> 4; j; j >>= 1, i++)
        if (j & 1) {
          ieps++;
          d = dmul(d, bigtens(i));
        }
    }
    if (k_check && dcmp(d, kOne) < 0 && ilim > 0) {
      if (ilim1 <= 0) goto fast_failed;
      ilim = ilim1;
      k--;
      d = dmul(d, kTen);
      ieps++;
    }
    eps = dadd(dmul(dint(ieps), d), kTwo);
    eps = set_word0(eps, word0(eps) - (P - 1) * Exp_msk1);
    if (ilim == 0) {
      d = dsub(d, kFive);
      if (dcmp(d, eps) > 0) goto one_digit;
      if (dcmp(d, eps ^ 0x8000000000000000ull) < 0) goto no_digits;
      goto fast_failed;
    }
    if (leftright) {
      // Steele and White: generate only the digits needed.
      eps = dsub(ddiv(kHalf, tens(ilim - 1)), eps);
      for (i = 0;;) {
        L = dptoli(d);
        d = dsub(d, dint(L));
        *s++ = static_cast<char>(uint32_t('0') + uint32_t(L));
        if (dcmp(d, eps) < 0) goto ret1;
        if (dcmp(dsub(kOne, d), eps) < 0) goto bump_up;
        if (++i >= ilim) break;
        eps = dmul(eps, kTen);
        d = dmul(d, kTen);
      }
    } else {
      // Generate ilim digits, then fix them up.
      eps = dmul(eps, tens(ilim - 1));
      for (i = 1;; i++, d = dmul(d, kTen)) {
        L = dptoli(d);
        d = dsub(d, dint(L));
        *s++ = static_cast<char>(uint32_t('0') + uint32_t(L));
        if (i == ilim) {
          if (dcmp(d, dadd(kHalf, eps)) > 0) goto bump_up;
          if (dcmp(d, dsub(kHalf, eps)) < 0) {
            while (*--s == '0') {
            }
            s++;
            goto ret1;
          }
          break;
        }
      }
    }
  fast_failed:
    s = s0;
    d = d2;
    k = k0;
    ilim = ilim0;
  }

  // Do we have a "small" integer?
  if (be >= 0 && k <= Int_max) {
    ds = tens(k);
    if (ndigits < 0 && ilim <= 0) {
      S = mhi = nullptr;
      if (ilim < 0 || dcmp(d, dmul(kFive, ds)) <= 0) goto no_digits;
      goto one_digit;
    }
    for (i = 1;; i++) {
      L = dptoli(ddiv(d, ds));
      d = dsub(d, dmul(dint(L), ds));
      *s++ = static_cast<char>(uint32_t('0') + uint32_t(L));
      if (i == ilim) {
        d = dadd(d, d);
        if (dcmp(d, ds) > 0 || (dcmp(d, ds) == 0 && (L & 1))) {
        bump_up:
          while (*--s == '9')
            if (s == s0) {
              k++;
              *s = '0';
              break;
            }
          ++*s++;
        } else {
          // Mend: a last digit rounded down may be a zero, and trailing zeros are not produced.
          while (*--s == '0') {
          }
          s++;
        }
        break;
      }
      d = dmul(d, kTen);
      if (dcmp(d, kZero) == 0) break;
    }
    goto ret1;
  }

  m2 = b2;
  m5 = b5;
  mhi = mlo = nullptr;
  if (leftright) {
    // mhi is half a unit in the last place of d in every left-right mode, so that modes 4 and 5
    // stop at the shortest string that reads back to d, capped at their digit count. (Mend: a
    // tolerance scaled by the digit count returned digits that do not read back, and for a
    // count reaching two or more places above the first digit it asked for a negative power of
    // five, which never ends.)
    i = 1 + P - bbits;
    b2 += i;
    s2 += i;
    mhi = i2b(r, 1);
  }
  if (m2 > 0 && s2 > 0) {
    i = m2 < s2 ? m2 : s2;
    b2 -= i;
    m2 -= i;
    s2 -= i;
  }
  if (b5 > 0) {
    if (leftright) {
      if (m5 > 0) {
        mhi = pow5mult(r, mhi, m5);
        b1 = mult(r, mhi, b);
        bfree(r, b);
        b = b1;
      }
      if ((j = b5 - m5)) b = pow5mult(r, b, j);
    } else {
      b = pow5mult(r, b, b5);
    }
  }
  S = i2b(r, 1);
  if (s5 > 0) S = pow5mult(r, S, s5);

  // Check for the special case that d is a normalised power of 2.
  spec_case = 0;
  if (mode < 2 || leftright) {  // mend: the gap below a power of two is half, in modes 4 and 5 too
    if (!word1(d) && !(word0(d) & Bndry_mask) && (word0(d) & Exp_mask)) {
      b2 += Log2P;
      s2 += Log2P;
      spec_case = 1;
    }
  }

  // Shift so that the divisor has 4 leading 0 bits.
  if ((i = ((s5 ? 32 - hi0bits(X(S)[S->wds - 1]) : 1) + s2) & 0x1f)) i = 32 - i;
  if (i > 4) {
    i -= 4;
    b2 += i;
    m2 += i;
    s2 += i;
  } else if (i < 4) {
    i += 28;
    b2 += i;
    m2 += i;
    s2 += i;
  }
  if (b2 > 0) b = lshift(r, b, b2);
  if (s2 > 0) S = lshift(r, S, s2);
  if (k_check) {
    if (cmp(b, S) < 0) {
      k--;
      b = multadd(r, b, 10, 0);  // the k estimate was one too high
      if (leftright) mhi = multadd(r, mhi, 10, 0);
      ilim = ilim1;
    }
  }
  if (ilim <= 0 && mode > 2) {
    if (ilim < 0 || cmp(b, S = multadd(r, S, 5, 0)) <= 0) {
      // no digits, fcvt style
    no_digits:
      k = -1 - ndigits;
      goto ret;
    }
  one_digit:
    *s++ = '1';
    k++;
    goto ret;
  }
  if (leftright) {
    if (m2 > 0) mhi = lshift(r, mhi, m2);
    mlo = mhi;
    if (spec_case) {
      mhi = balloc(r, mhi->k);
      bcopy(mhi, mlo);
      mhi = lshift(r, mhi, Log2P);
    }
    for (i = 1;; i++) {
      dig = quorem(b, S) + '0';
      // Do we yet have the shortest decimal string that rounds to d?
      j = cmp(b, mlo);
      delta = diff(r, S, mhi);
      j1 = delta->sign ? 1 : cmp(b, delta);
      bfree(r, delta);
      if (j1 == 0 && !mode && !(word1(d) & 1)) {
        if (dig == '9') goto round_9_up;
        if (j > 0) dig++;
        *s++ = static_cast<char>(dig);
        goto ret;
      }
      if (j < 0 || (j == 0 && !mode && !(word1(d) & 1))) {
        if (j1 > 0) {
          b = lshift(r, b, 1);
          j1 = cmp(b, S);
          if ((j1 > 0 || (j1 == 0 && (dig & 1))) && dig++ == '9') goto round_9_up;
        }
        *s++ = static_cast<char>(dig);
        goto ret;
      }
      if (j1 > 0) {
        if (dig == '9') {  // possible if i == 1
        round_9_up:
          *s++ = '9';
          goto roundoff;
        }
        *s++ = static_cast<char>(dig + 1);
        goto ret;
      }
      *s++ = static_cast<char>(dig);
      if (i == ilim) break;
      b = multadd(r, b, 10, 0);
      if (mlo == mhi) {
        mlo = mhi = multadd(r, mhi, 10, 0);
      } else {
        mlo = multadd(r, mlo, 10, 0);
        mhi = multadd(r, mhi, 10, 0);
      }
    }
  } else {
    for (i = 1;; i++) {
      *s++ = static_cast<char>(dig = quorem(b, S) + '0');
      // Mend: once the remainder is zero every further digit is a zero that the round-off
      // drops; stop here, so that a huge count neither runs on nor overruns the result.
      if (!X(b)[0] && b->wds <= 1) goto ret;
      if (i >= ilim) break;
      b = multadd(r, b, 10, 0);
    }
  }

  // Round off the last digit: to nearest, ties to even.
  b = lshift(r, b, 1);
  j = cmp(b, S);
  if (j > 0 || (j == 0 && (dig & 1))) {
  roundoff:
    while (*--s == '9')
      if (s == s0) {
        k++;
        *s++ = '1';
        goto ret;
      }
    ++*s++;
  } else {
    while (*--s == '0') {
    }
    s++;
  }
ret:
  bfree(r, S);
  if (mhi) {
    if (mlo && mlo != mhi) bfree(r, mlo);
    bfree(r, mhi);
  }
ret1:
  bfree(r, b);
  *s = 0;
  *decpt = k + 1;
  if (rve) *rve = s;
  return s0;
}

// ---- strtod ----

u64 strtod_impl(GuestReent* r, const char* s00, const char** se, int* psign, u64* approx) {
  int bb2, bb5, bbe, bd2, bd5, bbbits, bs2, c, dsign, e, e1, esign, i, j, k, nd, nd0, nf, nz, nz0, sign;
  const char *s, *s0, *s1;
  u64 aadj, aadj1, adj, rv, rv0;
  int64_t L;
  u32 y, z;
  GuestBigint *bb = nullptr, *bb1, *bd = nullptr, *bd0 = nullptr, *bs = nullptr, *delta = nullptr;

  sign = nz0 = nz = 0;
  rv = kZero;
  *approx = rv;
  for (s = s00;; s++) {
    switch (*s) {
      case '-':
        sign = 1;
        [[fallthrough]];
      case '+':
        if (*++s == '\0') goto ret0;
        goto break2;
      case 0:
        goto ret0;
      case '\t':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
      case ' ':
        continue;
      default:
        goto break2;
    }
  }
break2:
  if (*s == '0') {
    nz0 = 1;
    while (*++s == '0') {
    }
    if (!*s) goto ret;
  }
  s0 = s;
  y = z = 0;
  for (nd = nf = 0; (c = *s) >= '0' && c <= '9'; nd++, s++) {
    if (nd < 9) y = 10 * y + static_cast<u32>(c - '0');
    else if (nd < 16) z = 10 * z + static_cast<u32>(c - '0');
  }
  nd0 = nd;
  if (c == '.') {
    c = *++s;
    if (!nd) {
      for (; c == '0'; c = *++s) nz++;
      if (c > '0' && c <= '9') {
        s0 = s;
        nf += nz;
        nz = 0;
        goto have_dig;
      }
      goto dig_done;
    }
    for (; c >= '0' && c <= '9'; c = *++s) {
    have_dig:
      nz++;
      if ((c -= '0')) {
        nf += nz;
        for (i = 1; i < nz; i++) {
          if (nd++ < 9) y *= 10;
          else if (nd <= DBL_DIG_ + 1) z *= 10;
        }
        if (nd++ < 9) y = 10 * y + static_cast<u32>(c);
        else if (nd <= DBL_DIG_ + 1) z = 10 * z + static_cast<u32>(c);
        nz = 0;
      }
    }
  }
dig_done:
  e = 0;
  if (c == 'e' || c == 'E') {
    if (!nd && !nz && !nz0) goto ret0;
    s00 = s;  // an exponent letter without digits is given back
    esign = 0;
    switch (c = *++s) {
      case '-':
        esign = 1;
        [[fallthrough]];
      case '+':
        c = *++s;
        break;
      default:
        break;
    }
    if (c >= '0' && c <= '9') {
      while (c == '0') c = *++s;
      if (c > '0' && c <= '9') {
        L = c - '0';
        s1 = s;
        while ((c = *++s) >= '0' && c <= '9') {
          if (L < 1000000000) L = 10 * L + c - '0';
        }
        if (s - s1 > 8)  // so large an exponent would overflow e
          e = 9999999;
        else
          e = static_cast<int>(L);
        if (esign) e = -e;
      } else {
        e = 0;
      }
    } else {
      s = s00;
    }
  }
  if (!nd) {
    if (!nz && !nz0) {
    ret0:
      s = s00;
      sign = 0;
    }
    goto ret;
  }
  e1 = e -= nf;
  // The number's extent and sign are known from here on.
  *se = s;
  *psign = sign;

  // nd0 digits from s0, a point, nd - nd0 more digits: the value is that integer times 10^e.
  if (!nd0) nd0 = nd;
  k = nd < DBL_DIG_ + 1 ? nd : DBL_DIG_ + 1;
  rv = dint(static_cast<int32_t>(y));
  if (k > 9) rv = dadd(dmul(tens(k - 9), rv), dint(static_cast<int32_t>(z)));
  *approx = rv;
  if (nd <= DBL_DIG_) {
    if (!e) goto ret;
    if (e > 0) {
      if (e <= Ten_pmax) {
        rv = dmul(rv, tens(e));
        goto ret;
      }
      i = DBL_DIG_ - nd;
      if (e <= Ten_pmax + i) {
        e -= i;
        rv = dmul(rv, tens(i));
        rv = dmul(rv, tens(e));
        goto ret;
      }
    } else if (e >= -Ten_pmax) {
      rv = ddiv(rv, tens(-e));
      goto ret;
    }
  }
  e1 += nd - k;

  // Starting approximation: rv * 10^e1.
  if (e1 > 0) {
    if ((i = e1 & 15)) rv = dmul(rv, tens(i));
    if (e1 &= ~15) {
      if (e1 > DBL_MAX_10_EXP_) {
      ovfl:
        r->err = kGuestERANGE;
        rv = words(Exp_mask, 0);
        goto ret;
      }
      if (e1 >>= 4) {
        for (j = 0; e1 > 1; j++, e1 >>= 1)
          if (e1 & 1) rv = dmul(rv, bigtens(j));
        // The last multiplication could overflow.
        rv = set_word0(rv, word0(rv) - P * Exp_msk1);
        rv = dmul(rv, bigtens(j));
        if ((z = word0(rv) & Exp_mask) > Exp_msk1 * (DBL_MAX_EXP_ + Bias - P)) goto ovfl;
        if (z > Exp_msk1 * (DBL_MAX_EXP_ + Bias - 1 - P))
          rv = words(Big0, Big1);  // the largest number
        else
          rv = set_word0(rv, word0(rv) + P * Exp_msk1);
      }
    }
  } else if (e1 < 0) {
    e1 = -e1;
    if ((i = e1 & 15)) rv = ddiv(rv, tens(i));
    if (e1 &= ~15) {
      e1 >>= 4;
      if (e1 >= 1 << n_bigtens) goto undfl;
      for (j = 0; e1 > 1; j++, e1 >>= 1)
        if (e1 & 1) rv = dmul(rv, tinytens(j));
      // The last multiplication could underflow.
      rv0 = rv;
      rv = dmul(rv, tinytens(j));
      if (dcmp(rv, kZero) == 0) {
        rv = dmul(kTwo, rv0);
        rv = dmul(rv, tinytens(j));
        if (dcmp(rv, kZero) == 0) {
        undfl:
          rv = kZero;
          r->err = kGuestERANGE;
          goto ret;
        }
        rv = words(0, Tiny1);  // the refinement below cleans this up
      }
    }
  }
  *approx = rv;

  // The hard part: adjust rv to the correct value. Digits into bd: true value = bd * 10^e.
  bd0 = s2b(r, s0, nd0, nd, y);

  for (;;) {
    bd = balloc(r, bd0->k);
    bcopy(bd, bd0);
    bb = d2b(r, rv, &bbe, &bbbits);  // rv = bb * 2^bbe
    bs = i2b(r, 1);

    if (e >= 0) {
      bb2 = bb5 = 0;
      bd2 = bd5 = e;
    } else {
      bb2 = bb5 = -e;
      bd2 = bd5 = 0;
    }
    if (bbe >= 0) bb2 += bbe;
    else bd2 -= bbe;
    bs2 = bb2;
    i = bbe + bbbits - 1;  // logb(rv)
    if (i < Emin)          // denormal
      j = bbe + (P - Emin);
    else
      j = P + 1 - bbbits;
    bb2 += j;
    bd2 += j;
    i = bb2 < bd2 ? bb2 : bd2;
    if (i > bs2) i = bs2;
    if (i > 0) {
      bb2 -= i;
      bd2 -= i;
      bs2 -= i;
    }
    if (bb5 > 0) {
      bs = pow5mult(r, bs, bb5);
      bb1 = mult(r, bs, bb);
      bfree(r, bb);
      bb = bb1;
    }
    if (bb2 > 0) bb = lshift(r, bb, bb2);
    if (bd5 > 0) bd = pow5mult(r, bd, bd5);
    if (bd2 > 0) bd = lshift(r, bd, bd2);
    if (bs2 > 0) bs = lshift(r, bs, bs2);
    delta = diff(r, bb, bd);
    dsign = delta->sign;
    delta->sign = 0;
    i = cmp(delta, bs);
    if (i < 0) {
      // Error below half an ulp: check for the special case of a mantissa that is a power of 2.
      if (dsign || word1(rv) || (word0(rv) & Bndry_mask)) break;
      delta = lshift(r, delta, Log2P);
      if (cmp(delta, bs) > 0) goto drop_down;
      break;
    }
    if (i == 0) {
      // exactly half-way between
      if (dsign) {
        if ((word0(rv) & Bndry_mask1) == Bndry_mask1 && word1(rv) == 0xffffffff) {
          // boundary case: increment the exponent
          rv = words((word0(rv) & Exp_mask) + Exp_msk1, 0);
          break;
        }
      } else if (!(word0(rv) & Bndry_mask) && !word1(rv)) {
      drop_down:
        // boundary case: decrement the exponent
        rv = words(((word0(rv) & Exp_mask) - Exp_msk1) | Bndry_mask1, 0xffffffff);
        break;
      }
      if (!(word1(rv) & LSB)) break;
      if (dsign) {
        rv = dadd(rv, ulp(rv));
      } else {
        rv = dsub(rv, ulp(rv));
        if (dcmp(rv, kZero) == 0) goto undfl_free;
      }
      break;
    }
    if (dcmp(aadj = ratio(delta, bs), kTwo) <= 0) {
      if (dsign) {
        aadj = aadj1 = kOne;
      } else if (word1(rv) || (word0(rv) & Bndry_mask)) {
        if (word1(rv) == Tiny1 && !word0(rv)) goto undfl_free;
        aadj = kOne;
        aadj1 = D(-1.0);
      } else {
        // special case: a power of 2 to be rounded down
        if (dcmp(aadj, kOne) < 0) aadj = kHalf;
        else aadj = dmul(aadj, kHalf);
        aadj1 = aadj ^ 0x8000000000000000ull;
      }
    } else {
      aadj = dmul(aadj, kHalf);
      aadj1 = dsign ? aadj : (aadj ^ 0x8000000000000000ull);
    }
    y = word0(rv) & Exp_mask;
    rv0 = rv;

    // Check for overflow.
    if (y == Exp_msk1 * (DBL_MAX_EXP_ + Bias - 1)) {
      rv0 = rv;
      rv = set_word0(rv, word0(rv) - P * Exp_msk1);
      adj = dmul(aadj1, ulp(rv));
      rv = dadd(rv, adj);
      if ((word0(rv) & Exp_mask) >= Exp_msk1 * (DBL_MAX_EXP_ + Bias - P)) {
        if (word0(rv0) == Big0 && word1(rv0) == Big1) goto ovfl_free;
        rv = words(Big0, Big1);
        goto cont;
      }
      rv = set_word0(rv, word0(rv) + P * Exp_msk1);
    } else {
      // Keep the adjustment from losing bits where rv * ulp(rv) would be denormal.
      if (y <= (P - 1) * Exp_msk1 && dcmp(aadj, kOne) >= 0) {
        aadj1 = dint(dptoli(dadd(aadj, kHalf)));
        if (!dsign) aadj1 ^= 0x8000000000000000ull;
      }
      adj = dmul(aadj1, ulp(rv));
      rv = dadd(rv, adj);
    }
    z = word0(rv) & Exp_mask;
    if (y == z) {
      // Can we stop now? The tolerances are conservative.
      L = func_0052ed30(aadj);
      aadj = dsub(aadj, func_0052eac8(L));
      if (dsign || word1(rv) || (word0(rv) & Bndry_mask)) {
        if (dcmp(aadj, D(.4999999)) < 0 || dcmp(aadj, D(.5000001)) > 0) break;
      } else if (dcmp(aadj, D(.4999999 / 2)) < 0) {
        break;
      }
      // Mend: below 2^-969 the unit in the last place is subnormal and the console's product
      // makes the adjustment zero; an rv left as it was would repeat this pass for ever.
      if (rv == rv0) break;
    }
  cont:
    bfree(r, bb);
    bfree(r, bd);
    bfree(r, bs);
    bfree(r, delta);
    bb = bd = bs = delta = nullptr;
    *approx = rv;
  }
  goto retfree;
ovfl_free:
  r->err = kGuestERANGE;
  rv = words(Exp_mask, 0);
  goto retfree;
undfl_free:
  rv = kZero;
  r->err = kGuestERANGE;
retfree:
  // Near the bottom of the range the console's additions flush a result below 2^-1022 to zero;
  // a number with non-zero digits that ends as zero has underflowed, so say so.
  if (dcmp(rv, kZero) == 0) r->err = kGuestERANGE;
  bfree(r, bb);
  bfree(r, bd);
  bfree(r, bs);
  bfree(r, bd0);
  bfree(r, delta);
ret:
  if (se) *se = s;
  return sign ? (rv ^ 0x8000000000000000ull) : rv;
}

// Runs `fn` and gives `fallback` when the guest heap ran out on the way.
template <class F, class R>
R guarded(F fn, R fallback) {
  try {
    return fn();
  } catch (const HeapExhausted&) {
    return fallback;
  }
}

}  // namespace

// ---- Public functions ----

char* qz_decimal_dtoa(GuestReent* record, uint64_t value, int mode, int ndigits, int* decpt, int* sign,
                      char** rve) {
  try {
    return dtoa(record, value, mode, ndigits, decpt, sign, rve);
  } catch (const HeapExhausted&) {
    record->err = kGuestENOMEM;
    record->result = 0;
    *decpt = 0;
    if (rve) *rve = nullptr;
    return nullptr;
  }
}

uint64_t qz_decimal_strtod(GuestReent* record, const char* text, char** end) {
  const char* e = text;
  int sign = 0;
  u64 approx = kZero;
  u64 v;
  try {
    v = strtod_impl(record, text, &e, &sign, &approx);
  } catch (const HeapExhausted&) {
    // Without big integers the correction cannot run: give the approximation reached so far.
    record->err = kGuestENOMEM;
    v = sign ? (approx ^ 0x8000000000000000ull) : approx;
  }
  if (end) *end = const_cast<char*>(e);
  return v;
}

GuestBigint* qz_decimal_alloc(GuestReent* record, int k) {
  if (k < 0 || k > 15) return nullptr;
  return guarded([&] { return balloc(record, k); }, static_cast<GuestBigint*>(nullptr));
}
void qz_decimal_free(GuestReent* record, GuestBigint* b) {
  if (b) guarded([&] { bfree(record, b); return 0; }, 0);
}
GuestBigint* qz_decimal_multadd(GuestReent* record, GuestBigint* b, int m, int a) {
  if (!b) return nullptr;
  return guarded([&] { return multadd(record, b, m, a); }, static_cast<GuestBigint*>(nullptr));
}
int qz_decimal_hi0(uint32_t x) { return hi0bits(x); }
int qz_decimal_lo0(uint32_t* y) { return lo0bits(y); }
GuestBigint* qz_decimal_i2b(GuestReent* record, int i) {
  return guarded([&] { return i2b(record, i); }, static_cast<GuestBigint*>(nullptr));
}
GuestBigint* qz_decimal_mult(GuestReent* record, GuestBigint* a, GuestBigint* b) {
  if (!a || !b) return nullptr;
  return guarded([&] { return mult(record, a, b); }, static_cast<GuestBigint*>(nullptr));
}
GuestBigint* qz_decimal_pow5(GuestReent* record, GuestBigint* b, int k) {
  if (!b || k < 0) return nullptr;  // mend: a negative power never ends the squaring loop
  return guarded([&] { return pow5mult(record, b, k); }, static_cast<GuestBigint*>(nullptr));
}
GuestBigint* qz_decimal_lshift(GuestReent* record, GuestBigint* b, int k) {
  if (!b) return nullptr;
  return guarded([&] { return lshift(record, b, k); }, static_cast<GuestBigint*>(nullptr));
}
int qz_decimal_cmp(const GuestBigint* a, const GuestBigint* b) { return cmp(a, b); }
GuestBigint* qz_decimal_diff(GuestReent* record, GuestBigint* a, GuestBigint* b) {
  if (!a || !b) return nullptr;
  return guarded([&] { return diff(record, a, b); }, static_cast<GuestBigint*>(nullptr));
}
GuestBigint* qz_decimal_d2b(GuestReent* record, uint64_t value, int* e, int* bits) {
  return guarded([&] { return d2b(record, value, e, bits); }, static_cast<GuestBigint*>(nullptr));
}
int qz_decimal_quorem(GuestBigint* b, GuestBigint* S) { return quorem(b, S); }
GuestBigint* qz_decimal_s2b(GuestReent* record, const char* s, int nd0, int nd, uint32_t y9) {
  return guarded([&] { return s2b(record, s, nd0, nd, y9); }, static_cast<GuestBigint*>(nullptr));
}
uint64_t qz_decimal_ulp(uint64_t x) { return ulp(x); }
uint64_t qz_decimal_b2d(GuestBigint* a, int* e) { return b2d(a, e); }
uint64_t qz_decimal_ratio(GuestBigint* a, GuestBigint* b) { return ratio(a, b); }

QZ_HOSTFN(qz_decimal_strtod, "ippp");
QZ_HOSTFN(qz_decimal_alloc, "ppi");
QZ_HOSTFN(qz_decimal_free, "vpp");
QZ_HOSTFN(qz_decimal_multadd, "pppii");
QZ_HOSTFN(qz_decimal_hi0, "ii");
QZ_HOSTFN(qz_decimal_lo0, "ip");
QZ_HOSTFN(qz_decimal_i2b, "ppi");
QZ_HOSTFN(qz_decimal_mult, "pppp");
QZ_HOSTFN(qz_decimal_pow5, "pppi");
QZ_HOSTFN(qz_decimal_lshift, "pppi");
QZ_HOSTFN(qz_decimal_cmp, "ipp");
QZ_HOSTFN(qz_decimal_diff, "pppp");
QZ_HOSTFN(qz_decimal_d2b, "ppipp");
QZ_HOSTFN(qz_decimal_quorem, "ipp");
QZ_HOSTFN(qz_decimal_s2b, "pppiii");
QZ_HOSTFN(qz_decimal_ulp, "ii");
QZ_HOSTFN(qz_decimal_b2d, "ipp");
QZ_HOSTFN(qz_decimal_ratio, "ipp");

// ---- Guest entries ----

char* func_0051e4b0(GuestReent* record, uint64_t value, int mode, int ndigits, int* decpt, int* sign,
                    GuestAddress* rve) {
  char* end = nullptr;
  char* digits = qz_decimal_dtoa(record, value, mode, ndigits, decpt, sign, &end);
  if (rve) *rve = end ? qz_h2g(end) : 0;
  return digits;
}
// Seven arguments: more than a signature string describes.
QZ_NATIVE_NOSIG(0x51E4B0, func_0051e4b0);

uint64_t func_00524aa8(GuestReent* record, const char* text, GuestAddress* end) {
  char* e = nullptr;
  const uint64_t v = qz_decimal_strtod(record, text, &e);
  if (end) *end = qz_h2g(e);
  return v;
}
QZ_NATIVE(0x524AA8, func_00524aa8, "ippp");
