// The pictures maphost renders, by a digest of their decoded pixels. The Linux tests and the
// Windows tests both hold maphost's pictures to this one table, so the builds for both systems
// draw the same pixels, bit for bit. The sizes cover both of the encoders' settings (below and
// from a million pixels on).
#ifndef DOZIDADAD_TESTS_MAPHOST_RENDER_DIGESTS_H
#define DOZIDADAD_TESTS_MAPHOST_RENDER_DIGESTS_H

#include <cstddef>
#include <cstdint>

namespace testing_support {

struct RenderDigest {
    const char *module;
    int size;
    std::uint64_t pixels;  // PixelDigest of the RGBA rows
};

inline constexpr RenderDigest kRenderDigests[] = {
    {"SWIRLMAP", 97, 0x962a142ace9c278full}, {"SWIRLMAP", 1024, 0x642ce810fc6a80a0ull},
    {"CHEQUER", 97, 0x0dd35dfc68fd3599ull},  {"CHEQUER", 1024, 0x585b6e5bc0a0d696ull},
    {"RIDGEMAP", 97, 0x6a18f7abe5e9460aull}, {"RIDGEMAP", 1024, 0x8418e5bb79ac885bull},
};

// 64-bit FNV-1a of the bytes.
inline std::uint64_t PixelDigest(const std::uint8_t *bytes, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_MAPHOST_RENDER_DIGESTS_H
