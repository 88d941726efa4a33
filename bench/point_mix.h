// The point mix of the map benchmarks, as a renderer sends points: a third on spheres round the
// origin of radius 1e-3 to 1e3, a third on planes (y = c and z = c) at the same scales, a third
// with every coordinate's exponent random from -20 to 20. None of them is on an axis or near a
// threshold on purpose; random points meet a guard window about once in 10^5.
#ifndef DOZIDADAD_BENCH_POINT_MIX_H
#define DOZIDADAD_BENCH_POINT_MIX_H

#include <cmath>
#include <random>
#include <vector>

namespace bench {

struct Point {
    float x, y, z;
};

// 4096 points, the same on every run and every system.
inline const std::vector<Point> &Points() {
    static const std::vector<Point> points = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_int_distribution<int> exponent(-20, 20), decade(-3, 3);
        std::vector<Point> p;
        for (int i = 0; i < 4096; ++i) {
            const float x = unit(random), y = unit(random), z = unit(random);
            const float scale = std::pow(10.0f, static_cast<float>(decade(random)));
            const float n = std::sqrt(x * x + y * y + z * z) + 1e-30f;
            switch (i % 3) {
                case 0:
                    p.push_back({x / n * scale, y / n * scale, z / n * scale});
                    break;
                case 1:
                    p.push_back(i % 2 ? Point{x * scale, 0.3f * scale, z * scale}
                                      : Point{x * scale, y * scale, -0.7f * scale});
                    break;
                default:
                    p.push_back({std::ldexp(x, exponent(random)), std::ldexp(y, exponent(random)),
                                 std::ldexp(z, exponent(random))});
            }
        }
        return p;
    }();
    return points;
}

}  // namespace bench

#endif  // DOZIDADAD_BENCH_POINT_MIX_H
