"""The sidebar panel (View3D > Sidebar > Dozidadad): the map, the scale, Paint and Edit."""

import bpy

from . import maps

# Blender keeps only pointers to an enum's texts: the list lives here.
_items = []


def _map_items(_self, _context):
    global _items
    try:
        names = maps.map_names()
    except maps.dozidadad.Error as error:
        print(f"Dozidadad: {error}")
        names = []
    _items = [(name, name, f"the {name} map") for name in names] or [
        ("NONE", "(no maps found)", "no Dozidadad map plug-in was found")]
    return _items


class DozidadadSettings(bpy.types.PropertyGroup):
    map_name: bpy.props.EnumProperty(name="Map", items=_map_items)
    scale: bpy.props.FloatProperty(name="Scale", default=1.0, soft_min=0.01, soft_max=100.0)


class DozidadadPanel(bpy.types.Panel):
    bl_idname = "VIEW3D_PT_dozidadad"
    bl_label = "Dozidadad Maps"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Dozidadad"

    def draw(self, context):
        settings = context.scene.dozidadad
        layout = self.layout
        layout.prop(settings, "map_name")
        layout.prop(settings, "scale")
        name = settings.map_name
        paint = layout.operator("dozidadad.paint_vertex_colours")
        paint.map_name, paint.scale = name, settings.scale
        try:
            has_editor = name != "NONE" and maps.open_map(name).editor_present
        except maps.dozidadad.Error:
            has_editor = False
        row = layout.row()
        row.enabled = has_editor
        row.operator("dozidadad.edit_colours").map_name = name
        obj = context.active_object
        colours = maps.stored_colours(obj, name) if obj is not None else None
        if colours is not None:
            box = layout.box()
            for index, (r, g, b) in enumerate(colours):
                box.label(text=f"Colour {index + 1}: {r:.3f} {g:.3f} {b:.3f}")
