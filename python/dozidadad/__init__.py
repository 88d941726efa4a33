"""Dozidadad map plug-ins from Python, over libdozidadad-host.

    import dozidadad
    dozidadad.find()                          # the plug-ins found
    m = dozidadad.load("SWIRLMAP")            # a Map; m.kind is "colour" or "direction"
    with m.block() as b:                      # a parameter block; b.handle is its number
        b.colours = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
        rgb = m.colours(points, b)            # (N, 3) float32 points -> (N, 3) float32
        b.edit()                              # the map's editor on the block; waits
    d = dozidadad.load("RIDGEMAP").directions(points)
    picture = m.image(256)                    # maphost's picture, (256, 256, 3) uint8

Failures of the library raise a dozidadad.Error subclass with the library's line; wrong array
shapes and kinds a ValueError.
"""

from ._errors import (BadArgumentError, EditorError, Error, LibraryNotFoundError, NoBlockError,
                      NoEditorError, NotAMapError, NotFoundError, WrongKindError)
from ._maps import Block, Map, Plugin, find, load, locate
from . import _library


def library_version():
    """The version of the libdozidadad-host in use, "1.0"."""
    return _library.text(_library.library().dz_host_version())


def library_path():
    """The libdozidadad-host in use, as it was given to the loader: a file, or the soname."""
    return _library.library()._name


__version__ = "1.0"
__all__ = ["find", "load", "locate", "Map", "Block", "Plugin", "Error", "LibraryNotFoundError",
           "BadArgumentError", "NotFoundError", "NotAMapError", "WrongKindError", "NoBlockError",
           "NoEditorError", "EditorError", "library_version", "library_path"]
