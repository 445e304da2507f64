#!/usr/bin/env python3
"""Works out the expected side-plane normals of the camera sync test for a rotated frame.

The camera's frustum corners, edge vectors, cross products and normalisation written out again
step by step on the console float model of the guest library's tests (fmath_model.py: the
console adder, the host multiply toward zero, the console divide and square root), from the
frame, the view window and the clip planes of the test. Prints the four normals' patterns.

Run:  python3 camera_sync_model.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "guestlib"))
from fmath_model import SIGN, add, div, mul, sqrt, sub  # noqa: E402


def f(x):
    """The pattern of a decimal literal as the compiler stores it (to nearest)."""
    return struct.unpack("<I", struct.pack("<f", x))[0]


def vadd(a, b): return tuple(add(x, y) for x, y in zip(a, b))
def vsub(a, b): return tuple(sub(x, y) for x, y in zip(a, b))
def vscale(a, s): return tuple(mul(x, s) for x in a)
def vneg(a): return tuple(x ^ SIGN for x in a)


def cross(u, v):
    return (sub(mul(u[1], v[2]), mul(u[2], v[1])), sub(mul(u[2], v[0]), mul(u[0], v[2])),
            sub(mul(u[0], v[1]), mul(u[1], v[0])))


def normalise(n):
    length = sqrt(add(add(mul(n[0], n[0]), mul(n[1], n[1])), mul(n[2], n[2])))
    return vscale(n, div(f(1.0), length))


# The test's frame: a turn about y (cos 0.6, sin 0.8) then about x (cos 0.28, sin 0.96), placed
# at (1, 2, 3); view window 0.75 x 0.5, no offset, near 0.5, far 20, perspective.
R = (f(0.6), f(0.0), f(-0.8))
U = (f(0.768), f(0.28), f(0.576))
A = (f(0.224), f(-0.96), f(0.168))
P = (f(1.0), f(2.0), f(3.0))
W = (f(0.75), f(0.5))
O = (f(0.0), f(0.0))
NEAR, FAR = f(0.5), f(20.0)

rx, uy = vscale(R, W[0]), vscale(U, W[1])
rx2, uy2 = vscale(rx, f(2.0)), vscale(uy, f(2.0))
d = [vadd(uy, vadd(rx, A))]
d.append(vsub(d[0], rx2))
d.append(vsub(d[1], uy2))
d.append(vadd(rx2, d[2]))
q = vadd(vscale(U, O[1]), vscale(R, O[0] ^ SIGN))
b = vadd(P, q)
k = [None] * 8
for i in range(4):
    dq = vsub(d[i], q)
    k[i] = vadd(vscale(dq, NEAR), b)
    k[i + 4] = vadd(vscale(dq, FAR), b)

normals = [
    normalise(cross(vsub(k[1], k[5]), vsub(k[6], k[5]))),
    normalise(cross(vsub(k[4], k[5]), vsub(k[1], k[5]))),
    normalise(cross(vsub(k[3], k[7]), vsub(k[4], k[7]))),
    normalise(cross(vsub(k[6], k[7]), vsub(k[3], k[7]))),
]
for plane, n in enumerate(normals, start=2):
    print("      {%d, {0x%08X, 0x%08X, 0x%08X}}," % (plane, n[0], n[1], n[2]))
