#!/usr/bin/env python3
"""Works out the expected patterns of the single-precision maths tests.

An independent model of the console float rules in exact rational arithmetic (no host floats,
no maths library): the console's integer adder, the host multiply in the console float mode
(round toward zero, flush to zero), the console divide (x87 extended quotient rounded to
nearest, then to single) and the saturating integer conversions. The maths routines are written
out again on top of it, step by step, with the console's constant patterns. The 2/pi table is
computed from pi itself.

Run it to print the tables of fmath_test.cpp:  python3 fmath_model.py
The engine's tables: `anim` (the standard bone scheme, hanim_test.cpp), `scheme2` (the slerp
set-up's sine and arc cosine, maths_test.cpp, and the compressed keyframe scheme,
anim_compressed_test.cpp), `spline` (spline tables, solve matrices and evaluations,
spline_test.cpp), `slerp` (the slerp set-up's own ratio, arc cosine and records, maths_test.cpp)
and `mipk` (the mip-map K pass over a world's triangles, mipmap_k_test.cpp).
"""
from fractions import Fraction as Q
from math import isqrt

SIGN = 0x80000000
MAXB = 0x7F7FFFFF


def ef(p):
    return (p >> 23) & 0xFF


def normalise(p):
    e = ef(p)
    if e == 255:
        return (p & SIGN) | MAXB
    if e == 0:
        return p & SIGN
    return p


def value(p):
    """Exact value of a pattern read as a console number (exponent 255 as an ordinary number)."""
    e = ef(p)
    if e == 0:
        return Q(0)
    v = Q((p & 0x7FFFFF) | 0x800000) * Q(2) ** (e - 150)
    return -v if p & SIGN else v


MAXV = value(MAXB)
MIN_NORMAL = Q(2) ** -126


def ilog2(a):
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Q(2) ** e > a:
        e -= 1
    while Q(2) ** (e + 1) <= a:
        e += 1
    return e


def round_frac(a, bits, mode, emin=None):
    """a > 0 rounded to `bits` significant bits ('z' toward zero, 'n' to nearest even); with emin
    the quantum is at least 2^emin (the subnormal range)."""
    q = ilog2(a) - (bits - 1)
    if emin is not None and q < emin:
        q = emin
    scaled = a / Q(2) ** q
    fl = scaled.numerator // scaled.denominator
    rem = scaled - fl
    if mode == 'n' and (rem > Q(1, 2) or (rem == Q(1, 2) and fl & 1)):
        fl += 1
    return fl * Q(2) ** q


def pattern(v):
    """Pattern of an exactly representable normal value (positive or negative)."""
    s = SIGN if v < 0 else 0
    a = abs(v)
    e = ilog2(a)
    assert -126 <= e <= 128, v
    m = a / Q(2) ** (e - 23)
    assert m.denominator == 1
    return s | ((e + 127) << 23) | (m.numerator - 0x800000)


# ---- console operations on patterns ----

def add(a, b):
    a, b = normalise(a), normalise(b)
    if (b & 0x7FFFFFFF) > (a & 0x7FFFFFFF):
        big, small = b, a
    else:
        big, small = a, b
    if small & 0x7FFFFFFF == 0:
        if big & 0x7FFFFFFF:
            return big
        return SIGN if (a & SIGN) and (b & SIGN) else 0
    bs = ((big & 0x7FFFFF) << 1) + 0x1000000
    ss = ((small & 0x7FFFFF) << 1) + 0x1000000
    d = ef(big) - ef(small)
    ss = 0 if d >= 26 else ss >> d
    if (a ^ b) & SIGN:
        ss = -ss
    total = ss + bs
    if total == 0:
        return 0
    n = total.bit_length() - 1
    e = ef(big) - (31 - n)
    sign = big & SIGN
    if e < -6:
        return sign
    if e >= 248:
        return sign | MAXB
    mant = (total << (23 - n)) if n < 23 else (total >> (n - 23))
    return sign | (((e << 23) + (mant & 0x7FFFFF) + 0x3800000) & 0xFFFFFFFF)


def sub(a, b):
    return add(a, b ^ SIGN)


def mul(a, b):
    assert ef(a) != 255 and ef(b) != 255, "exponent-255 operand reaches a host multiply"
    s = (a ^ b) & SIGN
    va, vb = value(a), value(b)
    if va == 0 or vb == 0:
        return s
    q = abs(va * vb)
    if q >= MAXV:
        return s | MAXB
    if q < MIN_NORMAL:
        return s
    return s | pattern(round_frac(q, 24, 'z'))


def div(a, b):
    na, nb = normalise(a), normalise(b)
    if nb & 0x7FFFFFFF == 0:
        return ((a ^ b) & SIGN) | MAXB
    qs = (na ^ nb) & SIGN
    va, vb = value(na), value(nb)
    if va == 0:
        return qs
    qx = round_frac(abs(va / vb), 64, 'n')
    if qx >= MAXV:
        return qs | MAXB
    r = round_frac(qx, 24, 'n', emin=-149)
    if r < MIN_NORMAL:
        return qs
    return qs | pattern(r)


def lt(a, b):
    return value(a) < value(b)


def le(a, b):
    return value(a) <= value(b)


def eq(a, b):
    return value(a) == value(b)


def to_int(p):
    v = value(p)
    if v >= 2 ** 31:
        return 0x7FFFFFFF
    if v <= -2 ** 31:
        return -0x80000000
    n = abs(v.numerator) // v.denominator
    return -n if v < 0 else n


def to_float(n):
    if n == 0:
        return 0
    return pattern((1 if n > 0 else -1) * round_frac(Q(abs(n)), 24, 'z'))


def neg(p):
    return p ^ SIGN


def mul_read(a, b):
    """The multiply of operands that may be arguments with exponent field 255, read as the console
    reads them (the largest finite value with their sign)."""
    rd = lambda v: ((v & SIGN) | MAXB) if ef(v) == 255 else v
    return mul(rd(a), rd(b))


def fabs(p):
    return p & 0x7FFFFFFF


def lo(p):
    return p & 0xFFFFF000


def s32(u):
    u &= 0xFFFFFFFF
    return u - (1 << 32) if u & SIGN else u


A, S, M, D = add, sub, mul, div


def horner(z, c):
    """c[0] + z * (c[1] + z * (... + z * c[-1])), innermost product first."""
    acc = c[-1]
    for coef in reversed(c[:-1]):
        acc = A(coef, M(z, acc))
    return acc
ZERO, HALF, ONE, TWO = 0x00000000, 0x3F000000, 0x3F800000, 0x40000000
HUGE, TINY = 0x7149F2C9, 0x0DA2425F


# ---- 2/pi from pi ----

def pi_scaled(bits):
    """floor(pi * 2^bits) by Machin's formula in integers."""
    guard = 32
    one = 1 << (bits + guard)

    def arctan_inv(x):
        total, term, k, sign = 0, one // x, 1, 1
        while term:
            total += sign * (term // k)
            term //= x * x
            k += 2
            sign = -sign
        return total

    return (16 * arctan_inv(5) - 4 * arctan_inv(239)) >> guard


def two_over_pi_bytes(count):
    bits = 8 * count + 64
    p = pi_scaled(bits)
    frac = (1 << (2 * bits + 1)) // p  # 2/pi * 2^bits
    frac >>= bits - 8 * count
    return [(frac >> (8 * (count - 1 - i))) & 0xFF for i in range(count)]


IPIO2 = two_over_pi_bytes(66)


# ---- scaling, floor, square root ----

def scalbn(x, n):
    ix = x & 0x7FFFFFFF
    if ix < 0x800000:
        return x
    k = s32((ix >> 23) + n)
    if k > 255:
        return M(fabs(HUGE) | (x & SIGN), HUGE)
    if k > 0:
        return (x & 0x807FFFFF) | (k << 23)
    t = TINY if n < 50001 else HUGE
    return M(fabs(t) | (x & SIGN), t)


def floor(x):
    ix = x & 0x7FFFFFFF
    if ix >= 0x4B000000:
        return x
    if ix < 0x3F800000:
        assert lt(ZERO, A(HUGE, x))
        if not x & SIGN:
            return 0
        return x if ix < 0x800000 else 0xBF800000
    j0 = (ix >> 23) - 127
    i = 0x7FFFFF >> j0
    if x & i == 0:
        return x
    assert lt(ZERO, A(HUGE, x))
    if x & SIGN:
        x = (x + (0x800000 >> j0)) & 0xFFFFFFFF
    return x & ~i & 0xFFFFFFFF


def sqrt(x):
    if ef(x) == 0:
        return x
    if x & SIGN:
        t = S(x, x)
        return D(t, t)
    m = ef(x) - 127
    ix = (x & 0x7FFFFF) | 0x800000
    if m & 1:
        ix += ix
    ix += ix
    q = s = 0
    r = 0x01000000
    while r:
        t = s + r
        if t <= ix:
            s = t + r
            ix -= t
            q += r
        ix += ix
        r >>= 1
    if ix:
        q += q & 1
    return ((q >> 1) + 0x3F000000 + ((m >> 1) << 23)) & 0xFFFFFFFF


# ---- kernels ----

S1, S2, S3, S4, S5, S6 = 0xBE2AAAAA, 0x3C088889, 0xB9500D01, 0x3638EF1A, 0xB2D72F34, 0x2F2EC9D2
C1, C2, C3, C4, C5, C6 = 0x3D2AAAAA, 0xBAB60B60, 0x37D00D00, 0xB493F27B, 0x310F74F5, 0xAD47D74E
T = [0x3EAAAAAB, 0x3E088889, 0x3D5D0DD1, 0x3CB327A3, 0x3C11371E, 0x3B6B6916, 0x3ABEDE47,
     0x3A1A26C7, 0x398137B8, 0x38A3F445, 0x3895C07A, 0xB79BAE5E, 0x37D95384]
PIO4, PIO4LO = 0x3F490FDA, 0x33222167


def ksin(x, y, iy):
    ix = x & 0x7FFFFFFF
    if ix < 0x32000000 and to_int(x) == 0:
        return x
    z = M(x, x)
    v = M(z, x)
    r = horner(z, [S2, S3, S4, S5, S6])
    if iy == 0:
        return A(x, M(v, A(S1, M(z, r))))
    return S(x, S(S(M(z, S(M(HALF, y), M(v, r))), y), M(v, S1)))


def kcos(x, y):
    ix = x & 0x7FFFFFFF
    if ix < 0x32000000 and to_int(x) == 0:
        return ONE
    z = M(x, x)
    r = M(z, horner(z, [C1, C2, C3, C4, C5, C6]))
    if ix < 0x3E99999A:
        return S(ONE, S(M(z, HALF), S(M(z, r), M(x, y))))
    qx = 0x3E900000 if ix > 0x3F480000 else ix - 0x01000000
    hz = S(M(z, HALF), qx)
    a = S(ONE, qx)
    return S(a, S(hz, S(M(z, r), M(x, y))))


def ktan(x, y, k):
    hx = s32(x)
    ix = x & 0x7FFFFFFF
    if ix < 0x31800000 and to_int(x) == 0:
        if ix == 0 and k == -1:
            return D(ONE, fabs(x))
        if k == 1:
            return x
        return D(neg(ONE), x)
    big = ix >= 0x3F2CA140
    if big:
        if hx < 0:
            x, y = neg(x), neg(y)
        z = S(PIO4, x)
        w = S(PIO4LO, y)
        x = A(z, w)
        y = ZERO
    z = M(x, x)
    w = M(z, z)
    r = horner(w, [T[1], T[3], T[5], T[7], T[9], T[11]])
    v = M(z, horner(w, [T[2], T[4], T[6], T[8], T[10], T[12]]))
    s = M(z, x)
    r = A(y, M(z, A(M(s, A(r, v)), y)))
    r = A(r, M(T[0], s))
    w = A(x, r)
    if big:
        v = to_float(k)
        t = S(x, S(D(M(w, w), A(w, v)), r))
        return M(to_float(1 - ((hx >> 30) & 2)), S(v, A(t, t)))
    if k == 1:
        return w
    z = lo(w)
    v = S(r, S(z, x))
    a = D(neg(ONE), w)
    t = lo(a)
    s = A(ONE, M(t, z))
    return A(t, M(a, A(s, M(t, v))))


# ---- reduction ----

INVPIO2 = 0x3F22F984
PIO2_1, PIO2_1T = 0x3FC90F80, 0x37354442
PIO2_2, PIO2_2T = 0x373543FF, 0x2E85A308
PIO2_3, PIO2_3T = 0x2E85A300, 0x248D3131
NPIO2_HW = [0x3FC90F00, 0x40490F00, 0x4096CB00, 0x40C90F00, 0x40FB5300, 0x4116CB00, 0x412FED00,
            0x41490F00, 0x41623100, 0x417B5300, 0x418A3A00, 0x4196CB00, 0x41A35C00, 0x41AFED00,
            0x41BC7E00, 0x41C90F00, 0x41D5A000, 0x41E23100, 0x41EEC200, 0x41FB5300, 0x4203F200,
            0x420A3A00, 0x42108300, 0x4216CB00, 0x421D1400, 0x42235C00, 0x4229A500, 0x422FED00,
            0x42363600, 0x423C7E00, 0x4242C700, 0x42490F00]
TWO8, TWON8 = 0x43800000, 0x3B800000
PIO2_CHUNKS = [0x3FC90000, 0x39F00000, 0x37D9FFFF, 0x33A20000, 0x2E83FFFF, 0x2B4FFFFF,
               0x27C1FFFF, 0x22CFFFFF, 0x1FC40000, 0x1BC5FFFF, 0x17440000]


def rem_huge(x, e0, nx, prec, ipio2, trace=None):
    jk = [4, 7, 9][prec]
    jp = jk
    jx = nx - 1
    jv = max((e0 - 3) // 8 if e0 >= 3 else -((3 - e0) // 8), 0)
    q0 = e0 - 8 * (jv + 1)
    f = [0] * 40
    q = [0] * 40
    iq = [0] * 40
    fq = [0] * 40
    for i in range(jx + jk + 1):
        j = jv - jx + i
        f[i] = ZERO if j < 0 else to_float(ipio2[j])
    for i in range(jk + 1):
        fw = ZERO
        for j in range(jx + 1):
            fw = A(fw, M(x[j], f[jx + i - j]))
        q[i] = fw
    jz = jk
    while True:
        z = q[jz]
        i, j = 0, jz
        while j > 0:
            fw = to_float(to_int(M(TWON8, z)))
            iq[i] = to_int(S(z, M(TWO8, fw)))
            z = A(q[j - 1], fw)
            i += 1
            j -= 1
        z = scalbn(z, q0)
        z = S(z, M(0x41000000, floor(M(z, 0x3E000000))))
        n = to_int(z)
        z = S(z, to_float(n))
        ih = 0
        if q0 > 0:
            i = iq[jz - 1] >> (8 - q0)
            n += i
            iq[jz - 1] -= i << (8 - q0)
            ih = iq[jz - 1] >> (7 - q0)
        elif q0 == 0:
            ih = 0
        elif le(HALF, z):
            ih = 2
        if ih > 0:
            n += 1
            carry = 0
            for i in range(jz):
                j = iq[i]
                if carry == 0:
                    if j != 0:
                        carry = 1
                        iq[i] = 0x100 - j
                else:
                    iq[i] = 0xFF - j
            if q0 == 1:
                iq[jz - 1] &= 0x7F
            elif q0 == 2:
                iq[jz - 1] &= 0x3F
            if ih == 2:
                z = S(ONE, z)
                if carry:
                    z = S(z, scalbn(ONE, q0))
        if eq(z, ZERO) and all(iq[i] == 0 for i in range(jk, jz)):
            k = 1
            while iq[jk - k] == 0:
                k += 1
            for i in range(jz + 1, jz + k + 1):
                f[jx + i] = to_float(ipio2[jv + i])
                fw = ZERO
                for j in range(jx + 1):
                    fw = A(fw, M(x[j], f[jx + i - j]))
                q[i] = fw
            jz += k
            if trace is not None:
                trace.append("recompute")
            continue
        break
    if trace is not None:
        trace.append(("q0", q0, "ih", ih))
    if eq(z, ZERO):
        jz -= 1
        q0 -= 8
        while iq[jz] == 0:
            jz -= 1
            q0 -= 8
    else:
        z = scalbn(z, -q0)
        if le(TWO8, z):
            fw = to_float(to_int(M(TWON8, z)))
            iq[jz] = to_int(S(z, M(TWO8, fw)))
            jz += 1
            q0 += 8
            iq[jz] = to_int(fw)
        else:
            iq[jz] = to_int(z)
    fw = scalbn(ONE, q0)
    for i in range(jz, -1, -1):
        q[i] = M(fw, to_float(iq[i]))
        fw = M(fw, TWON8)
    for i in range(jz, -1, -1):
        fw = ZERO
        k = 0
        while k <= jp and k <= jz - i:
            fw = A(fw, M(PIO2_CHUNKS[k], q[i + k]))
            k += 1
        fq[jz - i] = fw
    fw = ZERO
    for i in range(jz, -1, -1):
        fw = A(fw, fq[i])
    y0 = fw if ih == 0 else neg(fw)
    y1 = None
    if prec >= 1:
        fw = S(fq[0], fw)
        for i in range(1, jz + 1):
            fw = A(fw, fq[i])
        y1 = fw if ih == 0 else neg(fw)
    return n & 7, y0, y1


def rem_pio2(x, trace=None):
    hx = s32(x)
    ix = x & 0x7FFFFFFF
    if ix <= 0x3F490FD8:
        return 0, x, ZERO
    if ix < 0x4016CBE4:
        near = (ix & 0xFFFFFFF0) == 0x3FC90FD0
        if hx > 0:
            z = S(x, PIO2_1)
            if not near:
                y0 = S(z, PIO2_1T)
                return 1, y0, S(S(z, y0), PIO2_1T)
            z = S(z, PIO2_2)
            y0 = S(z, PIO2_2T)
            return 1, y0, S(S(z, y0), PIO2_2T)
        z = A(x, PIO2_1)
        if not near:
            y0 = A(z, PIO2_1T)
            return -1, y0, A(S(z, y0), PIO2_1T)
        z = A(z, PIO2_2)
        y0 = A(z, PIO2_2T)
        return -1, y0, A(S(z, y0), PIO2_2T)
    if ix <= 0x43490F80:
        t = fabs(x)
        n = to_int(A(M(t, INVPIO2), HALF))
        fn = to_float(n)
        r = S(t, M(fn, PIO2_1))
        w = M(fn, PIO2_1T)
        if n < 32 and (ix & 0xFFFFFF00) != NPIO2_HW[n - 1]:
            y0 = S(r, w)
        else:
            j = ix >> 23
            y0 = S(r, w)
            i = j - ef(y0)
            if i > 8:
                t = r
                w = M(fn, PIO2_2)
                r = S(t, w)
                w = S(M(fn, PIO2_2T), S(S(t, r), w))
                y0 = S(r, w)
                i = j - ef(y0)
                if trace is not None:
                    trace.append("pio2_2")
                if i > 25:
                    t = r
                    w = M(fn, PIO2_3)
                    r = S(t, w)
                    w = S(M(fn, PIO2_3T), S(S(t, r), w))
                    y0 = S(r, w)
                    if trace is not None:
                        trace.append("pio2_3")
        y1 = S(S(r, y0), w)
        if hx < 0:
            return -n, neg(y0), neg(y1)
        return n, y0, y1
    e0 = (ix >> 23) - 134
    z = ix - (e0 << 23)
    tx = [0, 0, 0]
    tx[0] = to_float(to_int(z))
    z = M(S(z, tx[0]), TWO8)
    tx[1] = to_float(to_int(z))
    z = M(S(z, tx[1]), TWO8)
    tx[2] = z
    nx = 3
    while eq(tx[nx - 1], ZERO):
        nx -= 1
    if trace is not None:
        trace.append("huge")
    n, y0, y1 = rem_huge(tx, e0, nx, 2, IPIO2, trace)
    if hx < 0:
        return -n, neg(y0), neg(y1)
    return n, y0, y1


def sin(x):
    if x & 0x7FFFFFFF <= 0x3F490FD8:
        return ksin(x, ZERO, 0)
    n, y0, y1 = rem_pio2(x)
    return [lambda: ksin(y0, y1, 1), lambda: kcos(y0, y1),
            lambda: neg(ksin(y0, y1, 1)), lambda: neg(kcos(y0, y1))][n & 3]()


def cos(x):
    if x & 0x7FFFFFFF <= 0x3F490FD8:
        return kcos(x, ZERO)
    n, y0, y1 = rem_pio2(x)
    return [lambda: kcos(y0, y1), lambda: neg(ksin(y0, y1, 1)),
            lambda: neg(kcos(y0, y1)), lambda: ksin(y0, y1, 1)][n & 3]()


def tan(x):
    if x & 0x7FFFFFFF <= 0x3F490FDA:
        return ktan(x, ZERO, 1)
    n, y0, y1 = rem_pio2(x)
    return ktan(y0, y1, 1 - 2 * (n & 1))


# ---- inverse trigonometry ----

PIO2C, PIC = 0x3FC90FDA, 0x40490FDA
ATANHI = [0x3EED6338, 0x3F490FDA, 0x3F7B985D, 0x3FC90FDA]
ATANLO = [0x31AC3769, 0x33222167, 0x33140FB4, 0x33A22168]
AT = [0x3EAAAAAB, 0xBE4CCCCC, 0x3E124924, 0xBDE38E38, 0x3DBA2E6E, 0xBD9D8795, 0x3D886B34,
      0xBD6EF16A, 0x3D4BDA59, 0xBD15A221, 0x3C8569D7]


def atan(x):
    hx = s32(x)
    ix = x & 0x7FFFFFFF
    if ix >= 0x50800000:
        return PIO2C if hx > 0 else neg(PIO2C)
    if ix < 0x3EE00000:
        if ix < 0x31000000:
            assert lt(ONE, A(HUGE, x))
            return x
        i = -1
    else:
        x = fabs(x)
        if ix < 0x3F300000:
            i = 0
            x = D(S(A(x, x), ONE), A(TWO, x))
        elif ix < 0x3F980000:
            i = 1
            x = D(S(x, ONE), A(x, ONE))
        elif ix < 0x401C0000:
            i = 2
            x = D(S(x, 0x3FC00000), A(ONE, M(0x3FC00000, x)))
        else:
            i = 3
            x = D(neg(ONE), x)
    z = M(x, x)
    w = M(z, z)
    s1 = M(z, horner(w, [AT[0], AT[2], AT[4], AT[6], AT[8], AT[10]]))
    s2 = M(w, horner(w, [AT[1], AT[3], AT[5], AT[7], AT[9]]))
    if i < 0:
        return S(x, M(x, A(s1, s2)))
    z = S(ATANHI[i], S(S(M(x, A(s1, s2)), ATANLO[i]), x))
    return neg(z) if hx < 0 else z


def atan2(y, x):
    hx, hy = s32(x), s32(y)
    ix, iy = x & 0x7FFFFFFF, y & 0x7FFFFFFF
    if x == 0x3F800000:
        return atan(y)
    m = ((hy >> 31) & 1) | ((hx >> 30) & 2)
    if iy >= 0x800000:
        if ix < 0x800000:
            return PIO2C | (y & SIGN)
        k = (iy - ix) >> 23
        if k > 60:
            z = PIO2C
        elif hx < 0 and k < -60:
            z = ZERO
        else:
            z = atan(fabs(D(y, x)))
        if m == 0:
            return z
        if m == 1:
            return neg(z)
        if m == 2:
            return S(PIC, S(z, 0x34222168))
        return S(S(z, 0x34222168), PIC)
    if m < 2:
        return y
    return PIC if m == 2 else neg(PIC)


PS = [0x3E2AAAAA, 0xBEA6B08F, 0x3E4E0AA8, 0xBD241146, 0x3A4F7F04, 0x3811EF08]
QS = [0xC019D138, 0x4001572C, 0xBF303360, 0x3D9DC62D]


def P(t):
    return M(t, horner(t, PS))


def Qp(t):
    return horner(t, [ONE] + QS)


def asin(x):
    pio2_hi, pio2_lo, pio4_hi = 0x3FC90FDB, 0xB33BBD2E, 0x3F490FDB
    hx = s32(x)
    ix = x & 0x7FFFFFFF
    if ix == 0x3F800000:
        return A(M(x, pio2_hi), M(x, pio2_lo))
    if ix > 0x3F800000:
        return D(S(x, x), S(x, x))
    if ix < 0x3F000000:
        if ix < 0x32000000:
            return x
        t = M(x, x)
        return A(x, M(x, D(P(t), Qp(t))))
    w = S(ONE, fabs(x))
    t = M(w, HALF)
    p = P(t)
    q = Qp(t)
    s = sqrt(t)
    if ix >= 0x3F79999A:
        w = D(p, q)
        u = A(s, M(s, w))
        t = S(pio2_hi, S(A(u, u), pio2_lo))
    else:
        w = lo(s)
        c = D(S(t, M(w, w)), A(s, w))
        r = D(p, q)
        p = S(M(A(s, s), r), S(pio2_lo, A(c, c)))
        q = S(pio4_hi, A(w, w))
        t = S(pio4_hi, S(p, q))
    return t if hx > 0 else neg(t)


def acos(x):
    pio2_hi, pio2_lo = 0x3FC90FDA, 0x33A22168
    hx = s32(x)
    ix = x & 0x7FFFFFFF
    if ix == 0x3F800000:
        return ZERO if hx > 0 else PIC
    if ix > 0x3F800000:
        return D(S(x, x), S(x, x))
    if ix < 0x3F000000:
        if ix <= 0x23000000:
            return A(pio2_hi, pio2_lo)
        z = M(x, x)
        r = D(P(z), Qp(z))
        return S(pio2_hi, S(x, S(pio2_lo, M(x, r))))
    if hx < 0:
        z = M(A(ONE, x), HALF)
        s = sqrt(z)
        r = D(P(z), Qp(z))
        w = S(M(r, s), pio2_lo)
        return S(PIC, A(A(s, w), A(s, w)))
    z = M(S(ONE, x), HALF)
    s = sqrt(z)
    df = lo(s)
    c = D(S(z, M(df, df)), A(s, df))
    r = D(P(z), Qp(z))
    w = A(M(r, s), c)
    return A(A(df, w), A(df, w))


# ---- logarithm and power ----

def log(x):
    ln2_hi, ln2_lo = 0x3F317180, 0x3717F7D1
    Lg = [None, 0x3F2AAAAA, 0x3ECCCCCC, 0x3E924925, 0x3E638E29, 0x3E3A3324, 0x3E1CD04E, 0x3E178896]
    third = 0x3EAAAAAA
    if ef(x) == 0:
        return 0xFFFFFFFF
    if x & SIGN:
        return D(S(x, x), ZERO)
    k = ef(x) - 127
    m = x & 0x7FFFFF
    i = (m + 0x4AFB20) & 0x800000
    xn = m | (i ^ 0x3F800000)
    k += i >> 23
    f = S(xn, ONE)
    if ((x + 15) & 0x7FFFFF) < 16:
        if eq(f, ZERO):
            if k == 0:
                return ZERO
            dk = to_float(k)
            return A(M(dk, ln2_hi), M(dk, ln2_lo))
        R = M(M(f, f), S(HALF, M(third, f)))
        if k == 0:
            return S(f, R)
        dk = to_float(k)
        return S(M(dk, ln2_hi), S(S(R, M(dk, ln2_lo)), f))
    s = D(f, A(TWO, f))
    dk = to_float(k)
    z = M(s, s)
    w = M(z, z)
    t1 = M(w, horner(w, [Lg[2], Lg[4], Lg[6]]))
    t2 = M(z, horner(w, [Lg[1], Lg[3], Lg[5], Lg[7]]))
    R = A(t2, t1)
    if ((m - 0x30A3D0) | (0x35C288 - m)) > 0:
        hfsq = M(M(HALF, f), f)
        if k == 0:
            return S(f, S(hfsq, M(s, A(hfsq, R))))
        return S(M(dk, ln2_hi), S(S(hfsq, A(M(s, A(hfsq, R)), M(dk, ln2_lo))), f))
    if k == 0:
        return S(f, M(s, S(f, R)))
    return S(M(dk, ln2_hi), S(S(M(s, S(f, R)), M(dk, ln2_lo)), f))


def pow_(x, y):
    bp, dp_h, dp_l = [ONE, 0x3FC00000], [ZERO, 0x3F15C000], [ZERO, 0x35D1CFDC]
    L1, L2, L3, L4, L5, L6 = 0x3F199999, 0x3EDB6DB7, 0x3EAAAAAB, 0x3E8BA304, 0x3E6C3254, 0x3E53F142
    E1, E2, E3, E4, E5 = 0x3E2AAAAA, 0xBB360B60, 0x388AB354, 0xB5DDEA0E, 0x3331BB4B
    lg2, lg2_h, lg2_l = 0x3F317217, 0x3F317200, 0x35BFBE8C
    ovt = 0x3338AA3B
    cp, cp_h, cp_l = 0x3F76384E, 0x3F763800, 0x369DC39F
    ivln2, ivln2_h, ivln2_l = 0x3FB8AA3A, 0x3FB8AA00, 0x36ECA56F
    third = 0x3EAAAAAA
    hx, hy = s32(x), s32(y)
    ix, iy = x & 0x7FFFFFFF, y & 0x7FFFFFFF
    if iy < 0x800000:
        return ONE
    yisint = 0
    if hx < 0:
        if iy >= 0x4B800000:
            yisint = 2
        elif iy >= 0x3F800000:
            e = (iy >> 23) - 127
            j = iy >> (23 - e)
            if (j << (23 - e)) == iy:
                yisint = 2 - (j & 1)
    if not (iy >= 0x4B800000 and hx < 0):
        if iy == 0x3F800000:
            return x if hy > 0 else D(ONE, x)
        if hy == 0x40000000:
            return mul_read(x, x)
        if hy == 0x3F000000 and hx >= 0:
            return sqrt(x)
    ax = fabs(x)
    if ix < 0x800000 or ix == 0x3F800000:
        z = ax
        if hy < 0:
            z = D(ONE, z)
        if hx < 0:
            if ix == 0x3F800000 and yisint == 0:
                z = D(S(z, z), S(z, z))
            elif yisint == 1:
                z = neg(z)
        return z
    if hx < 0 and yisint == 0:
        return D(S(x, x), S(x, x))
    if iy > 0x4D000000:
        if ix < 0x3F7FFFF8:
            return 0x7FFFFFFF if hy < 0 else ZERO
        if ix > 0x3F800007:
            return 0x7FFFFFFF if hy > 0 else ZERO
        t = S(ax, ONE)
        w = M(M(t, t), S(HALF, M(t, S(third, M(t, 0x3E800000)))))
        u = M(ivln2_h, t)
        v = S(M(t, ivln2_l), M(w, ivln2))
        t1 = lo(A(u, v))
        t2 = S(v, S(t1, u))
    else:
        n = ef(ix) - 127
        j = ix & 0x7FFFFF
        ix = j | 0x3F800000
        if j < 0x1CC472:
            k = 0
        elif j < 0x5DB3D7:
            k = 1
        else:
            k = 0
            n += 1
            ix = j | 0x3F000000
        axn = ix
        u = S(axn, bp[k])
        v = D(ONE, A(axn, bp[k]))
        s = M(u, v)
        s_h = lo(s)
        t_h = ((ix >> 1) | 0x20000000) + 0x00040000 + (k << 21)
        t_l = S(axn, S(t_h, bp[k]))
        s_l = M(v, S(S(u, M(s_h, t_h)), M(s_h, t_l)))
        s2 = M(s, s)
        r = M(M(s2, s2), horner(s2, [L1, L2, L3, L4, L5, L6]))
        r = A(r, M(s_l, A(s_h, s)))
        s2 = M(s_h, s_h)
        t_h = lo(A(A(0x40400000, s2), r))
        t_l = S(r, S(S(t_h, 0x40400000), s2))
        u = M(s_h, t_h)
        v = A(M(s_l, t_h), M(t_l, s))
        p_h = lo(A(u, v))
        p_l = S(v, S(p_h, u))
        z_h = M(cp_h, p_h)
        z_l = A(A(M(cp_l, p_h), M(p_l, cp)), dp_l[k])
        t = to_float(n)
        t1 = lo(A(A(A(z_h, z_l), dp_h[k]), t))
        t2 = S(z_l, S(S(S(t1, t), dp_h[k]), z_h))
    s = neg(ONE) if (hx < 0 and yisint == 1) else ONE
    y1 = lo(y)
    p_l = A(mul_read(S(y, y1), t1), mul_read(y, t2))
    p_h = mul_read(y1, t1)
    z = A(p_l, p_h)
    j = s32(z)
    i = j & 0x7FFFFFFF
    if j > 0:
        if i > 0x43010000 or (i == 0x43010000 and lt(S(z, p_h), A(p_l, ovt))):
            return M(M(s, HUGE), HUGE)
    else:
        if i > 0x42FC0000 or (i == 0x42FC0000 and le(p_l, S(z, p_h))):
            return M(M(s, TINY), TINY)
    e = (i >> 23) - 127
    n = 0
    if i > 0x3F000000:
        n = s32(j + (0x800000 >> (e + 1)))
        e = ((n & 0x7FFFFFFF) >> 23) - 127
        t = (n & ~(0x7FFFFF >> e)) & 0xFFFFFFFF
        n = ((n & 0x7FFFFF) | 0x800000) >> (23 - e)
        if j < 0:
            n = -n
        p_h = S(p_h, t)
    t = lo(A(p_l, p_h))
    u = M(t, lg2_h)
    v = A(M(S(p_l, S(t, p_h)), lg2), M(t, lg2_l))
    z = A(u, v)
    w = S(v, S(z, u))
    t = M(z, z)
    t1 = S(z, M(t, horner(t, [E1, E2, E3, E4, E5])))
    r = S(D(M(z, t1), S(t1, TWO)), A(w, M(z, w)))
    z = S(ONE, S(r, z))
    j = s32(z + (n << 23))
    if j < 0x800000:
        z = scalbn(z, n)
    else:
        z = j & 0xFFFFFFFF
    return z ^ (s & SIGN)  # s * z for s = +-1, exact also for exponent field 255


# ---- tables ----

def f32(text):
    """Pattern of a decimal literal as the C++ compiler reads it (rounded to nearest)."""
    v = Q(text)
    if v == 0:
        return SIGN if text.startswith('-') else 0
    return pattern((1 if v > 0 else -1) * round_frac(abs(v), 24, 'n'))


def row(args, result, note=""):
    a = ", ".join(f"0x{p:08X}u" for p in args)
    c = f"  // {note}" if note else ""
    return f"    {{{a}, 0x{result:08X}u}},{c}"


def main():
    print("// 2/pi bytes:", ", ".join(f"0x{b:02X}" for b in IPIO2))
    anchors = {"sin 0.5": (sin(0x3F000000), 0x3EF57744), "sin 1": (sin(ONE), 0x3F576AA5),
               "cos 1": (cos(ONE), 0x3F0A5141), "sin -1": (sin(0xBF800000), 0xBF576AA5),
               "sqrt 2": (sqrt(TWO), 0x3FB504F3)}
    for name, (got, want) in anchors.items():
        assert got == want, (name, hex(got), hex(want))
    print("// anchors of the routines' documentation hold")

    unary = {
        "sine": (sin, ["0x00000000", "0x80000000", "0x31800000", "0xB1800000", "0x3F000000",
                       "0x3F800000", "0xBF800000", "0x3F490FD8", "0x3F490FD9", "0xBF490FD9",
                       "0x3FC90FDB", "0x3FC90FD5", "0xBFC90FDB", "0x40490FDB", "0x4016CBE4",
                       "0x40C90FDB", "0x41C90FDB", "0x43490F80", "0x43490F81", "0x471C4000",
                       "0x49742400", "0x5EA3D7B4", "0x7F7FFFFF", "0x7F800000", "0xFF7FFFFF",
                       "0x00400000"]),
        "cosine": (cos, ["0x00000000", "0x80000000", "0x31800000", "0x3F000000", "0x3F800000",
                         "0xBF800000", "0x3E99999A", "0x3F480001", "0x3F490FD8", "0x3F490FD9",
                         "0x3FC90FDB", "0x40490FDB", "0x471C4000", "0x49742400", "0x7F7FFFFF"]),
        "tangent": (tan, ["0x00000000", "0x80000000", "0x3F000000", "0x3F2CA140", "0xBF2CA140",
                          "0x3F490FDA", "0x3F490FDB", "0x3F800000", "0x3FC90FDB", "0xBFC90FDB",
                          "0x40490FDB", "0x49742400", "0x7F7FFFFF"]),
        "sqrt": (sqrt, ["0x40800000", "0x40000000", "0xBF800000", "0x80000000", "0x00400000",
                        "0x3F800000", "0x3F800001", "0x40400000", "0x00800000", "0x7F7FFFFF",
                        "0x7F800000", "0x7FFFFFFF", "0x4B000001"]),
        "floor": (floor, ["0xBF000000", "0x80000000", "0x40200000", "0xC0200000", "0x501502F9",
                          "0x3F000000", "0x00000000", "0x80400000", "0x3F800000", "0xBF800000",
                          "0x4AFFFFFF", "0xCAFFFFFF", "0xC0000000", "0x7F800000", "0x3F7FFFFF"]),
        "atan": (atan, ["0x51BA43B7", "0xD1BA43B7", "0x2EDBE6FF", "0x00000000", "0x80000000",
                        "0x3EDFFFFF", "0x3EE00000", "0x3F000000", "0x3F300000", "0x3F800000",
                        "0xBF800000", "0x3F980000", "0x40000000", "0x401C0000", "0x42C80000",
                        "0x507FFFFF", "0x7F800000"]),
        "asin": (asin, ["0x40000000", "0xBFC00000", "0x3F800000", "0xBF800000", "0x00000000",
                        "0x31FFFFFF", "0x3E800000", "0x3F000000", "0xBF000000", "0x3F400000",
                        "0x3F79999A", "0x3F7FFFFF", "0x7F800000"]),
        "acos": (acos, ["0xBFC00000", "0x40000000", "0x3F800000", "0xBF800000", "0x00000000",
                        "0x80000000", "0x23000000", "0x23000001", "0x3E800000", "0x3F000000",
                        "0xBF000000", "0x3F400000", "0xBF7FFFFF", "0x3F7FFFFF"]),
        "log": (log, ["0x3F800000", "0x00000000", "0x80000000", "0x00400000", "0xBF800000",
                      "0x40000000", "0x402DF854", "0x3F000000", "0x3F800001", "0x3F7FFFFF",
                      "0x41200000", "0x3FB504F3", "0x7F7FFFFF", "0x7F800000", "0x00800000",
                      "0x3F8CCCCD", "0x3FC00000"]),
    }
    for name, (fn, args) in unary.items():
        print(f"// {name}")
        for a in args:
            p = int(a, 16)
            print(row([p], fn(p)))

    print("// atan2 (y, x)")
    for y, x in [("0x00000000", "0xBF800000"), ("0x80000000", "0xBF800000"),
                 ("0x3F800000", "0x00000000"), ("0xBF800000", "0x00000000"),
                 ("0x3F000000", "0x3F800000"), ("0x00000000", "0x00000000"),
                 ("0x80000000", "0x80000000"), ("0x00000000", "0x3F000000"),
                 ("0x3F800000", "0x3F000000"), ("0x3F800000", "0xBF000000"),
                 ("0xBF800000", "0xBF000000"), ("0x7F000000", "0x3F800001"),
                 ("0x1F000000", "0xC0000000"), ("0x1F000000", "0x40000000"),
                 ("0x40400000", "0x40800000"), ("0x3F800000", "0x7F800000")]:
        print(row([int(y, 16), int(x, 16)], atan2(int(y, 16), int(x, 16))))

    print("// pow (x, y)")
    for x, y in [("0x40400000", "0x00000000"), ("0x80000000", "0x00000000"),
                 ("0xC0A00000", "0x3F800000"), ("0x40400000", "0x40000000"),
                 ("0x40800000", "0x3F000000"), ("0xC0800000", "0x3F000000"),
                 ("0x00000000", "0xBF800000"), ("0x80000000", "0xBF800000"),
                 ("0x40000000", "0x43480000"), ("0x40000000", "0x4E6E6B28"),
                 ("0x3F000000", "0x4E6E6B28"), ("0x40000000", "0xCE6E6B28"),
                 ("0x40000000", "0x40400000"), ("0xC0000000", "0x40400000"),
                 ("0xC0000000", "0x40800000"), ("0x40000000", "0xBF800000"),
                 ("0x40000000", "0xC0000000"), ("0x41200000", "0x3FC00000"),
                 ("0x3F800000", "0x4E6E6B28"), ("0xBF800000", "0x3FC00000"),
                 ("0xBF800000", "0x40400000"), ("0x40000000", "0x43000000"),
                 ("0x40000000", "0xC3160000"), ("0x3F800001", "0x4E6E6B28"),
                 ("0x3F7FFFFF", "0x4E6E6B28"), ("0x402DF854", "0x3F000001"),
                 ("0x3FC00000", "0x41200000"), ("0x00000000", "0x40400000"),
                 ("0x80000000", "0x40400000"), ("0x80000000", "0xC0400000"),
                 ("0x4129CC7B", "0xBFA737E9"), ("0x3E511651", "0x3FDC9B4B"),
                 ("0x4152EB92", "0x40B68084"),
                 ("0x7F800000", "0x40000000"), ("0x7FC00000", "0x40000000"),
                 ("0xFF800001", "0x40000000"), ("0x3F800001", "0x7F800000"),
                 ("0x3F800001", "0x7FC00000"), ("0x3F7FFFFF", "0x7F800000"),
                 ("0x3F800001", "0xFF800000"), ("0x40000000", "0x43008000"),
                 ("0xBFC00000", "0x435B0000"), ("0x7F800000", "0x3F800000"),
                 ("0x7F800000", "0x3F000000"), ("0x7F800000", "0xBF800000")]:
        print(row([int(x, 16), int(y, 16)], pow_(int(x, 16), int(y, 16))))

    print("// scalbn (x, n)")
    for x, n in [(ONE, 128), (ONE, 200), (ONE, -200), (0xBF800000, 200), (0xBF800000, -200),
                 (ONE, 0x7FFFFFFF), (0x00400000, 5), (0x80000000, 3), (0x40400000, -2),
                 (0x3F800000, -126), (0x3F800000, -127), (0x7F7FFFFF, 1)]:
        print(f"    {{0x{x:08X}u, {n if n < 0x7FFFFFFF else 'INT32_MAX'}, 0x{scalbn(x, n):08X}u}},")

    print("// tangent kernel (x, y = 0, k)")
    for x, k in [(0, -1), (0x80000000, -1), (0x00400000, -1), (0x80400000, -1), (0x31000000, -1),
                 (0x31000000, 1), (0x3F000000, -1), (0xBF000000, -1), (0x3F400000, -1),
                 (0x3F400000, 1), (0xBF400000, 1)]:
        print(f"    {{0x{x:08X}u, {k}, 0x{ktan(x, ZERO, k):08X}u}},")

    print("// huge reduction of 1e6 = 2^12 * (244 + 36/256), by precision: n, y0, y1")
    for prec in (0, 1, 2):
        print(f"    // {prec}:", rem_huge([to_float(244), to_float(36), ZERO], 12, 2, prec, IPIO2))

    print("// reduction: x -> n, y0, y1 (path)")
    for a in ["0x3F490FD8", "0x3F490FD9", "0x3FC90FDB", "0x3FC90FD5", "0xBFC90FD5", "0xBF800000",
              "0x4016CBE4", "0x40490FDB", "0x41C90FDB", "0x43490F80", "0x43490F81", "0x471C4000",
              "0x49742400", "0xC9742400", "0x7F800000", "0x4A490FDB"]:
        tr = []
        n, y0, y1 = rem_pio2(int(a, 16), tr)
        print(f"    {{{a}u, {n}, 0x{y0:08X}u, 0x{y1:08X}u}},  // {tr}")


# ---- the animation toolkit's standard bone scheme ----

def anim_sine(x):
    """fdlibm's sine kernel without reduction: r by Horner from S6, result (x + 0) + (z x) r."""
    z = M(x, x)
    r = A(0xB2D72F34, M(0x2F2EC9D3, z))
    for c in (0x3638EF1B, 0xB9500D01, 0x3C088889, 0xBE2AAAAB):
        r = A(c, M(r, z))
    return A(A(x, ZERO), M(M(z, x), r))


def slerp_weights(s, d, arc_cosine, sine):
    """The slerp weights: 1 - s and s from a cosine d of 0.999 on, else sin((1 - s) theta) k and
    sin(s theta) k with k = 1 / sin theta."""
    w1, w2 = S(ONE, s), s
    if lt(d, f32("0.999")):
        theta = arc_cosine(d)
        k = D(ONE, sine(theta))
        w1 = M(sine(M(w1, theta)), k)
        w2 = M(sine(M(s, theta)), k)
    return w1, w2


def anim_slerp(q1, t1, q2, t2, s):
    """Interpolate steps 2 to 6: (quaternion, translation, q2 as left in place)."""
    t = [A(A(a, ZERO), M(S(b, a), s)) for a, b in zip(t1, t2)]
    d = A(A(A(M(q1[0], q2[0]), M(q1[1], q2[1])), M(q1[2], q2[2])), M(q1[3], q2[3]))
    if lt(d, ZERO):
        d = neg(d)
        q2 = [neg(c) for c in q2]
    w1, w2 = slerp_weights(s, d, acos, anim_sine)
    q = [A(M(b, w2), M(a, w1)) for a, b in zip(q1, q2)]
    return q, t, q2


def anim_interpolate(k1, k2, time):
    (tm1, q1, t1), (tm2, q2, t2) = k1, k2
    s = D(S(time, tm1), S(tm2, tm1))
    return anim_slerp(q1, t1, q2, t2, s)


def anim_apply(q):
    x, y, z, w = q
    tw = lambda v: M(v, TWO)  # the plain sum v + v: an exact doubling
    return [S(ONE, tw(A(M(y, y), M(z, z)))), tw(A(M(x, y), M(z, w))), tw(S(M(x, z), M(y, w))),
            tw(S(M(x, y), M(z, w))), S(ONE, tw(A(M(x, x), M(z, z)))), tw(A(M(y, z), M(x, w))),
            tw(A(M(x, z), M(y, w))), tw(S(M(y, z), M(x, w))), S(ONE, tw(A(M(x, x), M(y, y))))]


def anim_tables():
    h = lambda v: ", ".join(f"0x{p:08X}u" for p in v)
    print("// animation sine: x -> result")
    for x in ["0.5", "1.0", "0.7853982", "-0.25", "3.0"]:
        print(f"    {{0x{f32(x):08X}u, 0x{anim_sine(f32(x)):08X}u}},  // {x}")
    V = lambda *xs: [f32(x) for x in xs]
    keys = {
        "quarter turn": ((f32("0"), V("0", "0", "0", "1"), V("0", "0", "0")),
                         (f32("2"), V("0", "0", "0.70710677", "0.70710677"), V("2", "4", "-6")), f32("0.5")),
        "opposite sign": ((f32("0"), V("0", "0", "0", "1"), V("1", "1", "1")),
                          (f32("1"), V("0", "0", "-0.70710677", "-0.70710677"), V("3", "1", "0")), f32("0.75")),
        "nearly equal": ((f32("1"), V("0", "0", "0.01", "0.99995"), V("0", "0", "0")),
                         (f32("3"), V("0", "0", "0.02", "0.9998"), V("1", "2", "3")), f32("1.5")),
        "s = 0": ((f32("1"), V("0.1", "0.2", "0.3", "0.9273618"), V("5", "6", "7")),
                  (f32("2"), V("0.1", "0.2", "0.3", "0.9273618"), V("8", "9", "10")), f32("1")),
    }
    print("// interpolate: name -> quaternion, translation, k2 quaternion after")
    for name, (k1, k2, time) in keys.items():
        q, t, q2 = anim_interpolate(k1, k2, time)
        print(f"    // {name}\n    {{{h(q)}}}, {{{h(t)}}}, {{{h(q2)}}},")
    print("// blend alpha 0.3: name -> quaternion, translation")
    for name, (k1, k2, _) in keys.items():
        q, t, _ = anim_slerp(k1[1], k1[2], k2[1], k2[2], f32("0.3"))
        print(f"    // {name}\n    {{{h(q)}}}, {{{h(t)}}},")
    q, _, _ = anim_interpolate(*keys["quarter turn"])
    print("// apply of the quarter turn's result: right, up, at")
    print(f"    {{{h(anim_apply(q))}}},")


# ---- the slerp set-up's sine and arc cosine, the compressed bone scheme (id 2), splines ----

def set_up_sine(x):
    """The set-up's entry shape: x + ((z x) s), s by Horner from c6, no (x + 0) first."""
    z = M(x, x)
    s = M(0x2F2EC9D3, z)
    for c in (0xB2D72F34, 0x3638EF1B, 0xB9500D01, 0x3C088889):
        s = M(A(s, c), z)
    s = A(s, 0xBE2AAAAB)
    return A(x, M(M(z, x), s))


def set_up_acos(m):
    """Step 4 of the set-up: the arc cosine on the set-up's own ratio constants (below)."""
    return anim_slerp_acos(m)


def expand(h):
    if h & 0x7FFF == 0:
        return SIGN if h & 0x8000 else 0
    return ((h & 0x8000) << 16) | 0x38000000 | ((h & 0x7FFF) << 12)


def scheme2_slerp(a, b, s, d):
    w1, w2 = slerp_weights(s, d, set_up_acos, set_up_sine)
    return [A(M(y, w2), M(x, w1)) for x, y in zip(a, b)]


def scheme2_interpolate(k1, k2, time, offset, scale):
    (tm1, q1, t1), (tm2, q2, t2) = k1, k2
    s = D(S(time, tm1), S(tm2, tm1))
    q1, q2 = [expand(h) for h in q1], [expand(h) for h in q2]
    d = A(A(A(M(q1[0], q2[0]), M(q1[1], q2[1])), M(q1[2], q2[2])), M(q1[3], q2[3]))
    t = [A(M(A(expand(a), M(S(expand(b), expand(a)), s)), sc), of)
         for a, b, sc, of in zip(t1, t2, scale, offset)]
    if lt(d, ZERO):
        q2, d = [neg(c) for c in q2], neg(d)
    return scheme2_slerp(q1, q2, s, d), t


def scheme2_tables():
    h = lambda v: ", ".join(f"0x{p:08X}u" for p in v)
    print("// set-up sine, both entry shapes: x -> set-up shape, standard scheme shape")
    for x in [0x3F000000, 0x3FC90FDB, 0x3B92A47D, 0x00000001, 0x80000001, 0x007FFFFF, 0x807FFFFF, 0x80000000]:
        print(f"    {{0x{x:08X}u, 0x{set_up_sine(x):08X}u, 0x{anim_sine(x):08X}u}},")
    print("// both arc cosine roads: m -> set-up, library")
    for m in [0x00000000, 0x23000000, 0x23000001, 0x3E800000, 0x3F000000, 0x3F400000, 0x3F7FBE76, 0x3F7FFFFF]:
        print(f"    {{0x{m:08X}u, 0x{set_up_acos(m):08X}u, 0x{acos(m):08X}u}},")
    V = lambda *xs: [f32(x) for x in xs]
    cases = {
        "quarter turn about z": ((f32("0"), [0, 0, 0, 0x7800], [0, 0, 0]),
                                 (f32("2"), [0, 0, 0x76A1, 0x76A1], [0x7800, 0x7C00, 0xF800]), f32("0.5"),
                                 V("10", "0", "-1"), V("2", "1", "0.5")),
        "negative dot": ((f32("0"), [0, 0, 0, 0x7800], [0, 0, 0]),
                         (f32("1"), [0, 0, 0xF6A1, 0xF6A1], [0x7800, 0, 0]), f32("0.25"),
                         V("0", "0", "0"), V("1", "1", "1")),
        "d = 0.999 (linear)": ((f32("0"), [0, 0, 0, 0x7800], [0, 0, 0]),
                               (f32("1"), [0, 0, 0x6B83, 0x77FE], [0, 0, 0]), f32("0.5"),
                               V("0", "0", "0"), V("1", "1", "1")),
    }
    print("// scheme 2 interpolate: name -> quaternion, translation")
    for name, (k1, k2, time, off, sc) in cases.items():
        q, t = scheme2_interpolate(k1, k2, time, off, sc)
        print(f"    // {name}\n    {{{h(q)}}}, {{{h(t)}}},")
    print("// scheme 2 slerp at d = 0.999 and the float below: weights for s = 0.3 of (1,0,0,0),(0,1,0,0)")
    for d in [f32("0.999"), f32("0.999") - 1]:
        print(f"    // d 0x{d:08X}\n    {{{h(scheme2_slerp([ONE, 0, 0, 0], [0, ONE, 0, 0], f32('0.3'), d))}}},")


# ---- splines ----

def spline_tables():
    """The twelve 257-entry tables W3 W2 W1 W0 D3 D2 D1 D0 S3 S2 S1 S0, Horner order as written."""
    SIX, TWO_, THREE, FOUR, M3, P3 = f32("6"), f32("2"), f32("3"), f32("4"), f32("-3"), f32("3")
    out = [[] for _ in range(12)]
    for i in range(257):
        g = D(to_float(i), f32("256"))
        m3g, p3g, ng = M(M3, g), M(P3, g), neg(g)
        v = [D(M(g, M(g, g)), SIX),
             D(A(M(g, A(M(A(m3g, THREE), g), THREE)), ONE), SIX),
             D(A(M(g, M(g, S(p3g, SIX))), FOUR), SIX),
             D(A(M(g, S(M(A(ng, THREE), g), THREE)), ONE), SIX),
             D(M(g, g), TWO_),
             D(A(M(g, A(m3g, TWO_)), ONE), TWO_),
             D(M(A(p3g, f32("-4")), g), TWO_),
             D(A(M(A(ng, TWO_), g), f32("-1")), TWO_),
             g, A(m3g, ONE), S(p3g, TWO_), A(ng, ONE)]
        for k in range(12):
            out[k].append(v[k])
    return out


def spline_matrix(G):
    """M_G entries N(i, j) / g_G as console quotients, with N worked out exactly."""
    A_ = [[Q(0)] * G for _ in range(G)]
    for i in range(G):
        for j in range(G):
            A_[i][j] = Q(4) if i == j else Q(1) if abs(i - j) == 1 else Q(0)
    A_[0][1] = A_[G - 1][G - 2] = Q(2)
    inv = [[Q(int(i == j)) for j in range(G)] for i in range(G)]
    for c in range(G):
        p = A_[c][c]
        A_[c] = [x / p for x in A_[c]]
        inv[c] = [x / p for x in inv[c]]
        for r in range(G):
            if r != c and A_[r][c]:
                f = A_[r][c]
                A_[r] = [x - f * y for x, y in zip(A_[r], A_[c])]
                inv[r] = [x - f * y for x, y in zip(inv[r], inv[c])]
    t = [1, 4]
    while len(t) < G:
        t.append(4 * t[-1] - t[-2])
    gG = t[G - 2]
    N = [[6 * gG * inv[i][j] for j in range(G)] for i in range(G)]
    assert all(x.denominator == 1 for row in N for x in row)
    return gG, [[int(x) for x in row] for row in N], [[D(to_float(int(x)), to_float(gG)) for x in row] for row in N]


def spline_solve_open(q):
    n = len(q)
    G = min(n, 10)
    H = G // 2
    _, _, m = spline_matrix(G)
    c = [None] * (n + 2)
    for l in range(n):
        start, row = (0, l) if l < H else (l - H, H) if l < n - H else (n - G, l + G - n)
        p = []
        for a in range(3):
            acc = ZERO
            for k in range(G):
                acc = A(acc, M(m[row][k], q[start + k][a]))
            p.append(acc)
        c[l + 1] = p
    c[0], c[n + 1] = c[2], c[n - 1]
    return c


def spline_solve_closed(q):
    n = len(q)
    G = min(n, 10)
    H, K = G // 2, (G + 1) // 2 - 1
    seq = lambda x1, k: [1, x1][:k + 1] if k < 2 else (lambda l: l)(
        __import__("functools").reduce(lambda l, _: l + [4 * l[-1] - l[-2]], range(k - 1), [1, x1]))
    if G % 2:
        s, cdiv = seq(5, H), seq(3, H)[H]
    else:
        s, cdiv = seq(2, H), seq(4, H - 1)[H - 1]
    if G >= 2:
        for i in range(H - 1, -1, -2):
            s[i] = -s[i]
    r = D(ONE, to_float(cdiv))
    c = [None] * (n + 3)
    for i in range(n):
        p = []
        for a in range(3):
            acc = M(to_float(s[H]), q[i][a])
            if G > 1:
                for k in range(1, H + 1):
                    acc = A(acc, M(to_float(s[H - k]), q[(i + k) % n][a]))
            for k in range(1, K + 1):
                acc = A(acc, M(to_float(s[H - k]), q[(i - k) % n][a]))
            p.append(M(acc, r))
        c[i + 1] = p
    c[0], c[n + 1], c[n + 2] = c[n], c[1], c[2]
    return c


def spline_eval(c, closed, t, tables):
    V = len(c)
    a = t & 0x7FFFFFFF
    if lt(ONE, a):
        a = S(a, to_float(to_int(a))) if closed else ONE
    if a == ONE:
        seg, cell, e = V - 4, 255, ONE
    else:
        u = M(a, to_float(V - 3))
        seg = to_int(u)
        f = M(S(u, to_float(seg)), f32("256"))
        cell = to_int(f)
        e = S(f, to_float(cell))
    w = [A(tables[3 - k][cell], M(S(tables[3 - k][cell + 1], tables[3 - k][cell]), e)) for k in range(4)]
    out = []
    for ax in range(3):
        acc = ZERO
        for k in range(4):
            acc = A(acc, M(c[seg + k][ax], w[k]))
        out.append(acc)
    return out


def spline_cases():
    h = lambda v: ", ".join(f"0x{p:08X}u" for p in v)
    tables = spline_tables()
    print("// tables at i = 0, 1, 128, 255, 256: W3 W2 W1 W0 D3 D2 D1 D0")
    for i in (0, 1, 128, 255, 256):
        print(f"    {{{i}, {{{h([tables[k][i] for k in range(8)])}}}}},")
    for G in (4, 7, 10):
        gG, N, m = spline_matrix(G)
        print(f"// M_{G}: g = {gG}, N row 0 = {N[0]}, row 0 = {{{h(m[0])}}}")
    V3 = lambda *xs: [f32(x) for x in xs]
    pts = [V3("0", "0", "0"), V3("1", "2", "0"), V3("3", "-1", "0.5"), V3("4", "0", "1"), V3("6", "2.5", "-2"),
           V3("7", "1", "0")]
    ts = ["0", "0.1", "0.25", "0.5", "0.7", "1", "1.25"]
    for name, closed in (("open", False), ("closed", True)):
        c = spline_solve_closed(pts) if closed else spline_solve_open(pts)
        print(f"// {name} six points: internal points")
        print("    " + ", ".join(f"{{{h(p)}}}" for p in c) + ",")
        print(f"// {name} six points: t -> position")
        for t in ts:
            print(f"    {{0x{f32(t):08X}u, {{{h(spline_eval(c, closed, f32(t), tables))}}}}},  // {t}")


# ---- mip-map K over a world's triangles (mipmap_k_test.cpp) ----

def ee_sqrt(x):
    """The console square root: of the magnitude, rounded to nearest at 24 bits (the x87 root's
    64 bits round to the same single); a tiny result is 0."""
    x = normalise(x) & 0x7FFFFFFF
    if ef(x) == 0:
        return 0
    v = value(x)
    e = ilog2(v) // 2
    scaled = v * Q(2) ** (46 - 2 * e)
    m = isqrt(scaled.numerator // scaled.denominator)
    if 4 * scaled > (2 * m + 1) ** 2:
        m += 1
    if m >= 1 << 24:
        m >>= 1
        e += 1
    r = pattern(m * Q(2) ** (e - 23))
    return 0 if ef(r) == 0 else r


def mipk_measure(uv, pos, texels, density, total, count):
    """One triangle of the pass: (sum, count) after it."""
    (u0, v0), (u1, v1), (u2, v2) = uv
    a = S(A(S(A(S(M(u0, v1), M(u1, v0)), M(u1, v2)), M(u2, v1)), M(u2, v0)), M(u0, v2))
    e1 = [S(pos[1][i], pos[0][i]) for i in range(3)]
    e2 = [S(pos[2][i], pos[0][i]) for i in range(3)]
    c = [S(M(e1[1], e2[2]), M(e1[2], e2[1])), S(M(e1[2], e2[0]), M(e2[2], e1[0])),
         S(M(e1[0], e2[1]), M(e1[1], e2[0]))]
    area = M(ee_sqrt(A(A(M(c[0], c[0]), M(c[1], c[1])), M(c[2], c[2]))), HALF)
    t = M(to_float(texels), fabs(M(a, HALF)))
    if lt(ZERO, area) and lt(ONE, t):
        return A(total, ee_sqrt(fabs(D(M(area, density), t)))), count + 1
    return total, count


def mipk_tables():
    # The triangles of mipmap_k_test.cpp's bit-pinned case, in its order, on a 64 x 32 raster.
    tris = [
        ((("0.1", "0.2"), ("0.9", "0.15"), ("0.4", "0.85")),
         (("0.3", "1.7", "-2.2"), ("4.1", "0.9", "0.35"), ("-1.3", "2.6", "1.05"))),
        ((("0", "0"), ("2.5", "0.3"), ("0.7", "1.9")),
         (("10.5", "0", "3.3"), ("12.25", "0.75", "3"), ("10", "1.5", "5.5"))),
        ((("0.6", "0.1"), ("0.05", "0.3"), ("0.35", "0.95")),
         (("-7.75", "0.125", "0.6"), ("-6.1", "-0.4", "2.2"), ("-8.3", "1.35", "1.9"))),
    ]
    vx, vy = f32("0.7"), f32("0.55")
    density = D(to_float(640 * 448), M(A(vx, vx), A(vy, vy)))
    total, count = ZERO, 0
    for uv, pos in tris:
        total, count = mipk_measure([[f32(c) for c in p] for p in uv], [[f32(c) for c in p] for p in pos],
                                    64 * 32, density, total, count)
    mean = D(total, to_float(count))
    k = neg(D(log(mean), log(TWO)))
    field = to_int(M(k, 0x41800000))
    print(f"    // density 0x{density:08X}, sum 0x{total:08X}, count {count}, mean 0x{mean:08X}, "
          f"K 0x{k:08X}, field {field}")


# ---- the slerp set-up's own ratio, arc cosine and set-up (maths_test.cpp, mode slerp) ----
# The set-up's arc-sine ratio carries its own constants (one unit above the library's in the last
# place for most of them), so its arc cosine is written out again here on them.

ANIM_A = [0x3E2AAAAB, 0xBEA6B090, 0x3E4E0AA8, 0xBD241146, 0x3A4F7F04, 0x3811EF08]
ANIM_B = [0xC019D139, 0x4001572D, 0xBF303361, 0x3D9DC62E]


def anim_asin_ratio(z):
    p = M(ANIM_A[5], z)
    for c in (ANIM_A[4], ANIM_A[3], ANIM_A[2], ANIM_A[1]):
        p = M(A(p, c), z)
    p = A(p, ANIM_A[0])
    q = M(ANIM_B[3], z)
    for c in (ANIM_B[2], ANIM_B[1], ANIM_B[0]):
        q = M(A(q, c), z)
    q = A(q, ONE)
    return D(M(z, p), q)


def anim_slerp_acos(m):
    ix = m & 0x7FFFFFFF
    if ix >= 0x3F800000:
        return ZERO
    if ix < 0x3F000000:
        if ix <= 0x23000000:
            return 0x3FC90FDB
        return S(0x3FC90FDA, S(m, S(0x33A22168, M(m, anim_asin_ratio(M(m, m))))))
    y = M(S(ONE, m), HALF)
    s = sqrt(y)
    f = s & 0xFFFFF000
    c = D(S(y, M(f, f)), A(s, f))
    t = A(f, A(c, M(s, anim_asin_ratio(y))))
    return A(t, t)


def anim_slerp_setup(a, b):
    """The set-up record: from (4), to (4), angle, near."""
    d = A(A(A(M(a[1], b[1]), M(a[0], b[0])), M(a[2], b[2])), M(a[3], b[3]))
    if lt(d, ZERO):
        to = [neg(c) for c in b]
        m = ONE if lt(d, 0xBF800000) else neg(d)
    else:
        to = list(b)
        m = ONE if lt(ONE, d) else d
    theta = anim_slerp_acos(m)
    near = 1 if le(0x3F7FFF58, m) else 0
    fr = list(a)
    if not near:
        k = D(ONE, set_up_sine(theta))
        fr = [M(c, k) for c in fr]
        to = [M(c, k) for c in to]
    return fr + to + [theta, near]


def slerp_tables():
    print("// the set-up's ratio: z -> ratio")
    for z in [0x3D000000, 0x3E800000, 0x3E99999A, 0x3F000000, 0x3C23D70A, 0x3EFFFFFF]:
        print(f"    {{0x{z:08X}u, 0x{anim_asin_ratio(z):08X}u}},")
    print("// the set-up's arc cosine: m -> theta")
    for m in [0x3D000000, 0x3E800000, 0x3F000000, 0x3F3504F3, 0x3F666666, 0x3F7FBE76, 0x3F7FFF58,
              0x3EFFFFFF, 0x3E99999A]:
        print(f"    {{0x{m:08X}u, 0x{anim_slerp_acos(m):08X}u}},")
    print("// set-ups: from, to -> record")
    pairs = [([f32("0.1"), f32("0.7"), f32("-0.3"), f32("0.64")], [f32("-0.2"), f32("0.5"), f32("0.45"), f32("0.71")]),
             ([f32("0.6"), f32("-0.1"), f32("0.2"), f32("0.77")], [f32("-0.55"), f32("0.15"), f32("-0.25"), f32("-0.78")])]
    for a, b in pairs:
        r = anim_slerp_setup(a, b)
        print("    {" + ", ".join(f"0x{v:08X}u" for v in r[:9]) + f", {r[9]}}},")


if __name__ == "__main__":
    import sys
    modes = {"anim": anim_tables, "scheme2": scheme2_tables, "spline": spline_cases, "mipk": mipk_tables, "slerp": slerp_tables}
    modes.get(sys.argv[1] if sys.argv[1:] else "", main)()
