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
