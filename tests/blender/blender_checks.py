"""What the Blender tests share: arguments, a fresh scene, a folder of maps with an editor of
the test's own, and a report of the checks."""

import os
import shutil
import stat
import sys
import traceback

import bpy


def arguments():
    return sys.argv[sys.argv.index("--") + 1:]


def empty_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)


def sphere(name="Sphere"):
    bpy.ops.mesh.primitive_uv_sphere_add(segments=64, ring_count=32, radius=1.0)
    obj = bpy.context.active_object
    obj.name = name
    return obj


def maps_with_editor(folder, bin_dir, name, editor, script):
    """A copy of a plug-in in `folder`, beside an editor that is a shell script, first on the
    lookup path."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(bin_dir, name + ".so"), folder)
    path = os.path.join(folder, editor)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    os.environ["DOZIDADAD_MAP_PATH"] = folder + os.pathsep + bin_dir


def run(checks):
    """Runs each check, prints one line for each, and ends Blender with 1 if any failed."""
    failed = 0
    for check in checks:
        try:
            check()
            print(f"ok: {check.__name__}")
        except Exception:
            failed += 1
            print(f"FAILED: {check.__name__}")
            traceback.print_exc()
    print(f"{len(checks) - failed} of {len(checks)} checks passed")
    sys.stdout.flush()
    if failed:
        sys.exit(1)
