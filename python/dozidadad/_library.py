"""libdozidadad-host through ctypes: where it is found, and every signature, declared once.

The library is looked for, in this order:

1. the file DOZIDADAD_HOST_LIBRARY names, if that variable is set (nothing else is tried then);
2. the file _location.LIBRARY names, relative to this package's folder: a build tree and a
   `cmake --install` prefix write it there (the library beside the package's parent folders);
3. the soname, through the dynamic loader's own search (ldconfig's cache, LD_LIBRARY_PATH):
   how the Debian package python3-dozidadad finds the library of libdozidadad-host1.

The library is loaded on first use, not at import, so that importing the package never fails.
"""

import ctypes
import os
import sys
import threading

import numpy as np

from . import _location
from ._errors import STATUS_ERRORS, Error, LibraryNotFoundError


class PluginInfo(ctypes.Structure):
    """dz_host_plugin_info."""

    _fields_ = [
        ("name", ctypes.c_char_p),
        ("path", ctypes.c_char_p),
        ("kind", ctypes.c_int),
        ("block_size", ctypes.c_uint32),
        ("editor", ctypes.c_char_p),
        ("problem", ctypes.c_char_p),
    ]


class _OpaqueList(ctypes.Structure):
    pass


class _OpaqueMap(ctypes.Structure):
    pass


ListPointer = ctypes.POINTER(_OpaqueList)
MapPointer = ctypes.POINTER(_OpaqueMap)
_Floats = np.ctypeslib.ndpointer(dtype=np.float32, flags="C_CONTIGUOUS")
_FloatsOut = np.ctypeslib.ndpointer(dtype=np.float32, flags=("C_CONTIGUOUS", "WRITEABLE"))
_Status = ctypes.c_int
_Handle = ctypes.c_uint16

# Every export of include/dozidadad/host.h: name, result, arguments.
SIGNATURES = (
    ("dz_host_error", ctypes.c_char_p, ()),
    ("dz_host_version", ctypes.c_char_p, ()),
    ("dz_host_find", ListPointer, ()),
    ("dz_host_find_files", ListPointer, ()),
    ("dz_host_locate", _Status, (ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p))),
    ("dz_host_list_size", ctypes.c_size_t, (ListPointer,)),
    ("dz_host_list_get", _Status, (ListPointer, ctypes.c_size_t, ctypes.POINTER(PluginInfo))),
    ("dz_host_list_free", None, (ListPointer,)),
    ("dz_host_open", MapPointer, (ctypes.c_char_p,)),
    ("dz_host_close", None, (MapPointer,)),
    ("dz_host_map_kind", ctypes.c_int, (MapPointer,)),
    ("dz_host_map_name", ctypes.c_char_p, (MapPointer,)),
    ("dz_host_map_path", ctypes.c_char_p, (MapPointer,)),
    ("dz_host_map_editor", ctypes.c_char_p, (MapPointer,)),
    ("dz_host_map_block_size", ctypes.c_uint32, (MapPointer,)),
    ("dz_host_block_new", _Status, (MapPointer, ctypes.POINTER(_Handle))),
    ("dz_host_block_free", _Status, (MapPointer, _Handle)),
    ("dz_host_block_get", _Status, (_Handle, _FloatsOut, ctypes.c_size_t)),
    ("dz_host_block_set", _Status, (_Handle, _Floats, ctypes.c_size_t)),
    ("dz_host_colours", _Status, (MapPointer, _Handle, _Floats, _FloatsOut, ctypes.c_size_t)),
    ("dz_host_directions", _Status, (MapPointer, _Floats, _FloatsOut, ctypes.c_size_t)),
    ("dz_host_edit", _Status, (MapPointer, _Handle, ctypes.c_int, ctypes.POINTER(ctypes.c_int))),
)

# dz_host_kind, and dz_host_edit's flags.
KIND_NAMES = {0: "unusable", 1: "colour", 2: "direction"}
EDIT_WAIT = 1
EDIT_CHECK = 2

if sys.platform == "win32":
    SONAME = "dozidadad-host.dll"
else:
    SONAME = "libdozidadad-host.so.1"


def _candidates():
    """The files to try, each with what to say if it fails to load."""
    override = os.environ.get("DOZIDADAD_HOST_LIBRARY")
    if override:
        return [override]
    found = []
    if _location.LIBRARY:
        beside = os.path.normpath(os.path.join(os.path.dirname(__file__), _location.LIBRARY))
        if os.path.exists(beside):
            found.append(beside)
    found.append(SONAME)
    return found


_lock = threading.Lock()
_library = None


def library():
    """The loaded library with its signatures set; LibraryNotFoundError when there is none."""
    global _library
    with _lock:
        if _library is None:
            reasons = []
            for candidate in _candidates():
                try:
                    loaded = ctypes.CDLL(candidate)
                except OSError as error:
                    reasons.append(str(error))
                    continue
                for name, result, arguments in SIGNATURES:
                    function = getattr(loaded, name)
                    function.restype = result
                    function.argtypes = arguments
                _library = loaded
                break
            else:
                raise LibraryNotFoundError(
                    "; ".join(reasons) + " (set DOZIDADAD_HOST_LIBRARY to the library's file)")
        return _library


def last_error():
    """This thread's last failure line from the library."""
    return library().dz_host_error().decode("utf-8", "replace")


def check(status):
    """Raises the exception of a failed status with the library's line."""
    if status != 0:
        raise STATUS_ERRORS.get(status, Error)(last_error() or f"status {status}")


def text(value):
    """A C text the library returned, as str ("" for NULL)."""
    return value.decode("utf-8", "replace") if value else ""
