#!/usr/bin/env python3
"""Works out the expected vertex and colour patterns of one flash slot of each variant
(flash_variants_test.cpp, QuadsMatchTheConsoleModel).

Built on the console float models (fmath_model.py for scalar operations and the guest maths,
eff_math_model.py for the vector unit) and the effect generator of thunder_model.py. The six
emitters are written out again from their description, in the order of draws and operations.

Case: one slot, spawnPerTick 1, slotLife 8, fades 0.25 and 0.75, inner colour 0xC0FF8040, outer
0x60C0E0FF, the variant fields of flash_spec (epl_builder.cpp); generator seeded with 0x00C0FFEE
just before the first of four ticks (the slot starts on the first and is drawn at age 2 on the
fourth); the plausible and the odd console data of flash_console.h. For every case the script
also says whether IEEE adds in place of the console's scalar adds would have given other bits.
Run:  python3 flash_model.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import eff_math_model as em  # noqa: E402
import thunder_model as tm  # noqa: E402

fm = em.fm
f = em.f
SIGN = em.SIGN
ONE = em.ONE
SCALE = em.COLOR_SCALE
IEEE = [False]
DIFFERED = [False]


def sadd(a, b):
    r = fm.add(a, b)
    ieee = em.finish(fm.value(fm.normalise(a)) + fm.value(fm.normalise(b)), 'z')
    if ieee != r:
        DIFFERED[0] = True
        if IEEE[0]:
            return ieee
    return r


def ssub(a, b):
    return sadd(a, b ^ SIGN)


mul = fm.mul
div = fm.div
tof = fm.to_float

TABLES = [
    [["0.0", "0.4", "0.8", "1.0", "0.8", "0.4"], ["1.0", "0.8", "0.4", "0.0", "-0.4", "-0.8"],
     ["0.0", "-0.4", "-0.8", "-1.0", "-0.8", "-0.4"], ["-1.0", "-0.8", "-0.4", "0.0", "0.4", "0.8"]],
    [["0.3", "-0.7", "1.1", "0.05", "2.5", "-1.3"], ["0.9", "0.1", "-0.6", "1.7", "-0.2", "0.45"],
     ["-0.15", "0.65", "-1.9", "0.33", "1.2", "-0.05"], ["0.25", "-1.1", "0.7", "-0.35", "1.6", "0.01"]],
]
FULL_TURN = [0x40C90FDB, 0x3F9DF3B6]
U = [["1.0"] * 4, ["1.5", "0.75", "1.25", "0.5"]]

# flash_spec's variant fields (offset: value).
FIELDS = {
    1: {0x60: "0.5", 0x64: "2.0", 0x68: "0.5", 0x6C: "12.0", 0x70: "0.5", 0x74: "0.05", 0x78: "0.5", 0x7C: "0.01"},
    2: {0x60: "1.0", 0x68: "0.5", 0x6C: "4.0", 0x70: "0.5", 0x74: "4.0", 0x78: "0.5", 0x7C: "2.0", 0x80: "0.5",
        0x84: "-0.2"},
    3: {0x60: "1.0", 0x68: "0.5", 0x6C: "3.0", 0x70: "0.5", 0x74: "4.0", 0x78: "0.5", 0x7C: "16.0", 0x80: "0.5",
        0x84: "0.05", 0x88: "0.5", 0x8C: "0.01", 0x90: "1.0", 0x94: "0.5", 0x98: "0.2"},
    4: {0x60: "1.0", 0x64: "0.5", 0x68: "16.0", 0x6C: "0.5", 0x74: "0.05", 0x78: "0.5", 0x7C: "0.01"},
    5: {0x60: "1.0", 0x64: "0.5", 0x68: "3.0", 0x6C: "0.5", 0x70: "4.0", 0x74: "0.5", 0x78: "2.0", 0x7C: "0.5",
        0x80: "-0.1"},
    6: {0x60: "1.0", 0x64: "0.5", 0x68: "4.0", 0x6C: "0.5", 0x70: "12.0", 0x74: "0.5", 0x78: "4.0", 0x7C: "0.5",
        0x80: "10.0", 0x84: "0.5", 0x88: "0.0", 0x8C: "0.5", 0x90: "1.0", 0x94: "0.5", 0x98: "0.05", 0x9C: "0.5",
        0xA0: "0.01"},
}
GROWTH = 4  # variant 4's s32 at +0x70
LIFE = 8
FADE_IN, FADE_OUT = f("0.25"), f("0.75")
INNER, OUTER = 0xC0FF8040, 0x60C0E0FF
SEED = 0x00C0FFEE
TICKS = 4


class Flash:
    def __init__(self, variant, odd):
        self.v = variant
        self.p = {k: f(t) for k, t in FIELDS[variant].items()}
        self.g = FULL_TURN[odd]
        self.u = [f(t) for t in U[odd]]
        self.t = [[f(t) for t in row] for row in TABLES[odd]]
        self.rand = tm.Rand(SEED)
        mask = 0xFFFFFF if variant <= 3 else 0xFFFFFFFF
        self.inner = unpack(INNER & mask)
        self.outer = unpack(OUTER & mask)
        life = tof(LIFE)
        self.fin = fm.to_int(mul(FADE_IN, life))
        self.fout = fm.to_int(mul(FADE_OUT, life))

    def field(self, o):
        return self.p.get(o, 0)

    def r(self):
        return self.rand.flt()

    def rf(self, b, fr):
        base, frac = self.field(b), self.field(fr)
        keep = sadd(ssub(ONE, frac), 0)
        return mul(base, sadd(keep, mul(frac, self.r())))

    def fade(self, t):
        if t < self.fin:
            return div(tof(t), tof(self.fin))
        if t > self.fout:
            return div(tof(LIFE - t), tof(LIFE - self.fout))
        return ONE

    def faded(self, c, a):
        out = 0
        for i in range(4):
            out |= (fm.to_int(mul(mul(c[i], mul(a, self.u[i])), f("255.0"))) & 0xFF) << (8 * i)
        return out


def unpack(c):
    return [mul(tof((c >> (8 * i)) & 0xFF), SCALE) for i in range(4)]


def vmul_s(v, k):
    return [em.vmul(c, k) for c in v]


def vadd3(a, b):
    return [em.vadd(x, y) for x, y in zip(a, b)]


def vsub3(a, b):
    return [em.vsub(x, y) for x, y in zip(a, b)]


def lanes(a, b):
    return [em.vmul(x, y) for x, y in zip(a, b)]


def neg3(a):
    return [x ^ SIGN for x in a]


def frame(angle):
    c, s = fm.cos(angle), fm.sin(angle)
    return [c, 0, s], [s, 0, c ^ SIGN]


def turn(angle0, w, accel, t, signed):
    h = mul(mul(accel, t), f("0.5"))
    term = sadd(w, h) if not signed or fm.lt(0, w) else ssub(w, h)
    return sadd(angle0, mul(term, t))


def radius(r0, s, c, t):
    if fm.lt(c, 0):
        ts = mul(div(s ^ SIGN, mul(c, f("0.5"))), f("0.5"))
        if not fm.le(t, ts):
            t = ts
    return sadd(r0, mul(t, sadd(s, mul(mul(c, t), f("0.5")))))


def start(fl):
    """The draws of a starting slot: its fields."""
    v, s = fl.v, {}
    s["angle0"] = mul(fl.r(), fl.g)
    if v == 1:
        s["w"] = fl.rf(0x74, 0x78)
        if fl.rand.next() & 1:
            s["w"] ^= SIGN
        s["len"] = fl.rf(0x6C, 0x70)
        fr = fl.field(0x68)
        k = sadd(sadd(ssub(ONE, fr), 0), mul(fr, fl.r()))
        s["wn"] = mul(fl.field(0x60), k)
        s["wf"] = mul(k, fl.field(0x64))
    elif v == 2:
        s["A"], s["B"] = fl.rf(0x6C, 0x70), fl.rf(0x6C, 0x70)
        s["r0"], s["s"], s["W"] = fl.rf(0x74, 0x78), fl.rf(0x7C, 0x80), fl.rf(0x60, 0x68)
    elif v == 3:
        s["A"], s["B"] = fl.rf(0x6C, 0x70), fl.rf(0x6C, 0x70)
        s["r0"] = fl.rf(0x74, 0x78)
        r1 = fl.rf(0x7C, 0x80)
        s["dr"] = div(ssub(r1, s["r0"]), tof(LIFE))
        s["vy"], s["w"], s["W"] = fl.rf(0x90, 0x94), fl.rf(0x84, 0x88), fl.rf(0x60, 0x68)
    elif v == 4:
        s["w"] = fl.rf(0x74, 0x78)
        if fl.rand.next() & 1:
            s["w"] ^= SIGN
        s["d"] = 0
        s["g"] = div(fl.rf(0x68, 0x6C), tof(GROWTH))
        s["W"] = fl.rf(0x60, 0x64)
    elif v == 5:
        s["A"], s["r0"], s["s"], s["W"] = fl.rf(0x68, 0x6C), fl.rf(0x70, 0x74), fl.rf(0x78, 0x7C), fl.rf(0x60, 0x64)
    else:
        len0, len1 = fl.rf(0x68, 0x6C), fl.rf(0x70, 0x74)
        rad0, rad1 = fl.rf(0x78, 0x7C), fl.rf(0x80, 0x84)
        c0, c1 = fl.rf(0x88, 0x8C), fl.rf(0x90, 0x94)
        s["W"], s["w"] = fl.rf(0x60, 0x64), fl.rf(0x98, 0x9C)
        life = tof(LIFE)
        s["len"], s["dlen"] = len0, div(ssub(len1, len0), life)
        s["rad"], s["drad"] = rad0, div(ssub(rad1, rad0), life)
        s["c"], s["dc"] = c0, div(ssub(c1, c0), life)
    return s


def spike(fl, m, along, ea, eb, hw, v, a):
    t1, t2, t3, t4 = fl.t
    across = lanes(fl.u[:3], v)
    pos = [m]
    for k in range(6):
        pos.append(vadd3(vadd3(vmul_s(along, mul(t1[k], ea)), m), vmul_s(across, mul(t2[k], hw))))
    for k in range(6):
        pos.append(vadd3(vadd3(vmul_s(along, mul(t3[k], eb)), m), vmul_s(across, mul(t4[k], hw))))
    centre = (fl.faded(fl.inner, a) & 0xFFFFFF) | (fm.to_int(mul(a, f("255.0"))) & 0xFF) << 24
    return pos, [centre] + [fl.faded(fl.outer, a)] * 12


def quad(tip, root, side):
    v0 = vadd3(tip, side)
    v2 = vadd3(root, side)
    return [v0, vsub3(vsub3(v0, side), side), v2, vsub3(vsub3(v2, side), side)]


def draw(fl, s, age, pos):
    """One drawn tick at `age`; pos holds the vertex positions kept from before."""
    v, t, u = fl.v, tof(age), fl.u[:3]
    a = fl.fade(age)
    if v == 1:
        uu, vv = frame(turn(s["angle0"], s["w"], fl.field(0x7C), t, True))
        along, far = vmul_s(uu, s["len"]), vmul_s(vv, s["wf"])
        near = lanes(u, vmul_s(vv, s["wn"]))
        pos[0], pos[1], pos[2], pos[4] = lanes(u, vadd3(along, far)), lanes(u, vsub3(along, far)), near, neg3(near)
        tip = fl.faded(fl.outer, a)
        corner = (fm.to_int(mul(a, f("255.0"))) & 0xFF) << 24  # slot 0: even
        centre = (fl.faded(fl.inner, a) & 0xFFFFFF) | 0x40 << 24
        return pos, [tip, tip, corner, centre, corner]
    if v == 2:
        r = radius(s["r0"], s["s"], fl.field(0x84), t)
        uu, vv = frame(s["angle0"])
        return spike(fl, vmul_s(uu, r), uu, s["A"], s["B"], s["W"], vv, a)
    if v == 3:
        h = mul(mul(fl.field(0x8C), t), f("0.5"))
        angle = sadd(s["angle0"], mul(sadd(s["w"], h), t))
        y = ssub(mul(sadd(s["vy"], h), t), mul(mul(mul(fl.field(0x98), t), t), f("0.5")))
        r = sadd(s["r0"], mul(s["dr"], t))
        uu, vv = frame(angle)
        m = vmul_s(uu, r)
        m[1] = em.vadd(0, y)
        return spike(fl, m, [0, ONE, 0], s["A"], s["B"], s["W"], vv, a)
    inner, outer = fl.faded(fl.inner, a), fl.faded(fl.outer, a)
    cols = [outer, outer, inner, inner]
    if v == 4:
        angle = turn(s["angle0"], s["w"], fl.field(0x7C), t, True)
        if age < GROWTH:
            s["d"] = sadd(s["d"], s["g"])
        uu, vv = frame(angle)
        side = lanes(u, vmul_s(vv, s["W"]))
        reach = lanes(u, vmul_s(uu, s["d"]))
        return [vadd3(side, reach), vadd3(neg3(side), reach), side, neg3(side)], cols
    if v == 5:
        r = radius(s["r0"], s["s"], fl.field(0x80), t)
        uu, vv = frame(s["angle0"])
        centre, half = vmul_s(uu, r), vmul_s(uu, s["A"])
        return quad(vadd3(half, centre), vadd3(neg3(half), centre), vmul_s(vv, s["W"])), cols
    h = mul(mul(fl.field(0xA0), t), f("0.5"))
    angle = sadd(s["angle0"], mul(sadd(s["w"], h), t))
    cs, sn = fm.cos(angle), fm.sin(angle)
    root = [mul(s["rad"], cs), 0, mul(s["rad"], sn)]
    lean = [mul(s["c"], cs), ssub(ONE, s["c"]), mul(s["c"], sn)]
    sq = lanes(lean, lean)
    n = vmul_s(lean, em.rsqrt(em.vadd(em.vadd(sq[0], sq[1]), sq[2])))
    out = quad(vadd3(root, vmul_s(n, s["len"])), root, vmul_s([sn, 0, cs ^ SIGN], s["W"]))
    s["len"] = sadd(s["len"], s["dlen"])
    s["c"] = sadd(s["c"], s["dc"])
    s["rad"] = sadd(s["rad"], s["drad"])
    return out, cols


VERTICES = {1: 5, 2: 13, 3: 13, 4: 4, 5: 4, 6: 4}


def run(variant, odd):
    fl = Flash(variant, odd)
    pos = [[0, 0, 0] for _ in range(VERTICES[variant])]
    cols = [0] * VERTICES[variant]
    s = start(fl)  # tick 0
    for age in range(TICKS - 1):
        pos, cols = draw(fl, s, age, pos)
    return pos, cols


def case(variant, odd):
    IEEE[0] = False
    DIFFERED[0] = False
    pos, cols = run(variant, odd)
    IEEE[0] = True
    other = run(variant, odd)
    IEEE[0] = False
    return pos, cols, other != (pos, cols)


def main():
    names = []
    for odd in (0, 1):
        for v in range(1, 7):
            pos, cols, differs = case(v, odd)
            name = "kModel%d%s" % (v, "Odd" if odd else "")
            names.append((v, odd, name))
            print("// IEEE adds give %s bits" % ("other" if differs else "the same"))
            print("constexpr uint32_t %s[] = {" % name)
            words = [w for p in pos for w in p] + cols
            for i in range(0, len(words), 6):
                print("    " + ", ".join("0x%08X" % w for w in words[i:i + 6]) + ",")
            print("};")
    print("constexpr ModelCase kModelCases[] = {")
    for v, odd, name in names:
        print("    {%d, %s, %s}," % (v, "true" if odd else "false", name))
    print("};")


if __name__ == "__main__":
    main()
