// The point tables the map value tests and the host library's tests share: points on both
// sides of every band edge and every step of the maps' step tables, random points of any
// magnitude, and millions as a renderer sends them.
#ifndef DOZIDADAD_TESTS_POINT_TABLES_H
#define DOZIDADAD_TESTS_POINT_TABLES_H

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "angle_index.h"

namespace testing_support {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Point {
    float x, y, z;
};

// Points on both sides of every place where a rounded angle changes, within a few ulps, and
// the exact diagonals where a scaled angle is a half.
inline std::vector<Point> BandEdgePoints() {
    std::vector<Point> points;
    auto around = [&](double ratio, auto make) {
        float v = static_cast<float>(ratio);
        for (int i = 0; i < 4; ++i) v = std::nextafter(v, -kInf);
        for (int i = 0; i < 9; ++i, v = std::nextafter(v, kInf)) {
            points.push_back(make(v));
            points.push_back(make(-v));
        }
    };
    for (const double steps : {200.0, 100.0, 10.0}) {
        for (int j = 0; j < steps; ++j) {
            const double angle = (j + 0.5 - steps / 2) * std::numbers::pi / steps;
            if (std::fabs(angle) >= std::numbers::pi / 2) continue;
            const double tangent = std::tan(angle);
            around(tangent, [](float v) { return Point{1, 0, v}; });      // longitude
            around(tangent, [](float v) { return Point{1, v, 0}; });      // latitude
            around(tangent, [](float v) { return Point{3, v * 5, 4}; });  // latitude, rho = 5
            around(1 / tangent, [](float v) { return Point{v, 0, 1}; });
        }
    }
    for (const float s : {1.0f, 3.0f, 1e-4f, 7e20f, -2.5f}) {
        points.push_back({s, s, 0});
        points.push_back({s, 0, s});
        points.push_back({s, 0, -s});
        points.push_back({3 * s, 5 * s, 4 * s});
    }
    // The thresholds.
    for (const float t : {1e-5f, 1e-10f}) {
        for (float v = std::nextafter(t, 0.0f), i = 0; i < 3; ++i, v = std::nextafter(v, kInf)) {
            points.push_back({v, 1, 0});
            points.push_back({v, 0, 1});
            points.push_back({v, 0, 0});
            points.push_back({v * 0.6f, 0, v * 0.8f});
        }
    }
    return points;
}

inline std::vector<Point> RandomPoints(std::size_t count) {
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::vector<Point> points;
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back({std::ldexp(unit(random), exponent(random)),
                          std::ldexp(unit(random), exponent(random)),
                          std::ldexp(unit(random), exponent(random))});
        points.push_back({unit(random), unit(random), unit(random)});
    }
    return points;
}

// Points on both sides of every step of every map, within 12 ulps in the quotient that decides
// it, at several magnitudes and with both signs; for the latitude also with ρ from x and z.
inline std::vector<Point> PointsAtEverySteps() {
    std::vector<Point> points;
    const auto around = [&](long double quotient, float unit, auto make) {
        float v = static_cast<float>(quotient * unit);
        for (int i = 0; i < 12; ++i) v = std::nextafter(v, -kInf);
        for (int i = 0; i < 25; ++i, v = std::nextafter(v, kInf)) {
            points.push_back(make(v, unit));
            points.push_back(make(-v, unit));
            points.push_back(make(v, -unit));
        }
    };
    for (const float scale : {10.0f, 100.0f, 200.0f}) {
        const dz::maps::AngleIndexTable table(scale, 0,
                                              dz::maps::AngleIndexTable::Measure::kQuotient);
        for (const bool negative : {false, true}) {
            for (const long double step : table.steps(negative)) {
                const long double q = negative ? -step : step;
                for (const float unit : {1.0f, 3.7e-3f, 2.9e4f, 6.1e-9f, 4.4e30f}) {
                    around(q, unit, [](float v, float u) { return Point{u, 0, v}; });  // z / x
                    around(q, unit, [](float v, float u) { return Point{u, v, 0}; });  // y / ρ
                    around(q, 5 * unit, [](float v, float u) {
                        return Point{u * 0.6f, v, u * 0.8f};
                    });
                }
            }
        }
    }
    return points;
}

// Millions of points as a renderer sends them and of any magnitude: on spheres and planes at
// several scales, and with every coordinate's exponent random.
inline std::vector<Point> MillionsOfPoints() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::vector<Point> points;
    for (int i = 0; i < 500'000; ++i) {
        const float x = unit(random), y = unit(random), z = unit(random);
        const float n = std::sqrt(x * x + y * y + z * z) + 1e-30f;
        const float radius = std::ldexp(1.0f, exponent(random) / 4);
        points.push_back({x / n * radius, y / n * radius, z / n * radius});  // sphere
        points.push_back({x * radius, y * radius, 0.25f * radius});          // plane z = c
        points.push_back({std::ldexp(x, exponent(random)), std::ldexp(y, exponent(random)),
                          std::ldexp(z, exponent(random))});
        points.push_back({x, y, z});
    }
    return points;
}

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_POINT_TABLES_H
