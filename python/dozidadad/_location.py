"""Where this copy of the package finds libdozidadad-host: a path relative to the package's
folder, or None to ask the dynamic loader for the soname. A build tree and `cmake --install`
write their own copy of this file; the Debian package and the Blender add-on's ZIP keep this
one."""

LIBRARY = None
