"""Block.edit with editors of the test's own beside a copy of the plug-in: real processes that
write the block through maphost, as an editor writes it on Ok."""

import os

import numpy as np
import pytest

import dozidadad


@pytest.fixture
def maphost_path(bin_dir):
    return os.path.join(bin_dir, "maphost")


EDITS = [
    # what the editor does, its exit code, whether the colours changed, the colours after
    ("ok", 'exec "{maphost}" block "$1" 0.5 0 0 0 0.5 0 0 0 0.5', True,
     [(0.5, 0, 0), (0, 0.5, 0), (0, 0, 0.5)]),
    ("ok, same colours", 'exec "{maphost}" block "$1" 1 0 0 0 1 0 0 0 1', False,
     [(1, 0, 0), (0, 1, 0), (0, 0, 1)]),
    ("cancel", "exit 0", False, [(1, 0, 0), (0, 1, 0), (0, 0, 1)]),
]


@pytest.mark.parametrize("case, script, changed, after", EDITS)
def test_edit_waits_and_reads_the_new_colours(case, script, changed, after, map_copy,
                                              maphost_path):
    path = map_copy("SWIRLMAP", "TRIPICK.EXE", script.format(maphost=maphost_path))
    m = dozidadad.load(path)
    with m.block() as b:
        assert b.edit() is changed
        np.testing.assert_array_equal(b.colours, np.array(after, np.float32))


def test_the_editor_is_given_the_blocks_handle(map_copy, tmp_path):
    path = map_copy("CHEQUER", "DUOPICK.EXE", f'echo "$1" > "{tmp_path}/handle"')
    with dozidadad.load(path).block() as b:
        b.edit()
        assert (tmp_path / "handle").read_text().strip() == str(b.handle)


def test_an_editor_that_refuses_the_block_is_an_editor_error(map_copy):
    path = map_copy("CHEQUER", "DUOPICK.EXE", 'echo "no block $1" >&2; exit 1')
    with dozidadad.load(path).block() as b:
        with pytest.raises(dozidadad.EditorError, match=f"DUOPICK.EXE refused block {b.handle}"):
            b.edit()


@pytest.mark.parametrize("name, present", [("SWIRLMAP", True), ("CHEQUER", True),
                                           ("RIDGEMAP", False)])
def test_editor_present_says_whether_the_editor_is_beside_the_plugin(name, present):
    assert dozidadad.load(name).editor_present is present


def test_no_editor_beside_the_plugin_is_a_no_editor_error(map_copy):
    m = dozidadad.load(map_copy("CHEQUER"))
    assert m.editor == "DUOPICK.EXE" and not m.editor_present
    with m.block() as b:
        with pytest.raises(dozidadad.NoEditorError) as caught:
            b.edit()
        assert "\n" not in str(caught.value) and str(caught.value)
