"""The add-on in Blender, headless: painting, editing, saving and reloading, a Cycles render.
Arguments: the build's bin folder, a work folder."""

import os
import subprocess
import sys
import time

import addon_utils
import bpy
import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python"))
import blender_checks as checks  # noqa: E402
from png_reader import read_png  # noqa: E402

bin_dir, work = checks.arguments()
os.makedirs(work, exist_ok=True)
# What the test's editor writes into the block, as TRIPICK writes it on Ok.
EDITED = np.array([(0.8, 0.1, 0.1), (0.1, 0.6, 0.2), (0.2, 0.3, 0.9)], dtype=np.float32)
maphost = os.path.join(bin_dir, "maphost")
checks.maps_with_editor(os.path.join(work, "maps"), bin_dir, "SWIRLMAP", "TRIPICK.EXE",
                        f'exec "{maphost}" block "$1" ' + " ".join(map(str, EDITED.ravel())))

addon = addon_utils.enable("dozidadad_blender", default_set=True)
assert addon is not None, "the add-on was not enabled"
import dozidadad  # noqa: E402  (the same package the add-on uses)
from dozidadad_blender import maps  # noqa: E402

blend = os.path.join(work, "painted.blend")
state = {}


def attribute_colours(obj, name):
    attribute = obj.data.attributes[name]
    assert (attribute.domain, attribute.data_type) == ("POINT", "FLOAT_COLOR")
    rgba = np.empty(len(obj.data.vertices) * 4, dtype=np.float32)
    attribute.data.foreach_get("color", rgba)
    return rgba.reshape(-1, 4)


def positions(obj, scale):
    co = np.array([v.co[:] for v in obj.data.vertices], dtype=np.float32)
    return co * np.float32(scale)


def assert_bits(got, expected):
    got, expected = np.ascontiguousarray(got), np.ascontiguousarray(expected, np.float32)
    assert got.shape == expected.shape, (got.shape, expected.shape)
    assert np.array_equal(got.view(np.uint32), expected.view(np.uint32)), "bits differ"


def assert_painted_with_edited_colours(obj):
    """The object keeps the editor's colours, and its attribute holds the package's colours of
    a block with them."""
    assert_bits(maps.stored_colours(obj, "SWIRLMAP"), EDITED)
    with dozidadad.load("SWIRLMAP") as m, m.block() as b:
        b.colours = EDITED
        assert_bits(attribute_colours(obj, "SWIRLMAP")[:, :3], m.colours(positions(obj, 1.5), b))


def the_operator_and_panel_are_registered():
    assert hasattr(bpy.ops.dozidadad, "paint_vertex_colours")
    assert hasattr(bpy.ops.dozidadad, "edit_colours")
    assert hasattr(bpy.types, "VIEW3D_PT_dozidadad")
    assert maps.map_names()[:2] == ["CHEQUER", "SWIRLMAP"] and "RIDGEMAP" in maps.map_names()


def painting_writes_the_packages_colours():
    checks.empty_scene()
    obj = checks.sphere()
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name="SWIRLMAP", scale=1.5) == {"FINISHED"}
    rgba = attribute_colours(obj, "SWIRLMAP")
    assert obj.data.color_attributes.active_color.name == "SWIRLMAP"
    with dozidadad.load("SWIRLMAP") as m:
        assert_bits(rgba[:, :3], m.colours(positions(obj, 1.5)))
    assert np.all(rgba[:, 3] == 1.0)
    shown = {tuple(c) for c in rgba[:, :3]}
    assert {(1, 0, 0), (0, 1, 0), (0, 0, 1)} <= shown <= {(1, 0, 0), (0, 1, 0), (0, 0, 1),
                                                           (0.5, 0.5, 0.5)}
    # The defaults are kept in the object from the first painting on.
    assert_bits(maps.stored_colours(obj, "SWIRLMAP"), [(1, 0, 0), (0, 1, 0), (0, 0, 1)])
    assert maps.stored_scale(obj, "SWIRLMAP") == 1.5


def the_editor_ok_paints_again():
    obj = bpy.data.objects["Sphere"]
    assert bpy.ops.dozidadad.edit_colours(map_name="SWIRLMAP") == {"FINISHED"}
    assert_painted_with_edited_colours(obj)


def the_interfaces_edit_waits_on_a_thread():
    # With an interface, the operator waits for the editor on a thread and a timer on Blender's
    # thread paints again; here the test runs the timer itself.
    from dozidadad_blender import operators
    obj = bpy.data.objects["Sphere"]
    maps.store_colours(obj, "SWIRLMAP", [(1, 0, 0), (0, 1, 0), (0, 0, 1)])
    block = maps.block_for(obj, "SWIRLMAP")
    timers = []
    operators._editing.add((obj.name, "SWIRLMAP"))
    operators._wait_in_a_thread(obj.name, "SWIRLMAP", block,
                                schedule=lambda poll, first_interval: timers.append(poll))
    poll = timers.pop()
    deadline = time.monotonic() + 30
    while poll() is not None:
        assert time.monotonic() < deadline, "the editor did not end"
        time.sleep(0.05)
    assert not operators._editing
    assert_painted_with_edited_colours(obj)


def ridgemap_paints_its_lit_ridges():
    obj = bpy.data.objects["Sphere"]
    # Read before painting, from the normals Blender keeps until the mesh changes: computed
    # again, on several threads, their last bits may differ.
    normals = np.array([v.normal[:] for v in obj.data.vertices], dtype=np.float32)
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name="RIDGEMAP", scale=2.0) == {"FINISHED"}
    rgb = attribute_colours(obj, "RIDGEMAP")[:, :3]
    with dozidadad.load("RIDGEMAP") as m:
        assert_bits(rgb, m.shaded(positions(obj, 2.0), normals=normals))
    assert np.all(rgb[:, 0] == rgb[:, 1]) and np.all(rgb[:, 1] == rgb[:, 2])
    assert rgb[:, 0].std() > 0.05
    # The colour map's attribute is still there.
    assert "SWIRLMAP" in obj.data.attributes


def the_colours_survive_a_save_and_reload():
    obj = bpy.data.objects["Sphere"]
    state["before"] = attribute_colours(obj, "SWIRLMAP").copy()
    bpy.ops.wm.save_as_mainfile(filepath=blend)
    bpy.ops.wm.read_homefile(use_factory_startup=True)
    assert "Sphere" not in bpy.data.objects and not maps._blocks
    bpy.ops.wm.open_mainfile(filepath=blend)
    obj = bpy.data.objects["Sphere"]
    assert_bits(maps.stored_colours(obj, "SWIRLMAP"), EDITED)
    assert_bits(attribute_colours(obj, "SWIRLMAP"), state["before"])
    # The block was made again from them when the file was opened: another process reads it.
    block = maps._blocks[(obj.name_full, "SWIRLMAP")]
    printed = subprocess.run([maphost, "block", str(block.handle)], capture_output=True,
                             text=True, check=True).stdout.split()
    assert_bits(np.array(printed, dtype=np.float32).reshape(-1, 3), EDITED)
    bpy.context.view_layer.objects.active = obj
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name="SWIRLMAP", scale=1.5) == {"FINISHED"}
    assert_bits(attribute_colours(obj, "SWIRLMAP"), state["before"])


def srgb(linear):
    linear = np.asarray(linear, dtype=np.float64)
    encoded = np.where(linear <= 0.0031308, 12.92 * linear,
                       1.055 * np.power(linear, 1 / 2.4) - 0.055)
    return np.round(encoded * 255.0)


def a_cycles_render_shows_the_blocks_colours():
    scene = bpy.context.scene
    # Faces much smaller than a pixel, so that few pixels show a blend of two vertices' colours.
    for other in bpy.data.objects:
        other.hide_render = True
    bpy.ops.mesh.primitive_ico_sphere_add(subdivisions=7, radius=1.0)
    obj = bpy.context.active_object
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name="SWIRLMAP", scale=1.0) == {"FINISHED"}
    assert_bits(maps.stored_colours(obj, "SWIRLMAP"), [(1, 0, 0), (0, 1, 0), (0, 0, 1)])
    maps.store_colours(obj, "SWIRLMAP", EDITED)
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name="SWIRLMAP", scale=1.0) == {"FINISHED"}
    material = bpy.data.materials.new("Map colours")
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    nodes.clear()
    attribute = nodes.new("ShaderNodeAttribute")
    attribute.attribute_name = "SWIRLMAP"
    emission = nodes.new("ShaderNodeEmission")
    output = nodes.new("ShaderNodeOutputMaterial")
    links.new(attribute.outputs["Color"], emission.inputs["Color"])
    links.new(emission.outputs["Emission"], output.inputs["Surface"])
    obj.data.materials.clear()
    obj.data.materials.append(material)
    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    camera.location = (0.0, 0.0, 4.0)
    scene.collection.objects.link(camera)
    scene.camera = camera
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 4
    scene.cycles.use_denoising = False
    scene.cycles.filter_width = 0.01
    scene.render.resolution_x = scene.render.resolution_y = 64
    scene.render.resolution_percentage = 100
    scene.render.film_transparent = True
    scene.render.dither_intensity = 0.0
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGBA"
    scene.render.filepath = os.path.join(work, "render.png")
    bpy.ops.render.render(write_still=True)
    pixels = read_png(scene.render.filepath).astype(np.int32)
    opaque = pixels[pixels[:, :, 3] == 255][:, :3]
    assert len(opaque) > 1000, len(opaque)
    # Each pixel of the sphere shows one of the block's colours, but where the faces between
    # bands blend two; grey (the map's y axis) is there for completeness.
    targets = srgb(np.vstack([EDITED, [(0.5, 0.5, 0.5)]])).astype(np.int32)
    distance = np.abs(opaque[:, None, :] - targets[None, :, :]).max(axis=2)
    nearest = distance.argmin(axis=1)
    close = distance.min(axis=1) <= 3
    assert close.mean() > 0.6, close.mean()
    for index in range(3):
        share = np.mean(close & (nearest == index))
        assert share > 0.1, (index, share)


checks.run([
    the_operator_and_panel_are_registered,
    painting_writes_the_packages_colours,
    the_editor_ok_paints_again,
    the_interfaces_edit_waits_on_a_thread,
    ridgemap_paints_its_lit_ridges,
    the_colours_survive_a_save_and_reload,
    a_cycles_render_shows_the_blocks_colours,
])
