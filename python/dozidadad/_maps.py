"""Maps and their parameter blocks."""

import collections
import ctypes
import threading
import weakref

import numpy as np

from . import _library as lib
from . import _picture
from ._arrays import float32_rows, output_rows
from ._errors import EditorError, Error, WrongKindError

Plugin = collections.namedtuple("Plugin", "name path kind block_size editor problem")
Plugin.__doc__ = """A plug-in dozidadad.find() saw: its name ("SWIRLMAP"), absolute path, kind
("colour", "direction" or "unusable"), block size in bytes, editor's file name (None when it
has none) and, for an unusable one, the problem (otherwise "")."""

MAX_IMAGE_SIZE = 8192
NO_EDITOR = 6  # DZ_HOST_NO_EDITOR


def find(load=True):
    """Every plug-in on the lookup path (DOZIDADAD_MAP_PATH, then the installed plug-in
    folder), in lookup order, as Plugin tuples. Each is loaded into this process to read its
    kind, block size and editor; with load=False none is, and each is "unusable" with the
    problem "not loaded" (for a host that loads plug-ins in a process of their own)."""
    library = lib.library()
    found = library.dz_host_find() if load else library.dz_host_find_files()
    if not found:
        raise MemoryError("dz_host_find: out of memory")
    try:
        plugins = []
        info = lib.PluginInfo()
        for index in range(library.dz_host_list_size(found)):
            lib.check(library.dz_host_list_get(found, index, ctypes.byref(info)))
            plugins.append(Plugin(lib.text(info.name), lib.text(info.path),
                                  lib.KIND_NAMES.get(info.kind, "unusable"), info.block_size,
                                  lib.text(info.editor) or None, lib.text(info.problem)))
        return plugins
    finally:
        library.dz_host_list_free(found)


def locate(name_or_path):
    """The file load() would open for a name or path, without loading it."""
    library = lib.library()
    path = ctypes.c_char_p()
    lib.check(library.dz_host_locate(str(name_or_path).encode("utf-8"), ctypes.byref(path)))
    return lib.text(path.value)


def load(name_or_path):
    """Opens a map: a bare name ("SWIRLMAP") is looked up as find() does; a text with a folder
    separator is a path."""
    return Map(name_or_path)


def _handle_of(block):
    if isinstance(block, Block):
        return block.handle
    if isinstance(block, (int, np.integer)) and 0 <= block <= 0xFFFF:
        return int(block)
    raise ValueError(f"a block is a Block or a handle 0 .. 65535, not {block!r}")


class _Closed:
    """close() at the end of a with statement, and when the object is collected."""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass


class Map(_Closed):
    """A loaded plug-in. Close it with close() or a with statement; its blocks go with it."""

    def __init__(self, name_or_path):
        self._library = lib.library()
        pointer = self._library.dz_host_open(str(name_or_path).encode("utf-8"))
        if not pointer:
            raise Error(lib.last_error())
        self._pointer = pointer
        self._lock = threading.Lock()
        self._blocks = weakref.WeakSet()
        self._default = None
        self.name = lib.text(self._library.dz_host_map_name(pointer))
        self.path = lib.text(self._library.dz_host_map_path(pointer))
        self.kind = lib.KIND_NAMES.get(self._library.dz_host_map_kind(pointer), "unusable")
        self.editor = lib.text(self._library.dz_host_map_editor(pointer)) or None
        self.block_size = self._library.dz_host_map_block_size(pointer)
        # A block holds red, green and blue floats per colour.
        self.colour_count = self.block_size // 12

    def __repr__(self):
        state = "closed" if self._pointer is None else self.path
        return f"<dozidadad.Map {self.name} ({self.kind}) {state}>"

    def _open_pointer(self):
        if self._pointer is None:
            raise ValueError(f"the map {self.name} is closed")
        return self._pointer

    def close(self):
        """Frees the map's blocks (DONELIBRARY) and unloads it. Must not overlap other calls on
        this map or its blocks."""
        with self._lock:
            pointer, self._pointer = self._pointer, None
            blocks = list(self._blocks)
        if pointer is None:
            return
        for block in blocks:
            block._forget()
        self._library.dz_host_close(pointer)

    @property
    def editor_present(self):
        """Whether the map names an editor and its program lies beside the plug-in."""
        status = self._library.dz_host_edit(self._open_pointer(), 0, lib.EDIT_CHECK, None)
        if status == NO_EDITOR:
            return False
        lib.check(status)
        return True

    def block(self):
        """A new block with the map's default colours (INITPARAMETER): a Block, best used in a
        with statement, which frees it (DONELIBRARY) at the end."""
        if self.kind != "colour":
            raise WrongKindError(f"{self.name} is a {self.kind} map: it has no block")
        handle = ctypes.c_uint16()
        lib.check(self._library.dz_host_block_new(self._open_pointer(), ctypes.byref(handle)))
        block = Block(self, handle.value)
        with self._lock:
            self._blocks.add(block)
        return block

    def _default_block(self):
        """The map's own block of default colours, made on first use, for block=None."""
        with self._lock:
            default = self._default
        if default is None:
            default = self.block()
            with self._lock:
                if self._default is None:
                    self._default = default
                default = self._default
        return default

    def colours(self, points, block=None, out=None):
        """The colours (N, 3) float32 of points (N, 3), from `block` (a Block, or the handle of
        any block of this user), or from a block of the map's default colours when None."""
        xyz = float32_rows(points, "points")
        rgb = output_rows(out, len(xyz), xyz, may_be_points=True)
        if self.kind != "colour":
            raise WrongKindError(f"{self.name} is a {self.kind} map: ask it for directions")
        handle = _handle_of(self._default_block() if block is None else block)
        if len(xyz):
            lib.check(self._library.dz_host_colours(self._open_pointer(), handle, xyz, rgb,
                                                    len(xyz)))
        return rgb

    def directions(self, points, out=None):
        """The directions (N, 3) float32 of points (N, 3), as GETMAPDIRECTION gives them."""
        xyz = float32_rows(points, "points")
        result = output_rows(out, len(xyz), xyz)
        if self.kind != "direction":
            raise WrongKindError(f"{self.name} is a {self.kind} map: ask it for colours")
        if len(xyz):
            lib.check(self._library.dz_host_directions(self._open_pointer(), xyz, result,
                                                       len(xyz)))
        return result

    def shaded(self, points, block=None, normals=None):
        """What a picture shows at each point, as float32 RGB (N, 3): a colour map's colours; a
        direction map's ridges lit as maphost lights them, on a surface of the given normals
        (N, 3), or without them on a sphere round the origin (the point's direction)."""
        if self.kind == "colour":
            return self.colours(points, block)
        xyz = float32_rows(points, "points")
        if normals is not None:
            normals = float32_rows(normals, "normals")
            if len(normals) != len(xyz):
                raise ValueError(f"{len(normals)} normals for {len(xyz)} points")
        return _picture.direction_colours(xyz, self.directions(xyz), normals)

    def image(self, size, block=None, alpha=False):
        """The map on a lit sphere as maphost renders it (`maphost render MAP --size SIZE`), as a
        (size, size, 3) uint8 array of its RGB pixels, rows top to bottom; with alpha=True
        (size, size, 4) with maphost's alpha channel (0 off the sphere)."""
        if isinstance(size, bool) or not isinstance(size, (int, np.integer)):
            raise ValueError(f"size must be a whole number, not {size!r}")
        if not 1 <= size <= MAX_IMAGE_SIZE:
            raise ValueError(f"size must be 1 .. {MAX_IMAGE_SIZE}, not {size}")
        if self.kind == "colour":
            picture = _picture.render(int(size), colours=lambda p: self.colours(p, block))
        else:
            picture = _picture.render(int(size), directions=self.directions)
        return picture if alpha else np.ascontiguousarray(picture[:, :, :3])


class Block(_Closed):
    """A parameter block of a colour map: `handle` is its number, `colours` its colours."""

    def __init__(self, map_, handle):
        self.map = map_
        self.handle = handle

    def __repr__(self):
        return f"<dozidadad.Block {self.handle} of {self.map.name}>"

    def _forget(self):
        """The map was closed, which freed this block."""
        self.handle = 0

    def close(self):
        """Frees the block (DONELIBRARY); later calls with it fail."""
        handle, self.handle = self.handle, 0
        if handle and self.map._pointer is not None:
            lib.check(self.map._library.dz_host_block_free(self.map._pointer, handle))

    def _live(self):
        if not self.handle:
            raise ValueError("the block is freed")
        return self.handle

    @property
    def colours(self):
        """The block's colours, a (K, 3) float32 array of red, green, blue (K = 3 for SWIRLMAP,
        2 for CHEQUER), read as one snapshot. Setting it writes all K as one whole update; it
        takes any (K, 3) array of real numbers."""
        rgb = np.empty((self.map.colour_count, 3), dtype=np.float32)
        lib.check(self.map._library.dz_host_block_get(self._live(), rgb, len(rgb)))
        return rgb

    @colours.setter
    def colours(self, values):
        rgb = float32_rows(values, "colours")
        if len(rgb) != self.map.colour_count:
            raise ValueError(f"{self.map.name} has {self.map.colour_count} colours, not "
                             f"{len(rgb)}")
        lib.check(self.map._library.dz_host_block_set(self._live(), rgb, len(rgb)))

    def edit(self, wait=True):
        """Starts the map's editor on this block. With wait (the default), waits for it to end
        and returns whether the colours changed (Ok with other colours); EditorError when the
        editor refused the block. Without, returns None once the editor has started."""
        handle = self._live()
        before = self.colours.tobytes()
        exit_code = ctypes.c_int(0)
        lib.check(self.map._library.dz_host_edit(self.map._open_pointer(), handle,
                                                 lib.EDIT_WAIT if wait else 0,
                                                 ctypes.byref(exit_code)))
        if not wait:
            return None
        if exit_code.value != 0:
            raise EditorError(f"{self.map.editor} refused block {handle} (exit code "
                              f"{exit_code.value})")
        return self.colours.tobytes() != before
