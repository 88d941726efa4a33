"""Map.image: maphost's pictures, pixel for pixel."""

import numpy as np
import pytest

import dozidadad
from png_reader import read_png


@pytest.mark.parametrize("name", ["SWIRLMAP", "CHEQUER", "RIDGEMAP"])
@pytest.mark.parametrize("size", [1, 37, 128])
def test_the_image_is_maphosts_render(name, size, maphost, tmp_path):
    png = tmp_path / "render.png"
    maphost("render", name, "-o", png, "--size", size)
    expected = read_png(png)
    assert expected.shape == (size, size, 4)
    m = dozidadad.load(name)
    rgba = m.image(size, alpha=True)
    assert rgba.dtype == np.uint8
    np.testing.assert_array_equal(rgba, expected)
    rgb = m.image(size)
    assert rgb.shape == (size, size, 3) and rgb.flags.c_contiguous
    np.testing.assert_array_equal(rgb, expected[:, :, :3])


OWN_COLOURS = {
    "SWIRLMAP": [(0.1, 0.2, 0.3), (0.9, 0.45, 0.05), (1.0, 1.0, 0.6)],
    "CHEQUER": [(0.75, 0.0, 0.25), (0.3, 0.9, 0.6)],
}


@pytest.mark.parametrize("name", sorted(OWN_COLOURS))
def test_the_image_of_a_block_is_maphosts_render_of_its_colours(name, maphost, tmp_path):
    m = dozidadad.load(name)
    with m.block() as b:
        b.colours = OWN_COLOURS[name]
        picture = m.image(64, b, alpha=True)
        words = ",".join("/".join(repr(float(c)) for c in colour) for colour in b.colours)
    maphost("render", name, "colours=" + words, "-o", tmp_path / "own.png", "--size", 64)
    np.testing.assert_array_equal(picture, read_png(tmp_path / "own.png"))
    assert not np.array_equal(picture, m.image(64, alpha=True))


def test_the_image_takes_the_blocks_colours():
    # The block's colours with their channels turned round: every pixel's channels turn alike.
    m = dozidadad.load("SWIRLMAP")
    with m.block() as b:
        b.colours = b.colours[:, [2, 0, 1]]
        turned = m.image(96, b)
    plain = m.image(96)
    assert not np.array_equal(turned, plain)
    np.testing.assert_array_equal(turned, plain[:, :, [2, 0, 1]])


@pytest.mark.parametrize("size", [0, -3, 8193, 2.5, "64", True])
def test_a_bad_size_is_a_value_error(size):
    with pytest.raises(ValueError, match="size"):
        dozidadad.load("CHEQUER").image(size)
