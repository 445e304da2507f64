#!/usr/bin/env python3
"""Works out the expected vertex rows of the wind strips for wind_test.cpp.

Built on the console float models (fmath_model.py for the scalar operations and the guest maths,
eff_math_model.py for the vector unit) and the effect random generator of thunder_model.py. The
spawn and the three shapes are written out again from their description, in the order of draws
and operations the strips take.

Case (each variant): one strip of 3 segments, life 10, one spawn per frame, no prewarm, the
generator seeded with 0x00C0FFEE just before the first update; the parameters of wind_test.cpp's
model_spec(), and the funnel once more with angular speed -0.15. Update 1 spawns the strip,
updates 2 to 4 shape it at ages 0, 1 and 2: the three frames printed. Each frame is also worked out with round-to-nearest adders (scalar and vector
unit), and the script says which frames then give other bits.  Run:  python3 wind_model.py
"""
import os
import sys
from fractions import Fraction as Q

sys.path.insert(0, os.path.dirname(__file__))
import eff_math_model as em  # noqa: E402
import thunder_model as tm  # noqa: E402

fm = em.fm
SIGN, ONE = em.SIGN, em.ONE
f = em.f
PI = 0x40490FDB
FULL_TURN = f("6.2831855")
NEAREST = [False]
_console_add = fm.add


def add(a, b):
    r = _console_add(a, b)
    if not NEAREST[0]:
        return r
    t = fm.value(fm.normalise(a)) + fm.value(fm.normalise(b))
    return em.finish(t, 'n') if t != 0 else r


def sub(a, b):
    return add(a, b ^ SIGN)


mul, div, to_float, sin, cos = fm.mul, fm.div, fm.to_float, fm.sin, fm.cos

COMMON = {"segments": 3, "life": 10, "vlen": f("2"), "vvar": f("0.5"), "scroll": f("0.1")}
FIELDS = {
    "funnel": {168: "1.5", 172: "0.5", 176: "4", 180: "0.5", 188: "10", 192: "0.5", 196: "20", 200: "0.5",
               204: "30", 208: "0.5", 212: "60", 216: "0.5", 224: "0.5", 228: "0.4", 232: "8", 236: "0.15",
               240: "0.5", 244: "0.01"},
    "falling": {168: "1.5", 172: "0.5", 176: "4", 180: "0.5", 188: "10", 192: "0.5", 196: "20", 200: "0.5",
                204: "50", 208: "0.15", 212: "0.5", 216: "0.01", 220: "1.5", 224: "0.5", 228: "0.05",
                232: "0.5", 236: "0.3", 240: "5"},
    "spiral": {168: "1.5", 172: "0.5", 176: "4", 180: "0.5", 188: "10", 192: "0.5", 196: "20", 200: "0.5",
               204: "-0.12", 208: "0.5", 212: "0.005"},
}
# The funnel turning the other way: its twist runs against the rows too.
FIELDS["funnel_back"] = {**FIELDS["funnel"], 236: "-0.15"}


class Strip:
    def __init__(self, variant):
        self.p = {k: f(v) for k, v in FIELDS[variant].items()}
        self.rnd = tm.Rand(0x00C0FFEE)
        self.w = {}

    def rnd_of(self, base, var):
        v = self.p.get(var, 0)
        return mul(self.p.get(base, 0), add(sub(ONE, v), mul(v, self.rnd.flt())))

    def vrnd(self):
        v = COMMON["vvar"]
        return mul(COMMON["vlen"], add(sub(ONE, v), mul(v, self.rnd.flt())))


def angle_at(start, speed, acc, a):
    return add(start, mul(add(speed, mul(mul(acc, a), f("0.5"))), a))


def vadd3(a, b):
    return [em.vadd(a[i], b[i]) for i in range(3)]


def vsub3(a, b):
    return [em.vsub(a[i], b[i]) for i in range(3)]


def row(mid, d):
    d2 = tm.scale(d, f("2"))
    return [vadd3(mid, d2), vadd3(mid, d), vsub3(mid, d), vsub3(mid, d2)]


def funnel(s, frames):
    p, w, life = s.p, s.w, to_float(COMMON["life"])
    w[2] = s.rnd_of(188, 192)
    w[3] = div(sub(s.rnd_of(196, 200), w[2]), life)
    w[4] = s.rnd_of(204, 208)
    w[5] = div(sub(s.rnd_of(212, 216), w[4]), life)
    w[10] = s.rnd_of(232, 224)
    w[7] = mul(s.rnd.flt(), FULL_TURN)
    w[6] = s.rnd_of(236, 240)
    w[8] = s.rnd_of(176, 180)
    w[9] = s.rnd_of(168, 172)
    w[11] = s.vrnd()
    out = []
    n = COMMON["segments"]
    for age in range(frames):
        a = to_float(age)
        theta = angle_at(w[7], w[6], p.get(244, 0), a)
        w[4] = add(w[4], w[5])
        w[2] = add(w[2], w[3])
        rows = to_float(n + 1)
        dy = div(w[4], rows)
        wq = mul(w[8], f("0.25"))
        step = div(w[9], rows)
        if fm.lt(w[6], 0):
            step ^= SIGN
        y, verts, vs = 0, [], []
        for j in range(n + 1):
            t = div(to_float(j), rows)
            q = sub(t, p[228])
            k = mul(mul(q, q), w[10])
            r = add(w[2], k)
            c, sn = cos(theta), sin(theta)
            mid = [mul(r, c), y, mul(r, sn)]
            d = tm.scale(tm.unit3([mul(k, c), dy, mul(k, sn)]), wq)
            verts += row(mid, d)
            vs.append(add(w[11], mul(t, COMMON["vlen"])))
            theta = add(theta, step)
            y = add(y, dy)
        w[11] = add(w[11], COMMON["scroll"])
        out.append((verts, vs))
    return out


def falling(s, frames):
    p, w, life = s.p, s.w, to_float(COMMON["life"])
    w[2] = s.rnd_of(188, 192)
    w[3] = div(sub(s.rnd_of(196, 200), w[2]), life)
    w[4] = s.rnd_of(220, 224)
    w[5] = mul(s.rnd.flt(), p[204])
    w[10] = s.rnd_of(240, 232)
    w[7] = mul(s.rnd.flt(), FULL_TURN)
    w[6] = s.rnd_of(208, 212)
    w[8] = s.rnd_of(176, 180)
    w[9] = mul(s.rnd_of(168, 172), f("10"))
    w[11] = s.vrnd()
    out = []
    n = COMMON["segments"]
    for age in range(frames):
        a = to_float(age)
        theta = angle_at(w[7], w[6], p[216], a)
        c, sn = cos(theta), sin(theta)
        q = sub(div(a, life), p[236])
        r = add(w[2], mul(w[10], mul(q, q)))
        head = [mul(r, c), w[5], mul(r, sn)]
        h_next = sub(add(w[5], w[4]), mul(p[228], a))
        qn = sub(div(add(a, ONE), life), p[236])
        rn = add(add(w[2], w[3]), mul(w[10], mul(qn, qn)))
        nxt = [mul(rn, c), h_next, mul(rn, sn)]
        direction = tm.unit3(vsub3(nxt, head))
        w[5] = h_next
        w[2] = add(w[2], w[3])
        d = tm.scale(tm.cross(direction, [c, 0, sn]), mul(w[8], f("0.25")))
        rows = to_float(n + 1)
        advance = tm.scale(direction, div(w[9], rows))
        mid, verts, vs = head, [], []
        for j in range(n + 1):
            verts += row(mid, d)
            vs.append(add(w[11], mul(div(to_float(j), rows), COMMON["vlen"])))
            mid = vadd3(mid, advance)
        w[11] = add(w[11], COMMON["scroll"])
        out.append((verts, vs))
    return out


def spiral(s, frames):
    p, w, life = s.p, s.w, to_float(COMMON["life"])
    w[4] = s.rnd_of(188, 192)
    w[5] = div(sub(s.rnd_of(196, 200), w[4]), life)
    w[2] = mul(mul(sub(s.rnd.flt(), f("0.5")), f("2")), PI)
    w[3] = mul(mul(sub(s.rnd.flt(), f("0.5")), f("2")), PI)
    w[7] = mul(s.rnd.flt(), FULL_TURN)
    w[6] = s.rnd_of(204, 208)
    w[8] = s.rnd_of(176, 180)
    w[9] = s.rnd_of(168, 172)
    w[10] = s.vrnd()
    out = []
    n = COMMON["segments"]
    for age in range(frames):
        a = to_float(age)
        theta = angle_at(w[7], w[6], p[212], a)
        w[4] = add(w[4], w[5])
        m = em.combine(em.rotate_x(w[2]), em.rotate_y(w[3]))
        rows = to_float(n + 1)
        step = div(w[9], rows)
        if fm.lt(w[6], 0):
            step ^= SIGN
        r, wq = w[4], mul(w[8], f("0.25"))

        def point(phi):
            return tm.turn(m, [mul(r, cos(phi)), 0, mul(r, sin(phi))])

        verts, vs = [], []
        for j in range(n + 1):
            phi = add(theta, mul(to_float(j), step))
            at = point(phi)
            nxt = point(add(phi, step))
            d = tm.scale(tm.unit3(tm.cross(vsub3(nxt, at), at)), wq)
            verts += row(at, d)
            vs.append(add(w[10], mul(div(to_float(j), rows), COMMON["vlen"])))
        w[10] = add(w[10], COMMON["scroll"])
        out.append((verts, vs))
    return out


def run(name, fn):
    NEAREST[0] = False
    em.NEAREST[0] = False
    console = fn(Strip(name), 3)
    NEAREST[0] = True
    em.NEAREST[0] = True
    ieee = fn(Strip(name), 3)
    NEAREST[0] = False
    em.NEAREST[0] = False
    return console, [k for k in range(3) if console[k] != ieee[k]]


def main():
    for name, fn in (("funnel", funnel), ("funnel_back", funnel), ("falling", falling), ("spiral", spiral)):
        frames, differ = run(name, fn)
        cname = "k" + "".join(w.capitalize() for w in name.split("_"))
        print("// %s: frames where round-to-nearest adders give other bits: %s" % (name, differ))
        print("constexpr uint32_t %sRows[3][16][3] = {" % cname)
        for verts, _ in frames:
            print("    {")
            for i in range(0, 16, 2):
                print("        " + " ".join("{0x%08X, 0x%08X, 0x%08X}," % tuple(verts[j]) for j in (i, i + 1)))
            print("    },")
        print("};")
        print("constexpr uint32_t %sV[3][4] = {" % cname)
        for _, vs in frames:
            print("    {" + ", ".join("0x%08X" % v for v in vs) + "},")
        print("};")


if __name__ == "__main__":
    main()
