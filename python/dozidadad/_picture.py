"""maphost's picture of a map, in NumPy: a unit sphere seen from the front, turned 30 degrees
round its y axis and tilted 25 degrees so that its north pole leans towards the viewer, lit by
one light, on a transparent background.

Every step is the one maphost renders with (host/render.cpp), in the same order and in IEEE
double precision, whose +, -, *, / and square root NumPy gives correctly rounded as C++ does, so
the pixels are maphost's bit for bit. Channel values are rounded half away from zero (lround).
"""

import math

import numpy as np

# The sines and cosines of the turn (0.5236) and of the tilt (-0.4363), correctly rounded.
COS_TURN = float.fromhex("0x1.bb6799fabf74fp-1")
SIN_TURN = float.fromhex("0x1.000023947205ep-1")
COS_TILT = float.fromhex("0x1.d0095d377dbefp-1")
SIN_TILT = float.fromhex("-0x1.b0bb2a1e3e47ap-2")

AMBIENT = 0.2
DIFFUSE = 0.8
# How far a direction's first component tips the normal along the longitude, and the grey of a
# direction map's sphere.
RIDGE_DEPTH = 5.0
RIDGE_GREY = 0.85


def _normalised(x, y, z):
    length = math.sqrt(x * x + y * y + z * z)
    return x / length, y / length, z / length


LIGHT = _normalised(-0.45, 0.55, 0.70)


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def to_map(v):
    """View space (x right, y up, z towards the viewer) to the map's space."""
    y = COS_TILT * v[1] - SIN_TILT * v[2]
    z = SIN_TILT * v[1] + COS_TILT * v[2]
    return COS_TURN * v[0] + SIN_TURN * z, y, -SIN_TURN * v[0] + COS_TURN * z


def to_view(m):
    """The map's space to view space."""
    x = COS_TURN * m[0] - SIN_TURN * m[2]
    z = SIN_TURN * m[0] + COS_TURN * m[2]
    return x, COS_TILT * m[1] + SIN_TILT * z, -SIN_TILT * m[1] + COS_TILT * z


def lit(normal):
    """The light on a surface of this view-space normal: ambient plus diffuse."""
    return AMBIENT + DIFFUSE * np.maximum(0.0, _dot(normal, LIGHT))


def ridge_shade(point, normal, first):
    """The light on a surface at `point` (map space) of unit normal `normal` (float64
    components), the normal bent along the longitude's tangent there by RIDGE_DEPTH times
    `first`, the first component of the direction at the point, as maphost shades a direction
    map (where the normal is the point of a unit sphere itself)."""
    x, _, z = point
    rho = np.sqrt(x * x + z * z)
    away = rho > 1e-9
    safe = np.where(away, rho, 1.0)
    tip = RIDGE_DEPTH * first.astype(np.float64)
    along = (-z / safe, 0.0, x / safe)
    bent = tuple(np.where(away, normal[c] + tip * along[c], normal[c]) for c in range(3))
    length = np.sqrt(_dot(bent, bent))
    unit = tuple(component / length for component in bent)
    return lit(to_view(unit))


def channel(value):
    """A channel byte: value clamped to 0 .. 1, times 255, rounded half away from zero. NaN
    gives 0."""
    scaled = np.clip(np.nan_to_num(value, nan=0.0), 0.0, 1.0) * 255.0
    whole = np.floor(scaled)
    return (whole + (scaled - whole >= 0.5)).astype(np.uint8)


def sphere(size):
    """The pixels of a size x size picture that the sphere covers: their rows and columns, the
    view-space normals there, and the map-space points (float64 triples of arrays)."""
    index = np.arange(size, dtype=np.float64)
    u = 2.0 * (index + 0.5) / size - 1.0
    v = 1.0 - 2.0 * (index + 0.5) / size
    uu, vv = np.meshgrid(u, v)
    uv = uu * uu + vv * vv
    rows, columns = np.nonzero(uv <= 1.0)
    u, v, uv = uu[rows, columns], vv[rows, columns], uv[rows, columns]
    normal = (u, v, np.sqrt(1.0 - uv))
    return rows, columns, normal, to_map(normal)


def render(size, colours=None, directions=None):
    """The RGBA picture (size, size, 4) uint8. `colours(points)` or `directions(points)` gives
    the map's values of an (N, 3) float32 array of map-space points."""
    rows, columns, normal, point = sphere(size)
    points = np.stack(point, axis=1).astype(np.float32)
    image = np.zeros((size, size, 4), dtype=np.uint8)
    if colours is not None:
        out = colours(points).astype(np.float64)
        shade = lit(normal)
        rgb = channel(out * shade[:, None])
    else:
        out = directions(points)
        grey = channel(RIDGE_GREY * ridge_shade(point, point, out[:, 0]))
        rgb = np.repeat(grey[:, None], 3, axis=1)
    image[rows, columns, :3] = rgb
    image[rows, columns, 3] = 255
    return image


def _unit(vectors):
    """Each row's direction as a triple of float64 arrays, and whether it has one (not 0)."""
    v = np.asarray(vectors, dtype=np.float64)
    length = np.sqrt(v[:, 0] * v[:, 0] + v[:, 1] * v[:, 1] + v[:, 2] * v[:, 2])
    has = length > 0.0
    safe = np.where(has, length, 1.0)
    return tuple(v[:, c] / safe for c in range(3)), has


def direction_colours(points, directions, normals=None):
    """RIDGEMAP's directions as maphost shows them, as float32 grey RGB: the surface's normal at
    each point (`normals`, or without them the point's direction from the origin, as on a
    sphere round it) bent by the direction's first component and lit by maphost's light from
    maphost's view. Where there is no normal (a zero one, the origin) the light is the ambient
    light alone."""
    p = np.asarray(points, dtype=np.float64)
    point = tuple(p[:, c] for c in range(3))
    normal, has = _unit(p if normals is None else normals)
    with np.errstate(invalid="ignore", divide="ignore"):  # 0 / 0 where there is no normal
        shade = ridge_shade(point, normal, np.asarray(directions)[:, 0])
    shade = np.where(has, shade, AMBIENT)
    grey = np.clip(RIDGE_GREY * shade, 0.0, 1.0).astype(np.float32)
    return np.repeat(grey[:, None], 3, axis=1)
