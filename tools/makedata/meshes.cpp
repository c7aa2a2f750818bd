// meshes.cpp -- the spiral, the tower and the base, built from tubes and boxes and written in
// the 3DS chunk layout that modelling packages export.
#include "tools/makedata/detmath.h"
#include "tools/makedata/chunkbytes.h"
#include "tools/makedata/makedata.h"

#include <cmath>
#include <cstring>

namespace {

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec normalise(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// The flipbook is dark towards its edges (it is stacked 350 times elsewhere), so surfaces
// sample only its lit middle: coordinates in [0, 1] map into [0.2, 0.8] across and
// [0.15, 0.85] down, and lengths run to and fro through that band (a triangle wave)
// instead of wrapping into the dark border.
double band(double t, double lo, double hi) { return lo + (hi - lo) * t; }
double toAndFro(double x) // period 2, 0 at even x, 1 at odd x
{
    double f = x - 2.0 * std::floor(x * 0.5);
    return f <= 1.0 ? f : 2.0 - f;
}

int addVertex(MeshData& m, Vec p, double u, double v)
{
    m.xyz.push_back(static_cast<float>(p.x));
    m.xyz.push_back(static_cast<float>(p.y));
    m.xyz.push_back(static_cast<float>(p.z));
    m.uv.push_back(static_cast<float>(u));
    m.uv.push_back(static_cast<float>(v));
    return static_cast<int>(m.xyz.size() / 3) - 1;
}

void addTriangle(MeshData& m, int a, int b, int c)
{
    m.faces.push_back(static_cast<uint16_t>(a));
    m.faces.push_back(static_cast<uint16_t>(b));
    m.faces.push_back(static_cast<uint16_t>(c));
}

// Joins ring i and ring i+1 of a (rings x perRing) grid starting at vertex `first`.
void stitchGrid(MeshData& m, int first, int rings, int perRing)
{
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j + 1 < perRing; ++j) {
            int a = first + i * perRing + j, b = a + 1, c = a + perRing, d = c + 1;
            addTriangle(m, a, c, b);
            addTriangle(m, b, c, d);
        }
}

// A tube along a path sampled at `segments`+1 points, `sides` around; the seam is doubled so
// the texture wraps once around (u) and repeats every vPeriod units along the length (v).
template <class Path, class Radius>
void addTube(MeshData& m, Path path, Radius radius, int sides, int segments, double vPeriod, double phase = 0.0)
{
    int first = static_cast<int>(m.xyz.size() / 3);
    double travelled = 0.0;
    Vec previous = path(0.0);
    for (int i = 0; i <= segments; ++i) {
        double s = static_cast<double>(i) / segments;
        Vec p = path(s);
        travelled += std::sqrt(dot(p - previous, p - previous));
        previous = p;
        double ds = 1e-4;
        Vec tangent = normalise(path(std::min(1.0, s + ds)) - path(std::max(0.0, s - ds)));
        Vec reference = std::fabs(tangent.z) < 0.9 ? Vec{0, 0, 1} : Vec{1, 0, 0};
        Vec side = normalise(cross(tangent, reference));
        Vec up = cross(side, tangent);
        double r = radius(s);
        for (int j = 0; j <= sides; ++j) {
            double a = dm::twoPi * j / sides + phase;
            Vec offset = side * (dm::cos(a) * r) + up * (dm::sin(a) * r);
            addVertex(m, p + offset, band(static_cast<double>(j) / sides, 0.2, 0.8),
                      band(toAndFro(travelled / vPeriod), 0.15, 0.85));
        }
    }
    stitchGrid(m, first, segments + 1, sides + 1);
}

// A square beam from a to b, `thickness` across.
void addBeam(MeshData& m, Vec a, Vec b, double thickness)
{
    addTube(m, [&](double s) { return a + (b - a) * s; }, [&](double) { return thickness * 0.7071; }, 4, 1, 80.0,
            dm::pi / 4.0);
}

// A flat ring between radii r0 and r1 at height z, facing up, planar-mapped.
void addAnnulus(MeshData& m, double r0, double r1, double z, int segments, double uvScale)
{
    int first = static_cast<int>(m.xyz.size() / 3);
    for (int i = 0; i <= segments; ++i) {
        double a = dm::twoPi * i / segments;
        for (double r : {r0, r1}) {
            Vec p{r * dm::cos(a), r * dm::sin(a), z};
            addVertex(m, p, band(toAndFro(p.x / uvScale), 0.2, 0.8), band(toAndFro(p.y / uvScale), 0.15, 0.85));
        }
    }
    stitchGrid(m, first, segments + 1, 2);
}

// A vertical cylinder wall of radius r between heights z0 and z1.
void addWall(MeshData& m, double r, double z0, double z1, int segments, double uRepeats)
{
    int first = static_cast<int>(m.xyz.size() / 3);
    for (int i = 0; i <= segments; ++i) {
        double a = dm::twoPi * i / segments;
        for (double z : {z0, z1})
            addVertex(m, {r * dm::cos(a), r * dm::sin(a), z}, band(toAndFro(2.0 * uRepeats * i / segments), 0.2, 0.8),
                      band((z - z0) / (z1 - z0), 0.15, 0.85));
    }
    stitchGrid(m, first, segments + 1, 2);
}

// An axis-aligned box, each face with its own four corners and full texture.
void addBox(MeshData& m, Vec lo, Vec hi)
{
    const Vec c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                      {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int quads[6][4] = {{4, 5, 6, 7}, {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& q : quads) {
        int a = addVertex(m, c[q[0]], 0.2, 0.15), b = addVertex(m, c[q[1]], 0.8, 0.15);
        int d = addVertex(m, c[q[2]], 0.8, 0.85), e = addVertex(m, c[q[3]], 0.2, 0.85);
        addTriangle(m, a, b, d);
        addTriangle(m, a, d, e);
    }
}

// Like addBox but turned about the z axis by `angle`: lo/hi are in the turned frame.
void addTurnedBox(MeshData& m, Vec lo, Vec hi, double angle)
{
    int first = static_cast<int>(m.xyz.size() / 3);
    addBox(m, lo, hi);
    double ca = dm::cos(angle), sa = dm::sin(angle);
    for (size_t v = static_cast<size_t>(first) * 3; v < m.xyz.size(); v += 3) {
        double x = m.xyz[v], y = m.xyz[v + 1];
        m.xyz[v] = static_cast<float>(x * ca - y * sa);
        m.xyz[v + 1] = static_cast<float>(x * sa + y * ca);
    }
}

MeshData spiralMesh()
{
    MeshData m{"kiere.3ds", "kiere", "SPIRAL", {90, 200, 255}, {}, {}, {}};
    // A conical helix of three and a half turns winding up around the tower.
    auto path = [](double s) {
        double angle = s * 3.5 * dm::twoPi;
        double r = 230.0 - 120.0 * s;
        return Vec{r * dm::cos(angle), r * dm::sin(angle), 30.0 + 500.0 * s};
    };
    addTube(m, path, [](double s) { return 17.0 - 8.0 * s; }, 10, 320, 45.0);
    return m;
}

MeshData towerMesh()
{
    MeshData m{"torni.3ds", "torni", "TOWER", {255, 190, 90}, {}, {}, {}};
    // A tapering hexagonal lattice mast with a lantern and a spire.
    const int legs = 6, levels = 10;
    const double height = 500.0;
    auto corner = [&](int level, int leg) {
        double z = height * level / (levels - 1);
        double r = 80.0 - 42.0 * z / height;
        double a = dm::twoPi * leg / legs;
        return Vec{r * dm::cos(a), r * dm::sin(a), z};
    };
    for (int i = 0; i < levels; ++i)
        for (int k = 0; k < legs; ++k) {
            Vec here = corner(i, k), next = corner(i, (k + 1) % legs);
            addBeam(m, here, next, 6.0); // ring
            if (i + 1 < levels) {
                Vec above = corner(i + 1, k), aboveNext = corner(i + 1, (k + 1) % legs);
                addBeam(m, here, above, 9.0); // leg
                addBeam(m, here, aboveNext, 3.5); // cross braces
                addBeam(m, next, above, 3.5);
            }
        }
    // Lantern: an octagonal room on the top ring, and a spire.
    addTube(m, [&](double s) { return Vec{0, 0, height + 36.0 * s}; }, [](double) { return 44.0; }, 8, 1, 40.0);
    addTube(m, [&](double s) { return Vec{0, 0, height + 36.0 + 64.0 * s}; }, [](double s) { return 26.0 * (1.0 - s) + 1.0; },
            8, 4, 30.0);
    addAnnulus(m, 0.0, 46.0, height, 16, 60.0);
    return m;
}

MeshData baseMesh()
{
    MeshData m{"alusta.3ds", "alusta", "BASE", {170, 170, 190}, {}, {}, {}};
    // A round stepped platform: hub under the tower, spokes, a deck ring and a lower step.
    addAnnulus(m, 55.0, 110.0, 0.0, 48, 90.0);
    addWall(m, 110.0, -25.0, 0.0, 48, 6.0);
    addAnnulus(m, 190.0, 250.0, 0.0, 72, 90.0);
    addWall(m, 190.0, -25.0, 0.0, 72, 10.0);
    addWall(m, 250.0, -30.0, 0.0, 72, 12.0);
    addAnnulus(m, 250.0, 300.0, -30.0, 72, 90.0);
    addWall(m, 300.0, -50.0, -30.0, 72, 14.0);
    for (int k = 0; k < 12; ++k) {
        double a = dm::twoPi * (k + 0.5) / 12.0;
        addTurnedBox(m, {108.0, -9.0, -18.0}, {192.0, 9.0, 0.0}, a); // spoke
        addTurnedBox(m, {262.0, -8.0, -30.0}, {282.0, 8.0, 10.0}, a); // bollard on the step
    }
    return m;
}

void colourChunk(ChunkBytes& w, uint16_t id, const uint8_t rgb[3])
{
    w.begin(id).begin(0x0011).u8(rgb[0]).u8(rgb[1]).u8(rgb[2]).end().end();  // 24-bit colour
}

void percentChunk(ChunkBytes& w, uint16_t id, uint16_t percent)
{
    w.begin(id).begin(0x0030).u16(percent).end().end();
}

} // namespace

std::vector<MeshData> makeMeshes() { return {spiralMesh(), towerMesh(), baseMesh()}; }

std::vector<uint8_t> encode3ds(const MeshData& mesh)
{
    ChunkBytes w;
    uint16_t vertexCount = static_cast<uint16_t>(mesh.xyz.size() / 3);
    uint16_t faceCount = static_cast<uint16_t>(mesh.faces.size() / 3);
    w.begin(0x4D4D); // main
    w.begin(0x0002); // file version
    w.u32(3);
    w.end();
    w.begin(0x3D3D); // editor
    w.begin(0x3D3E); // mesh version
    w.u32(3);
    w.end();
    w.begin(0xAFFF); // material
    w.begin(0xA000);
    w.text(mesh.material);
    w.end();
    const uint8_t ambient[3] = {static_cast<uint8_t>(mesh.diffuse[0] / 4), static_cast<uint8_t>(mesh.diffuse[1] / 4),
                                static_cast<uint8_t>(mesh.diffuse[2] / 4)};
    const uint8_t specular[3] = {229, 229, 229};
    colourChunk(w, 0xA010, ambient);
    colourChunk(w, 0xA020, mesh.diffuse);
    colourChunk(w, 0xA030, specular);
    percentChunk(w, 0xA040, 30); // shininess
    w.begin(0xA200);            // texture map
    w.begin(0x0030);
    w.u16(100);
    w.end();
    w.begin(0xA300);
    w.text("LAPIO01.JPG");
    w.end();
    w.end();
    w.end();
    w.begin(0x0100); // master scale
    w.f32(1.0f);
    w.end();
    w.begin(0x4000); // object
    w.text(mesh.objectName);
    w.begin(0x4100); // triangle mesh
    w.begin(0x4110);
    w.u16(vertexCount);
    for (float v : mesh.xyz)
        w.f32(v);
    w.end();
    w.begin(0x4140);
    w.u16(vertexCount);
    for (float v : mesh.uv)
        w.f32(v);
    w.end();
    w.begin(0x4160); // local axes: identity, origin 0
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float v : axes)
        w.f32(v);
    w.end();
    w.begin(0x4120);
    w.u16(faceCount);
    for (size_t f = 0; f < faceCount; ++f) {
        w.u16(mesh.faces[f * 3]);
        w.u16(mesh.faces[f * 3 + 1]);
        w.u16(mesh.faces[f * 3 + 2]);
        w.u16(0x0007); // all three edges visible
    }
    w.begin(0x4130); // every face in the one material
    w.text(mesh.material);
    w.u16(faceCount);
    for (uint16_t f = 0; f < faceCount; ++f)
        w.u16(f);
    w.end();
    w.begin(0x4150); // one smoothing group
    for (size_t f = 0; f < faceCount; ++f)
        w.u32(1);
    w.end();
    w.end(); // faces
    w.end(); // trimesh
    w.end(); // object
    w.end(); // editor
    w.begin(0xB000); // keyframer: header and a 0..100 frame range
    w.begin(0xB00A);
    w.u16(5);
    w.text("");
    w.u32(100);
    w.end();
    w.begin(0xB008);
    w.u32(0);
    w.u32(100);
    w.end();
    w.begin(0xB009);
    w.u32(0);
    w.end();
    w.end();
    w.end(); // main
    return w.bytes;
}
