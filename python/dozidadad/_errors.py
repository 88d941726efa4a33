"""The exceptions of the package, one per status of libdozidadad-host."""


class Error(Exception):
    """A call into libdozidadad-host failed; the message is the library's one line."""


class LibraryNotFoundError(Error):
    """libdozidadad-host itself could not be loaded."""


class BadArgumentError(Error, ValueError):
    """The library refused an argument (a count too large, a handle it does not know)."""


class NotFoundError(Error, LookupError):
    """No plug-in of that name on the lookup path, or no such block."""


class NotAMapError(Error):
    """The file loads but is no map: an export is missing or its tag is wrong."""


class WrongKindError(Error, TypeError):
    """Colours asked of a direction map, or directions of a colour map."""


class NoBlockError(Error):
    """No parameter block could be had (out of memory, a full tmpfs, every handle taken)."""


class NoEditorError(Error):
    """The map names no editor, or the editor is not beside the plug-in."""


class EditorError(Error):
    """The editor ran but refused the block (its reason is on its standard error)."""


# dz_host_status values (include/dozidadad/host.h) and the exception each raises.
STATUS_ERRORS = {
    1: BadArgumentError,
    2: NotFoundError,
    3: NotAMapError,
    4: WrongKindError,
    5: NoBlockError,
    6: NoEditorError,
    7: Error,
}
