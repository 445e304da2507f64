#!/usr/bin/env python3
"""Works out the expected register patterns of the effect maths tests (math_test.cpp).

Built on the console float model of tests/platform/guestlib/fmath_model.py (exact rationals, no
host floats): the vector unit's add truncates the exact sum toward zero (flushing tiny results to
+0, clamping at the largest float), its multiply truncates the exact product, madd and msub
truncate the product and then the sum; the reciprocal square root takes the extended root and
quotient rounded to nearest, then the single rounded to nearest. The routines are written out
again in the order the effect code takes. For every case the script also says whether a
round-to-nearest adder would have given other bits (it must, somewhere in each routine).

Run it to print the tables:  python3 eff_math_model.py  (the keyed colour cases of keys_test.cpp:
python3 eff_math_model.py colour)
"""
import os
import sys
from fractions import Fraction as Q
from math import isqrt

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "platform", "guestlib"))
import fmath_model as fm  # noqa: E402

SIGN, MAXB = fm.SIGN, fm.MAXB
ONE = 0x3F800000
NEAREST = [False]   # the IEEE comparison run
DIFFERED = [False]


def finish(t, mode):
    if t == 0:
        return 0
    s = SIGN if t < 0 else 0
    a = abs(t)
    if a >= fm.MAXV:
        return s | MAXB
    if a < fm.MIN_NORMAL:
        return 0
    return s | fm.pattern(fm.round_frac(a, 24, mode))


def vadd(a, b):
    t = fm.value(fm.normalise(a)) + fm.value(fm.normalise(b))
    r = finish(t, 'z')
    if finish(t, 'n') != r:
        DIFFERED[0] = True
        if NEAREST[0]:
            return finish(t, 'n')
    return r


def vsub(a, b):
    return vadd(a, b ^ SIGN)


def vmul(a, b):
    return finish(fm.value(fm.normalise(a)) * fm.value(fm.normalise(b)), 'z')


def root64(v):
    """sqrt(v) rounded to nearest on 64 significant bits."""
    e = fm.ilog2(v) // 2
    q = e - 64
    scaled = v / Q(4) ** q
    n = scaled.numerator // scaled.denominator
    r = isqrt(n)
    # nearest: compare with (r + 1/2)^2
    if scaled > (Q(r) + Q(1, 2)) ** 2:
        r += 1
    return fm.round_frac(Q(r) * Q(2) ** q, 64, 'n')


def rsqrt(b):
    nb = fm.normalise(b) & 0x7FFFFFFF
    if nb == 0:
        return MAXB
    qx = fm.round_frac(1 / root64(fm.value(nb)), 64, 'n')
    if qx >= fm.MAXV:
        return MAXB
    r = fm.round_frac(qx, 24, 'n', emin=-149)
    return 0 if r < fm.MIN_NORMAL else fm.pattern(r)


def normalise(v):
    sq = [vmul(c, c) for c in v]
    n = vadd(vadd(vadd(sq[3], sq[0]), sq[1]), sq[2])
    q = rsqrt(n)
    return [vmul(c, q) for c in v], q


def quat_mul(a, b):
    p = [vmul(a[i], b[i]) for i in range(3)]
    w = vsub(vsub(vsub(vmul(a[3], b[3]), p[0]), p[1]), p[2])
    acc = [vmul(a[1], b[2]), vmul(a[2], b[0]), vmul(a[0], b[1])]
    acc = [vadd(acc[i], vmul(b[i], a[3])) for i in range(3)]
    acc = [vadd(acc[i], vmul(a[i], b[3])) for i in range(3)]
    yzx, zxy = [1, 2, 0], [2, 0, 1]
    xyz = [vsub(acc[i], vmul(b[yzx[i]], a[zxy[i]])) for i in range(3)]
    return xyz + [w]


def build_rotation(q):
    d = [vadd(c, c) for c in q]
    v13 = [vmul(q[i], d[i]) for i in range(4)]
    v14 = [vmul(c, d[0]) for c in q]
    v15 = [vmul(c, d[1]) for c in q]
    v16 = [vmul(c, d[2]) for c in q]
    r0 = [vsub(vsub(ONE, v13[1]), v13[2]), vsub(v14[1], v16[3]), vadd(v14[2], v15[3]), 0]
    r1 = [vadd(v15[0], v16[3]), vsub(vsub(ONE, v13[0]), v13[2]), vsub(v15[2], v14[3]), 0]
    r2 = [vsub(v16[0], v15[3]), vadd(v16[1], v14[3]), vsub(vsub(ONE, v13[0]), v13[1]), 0]
    return [r0, r1, r2, [0, 0, 0, ONE]]


def euler(a, b, c):
    h = [fm.mul(x, 0xBF000000) for x in (a, b, c)]
    ca, sa = fm.cos(h[0]), fm.sin(h[0])
    cb, sb = fm.cos(h[1]), fm.sin(h[1])
    cc, sc = fm.cos(h[2]), fm.sin(h[2])
    A = [vmul(sb, sc), vmul(sb, cc), vmul(cb, sc), vmul(cb, cc)]
    B = [A[3], A[2] ^ SIGN, A[1], A[0] ^ SIGN]
    return [vadd(vmul(A[i], ca), vmul(B[i], sa)) for i in range(4)]


def rotate_x(t):
    c, s = fm.cos(t), fm.sin(t)
    return [[ONE, 0, 0, 0], [0, c, s, 0], [0, s ^ SIGN, c, 0], [0, 0, 0, ONE]]


def rotate_y(t):
    c, s = fm.cos(t), fm.sin(t)
    return [[c, 0, s ^ SIGN, 0], [0, ONE, 0, 0], [s, 0, c, 0], [0, 0, 0, ONE]]


def combine(r, m):
    out = []
    for row in r:
        acc = [vmul(m[0][i], row[0]) for i in range(4)]
        acc = [vadd(acc[i], vmul(m[1][i], row[1])) for i in range(4)]
        acc = [vadd(acc[i], vmul(m[2][i], row[2])) for i in range(4)]
        out.append([vadd(acc[i], vmul(m[3][i], row[3])) for i in range(4)])
    return out


def axis_angle(angle, axis):
    v, _ = normalise([axis[0], axis[1], axis[2], 0])
    x, y, z = v[0], v[1], v[2]
    c, s = fm.cos(angle), fm.sin(angle)
    t = vsub(ONE, c)
    sq = [vmul(x, x), vmul(y, y), vmul(z, z)]
    diag = [vadd(sq[i], vmul(vsub(ONE, sq[i]), c)) for i in range(3)]
    v16 = [vmul(vmul(k, x), t) for k in (x, y, z)]
    v19 = [vmul(vmul(k, y), t) for k in (x, y, z)]
    v21 = [vmul(vmul(k, z), t) for k in (x, y, z)]
    v22 = [vmul(k, s) for k in (x, y, z)]
    r0 = [diag[0], vadd(v16[1], v22[2]), vsub(v16[2], v22[1]), 0]
    r1 = [vsub(v19[0], v22[2]), diag[1], vadd(v19[2], v22[0]), 0]
    r2 = [vadd(v21[0], v22[1]), vsub(v21[1], v22[0]), diag[2], 0]
    return [r0, r1, r2, [0, 0, 0, ONE]], v


def f(text):
    return fm.f32(text)


# ---- keyed colour tracks (keys_test.cpp) ----

COLOR_SCALE = 0x3B808081


def sadd(a, b):
    """The console scalar add; under NEAREST the IEEE add instead."""
    if NEAREST[0]:
        return finish(fm.value(fm.normalise(a)) + fm.value(fm.normalise(b)), 'n')
    return fm.add(a, b)


def vmadd(acc, a, b):
    """The product truncated, then the sum as the vector add takes it."""
    return vadd(acc, vmul(a, b))


def key_frame(frac, d):
    return fm.to_int(fm.mul(frac, fm.to_float(d)))


def ratio(n, d):
    return fm.div(fm.to_float(n), fm.to_float(d))


def segment(mode, t1, t2, fr, d):
    if mode == 0:
        return 0, 3, ratio(fr, d)
    if mode == 1:
        k1 = key_frame(t1, d)
        return (0, 1, ratio(fr, k1)) if fr < k1 else (1, 3, ratio(fr - k1, d - k1))
    if mode == 2:
        k1, k2 = key_frame(t1, d), key_frame(t2, d)
        if fr < k1:
            return 0, 1, ratio(fr, k1)
        if fr < k2:
            return 1, 2, ratio(fr - k1, k2 - k1)
        return 2, 3, ratio(fr - k2, d - k2)
    return 0, 3, 0


def packed_colour(mode, keys, t1, t2, alpha, fin, fout, fr, d):
    """keys = (start, mid1, mid2, end) packed colours; times and fades as float patterns."""
    if d == 0:
        return (alpha << 24 | keys[0] & 0xFFFFFF) & 0xFFFFFFFF
    a, b, u = segment(mode, t1, t2, fr, d)
    unpack = lambda c: [vmul(fm.to_float((c >> (8 * i)) & 0xFF), COLOR_SCALE) for i in range(4)]
    to, frm = unpack(keys[b]), unpack(keys[a])
    one_minus = sadd(ONE, u ^ SIGN)
    mixed = [vmadd(vmul(to[i], u), frm[i], one_minus) for i in range(4)]
    out = [fm.to_int(vmul(c, f("255"))) & 0xFF for c in mixed]
    k_in = key_frame(fin, d)
    if fr < k_in:
        af = ratio(fr, k_in)
    else:
        k_out = key_frame(fout, d)
        af = ratio(d - fr, d - k_out) if k_out < fr else ONE
    al = fm.to_int(fm.mul(fm.to_float(alpha), af)) & 0xFF
    return al << 24 | out[2] << 16 | out[1] << 8 | out[0]


def colour_cases():
    cases = [
        ("two keys", 0, (0x00FF8040, 0, 0, 0x0010C0FF), "0", "0", 200, "0.25", "0.75", 7, 30),
        ("three keys, one before the middle", 1, (0x00204060, 0x00F0E0D0, 0, 0x00000000), "0.5", "0", 255, "0", "0.5", 14, 30),
        ("four keys, in the fade-out", 2, (0x00112233, 0x00445566, 0x00778899, 0x00AABBCC), "0.3", "0.6", 180, "0.1", "0.8", 27, 30),
        ("two keys, fade-in", 0, (0x00010203, 0, 0, 0x00FDFEFF), "0", "0", 77, "0.5", "0.9", 3, 19),
        ("two keys, where the adders part", 0, (0x00C8A014, 0, 0, 0x003264FA), "0", "0", 255, "0", "1", 7, 30),
    ]
    for name, mode, keys, t1, t2, alpha, fin, fout, fr, d in cases:
        args = (mode, keys, f(t1), f(t2), alpha, f(fin), f(fout), fr, d)
        r = both(name, lambda: packed_colour(*args))
        print(f"  {{{mode}, {{0x{keys[0]:08X}, 0x{keys[1]:08X}, 0x{keys[2]:08X}, 0x{keys[3]:08X}}}, {t1}f, {t2}f, "
              f"{alpha}, {fin}f, {fout}f, {fr}, {d}, 0x{r:08X}}},")


def lanes(v):
    return "{" + ", ".join(f"0x{p:08X}" for p in v) + "}"


def both(name, fn):
    """The console result, and whether a round-to-nearest adder differs."""
    DIFFERED[0] = False
    NEAREST[0] = False
    r = fn()
    NEAREST[0] = True
    n = fn()
    NEAREST[0] = False
    print(f"// {name}: nearest adder {'differs' if n != r else 'SAME'}")
    return r


def main():
    a = [f("0.3"), f("-0.5"), f("0.7"), f("0.4")]
    b = [f("-0.6"), f("0.2"), f("0.1"), f("0.77")]
    q = both("quat_mul", lambda: quat_mul(a, b))
    print("kQuatProduct =", lanes(q))
    n = both("normalise", lambda: normalise([f("0.7"), f("-0.3"), f("0.11"), f("0.6")]))
    print("kNormalised =", lanes(n[0]), "Q", f"0x{n[1]:08X}")
    unit = normalise([f("0.1"), f("0.2"), f("0.3"), f("0.9")])[0]
    print("kUnit =", lanes(unit))
    rows = both("build_rotation", lambda: build_rotation(unit))
    print("kRotationRows =", "{" + ", ".join(lanes(r) for r in rows) + "}")
    e = both("euler", lambda: euler(f("0.3"), f("-1.1"), f("2.5")))
    print("kEuler =", lanes(e))
    print("kRotateX =", "{" + ", ".join(lanes(r) for r in rotate_x(f("0.7"))) + "}")
    print("kRotateY =", "{" + ", ".join(lanes(r) for r in rotate_y(f("-0.4"))) + "}")
    c = both("combine", lambda: combine(rows, rotate_y(f("-0.4"))))
    print("kCombined =", "{" + ", ".join(lanes(r) for r in c) + "}")
    m = both("axis_angle", lambda: axis_angle(f("1.2"), [f("1"), f("2"), f("3")]))
    print("kAxisAngle =", "{" + ", ".join(lanes(r) for r in m[0]) + "}", "axis", lanes(m[1]))
    z = axis_angle(f("0.5"), [0, 0, 0])
    print("kZeroAxis =", "{" + ", ".join(lanes(r) for r in z[0]) + "}", "axis", lanes(z[1]))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "colour":
        colour_cases()
    else:
        main()
