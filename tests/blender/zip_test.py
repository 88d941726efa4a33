"""The add-on's ZIP, installed as a user installs it from Blender's preferences, into a Blender
without the Python package: the copy inside the ZIP is used. Arguments: the ZIP, the build's
bin folder. BLENDER_USER_SCRIPTS names a folder of the test's own."""

import os
import shutil
import sys

import addon_utils
import bpy
import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import blender_checks as checks  # noqa: E402

zip_file, bin_dir = checks.arguments()
user_addons = bpy.utils.user_resource("SCRIPTS", path="addons")
assert os.path.realpath(user_addons).startswith(os.path.realpath(os.environ["BLENDER_USER_SCRIPTS"]))
shutil.rmtree(user_addons, ignore_errors=True)
# As if no package dozidadad were installed: importing it fails.
sys.modules["dozidadad"] = None


def the_zip_installs_and_enables():
    assert bpy.ops.preferences.addon_install(filepath=zip_file) == {"FINISHED"}
    assert os.path.isfile(os.path.join(user_addons, "dozidadad_blender", "__init__.py"))
    assert addon_utils.enable("dozidadad_blender", default_set=True) is not None
    from dozidadad_blender import maps
    assert maps.dozidadad.__name__ == "dozidadad_blender._bundled.dozidadad"


def the_bundled_package_paints():
    from dozidadad_blender import maps
    checks.empty_scene()
    checks.sphere()
    obj = bpy.context.active_object
    assert bpy.ops.dozidadad.paint_vertex_colours(map_name="CHEQUER", scale=3.0) == {"FINISHED"}
    rgba = np.empty(len(obj.data.vertices) * 4, dtype=np.float32)
    obj.data.attributes["CHEQUER"].data.foreach_get("color", rgba)
    points = maps.vertex_points(obj.data, 3.0)
    expected = maps.dozidadad.load("CHEQUER").colours(points)
    assert np.array_equal(rgba.reshape(-1, 4)[:, :3].view(np.uint32), expected.view(np.uint32))
    assert {tuple(c) for c in expected} >= {(1, 1, 1), (0, 0, 0)}


checks.run([the_zip_installs_and_enables, the_bundled_package_paints])
