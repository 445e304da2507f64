#!/usr/bin/env python3
"""Works out the expected vertex patterns of one straight-bolt strip rebuild (thunder_test.cpp).

Built on the console float models (fmath_model.py for the scalar operations and the guest maths,
eff_math_model.py for the vector unit and the effect maths). The effect random generator, the
flash tick and the mitred row builder are written out again from their description, in the order
of draws and operations the bolt takes.

Case: one strip of 3 segments (4 rows) in its flashing state, generator seeded with 0x00C0FFEE
just before the tick; amplitude 4, waveCount 2, drift 0.5, driftSpread 0.5, coreHalfWidth 1,
glowWidth 2, length 40; axis (0, 1, 0), identity rotation, camera forward (0, 0, 1); tilt factor
0.1, amplitude factor 0.5. And the first rebuild of an orbit strip, tipped freely and tilted
(orbit_strip says how), and of a paired strip (paired_strip).  Run:  python3 thunder_model.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import eff_math_model as em  # noqa: E402

fm = em.fm
SIGN, ONE = em.SIGN, em.ONE
f = em.f
PI = 0x40490FDB
M32 = 0xFFFFFFFF


class Rand:
    def __init__(self, seed):
        s0 = seed ^ 0x0AED1A0C
        ror = lambda v: ((v >> 8) | (v << 24)) & M32  # noqa: E731
        s1 = ror(s0)
        s2 = ror(s1 ^ 0xAA5A02FE)
        s3 = ror(s2 ^ 0x11BE81C7)
        self.s = [s0, s1, s2, s3]

    def next(self):
        s = self.s
        v = (((s[1] << 2) | (s[0] >> 30)) ^ ((s[3] << 1) | (s[2] >> 31))) & M32
        self.s = [v, s[0], s[1], s[2]]
        return v

    def flt(self):
        return fm.div(fm.to_float(self.next() & 0xFFFFFF), 0x4B800000)


def cross(a, b):
    yzx, zxy = [1, 2, 0], [2, 0, 1]
    acc = [em.vmul(a[yzx[i]], b[zxy[i]]) for i in range(3)]
    return [em.vsub(acc[i], em.vmul(b[yzx[i]], a[zxy[i]])) for i in range(3)]


def turn(rows, v):
    out = []
    for i in range(3):
        acc = em.vmul(rows[0][i], v[0])
        acc = em.vadd(acc, em.vmul(rows[1][i], v[1]))
        out.append(em.vadd(acc, em.vmul(rows[2][i], v[2])))
    return out


def unit3(v):
    n, _ = em.normalise([v[0], v[1], v[2], 0])
    return n[:3]


def scale(v, k):
    return [em.vmul(c, k) for c in v]


def vadd3(a, b):
    return [em.vadd(a[i], b[i]) for i in range(3)]


def asin_of(d, l0):
    return fm.asin(fm.div(d, fm.sqrt(fm.add(fm.mul(d, d), fm.mul(l0, l0)))))


def straight_strip():
    amplitude, wave, drift, spread = f("4"), 2, f("0.5"), f("0.5")
    core, glow, length, segs = f("1"), f("2"), f("40"), 3
    tilt, amp_factor, tenth = f("0.1"), f("0.5"), 0x3DCCCCD0
    rnd = Rand(0x00C0FFEE)
    segf = fm.to_float(segs)
    l0 = fm.div(length, segf)
    step = fm.div(fm.mul(fm.to_float(wave), PI), segf)
    rows_q = em.build_rotation([0, 0, 0, ONE])
    d_axis = turn(rows_q, [0, ONE, 0])
    fwd = [0, 0, ONE]
    a_sign = amplitude
    # The flash tick: the drift's two draws, then the rebuild.
    w = fm.div(fm.mul(fm.add(fm.sub(ONE, spread), fm.mul(rnd.flt(), spread)), drift), segf)
    if rnd.next() & 1:
        w ^= SIGN
    if rnd.next() & 1:
        a_sign ^= SIGN
    a = fm.mul(rnd.flt(), PI)
    amp = fm.mul(fm.add(fm.mul(rnd.flt(), amp_factor), tenth), a_sign)
    p0 = fm.mul(fm.sin(a), amp)
    phase = fm.add(a, step)
    o_prev = fm.mul(fm.sin(phase), amp)
    angle_prev = fm.add(asin_of(fm.sub(o_prev, p0), l0), 0)
    side = unit3(cross(d_axis, fwd))
    up = cross(side, d_axis)
    h = fm.add(core, glow)
    across = [h, core, 0, core ^ SIGN, h ^ SIGN]
    along = [0, glow, fm.add(glow, core)]
    along += [fm.add(along[2], core)]
    along += [fm.add(along[3], glow)]
    v = [vadd3(scale(side, across[k]), scale(side, o_prev)) for k in range(5)]
    mitre = [0] * 5
    w_r = 0
    for r in range(1, segs + 1):
        fr = fm.add(fm.mul(rnd.flt(), f("0.75")), f("0.25"))
        tilt_next = tilt ^ SIGN if rnd.next() & 1 else tilt
        phase = fm.add(phase, step)
        if fm.le(PI, phase):
            phase = fm.sub(phase, PI)
            a_sign ^= SIGN
            amp = fm.mul(fm.add(fm.mul(rnd.flt(), amp_factor), tenth), a_sign)
        o = fm.mul(fm.sin(phase), amp)
        d = fm.sub(o, o_prev)
        length_r = fm.sqrt(fm.add(fm.mul(d, d), fm.mul(l0, l0)))
        theta = fm.asin(fm.div(d, length_r))
        w_r = fm.add(w_r, w)
        angle = fm.add(fm.add(theta, fm.add(fm.mul(tilt, fr), w_r)), 0)
        rows_m, _ = em.axis_angle(angle_prev, up)
        d_r = turn(rows_m, d_axis)
        g = fm.mul(fm.sub(angle, angle_prev), f("0.5"))
        t = fm.div(fm.sin(g), fm.cos(g))
        for k in range(5):
            mu = fm.mul(along[k], t)
            v.append(vadd3(v[5 * (r - 1) + k], scale(d_r, fm.add(fm.add(mitre[k], mu), length_r))))
            mitre[k] = mu
        tilt = tilt_next
        o_prev, angle_prev = o, angle
    return v


def dot_vu(a, b):
    sq = [em.vmul(a[i], b[i]) for i in range(3)]
    return em.vadd(em.vadd(em.vadd(0, sq[0]), sq[1]), sq[2])


def spread(value, sp, rnd):
    return fm.mul(value, fm.add(fm.sub(ONE, sp), fm.mul(rnd.flt(), sp)))


def orbit_strip(tilted):
    """Seeded 0x0BADF00D before the create; one strip of 3 segments, life 0, forced ready after
    the create: the new-orbit tick, then the first rebuild. Gives the vertices and (pitch, yaw,
    lift)."""
    amplitude, wave, core, glow, length, segs = f("4"), 2, f("1"), f("2"), f("40"), 3
    rnd = Rand(0x0BADF00D)
    radius = spread(f("20"), f("0.5"), rnd)
    rnd.next()  # the start counter
    segf = fm.to_float(segs)
    l0 = fm.div(length, segf)
    step = fm.div(fm.mul(fm.to_float(wave), PI), segf)
    fwd = [0, 0, ONE]
    bend_unit = fm.mul(fm.div(l0, f("10")), f("-0.08726646"))
    # Tick 1: a new orbit.
    speed = spread(f("0.1"), f("0.5"), rnd)
    u = fm.sub(rnd.flt(), f("0.5"))
    if tilted:
        pitch = fm.mul(fm.add(u, u), f("0.7853982"))
        lift = fm.mul(rnd.flt(), f("5"))
    else:
        pitch = fm.mul(fm.add(u, u), PI)
        lift = 0
    u = fm.sub(rnd.flt(), f("0.5"))
    yaw = fm.mul(fm.add(u, u), PI)
    m = em.combine(em.rotate_x(pitch), em.rotate_y(yaw))
    anchor = turn(m, [fm.mul(fm.cos(0), radius), 0, fm.mul(fm.sin(0), radius)])
    # Tick 2: the rebuild at n = 1.
    a_sign, tilt = amplitude, f("0.34906584")
    if rnd.next() & 1:
        a_sign ^= SIGN
    a = fm.mul(rnd.flt(), PI)
    amp = fm.mul(fm.add(fm.mul(rnd.flt(), f("0.95")), 0x3D4CCCD0), a_sign)
    p0 = fm.mul(fm.sin(a), amp)
    phase = fm.add(a, step)
    o_prev = fm.mul(fm.sin(phase), amp)
    angle_prev = asin_of(fm.sub(o_prev, p0), l0)
    k = fm.add(fm.mul(rnd.flt(), f("0.7")), f("0.3"))
    n = fm.to_float(1)
    phi = fm.add(0, fm.mul(fm.add(speed, fm.mul(fm.mul(f("0.01"), n), f("0.5"))), n))
    e = turn(m, [fm.mul(fm.cos(phi), radius), 0, fm.mul(fm.sin(phi), radius)])
    normal = unit3(e)
    b = unit3([em.vsub(e[i], anchor[i]) for i in range(3)])
    binormal = cross(b, normal)
    side = unit3(cross(b, fwd))
    h = fm.add(core, glow)
    across = [h, core, 0, core ^ SIGN, h ^ SIGN]
    along = [0, glow, fm.add(glow, core)]
    along += [fm.add(along[2], core)]
    along += [fm.add(along[3], glow)]
    start = [e[0], fm.add(e[1], lift), e[2]]
    v = [vadd3(scale(side, across[j]), start) for j in range(5)]
    mitre = [0] * 5
    bend = fm.mul(k, bend_unit)
    for r in range(1, segs + 1):
        fr = fm.add(fm.mul(rnd.flt(), f("0.75")), f("0.25"))
        tilt_next = tilt ^ SIGN if rnd.next() & 1 else tilt
        phase = fm.add(phase, step)
        if fm.le(PI, phase):
            phase = fm.sub(phase, PI)
            s_draw = rnd.flt()
            k = fm.add(fm.mul(rnd.flt(), f("0.7")), f("0.3"))
            a_sign ^= SIGN
            amp = fm.mul(fm.add(fm.mul(s_draw, f("0.95")), 0x3D4CCCD0), a_sign)
            bend = fm.mul(k, bend_unit)
        o = fm.mul(fm.sin(phase), amp)
        angle = fm.add(asin_of(fm.sub(o, o_prev), l0), fm.mul(tilt, fr))
        seg = turn(em.axis_angle(angle_prev, normal)[0], b)
        mb = em.axis_angle(bend, binormal)[0]
        b = turn(mb, b)
        e_next = turn(mb, e)
        moved = [em.vsub(e_next[i], e[i]) for i in range(3)]
        length_r = fm.sqrt(dot_vu(moved, moved))
        e = e_next
        t = fm.atan(fm.mul(fm.sub(angle, angle_prev), f("0.5")))
        for j in range(5):
            mu = fm.mul(along[j], t)
            v.append(vadd3(v[5 * (r - 1) + j], scale(seg, fm.add(fm.add(mitre[j], mu), length_r))))
            mitre[j] = mu
        tilt = tilt_next
        o_prev, angle_prev = o, angle
    return v, (pitch, yaw, lift)


def paired_strip():
    """One paired strip of 5 segments (6 rows, 3 pairs) in its flashing state, seeded 0x5EED5EED
    before the tick; sway 2, swing period 1.2, phase range pi, width vector (1, 1, 1, 1)."""
    sway, core, glow, length, segs = f("2"), f("1"), f("2"), f("40"), 5
    period, rng_range, width = f("1.2"), PI, [ONE, ONE, ONE]
    rnd = Rand(0x5EED5EED)
    inner = scale(width, core)
    outer = scale(width, fm.add(glow, core))
    outer_neg = [c ^ SIGN for c in outer]
    d = scale(turn(em.build_rotation([0, 0, 0, ONE]), [0, ONE, 0]), length)
    span = fm.sqrt(dot_vu(d, d))  # 40 exactly, whichever square root rounds it
    dn = unit3(d)
    l0 = fm.div(fm.add(span, span), fm.to_float(segs))
    fwd = [0, 0, ONE]
    amp = sway
    times = lambda a, b: [fm.mul(a[i], b[i]) for i in range(3)]  # noqa: E731
    vsub3 = lambda a, b: [em.vsub(a[i], b[i]) for i in range(3)]  # noqa: E731
    v = [None] * 30

    def put_row(row, p, side):
        so, si = times(side, outer), times(side, inner)
        v[5 * row:5 * row + 5] = [vadd3(p, so), vadd3(p, si), p, vsub3(p, si), vsub3(p, so)]

    s0 = unit3(cross(fwd, dn))
    a = fm.mul(rnd.flt(), rng_range)
    wrap = fm.sub(a, rng_range)
    o = fm.mul(fm.sin(a), amp)
    at = scale(s0, o)
    first = scale(dn, l0)
    nxt = vadd3(at, first)
    direction = unit3(first)
    pairs = (30 // 5) >> 1
    corner = fm.mul(fm.div(period, fm.to_float(pairs)), f("4"))
    for k in range(pairs):
        o_prev = o
        side = unit3(cross(direction, fwd))
        put_row(2 * k, at, side)
        at = nxt
        put_row(2 * k + 1, at, side)
        a = fm.add(a, corner)
        wrap = fm.add(wrap, corner)
        if fm.lt(period, wrap):
            wrap = fm.sub(wrap, period)
            amp = fm.mul(fm.sub(ONE, fm.mul(rnd.flt(), f("0.95"))), sway)
        o = fm.mul(fm.sin(a), amp)
        step = vadd3(scale(s0, fm.sub(o, o_prev)), scale(dn, l0))
        r = rnd.flt()
        theta = fm.mul(fm.add(fm.sub(r, f("0.5")), fm.sub(r, f("0.5"))), f("0.34906584"))
        turned = turn(em.axis_angle(theta, fwd)[0], step)
        nxt = vadd3(at, turned)
        direction = unit3(turned)
        c = dot_vu(unit3(vsub3(nxt, at)), side)
        side_next = unit3(cross(direction, fwd))
        if fm.le(0, c):
            at = vadd3(v[5 * (2 * k + 1)], times(side_next, outer_neg))
        else:
            at = vadd3(v[5 * (2 * k + 1) + 4], times(side_next, outer))
    return v


def print_rows(name, v):
    print("constexpr uint32_t %s[%d][3] = {" % (name, len(v)))
    for i in range(0, len(v), 2):
        print("    " + " ".join("{0x%08X, 0x%08X, 0x%08X}," % tuple(v[j]) for j in (i, i + 1)))
    print("};")


def main():
    print_rows("kStraightRows", straight_strip())
    for tilted, name in ((False, "kOrbitRows"), (True, "kTiltedOrbitRows")):
        v, tip = orbit_strip(tilted)
        print_rows(name, v)
        print("// pitch, yaw, lift: " + ", ".join("0x%08X" % x for x in tip))
    print_rows("kPairedRows", paired_strip())


if __name__ == "__main__":
    main()
