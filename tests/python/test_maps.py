"""dozidadad.find, load, blocks and evaluation, checked against maphost and the plug-ins."""

import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import dozidadad
from conftest import python_environment
from dozidadad import _arrays

MAPS = [
    # name, kind, block size, colours, editor, default colours
    ("SWIRLMAP", "colour", 36, 3, "TRIPICK.EXE", [(1, 0, 0), (0, 1, 0), (0, 0, 1)]),
    ("CHEQUER", "colour", 24, 2, "DUOPICK.EXE", [(1, 1, 1), (0, 0, 0)]),
    ("RIDGEMAP", "direction", 0, 0, None, None),
]


def sample(maphost, name, points):
    """maphost's answers for each point, one `maphost sample` per point."""
    rows = [maphost("sample", name, *(repr(float(c)) for c in p)).split() for p in points]
    return np.array(rows, dtype=np.float32)


def test_find_lists_the_three_maps(bin_dir):
    found = {plugin.name: plugin for plugin in dozidadad.find()}
    for name, kind, size, _, editor, _ in MAPS:
        plugin = found[name]
        assert plugin.kind == kind
        assert plugin.block_size == size
        assert plugin.editor == editor
        assert plugin.problem == ""
        assert os.path.samefile(plugin.path, os.path.join(bin_dir, name + ".so"))


def test_find_without_loading_and_locate_name_the_same_files(bin_dir):
    loaded = {plugin.name: plugin.path for plugin in dozidadad.find()}
    files = dozidadad.find(load=False)
    assert {plugin.name: plugin.path for plugin in files} == loaded
    assert {(plugin.kind, plugin.problem) for plugin in files} == {("unusable", "not loaded")}
    for name, path in loaded.items():
        assert dozidadad.locate(name) == path
    with pytest.raises(dozidadad.NotFoundError, match="NOSUCHMAP"):
        dozidadad.locate("NOSUCHMAP")


@pytest.mark.parametrize("name, kind, size, count, editor, defaults", MAPS)
def test_load_says_what_the_map_is(name, kind, size, count, editor, defaults):
    with dozidadad.load(name) as m:
        assert (m.name, m.kind, m.block_size, m.colour_count, m.editor) == (
            name, kind, size, count, editor)
        if defaults is not None:
            with m.block() as b:
                assert b.handle > 0
                np.testing.assert_array_equal(b.colours, np.array(defaults, np.float32))


def test_an_unknown_map_raises_the_library_line():
    with pytest.raises(dozidadad.Error) as caught:
        dozidadad.load("NOSUCHMAP")
    line = str(caught.value)
    assert "NOSUCHMAP" in line and "\n" not in line


@pytest.mark.parametrize("name", ["SWIRLMAP", "CHEQUER"])
def test_colours_are_the_plugins_own(name, maphost, points):
    m = dozidadad.load(name)
    expected = sample(maphost, name, points[::7])
    got = m.colours(points)[::7]
    assert got.dtype == np.float32 and got.shape == expected.shape
    np.testing.assert_array_equal(got.view(np.uint32), expected.view(np.uint32))


def test_directions_are_the_plugins_own(maphost, points):
    expected = sample(maphost, "RIDGEMAP", points[::7])
    got = dozidadad.load("RIDGEMAP").directions(points)[::7]
    np.testing.assert_array_equal(got.view(np.uint32), expected.view(np.uint32))


def test_a_block_is_shared_with_other_processes(maphost):
    m = dozidadad.load("SWIRLMAP")
    with m.block() as b:
        b.colours = [(0.25, 0.5, 0.75), (1, 0, 1), (0.125, 0.0625, 1)]
        assert maphost("block", b.handle).split() == [
            "0.25", "0.5", "0.75", "1", "0", "1", "0.125", "0.0625", "1"]
        maphost("block", b.handle, 0, 0.5, 0, 0.5, 0, 0, 0, 0, 0.5)
        np.testing.assert_array_equal(b.colours, [(0, 0.5, 0), (0.5, 0, 0), (0, 0, 0.5)])
        # The map's answers follow the block.
        rgb = m.colours([(1, 0, 0)], b)
        assert tuple(rgb[0]) in {(0, 0.5, 0), (0.5, 0, 0), (0, 0, 0.5)}
        handle = b.handle
    # Freed with the with statement: another process no longer finds it.
    done = subprocess.run([os.path.join(os.environ["DOZIDADAD_TEST_BIN_DIR"], "maphost"), "block",
                           str(handle)], capture_output=True, text=True)
    assert done.returncode == 1 and f"no block {handle}" in done.stderr


def test_colours_from_a_block_by_handle_and_by_default(points):
    m = dozidadad.load("CHEQUER")
    with m.block() as b:
        b.colours = [(0.5, 0.25, 0.125), (0, 1, 0)]
        by_block = m.colours(points, b)
        np.testing.assert_array_equal(m.colours(points, b.handle), by_block)
        defaults = m.colours(points)
    assert not np.array_equal(by_block, defaults)
    assert {tuple(c) for c in defaults} <= {(1, 1, 1), (0, 0, 0), (0.5, 0.5, 0.5)}
    assert {tuple(c) for c in by_block} <= {(0.5, 0.25, 0.125), (0, 1, 0), (0.5, 0.5, 0.5)}


@pytest.mark.parametrize("call", ["colours of RIDGEMAP", "directions of SWIRLMAP",
                                  "block of RIDGEMAP"])
def test_the_wrong_kind_is_refused(call):
    what, name = call.split(" of ")
    m = dozidadad.load(name)
    with pytest.raises(dozidadad.WrongKindError, match=name):
        getattr(m, what)([(1, 2, 3)]) if what != "block" else m.block()


BAD_POINTS = [
    ([1.0, 2.0, 3.0], "shape"),
    (np.zeros((4, 2), np.float32), "shape"),
    (np.zeros((2, 3, 1), np.float32), "shape"),
    (np.zeros((4, 3), np.complex64), "real numbers"),
    (np.zeros((4, 3), bool), "real numbers"),
    (np.array([["a", "b", "c"]]), "real numbers"),
    ([(1, 2, 3), (4, 5)], "real numbers|shape"),
]


@pytest.mark.parametrize("points, message", BAD_POINTS)
def test_bad_points_are_a_value_error(points, message):
    m = dozidadad.load("SWIRLMAP")
    with pytest.raises(ValueError, match=message):
        m.colours(points)


def test_float32_contiguous_points_are_not_copied_and_others_are_converted(points):
    assert _arrays.float32_rows(points, "points") is points
    m = dozidadad.load("SWIRLMAP")
    expected = m.colours(points)
    wide = np.asfortranarray(points.astype(np.float64))
    np.testing.assert_array_equal(m.colours(wide), expected)
    strided = np.zeros((len(points), 6), np.float32)
    strided[:, ::2] = points
    np.testing.assert_array_equal(m.colours(strided[:, ::2]), expected)
    np.testing.assert_array_equal(m.colours([(0, 0, 0)]), [(0.5, 0.5, 0.5)])
    assert m.colours(np.zeros((0, 3), np.float32)).shape == (0, 3)


def test_colours_may_be_written_over_the_points(points):
    m = dozidadad.load("CHEQUER")
    expected = m.colours(points)
    in_place = points.copy()
    assert m.colours(in_place, out=in_place) is in_place
    np.testing.assert_array_equal(in_place, expected)
    # An overlap other than the whole array is refused.
    with pytest.raises(ValueError, match="share memory"):
        m.colours(in_place[1:], out=in_place[:-1])


def test_out_receives_the_result(points):
    m = dozidadad.load("RIDGEMAP")
    out = np.full(points.shape, np.nan, np.float32)
    assert m.directions(points, out=out) is out
    np.testing.assert_array_equal(out, m.directions(points))
    for bad in [np.zeros(points.shape, np.float64), np.zeros((3, 3), np.float32),
                np.zeros(points.shape, np.float32, order="F"), points]:
        with pytest.raises(ValueError):
            m.directions(points, out=bad)


def test_block_colours_need_their_count():
    with dozidadad.load("CHEQUER").block() as b:
        for bad in [[(1, 0, 0)], [(1, 0, 0)] * 3, [(1, 0)] * 2]:
            with pytest.raises(ValueError):
                b.colours = bad
        np.testing.assert_array_equal(b.colours, [(1, 1, 1), (0, 0, 0)])


def test_closed_maps_and_freed_blocks_are_refused():
    m = dozidadad.load("SWIRLMAP")
    b = m.block()
    kept = m.block()
    b.close()
    with pytest.raises(ValueError, match="freed"):
        b.colours
    m.close()
    # The map freed its blocks when it closed.
    assert kept.handle == 0
    with pytest.raises(ValueError, match="closed"):
        m.colours([(1, 0, 0)], 5)
    kept.close()
    m.close()


def test_threads_get_one_threads_answers(points):
    m = dozidadad.load("SWIRLMAP")
    expected = m.colours(points)
    results = [None] * 8

    def work(index):
        results[index] = [m.colours(points) for _ in range(20)]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for answers in results:
        for answer in answers:
            np.testing.assert_array_equal(answer, expected)


def run_python(code, **changes):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=python_environment(**changes))


def test_the_library_is_found_beside_the_package_without_the_variable():
    done = run_python("import dozidadad; print(dozidadad.library_path()); "
                      "print(dozidadad.load('CHEQUER').kind)", DOZIDADAD_HOST_LIBRARY=None)
    assert done.returncode == 0, done.stderr
    path, kind = done.stdout.split()
    assert kind == "colour"
    assert os.path.samefile(path, os.path.join(os.environ["DOZIDADAD_TEST_BIN_DIR"],
                                               "libdozidadad-host.so.1"))


def test_a_missing_library_is_an_error_at_first_use():
    done = run_python("import dozidadad\n"
                      "try:\n    dozidadad.find()\n"
                      "except dozidadad.LibraryNotFoundError as e:\n    print('refused:', e)",
                      DOZIDADAD_HOST_LIBRARY="/nonexistent/libdozidadad-host.so.1")
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("refused: /nonexistent/libdozidadad-host.so.1")
    assert "DOZIDADAD_HOST_LIBRARY" in done.stdout


def test_shaded_is_a_colour_maps_colours(points):
    m = dozidadad.load("SWIRLMAP")
    np.testing.assert_array_equal(m.shaded(points), m.colours(points))


def test_shaded_ridges_are_grey_lit_normals(points):
    m = dozidadad.load("RIDGEMAP")
    on_sphere = points / np.linalg.norm(points, axis=1)[:, None].clip(1e-30)
    rgb = m.shaded(on_sphere)
    assert rgb.dtype == np.float32 and rgb.shape == points.shape
    assert np.all(rgb[:, 0] == rgb[:, 1]) and np.all(rgb[:, 1] == rgb[:, 2])
    assert 0.17 - 1e-7 <= rgb.min() and rgb.max() <= 0.85 and rgb.std() > 0.05
    # Without normals the surface is a sphere round the origin; a point's distance counts not.
    np.testing.assert_array_equal(m.shaded(on_sphere, normals=on_sphere), rgb)
    np.testing.assert_array_equal(m.shaded(on_sphere * np.float32(4)), rgb)
    # Other normals light otherwise; no normal is the ambient light alone.
    flat = m.shaded(on_sphere, normals=np.tile([0, 0, 1], (len(points), 1)))
    assert not np.array_equal(flat, rgb)
    assert np.all(m.shaded([(1, 0, 0)], normals=[(0, 0, 0)]) == np.float32(0.85 * 0.2))
    with pytest.raises(ValueError, match="normals"):
        m.shaded(on_sphere, normals=on_sphere[1:])


def test_the_signature_table_declares_every_export_of_the_header():
    import re

    from dozidadad import _library
    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "dozidadad",
                          "host.h")
    with open(header) as f:
        text = f.read()
    exports = set(re.findall(r"DZ_HOST_API\s+[^;()]*?\b(dz_host_\w+)\s*\(", text))
    assert len(exports) > 20
    assert {name for name, _, _ in _library.SIGNATURES} == exports
