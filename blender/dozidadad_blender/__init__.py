"""Dozidadad maps for Blender: paints a map's colours, or RIDGEMAP's ridges, onto a mesh as a
colour attribute named after the map, and edits a colour map's colours in its own editor.

The colours of each object's maps are kept in the object's custom property "dozidadad", so
they are saved in the .blend file; the maps' parameter blocks are made from them again when a
file is opened."""

bl_info = {
    "name": "Dozidadad maps",
    "author": "The Dozidadad maps authors",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "View3D > Sidebar > Dozidadad",
    "description": "Paint the Dozidadad procedural maps onto meshes as colour attributes",
    "category": "Paint",
}

if "bpy" in locals():
    import importlib
    importlib.reload(maps)  # noqa: F821 (a reload from Blender's add-on preferences)
    importlib.reload(operators)  # noqa: F821
    importlib.reload(panel)  # noqa: F821

import bpy  # noqa: E402

from . import maps, operators, panel  # noqa: E402

_classes = (panel.DozidadadSettings, operators.PaintVertexColours, operators.EditColours,
            panel.DozidadadPanel)


def register():
    for cls in _classes:
        bpy.utils.register_class(cls)
    bpy.types.Scene.dozidadad = bpy.props.PointerProperty(type=panel.DozidadadSettings)
    bpy.app.handlers.load_pre.append(maps.forget_blocks)
    # Blender opens its start-up file after registering the add-ons it starts with, so this
    # handler sees that file too; an add-on enabled later makes its blocks when it needs them.
    bpy.app.handlers.load_post.append(maps.blocks_from_file)


def unregister():
    bpy.app.handlers.load_post.remove(maps.blocks_from_file)
    bpy.app.handlers.load_pre.remove(maps.forget_blocks)
    del bpy.types.Scene.dozidadad
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
    maps.forget_blocks(None)
