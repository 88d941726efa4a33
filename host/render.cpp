#include "render.h"

#include <dozidadad/host.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "host_error.h"

namespace maphost {
namespace {

using Vec = std::array<double, 3>;

double Dot(const Vec &a, const Vec &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Normalised(const Vec &v) {
    const double length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// View space: x right, y up, z towards the viewer. The map is turned 30 degrees round its y
// axis and tilted 25 degrees so its north pole leans towards the viewer. The sines and cosines
// of 0.5236 and -0.4363 are written out, correctly rounded, so that no system's libm can change
// a pixel: the rest of the picture is made of +, -, *, / and square roots, which IEEE
// arithmetic gives alike everywhere, and so the picture is the same on Linux and Windows.
struct Orientation {
    double cos_turn = 0x1.bb6799fabf74fp-1, sin_turn = 0x1.000023947205ep-1;
    double cos_tilt = 0x1.d0095d377dbefp-1, sin_tilt = -0x1.b0bb2a1e3e47ap-2;

    Vec ToMap(const Vec &v) const {
        const double y = cos_tilt * v[1] - sin_tilt * v[2];
        const double z = sin_tilt * v[1] + cos_tilt * v[2];
        return {cos_turn * v[0] + sin_turn * z, y, -sin_turn * v[0] + cos_turn * z};
    }
    Vec ToView(const Vec &m) const {
        const double x = cos_turn * m[0] - sin_turn * m[2];
        const double z = sin_turn * m[0] + cos_turn * m[2];
        return {x, cos_tilt * m[1] + sin_tilt * z, -sin_tilt * m[1] + cos_tilt * z};
    }
};

const Vec kLight = Normalised({-0.45, 0.55, 0.70});
constexpr double kAmbient = 0.2;
constexpr double kDiffuse = 0.8;
// How far a direction's first component tips the normal along the longitude.
constexpr double kRidgeDepth = 5.0;
constexpr double kRidgeGrey = 0.85;

std::uint8_t Channel(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

namespace {

// One row: the points of the sphere it crosses evaluated in one call of the host library, then
// shaded pixel by pixel.
void RenderRow(const dz_host_map *map, std::uint16_t handle, Image &image, int row) {
    const int size = image.width;
    const Orientation orientation;
    const bool colour = dz_host_map_kind(map) == DZ_HOST_COLOUR;
    std::vector<int> columns;
    std::vector<Vec> normals, points;
    std::vector<float> xyz;
    for (int column = 0; column < size; ++column) {
        const double u = 2.0 * (column + 0.5) / size - 1.0;
        const double v = 1.0 - 2.0 * (row + 0.5) / size;
        const double uv = u * u + v * v;
        if (uv > 1.0) continue;
        const Vec normal{u, v, std::sqrt(1.0 - uv)};
        const Vec point = orientation.ToMap(normal);
        columns.push_back(column);
        normals.push_back(normal);
        points.push_back(point);
        xyz.insert(xyz.end(), {static_cast<float>(point[0]), static_cast<float>(point[1]),
                               static_cast<float>(point[2])});
    }
    std::vector<float> out(xyz.size());
    const dz_host_status status =
        colour ? dz_host_colours(map, handle, xyz.data(), out.data(), columns.size())
               : dz_host_directions(map, xyz.data(), out.data(), columns.size());
    if (status != DZ_HOST_OK) throw HostError(dz_host_error());
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Vec &normal = normals[k], &point = points[k];
        const float *values = &out[3 * k];
        std::uint8_t *pixel = image.pixel(columns[k], row);
        if (colour) {
            const double shade = kAmbient + kDiffuse * std::max(0.0, Dot(normal, kLight));
            for (int c = 0; c < 3; ++c) pixel[c] = Channel(values[c] * shade);
        } else {
            const double rho = std::sqrt(point[0] * point[0] + point[2] * point[2]);
            Vec bent = point;
            if (rho > 1e-9) {
                const Vec along{-point[2] / rho, 0.0, point[0] / rho};
                for (int c = 0; c < 3; ++c) bent[c] += kRidgeDepth * values[0] * along[c];
            }
            const Vec lit = orientation.ToView(Normalised(bent));
            const double shade = kAmbient + kDiffuse * std::max(0.0, Dot(lit, kLight));
            for (int c = 0; c < 3; ++c) pixel[c] = Channel(kRidgeGrey * shade);
        }
        pixel[3] = 255;
    }
}

}  // namespace

Image RenderSphere(const dz_host_map *map, std::uint16_t handle, int size, int threads,
                   const Progress &progress) {
    Image image(size, size);
    // Rows are handed out one at a time, so a thread that draws only background takes more.
    std::atomic<int> next{0}, done{0};
    std::mutex mutex;
    std::condition_variable row_done;
    // A row the map refuses (its block gone meanwhile) ends the picture: the first such error
    // is thrown once every worker has stopped; the rows not drawn count as done.
    std::exception_ptr failure;
    const auto work = [&] {
        for (int row = next++; row < size; row = next++) {
            try {
                RenderRow(map, handle, image, row);
            } catch (const HostError &) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
                const int left = next.exchange(size);
                if (left < size) done.fetch_add(size - left);
            }
            done.fetch_add(1);
            row_done.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < std::clamp(threads, 1, size); ++t) workers.emplace_back(work);
    if (workers.empty()) {
        for (int row = 0; row < size; ++row) {
            RenderRow(map, handle, image, row);
            if (progress) progress(static_cast<double>(row + 1) / size);
        }
        return image;
    }
    workers.emplace_back(work);
    // This thread only reports: the share done only grows, and ends at 1.
    for (int seen = 0; seen < size;) {
        std::unique_lock<std::mutex> lock(mutex);
        row_done.wait_for(lock, std::chrono::milliseconds(20), [&] { return done.load() != seen; });
        seen = done.load();
        if (progress) progress(static_cast<double>(seen) / size);
    }
    for (std::thread &worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    return image;
}

}  // namespace maphost
