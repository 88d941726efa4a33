"""Renders docs/blender.png: three objects painted by the add-on, each shown through a material
whose Attribute node reads the map's colour attribute. Run headless from the repository's root
with the build's package and add-on:

    BLENDER_USER_SCRIPTS=build/blender PYTHONPATH=build/python DOZIDADAD_MAP_PATH=$PWD/build/bin \\
        blender -b --factory-startup --python-use-system-env --python blender/render_screenshot.py \\
        -- docs/blender.png
"""

import math
import sys

import addon_utils
import bpy

output = sys.argv[sys.argv.index("--") + 1]
assert addon_utils.enable("dozidadad_blender", default_set=True) is not None
from dozidadad_blender import maps  # noqa: E402

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)


def material(name):
    """A plain surface coloured by the attribute `name`."""
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nodes = m.node_tree.nodes
    attribute = nodes.new("ShaderNodeAttribute")
    attribute.attribute_name = name
    shader = nodes["Principled BSDF"]
    shader.inputs["Roughness"].default_value = 0.6
    m.node_tree.links.new(attribute.outputs["Color"], shader.inputs["Base Color"])
    return m


def painted(add, location, name, scale, colours=None, rotation=(0, 0, 0)):
    add(location=location, rotation=rotation)
    obj = bpy.context.active_object
    subdivision = obj.modifiers.new("smooth", "SUBSURF")
    subdivision.levels = subdivision.render_levels = 2
    bpy.ops.object.modifier_apply(modifier="smooth")
    bpy.ops.object.shade_smooth()
    if colours is not None:
        maps.store_colours(obj, name, colours)
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name=name, scale=scale) == {"FINISHED"}
    obj.data.materials.append(material(name))
    return obj


painted(bpy.ops.mesh.primitive_monkey_add, (-2.3, 0, 0), "SWIRLMAP", 1.2,
        [(0.9, 0.45, 0.05), (0.05, 0.35, 0.8), (0.9, 0.85, 0.7)])
# The spheres turned so that the maps' y axis stands upright, tilted towards the camera.
upright = (math.radians(65), 0, math.radians(25))
painted(bpy.ops.mesh.primitive_uv_sphere_add, (0, 0, 0), "CHEQUER", 1.0, rotation=upright)
painted(bpy.ops.mesh.primitive_uv_sphere_add, (2.3, 0, 0), "RIDGEMAP", 1.0, rotation=upright)

scene = bpy.context.scene
camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
camera.location = (0, -11.0, 2.2)
camera.rotation_euler = (math.radians(79), 0, 0)
scene.collection.objects.link(camera)
scene.camera = camera
sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
sun.data.energy = 4.0
sun.rotation_euler = (math.radians(40), math.radians(-30), math.radians(-20))
scene.collection.objects.link(sun)
scene.world = bpy.data.worlds.new("World")
scene.world.color = (0.25, 0.25, 0.28)

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 32
scene.cycles.use_denoising = False
scene.render.resolution_x, scene.render.resolution_y = 480, 180
scene.render.resolution_percentage = 100
scene.view_settings.view_transform = "Standard"
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGB"
scene.render.image_settings.compression = 100
scene.render.filepath = output
bpy.ops.render.render(write_still=True)
