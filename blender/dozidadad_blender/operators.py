"""The add-on's operators: paint a map onto the active mesh, and edit its colours."""

import threading

import bpy

from . import maps


def _active_mesh(context):
    obj = context.active_object
    return obj if obj is not None and obj.type == "MESH" else None


class PaintVertexColours(bpy.types.Operator):
    """Paint the map onto the active mesh: a colour attribute named after the map"""

    bl_idname = "dozidadad.paint_vertex_colours"
    bl_label = "Paint Map"
    bl_options = {"REGISTER", "UNDO"}

    map_name: bpy.props.StringProperty(name="Map", description="The map's name or file",
                                       default="SWIRLMAP")
    scale: bpy.props.FloatProperty(name="Scale", description="Object-space positions are "
                                   "multiplied by this before the map is evaluated",
                                   default=1.0)

    @classmethod
    def poll(cls, context):
        return _active_mesh(context) is not None

    def execute(self, context):
        try:
            maps.paint(_active_mesh(context), self.map_name, self.scale)
        except (maps.dozidadad.Error, ValueError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        return {"FINISHED"}


# The objects and maps whose editor is open, so that one block gets one editor at a time.
_editing = set()


def _after_edit(object_name, map_name, block, changed):
    """Back on Blender's thread: the edited colours kept, the mesh painted again."""
    _editing.discard((object_name, map_name))
    obj = bpy.data.objects.get(object_name)
    if changed and obj is not None and block.handle:
        maps.store_colours(obj, map_name, block.colours)
        maps.paint(obj, map_name, maps.stored_scale(obj, map_name))


class EditColours(bpy.types.Operator):
    """Edit the map's colours for the active object in the map's editor; Ok paints again"""

    bl_idname = "dozidadad.edit_colours"
    bl_label = "Edit Colours"

    map_name: bpy.props.StringProperty(name="Map", default="SWIRLMAP")

    @classmethod
    def poll(cls, context):
        return _active_mesh(context) is not None

    def execute(self, context):
        obj = _active_mesh(context)
        key = (obj.name, self.map_name)
        if key in _editing:
            self.report({"WARNING"}, f"the editor of {self.map_name} is open already")
            return {"CANCELLED"}
        try:
            block = maps.block_for(obj, self.map_name)
            if bpy.app.background:
                # No interface to keep alive: wait for the editor here.
                _editing.add(key)
                try:
                    changed = block.edit()
                finally:
                    _editing.discard(key)
                _after_edit(obj.name, self.map_name, block, changed)
                return {"FINISHED"}
            if block.map.editor is None:
                raise maps.dozidadad.NoEditorError(f"{self.map_name} has no editor")
        except (maps.dozidadad.Error, ValueError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        _editing.add(key)
        _wait_in_a_thread(obj.name, self.map_name, block)
        return {"FINISHED"}


def _wait_in_a_thread(object_name, map_name, block, schedule=None):
    """Waits for the editor on a thread of its own, so that Blender's interface goes on; a
    timer on Blender's thread (`schedule(poll, first_interval)`, bpy.app.timers.register) takes
    the result."""
    outcome = {}

    def wait():
        try:
            outcome["changed"] = block.edit()
        except Exception as error:  # reported on Blender's thread
            outcome["error"] = error

    thread = threading.Thread(target=wait, daemon=True)
    thread.start()

    def poll():
        if thread.is_alive():
            return 0.25
        if "error" in outcome:
            _editing.discard((object_name, map_name))
            print(f"Dozidadad: {map_name}: {outcome['error']}")
        else:
            _after_edit(object_name, map_name, block, outcome["changed"])
        return None

    (schedule or bpy.app.timers.register)(poll, first_interval=0.25)
