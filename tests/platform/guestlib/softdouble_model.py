#!/usr/bin/env python3
"""Works out the expected patterns of the soft-double and double-maths tests.

Soft doubles are modelled on exact rationals (no host floats): an operation takes the exact
value of its operands (a subnormal is a signed zero), computes the exact sum, product or
quotient and truncates it toward zero to 53 significant bits; a result below 2^-1022 is a
signed zero, one of 2^1024 or more a signed infinity. In an addition an operand whose exponent
is 64 or more below the other's is ignored altogether. (Aligning with a sticky bit and dropping
the guard bits gives exactly the truncated sum for operands that come from doubles; the model
does not repeat the shifting.) Specials follow the written rules; the NaN record packs to
0x7FF8000000000000 when it holds zeros.

The maths references are the true values to 40 digits (Python's decimal), rounded to the nearest
double; the tests allow the console routines a few units in the last place around them.

Run it to print the tables of softdouble_test.cpp and dmath_test.cpp:  python3 softdouble_model.py
"""
from decimal import Decimal, getcontext
from fractions import Fraction as Q

NAN = 0x7FF8000000000000
SIGN = 1 << 63
INF = 0x7FF0000000000000
MASK52 = (1 << 52) - 1


def fields(b):
    return b >> 63, (b >> 52) & 0x7FF, b & MASK52


def kind(b):
    s, e, f = fields(b)
    if e == 0:
        return "zero"
    if e == 0x7FF:
        return "inf" if f == 0 else "nan"
    return "num"


def value(b):
    s, e, f = fields(b)
    v = Q((1 << 52) | f) * Q(2) ** (e - 1075)
    return -v if s else v


def exponent(b):
    return ((b >> 52) & 0x7FF) - 1023


def quiet(b):
    return b | (1 << 51)


def trunc(v):
    """The pattern of a non-zero exact value truncated toward zero."""
    s = SIGN if v < 0 else 0
    a = abs(v)
    e = 0
    while a >= 2:
        a /= 2
        e += 1
    while a < 1:
        a *= 2
        e -= 1
    if e < -1022:
        return s
    if e >= 1024:
        return s | INF
    m = int(a * (1 << 52))  # floor: a is positive
    return s | ((e + 1023) << 52) | (m & MASK52)


def add(a, b):
    ka, kb = kind(a), kind(b)
    if ka == "nan":
        return quiet(a)
    if kb == "nan":
        return quiet(b)
    if ka == "inf":
        return NAN if kb == "inf" and (a ^ b) & SIGN else a
    if kb == "inf":
        return b
    if kb == "zero":
        if ka == "zero":
            return a & b & SIGN
        return a
    if ka == "zero":
        return b
    if abs(exponent(a) - exponent(b)) >= 64:
        return a if exponent(a) > exponent(b) else b
    v = value(a) + value(b)
    return 0 if v == 0 else trunc(v)


def sub(a, b):
    return add(a, b ^ SIGN)


def mul(a, b):
    ka, kb = kind(a), kind(b)
    s = (a ^ b) & SIGN
    if ka == "nan":
        return quiet(a & ~SIGN) | s
    if kb == "nan":
        return quiet(b & ~SIGN) | s
    if (ka, kb) in (("inf", "zero"), ("zero", "inf")):
        return NAN
    if "inf" in (ka, kb):
        return s | INF
    if "zero" in (ka, kb):
        return s
    return trunc(value(a) * value(b))


def div(a, b):
    ka, kb = kind(a), kind(b)
    s = (a ^ b) & SIGN
    if ka == "nan":
        return quiet(a)
    if kb == "nan":
        return quiet(b)
    if ka in ("inf", "zero"):
        return NAN if ka == kb else s | (INF if ka == "inf" else 0)
    if kb == "inf":
        return s
    if kb == "zero":
        return s | INF
    return trunc(value(a) / value(b))


def cmp(a, b):
    if "nan" in (kind(a), kind(b)):
        return 1

    def ext(x):
        k = kind(x)
        if k == "zero":
            return Q(0)
        if k == "inf":
            return Q(2) ** 2000 * (-1 if x & SIGN else 1)
        return value(x)
    x, y = ext(a), ext(b)
    return (x > y) - (x < y)


def exact(v):
    """Pattern of an exactly representable value (or one that truncates to it)."""
    return trunc(Q(v))


# ---- Operands ----
ONE = exact(1)
MAX = 0x7FEFFFFFFFFFFFFF
MIN_NORMAL = 0x0010000000000000
SUB_MIN = 0x0000000000000001
D01 = 0x3FB999999999999A  # 0.1 as written in source (round to nearest)
D02 = 0x3FC999999999999A  # 0.2
D03 = 0x3FD3333333333333  # 0.3


def hex64(b):
    return "0x%016X" % b


def cases():
    p = lambda e: exact(Q(2) ** e)  # noqa: E731
    neg = lambda b: b ^ SIGN  # noqa: E731
    add_cases = [
        (ONE, p(-53)), (ONE, neg(p(-53))), (ONE, neg(p(-63))), (ONE, neg(p(-64))), (ONE, neg(p(-70))),
        (neg(ONE), p(-53)), (D01, D02), (neg(D01), neg(D02)), (MAX, MAX), (MAX, p(970)), (MAX, p(971)),
        (MIN_NORMAL + 1, neg(MIN_NORMAL)), (MIN_NORMAL, neg(MIN_NORMAL + 1)), (SUB_MIN, 0), (SUB_MIN, ONE),
        (neg(SUB_MIN), SIGN), (SIGN, SIGN), (SIGN, 0), (exact(5), neg(exact(5))), (ONE + 1, neg(ONE)),
        (INF, neg(INF)), (INF, ONE), (neg(INF), neg(INF)), (ONE, 0x7FF0000000000001), (0xFFF4000000000000, ONE),
        (exact(3), exact(Q(1, 2))), (0x3FEFFFFFFFFFFFFF, p(-54)),
    ]
    sub_cases = [(ONE, p(-53)), (exact(5), exact(5)), (INF, INF), (ONE, NAN), (D03, D01), (SIGN, 0)]
    mul_cases = [
        (MAX, exact(2)), (MAX, exact(-2)), (MIN_NORMAL, exact(Q(1, 2))), (neg(MIN_NORMAL), exact(Q(1, 2))),
        (D01, exact(3)), (ONE + 1, ONE + 1), (0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF), (exact(3), D01),
        (0, INF), (INF, SIGN), (neg(INF), exact(-2)), (SIGN, exact(5)), (SUB_MIN, exact(Q(10) ** 300)),
        (NAN, exact(-1)), (exact(-1), 0x7FF0000000000001), (p(511), p(512)), (p(-511), p(-511)),
        (p(-512), p(-511)),
    ]
    div_cases = [
        (ONE, 0), (exact(-1), 0), (0, 0), (INF, INF), (ONE, INF), (exact(-1), INF), (INF, SIGN), (0, INF),
        (ONE, exact(3)), (exact(2), exact(3)), (ONE, exact(10)), (MAX, exact(Q(1, 2))),
        (MIN_NORMAL, exact(2)), (ONE, SUB_MIN), (SUB_MIN, 0), (SIGN, exact(3)), (NAN, 0), (exact(7), exact(7)),
        (exact(-7), exact(2)),
    ]
    cmp_cases = [
        (NAN, ONE), (ONE, NAN), (NAN, NAN), (0, SIGN), (SUB_MIN, 0), (SUB_MIN, neg(SUB_MIN)),
        (INF, INF), (neg(INF), neg(INF)), (neg(INF), INF), (INF, MAX), (MAX, INF), (neg(INF), neg(MAX)),
        (neg(MAX), neg(INF)), (ONE, exact(2)), (exact(-1), exact(-2)), (ONE, ONE), (exact(-1), ONE),
        (0, exact(-1)), (0, ONE), (exact(-1), SIGN), (ONE, 0), (ONE + 1, ONE), (exact(-1) + 1, exact(-1)),
    ]
    return add_cases, sub_cases, mul_cases, div_cases, cmp_cases


def print_binary(name, fn, rows):
    print(f"// {name}")
    for a, b in rows:
        print(f"    {{{hex64(a)}, {hex64(b)}, {hex64(fn(a, b))}}},")


def print_cmp(rows):
    print("// cmp")
    for a, b in rows:
        print(f"    {{{hex64(a)}, {hex64(b)}, {cmp(a, b)}}},")


# ---- Conversions (the written rules) ----

def dptoli(a):
    k = kind(a)
    if k in ("zero", "nan"):
        return 0
    s = a >> 63
    if k == "inf" or exponent(a) >= 31:
        return -(1 << 31) if s else (1 << 31) - 1
    v = int(abs(value(a)))
    return -v if s else v


def to_u32(a):
    k = kind(a)
    if k in ("zero", "nan") or a >> 63:
        return 0
    if k == "inf" or exponent(a) >= 32:
        return 0xFFFFFFFF
    return int(value(a))


def from_i32(v):
    return 0 if v == 0 else exact(v)


def from_i64(v):
    u = v & ((1 << 64) - 1)
    hi = (u >> 32) - ((u >> 31) & (1 << 32)) if u >= 1 << 32 else 0
    high = mul(mul(from_i32(hi), exact(65536)), exact(65536))
    lo32 = u & 0xFFFFFFFF
    lo = lo32 - (1 << 32) if lo32 & 0x80000000 else lo32
    low = from_i32(lo)
    if lo < 0:
        low = add(low, exact(1 << 32))
    return add(high, low)


def to_u64(a):
    if cmp(a, 0) < 0:
        return 0
    h = mul(a, exact(Q(1, 1 << 32)))
    v = to_u32(h) << 32
    if v >= 1 << 63:
        half = from_i64(v >> 1)
        vd = add(half, half)
    else:
        vd = from_i64(v)
    r = sub(a, vd)
    m = (1 << 64) - 1
    if cmp(r, 0) < 0:
        return (v - to_u32(sub(0, r))) & m
    return (v + to_u32(r)) & m


def to_i64(a):
    m = (1 << 64) - 1
    if cmp(a, 0) < 0:
        u = (-to_u64(sub(0, a))) & m
    else:
        u = to_u64(a)
    return u - (1 << 64) if u >> 63 else u


def conversions():
    print("// dptoli, func_005318f8")
    for a in [exact(Q(39, 10)), exact(Q(-39, 10)), exact(10 ** 10), exact(-10 ** 10), NAN, INF | SIGN,
              exact(Q(1, 2)), exact(2 ** 31), exact(-2 ** 31), exact(2 ** 31 - 1), SUB_MIN, exact(-1),
              exact(2 ** 32), exact(2 ** 32 - 1), INF, SIGN]:
        print(f"    {{{hex64(a)}, {dptoli(a)}, 0x{to_u32(a):X}u}},")
    print("// func_0052eac8")
    for v in [0, 1, -1, -(1 << 63), (1 << 63) - 1, (1 << 53) + 1, -((1 << 53) + 1), 0xFFFFFFFF, 0x80000000,
              -(1 << 62) - 1, 0x123456789ABCDEF]:
        print(f"    {{{v}ll, {hex64(from_i64(v))}}},")
    print("// func_0052ec28, func_0052ed30")
    for a in [exact(-1), exact(2 ** 64), exact(10 ** 19), exact(2 ** 63), exact(Q(39, 10)), NAN, INF,
              exact(Q(-39, 10)), exact(-2 ** 63), exact(10 ** 30), INF | SIGN, exact(-10 ** 30),
              exact(2 ** 64 - 2 ** 11)]:
        print(f"    {{{hex64(a)}, 0x{to_u64(a):X}ull, {to_i64(a)}ll}},")


# ---- Maths ----

getcontext().prec = 60


def dec(b):
    v = value(b)
    return Decimal(v.numerator) / Decimal(v.denominator)


def nearest(d):
    """The double nearest to a Decimal (ties do not occur for these references)."""
    v = Q(d)
    t = trunc(v)
    up = t + 1
    return up if abs(value(up) - v) < abs(value(t) - v) else t


def atan(x):
    # atan by halving the argument three times, then the series.
    k = 0
    while abs(x) > Decimal("0.1"):
        x = x / (1 + (1 + x * x).sqrt())
        k += 1
    s, t, n, x2 = Decimal(0), x, 1, x * x
    while abs(t) > Decimal(10) ** -55:
        s += t / n
        t = -t * x2
        n += 2
    return s * (2 ** k)


def acos(x):
    return 2 * atan(((1 - x) / (1 + x)).sqrt())


def maths():
    print("// log of the smallest subnormal: -1077 * ln2_hi + -1077 * ln2_lo")
    dk = exact(-1077)
    print("   ", hex64(add(mul(dk, 0x3FE62E42FEE00000), mul(dk, 0x3DEA39EF35793C76))))
    print("// references: fn, x, y, nearest double of the true value")
    xs = [exact(Q(1, 2)), exact(2), exact(10), exact(Q(3, 10)), exact(1000), exact(Q(1, 1000)),
          exact(Q(7, 8)), exact(Q(123456789, 1000)), exact(Q(1, 10 ** 200)), exact(Q(999, 1000))]
    for x in xs:
        print(f"    {{Fn::kLog, {hex64(x)}, 0, {hex64(nearest(dec(x).ln()))}}},")
    # Every subnormal reads as 2^-1077 once scaled: -1077 ln 2, -1077 log10 2.
    print(f"    {{Fn::kLog, {hex64(SUB_MIN)}, 0, {hex64(nearest(-1077 * Decimal(2).ln()))}}},")
    for x in xs:
        print(f"    {{Fn::kLog10, {hex64(x)}, 0, {hex64(nearest(dec(x).log10()))}}},")
    print(f"    {{Fn::kLog10, {hex64(SUB_MIN)}, 0, {hex64(nearest(-1077 * Decimal(2).log10()))}}},")
    for x in [exact(Q(1, 10)), exact(Q(-3, 10)), exact(Q(4, 10)), exact(Q(-6, 10)), exact(Q(7, 10)),
              exact(Q(-9, 10)), exact(Q(99, 100)), exact(Q(1, 2)), exact(Q(-1, 2)), exact(Q(1, 1 << 30))]:
        print(f"    {{Fn::kAcos, {hex64(x)}, 0, {hex64(nearest(acos(dec(x))))}}},")
    for x, y in [(exact(2), exact(Q(1, 2))), (exact(10), exact(Q(1, 3))), (exact(Q(3, 2)), exact(Q(-7, 3))),
                 (exact(Q(9, 10)), exact(100)), (exact(7), exact(Q(5, 2))), (exact(Q(1, 1000)), exact(Q(1, 7))),
                 (exact(2), exact(Q(-1, 10))), (exact(123), exact(Q(17, 10))), (exact(2), exact(3)),
                 (exact(10), exact(-2)), (exact(1 + Q(1, 1 << 30)), exact(1 << 32)),
                 (exact(Q(1, 2)), exact(1000)), (exact(-3), exact(5)), (exact(-3), exact(4))]:
        ref = (abs(dec(x)).ln() * dec(y)).exp() * (-1 if x >> 63 and int(dec(y)) % 2 else 1)
        print(f"    {{Fn::kPow, {hex64(x)}, {hex64(y)}, {hex64(nearest(ref))}}},")


if __name__ == "__main__":
    add_cases, sub_cases, mul_cases, div_cases, cmp_cases = cases()
    print_binary("add", add, add_cases)
    print_binary("sub", sub, sub_cases)
    print_binary("mul", mul, mul_cases)
    print_binary("div", div, div_cases)
    print_cmp(cmp_cases)
    conversions()
    maths()
