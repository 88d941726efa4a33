"""The checks on the NumPy arrays that go into the library.

Points are an (N, 3) array of x, y, z. A C-contiguous float32 array is passed to the library
as it is, without a copy. Any other array of real numbers (integers, float16, float64, and
non-contiguous views such as a column slice) is converted into a new C-contiguous float32 array,
float64 rounded to nearest as NumPy's astype rounds it; booleans, complex numbers, objects and
texts are refused. A wrong shape or kind is a ValueError that says what was given.
"""

import numpy as np

_REAL_KINDS = "iuf"


def float32_rows(values, name, width=3):
    """values as a C-contiguous float32 array of shape (N, width)."""
    array = np.asarray(values)
    if array.dtype.kind not in _REAL_KINDS:
        raise ValueError(f"{name} must be real numbers, not an array of {array.dtype}")
    if array.ndim != 2 or array.shape[1] != width:
        raise ValueError(f"{name} must have the shape (N, {width}), not {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float32)


def output_rows(out, count, source, name="out", may_be_points=False):
    """An (N, 3) float32 result array: `out` checked, or a new one when it is None. With
    may_be_points, `out` may be the points' own array (the library reads each point before it
    writes its result), but no other array that overlaps them."""
    if out is None:
        return np.empty((count, 3), dtype=np.float32)
    if not isinstance(out, np.ndarray) or out.dtype != np.float32:
        raise ValueError(f"{name} must be a float32 NumPy array")
    if out.shape != (count, 3):
        raise ValueError(f"{name} must have the shape ({count}, 3), not {out.shape}")
    if not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError(f"{name} must be C-contiguous and writeable")
    same = out.__array_interface__["data"][0] == source.__array_interface__["data"][0]
    if np.may_share_memory(out, source) and not (may_be_points and same):
        raise ValueError(f"{name} must not share memory with the points" +
                         (" unless it is the points' own array" if may_be_points else ""))
    return out
