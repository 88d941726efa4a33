"""The maps, the objects' blocks and the painting, without Blender's interface.

Each object keeps, in its custom property "dozidadad", the colours of every colour map it was
painted with ("colours": {map name: [r, g, b, ...]}) and the scale of each map's last painting
("scales": {map name: scale}). Those are the truth, saved with the file; the parameter block of
an object and a map is made from them when first needed and when a file is opened, and the
colours an editor writes into the block go back into the property."""

import bpy
import numpy as np
from bpy.app.handlers import persistent

try:
    import dozidadad
except ImportError:
    # The add-on's ZIP carries a copy of the pure-Python package.
    from ._bundled import dozidadad

PROPERTY = "dozidadad"

_maps = {}
_blocks = {}


def open_map(name):
    """The loaded map of that name, loaded once per session."""
    if name not in _maps:
        _maps[name] = dozidadad.load(name)
    return _maps[name]


_names = None


def map_names():
    """The usable maps on the lookup path, colour maps first; looked up once per session (each
    plug-in is loaded to see it)."""
    global _names
    if _names is None:
        found = [p for p in dozidadad.find() if p.kind in ("colour", "direction")]
        _names = [p.name for p in sorted(found, key=lambda p: (p.kind != "colour", p.name))]
    return _names


def _settings(obj):
    if PROPERTY not in obj:
        obj[PROPERTY] = {"colours": {}, "scales": {}}
    return obj[PROPERTY]


def stored_colours(obj, name):
    """The colours kept in the object for the map, (K, 3) float32, or None."""
    group = obj.get(PROPERTY, {}).get("colours", {})
    if name not in group:
        return None
    return np.array(list(group[name]), dtype=np.float32).reshape(-1, 3)


def store_colours(obj, name, colours):
    _settings(obj)["colours"][name] = [float(c) for c in np.asarray(colours).ravel()]


def stored_scale(obj, name, default=1.0):
    return float(obj.get(PROPERTY, {}).get("scales", {}).get(name, default))


def block_for(obj, name):
    """The object's block of a colour map, holding the object's kept colours (the map's
    defaults, then kept, the first time)."""
    m = open_map(name)
    key = (obj.name_full, name)
    block = _blocks.get(key)
    if block is None or not block.handle:
        block = _blocks[key] = m.block()
    colours = stored_colours(obj, name)
    if colours is not None and colours.shape == (m.colour_count, 3):
        block.colours = colours
    else:
        store_colours(obj, name, block.colours)
    return block


def vertex_points(mesh, scale):
    """The vertices' object-space positions times scale, (N, 3) float32."""
    co = np.empty(len(mesh.vertices) * 3, dtype=np.float32)
    mesh.vertices.foreach_get("co", co)
    return co.reshape(-1, 3) * np.float32(scale)


def vertex_normals(mesh):
    """The vertices' object-space normals, (N, 3) float32."""
    normals = np.empty(len(mesh.vertices) * 3, dtype=np.float32)
    mesh.vertices.foreach_get("normal", normals)
    return normals.reshape(-1, 3)


def paint(obj, name, scale):
    """Writes the map at each vertex into the point-domain float colour attribute `name`: a
    colour map's colours from the object's block; a direction map's ridges as maphost lights
    them, on the mesh's own vertex normals. Returns the attribute."""
    m = open_map(name)
    mesh = obj.data
    points = vertex_points(mesh, scale)
    if m.kind == "colour":
        rgb = m.colours(points, block_for(obj, name))
    else:
        rgb = m.shaded(points, normals=vertex_normals(mesh))
    rgba = np.ones((len(points), 4), dtype=np.float32)
    rgba[:, :3] = rgb
    attribute = mesh.attributes.get(name)
    if attribute is not None and (attribute.domain != "POINT" or
                                  attribute.data_type != "FLOAT_COLOR"):
        mesh.attributes.remove(attribute)
        attribute = None
    if attribute is None:
        attribute = mesh.color_attributes.new(name, "FLOAT_COLOR", "POINT")
    attribute.data.foreach_set("color", rgba.ravel())
    mesh.color_attributes.active_color = attribute
    mesh.update()
    _settings(obj)["scales"][name] = float(scale)
    return attribute


@persistent
def forget_blocks(_):
    """Frees every block: the file they belong to is being closed."""
    for block in _blocks.values():
        block.close()
    _blocks.clear()


@persistent
def blocks_from_file(_):
    """Makes the blocks of every object's kept colours again, once a file is opened."""
    for obj in bpy.data.objects:
        for name in obj.get(PROPERTY, {}).get("colours", {}).keys():
            try:
                block_for(obj, name)
            except dozidadad.Error as error:
                print(f"Dozidadad: {obj.name}: {name}: {error}")
