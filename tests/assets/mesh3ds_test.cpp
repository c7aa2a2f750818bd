// mesh3ds_test.cpp -- the 3DS reader's trace and mesh contents, damaged files, and drawing.
#include "assets/mesh3ds.h"
#include "platform/gl.h"
#include "tests/assets/fixtures.h"
#include "tests/support/gltest.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace {

// Mesh{} value-initialises the mesh, so every count and list element starts at zero; the unwritten
// texCoords[2] check and the empty-mesh draw rely on that.
std::unique_ptr<Mesh> emptyMesh() { return std::make_unique<Mesh>(Mesh{}); }

// Loads bytes from a file and returns the trace; ok gets loadMesh3ds's answer.
std::string load(Mesh& mesh, const std::vector<uint8_t>& bytes, bool& ok)
{
    // The bytes go through a real file because loadMesh3ds takes a path; whatever it prints to
    // standard output during the call is returned as the trace.
    std::string path = freshFolder() + "/mesh.3ds";
    writeFile(path, bytes);
    return captureStdout([&] { ok = loadMesh3ds(mesh, path.c_str()); });
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Each search restarts one character past the last hit, so overlapping matches are counted
    // too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size check comes first; without it, text.size() - tail.size() would wrap around for a
    // short text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(Mesh3ds, TwoObjectsTraceAndContents)
{
    ChunkBytes b;
    // Each begin opens a chunk inside the one still open, and end closes the newest. A closed
    // length includes its 6-byte header: 4110 holds 6 + 2 + 15 * 4 = 68 = 0x44, as the trace shows
    // in hex.
    b.begin(0x4D4D).begin(0x3D3D);
    b.begin(0x4000).text("longname").begin(0x4100);
    b.begin(0x4110).u16(5);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 0.5f, 0.5f, 2.f})
        b.f32(v);
    b.end();
    b.begin(0x4140).u16(2).f32(0).f32(0).f32(1).f32(0.5f).end();
    // 4120 is left open, so 4130 nests inside it: 0x26 = 6 + 2 + 2 * 8 face bytes + 14. In the
    // trace, 4130 follows the last face flags, so the reader steps into the rest of 4120 as
    // chunks.
    b.begin(0x4120).u16(2).u16(0).u16(1).u16(2).u16(7).u16(1).u16(3).u16(2).u16(0x10);
    b.begin(0x4130).text("mat").u16(1).u16(0).end();  // a sub-chunk after the faces
    // This closes 4120, 4100 and 4000 in that order.
    b.end().end().end();
    // Only this chunk's header appears in the trace, followed by the second 4000, so its 8 bytes
    // are passed over by their length.
    b.begin(0xAFFF).u32(0xDEADBEEF).u32(0x12345678).end();  // not understood: skipped
    b.begin(0x4000).text("ab").begin(0x4100);
    b.begin(0x4110).u16(3);
    for (float v : {2.f, 2.f, 2.f, 3.f, 3.f, 3.f, -1.5f, 0.25f, 4.f})
        b.f32(v);
    b.end();
    b.begin(0x4120).u16(1).u16(2).u16(1).u16(0).u16(3).end();
    // This closes 4100, 4000, 3d3d and 4d4d; the whole file is 6 + 0xf6 = 0xfc = 252 bytes.
    b.end().end().end().end();

    auto mesh = emptyMesh();
    bool ok = false;
    std::string trace = load(*mesh, b.bytes, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(trace,
              "ChunkID: 4d4d\nChunkLenght: fc\n"
              "ChunkID: 3d3d\nChunkLenght: f6\n"
              "ChunkID: 4000\nChunkLenght: 97\n"
              "ChunkID: 4100\nChunkLenght: 88\n"
              "ChunkID: 4110\nChunkLenght: 44\n"
              "Number of vertices: 5\n"
              "Vertices list x: 0.000000\nVertices list y: 0.000000\nVertices list z: 0.000000\n"
              "Vertices list x: 1.000000\nVertices list y: 0.000000\nVertices list z: 0.000000\n"
              "Vertices list x: 0.000000\nVertices list y: 1.000000\nVertices list z: 0.000000\n"
              "Vertices list x: 1.000000\nVertices list y: 1.000000\nVertices list z: 0.000000\n"
              "Vertices list x: 0.500000\nVertices list y: 0.500000\nVertices list z: 2.000000\n"
              "ChunkID: 4140\nChunkLenght: 18\n"
              "Mapping list u: 0.000000\nMapping list v: 0.000000\n"
              "Mapping list u: 1.000000\nMapping list v: 0.500000\n"
              "ChunkID: 4120\nChunkLenght: 26\n"
              "Number of polygons: 2\n"
              "Polygon point a: 0\nPolygon point b: 1\nPolygon point c: 2\nFace flags: 7\n"
              "Polygon point a: 1\nPolygon point b: 3\nPolygon point c: 2\nFace flags: 10\n"
              "ChunkID: 4130\nChunkLenght: e\n"
              "ChunkID: afff\nChunkLenght: e\n"
              "ChunkID: 4000\nChunkLenght: 4b\n"
              "ChunkID: 4100\nChunkLenght: 42\n"
              "ChunkID: 4110\nChunkLenght: 2c\n"
              "Number of vertices: 3\n"
              "Vertices list x: 2.000000\nVertices list y: 2.000000\nVertices list z: 2.000000\n"
              "Vertices list x: 3.000000\nVertices list y: 3.000000\nVertices list z: 3.000000\n"
              "Vertices list x: -1.500000\nVertices list y: 0.250000\nVertices list z: 4.000000\n"
              "ChunkID: 4120\nChunkLenght: 10\n"
              "Number of polygons: 1\n"
              "Polygon point a: 2\nPolygon point b: 1\nPolygon point c: 0\nFace flags: 3\n");

    // The last list of each kind wins from element 0; later elements keep earlier lists'
    // values, and the shorter second name leaves the first one's bytes after its NUL.
    EXPECT_EQ(0, std::memcmp(mesh->name, "ab\0gname\0", 9));
    // The counts are those of the second object alone.
    EXPECT_EQ(mesh->vertexCount, 3);
    EXPECT_EQ(mesh->triangleCount, 1);
    // Rows 0 to 2 come from the second list; rows 3 and 4 still hold the first object's values.
    const float vertices[5][3] = {{2, 2, 2}, {3, 3, 3}, {-1.5f, 0.25f, 4}, {1, 1, 0}, {0.5f, 0.5f, 2}};
    for (int i = 0; i < 5; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(mesh->vertices[i][a], vertices[i][a]) << i << " " << a;
    // Face 0 is overwritten by the second object's single face; face 1 keeps the first object's
    // (1, 3, 2).
    const int32_t triangles[2][3] = {{2, 1, 0}, {1, 3, 2}};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(mesh->triangles[i][c], triangles[i][c]);
    // Only the first object has a mapping list, so texCoords[2] is never written and stays at its
    // initial zero.
    EXPECT_EQ(mesh->texCoords[1][0], 1.0f);
    EXPECT_EQ(mesh->texCoords[1][1], 0.5f);
    EXPECT_EQ(mesh->texCoords[2][0], 0.0f);
}

TEST(Mesh3ds, MissingFileLeavesMeshUntouched)
{
    auto mesh = emptyMesh();
    // The sentinel 42 shows that a failed open changes no field, and the empty trace shows nothing
    // is printed before the failure.
    mesh->vertexCount = 42;
    std::string trace = captureStdout([&] { EXPECT_FALSE(loadMesh3ds(*mesh, "no/such/mesh.3ds")); });
    EXPECT_EQ(trace, "");
    EXPECT_EQ(mesh->vertexCount, 42);
}

// Damaged files: each loads without a fault, answers true and keeps what was read.
TEST(Mesh3ds, DamagedFiles)
{
    struct Case {
        const char* what;
        ChunkBytes bytes;
        int vertexCount, triangleCount;
        const char* name;        // expected name, or null when none is read
        const char* traceTail;   // the trace must end with this
    };
    // This announces n vertices but writes only `written` of them, as (i, 1, 2), and leaves the
    // chunk open so a case can append bytes or close it.
    auto vertices = [](ChunkBytes b, int n, int written) {
        b.begin(0x4110).u16(static_cast<unsigned>(n));
        for (int i = 0; i < written; ++i)
            b.f32(static_cast<float>(i)).f32(1).f32(2);
        return b;
    };
    auto faces = [](ChunkBytes b, int n, unsigned corner) {
        b.begin(0x4120).u16(static_cast<unsigned>(n));
        for (int i = 0; i < n; ++i)
            b.u16(0).u16(corner).u16(1).u16(0);
        return b.end();
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ChunkBytes{}, 0, 0, nullptr, ""});
    cases.push_back({"cut in a header", ChunkBytes{{0x4D, 0x4D, 0x10}, {}}, 0, 0, nullptr, "ChunkID: 4d4d\n"});
    {
        ChunkBytes b = vertices(ChunkBytes{}, 3, 1);
        // The count says 3, but only one whole vertex follows; vertexCount 1 shows that only
        // completed vertices count, while the lone x is still traced.
        b.f32(4);  // x of the second vertex, then the file ends
        cases.push_back({"cut in a list", b, 1, 0, nullptr, "Vertices list x: 4.000000\n"});
    }
    {
        ChunkBytes b = vertices(ChunkBytes{}, 8005, 8005);
        b.end();
        // The 5 vertices past the 8000 kept (60 bytes) are passed over without losing the place,
        // since the face chunk after them is still read.
        cases.push_back({"vertex count beyond the capacity", faces(b, 1, 2), 8000, 1, nullptr, "Face flags: 0\n"});
    }
    {
        ChunkBytes b = faces(ChunkBytes{}, 8001, 2);
        b.begin(0x4140).u16(1).f32(0.25f).f32(0.75f).end();
        // 8001 faces are cut to 8000, and the mapping chunk after them is still found.
        cases.push_back({"face count beyond the capacity", b, 0, 8000, nullptr, "Mapping list v: 0.750000\n"});
    }
    // The corner 65535 is stored as read and the face still counts; drawing, not loading, leaves
    // such faces out.
    cases.push_back({"corner index beyond the capacity", faces(ChunkBytes{}, 1, 65535), 0, 1, nullptr,
                     "Polygon point b: 65535\nPolygon point c: 1\nFace flags: 0\n"});
    {
        ChunkBytes b;
        // A stated length of 2 is shorter than the 6-byte header, so reading stops and the vertex
        // chunk after it is never reached.
        b.header(0x1234, 2);
        cases.push_back({"skipped chunk shorter than its header", vertices(b, 1, 1).end(), 0, 0, nullptr,
                         "ChunkID: 1234\nChunkLenght: 2\n"});
    }
    {
        ChunkBytes b;
        // A stated length of 1000 runs past the end of the file, so reading stops here too.
        b.header(0x1234, 1000);
        cases.push_back({"skipped chunk running past the end", vertices(b, 1, 1).end(), 0, 0, nullptr,
                         "ChunkID: 1234\nChunkLenght: 3e8\n"});
    }
    {
        ChunkBytes b;
        // A length of exactly 6 is a bare header; the empty chunk is passed over and the vertices
        // after it are read.
        b.header(0x1234, 6);
        cases.push_back({"empty skipped chunk", vertices(b, 1, 1).end(), 1, 0, nullptr, "Vertices list z: 2.000000\n"});
    }
    {
        ChunkBytes b;
        b.begin(0x4000).text("abcdefghijklmnopqrstuvwxy");
        // Only the first 19 characters are kept, yet the vertex after the name is read, so the
        // rest of the name is still consumed.
        cases.push_back({"25-character name", vertices(b, 1, 1).end(), 1, 0, "abcdefghijklmnopqrs",
                         "Vertices list z: 2.000000\n"});
    }
    {
        ChunkBytes b;
        // Three raw bytes with no NUL and no end: the length stays 0, as the trace shows, yet the
        // name comes back terminated.
        b.begin(0x4000).bytes.insert(b.bytes.end(), {'a', 'b', 'c'});
        cases.push_back({"name cut by the end of the file", b, 0, 0, "abc", "ChunkLenght: 0\n"});
    }
    {
        ChunkBytes b;
        // A face cut before its flags still counts, giving triangleCount 1.
        b.begin(0x4120).u16(1).u16(4).u16(5).u16(6);
        cases.push_back({"face cut before its flags", b, 0, 1, nullptr, "Polygon point c: 6\n"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mesh = emptyMesh();
        bool ok = false;
        std::string trace = load(*mesh, c.bytes.bytes, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(mesh->vertexCount, c.vertexCount);
        EXPECT_EQ(mesh->triangleCount, c.triangleCount);
        // On a mismatch, only the last 300 characters are printed, since the capacity cases trace
        // thousands of lines.
        EXPECT_TRUE(endsWith(trace, c.traceTail)) << trace.substr(trace.size() > 300 ? trace.size() - 300 : 0);
        if (c.name) {
            EXPECT_STREQ(mesh->name, c.name);
        }
        // Nothing beyond the capacity is traced either.
        EXPECT_LE(countOf(trace, "Vertices list x"), 8000u);
        EXPECT_LE(countOf(trace, "Face flags"), 8000u);
    }
}

TEST(Mesh3ds, ListsBeyondTheCapacityKeepTheirHead)
{
    ChunkBytes b;
    b.begin(0x4110).u16(8005);
    for (int i = 0; i < 8005; ++i)
        b.f32(static_cast<float>(i)).f32(0).f32(0);
    b.end();
    auto mesh = emptyMesh();
    bool ok = false;
    std::string trace = load(*mesh, b.bytes, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mesh->vertexCount, 8000);
    // Slot 7999 holds x = 7999, so the kept vertices are the first 8000, not the last.
    EXPECT_EQ(mesh->vertices[7999][0], 7999.0f);
    // The announced count is traced once, as read from the file, even though it is cut to 8000.
    EXPECT_EQ(countOf(trace, "Number of vertices: 8005\n"), 1u);
    EXPECT_EQ(countOf(trace, "Vertices list x"), 8000u);
}

// Counts the triangles drawMesh hands to GL, through feedback mode.
static int drawnTriangles(const Mesh& mesh)
{
    std::vector<GLfloat> buffer(1 << 16);
    // Identity matrices keep corners within plus or minus 0.5 inside the view volume, so clipping
    // drops no polygon.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With GL_2D, each feedback vertex is two floats.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    drawMesh(mesh);
    // Leaving feedback mode returns how many values were written; on overflow this is negative,
    // the loop does not run, and the count is 0.
    GLint used = glRenderMode(GL_RENDER);
    int polygons = 0;
    for (GLint i = 0; i < used;) {
        if (buffer[i] == GL_POLYGON_TOKEN) {
            ++polygons;
            // A polygon is its token, a vertex count n and n two-float vertices, so a triangle
            // takes 2 + 6 = 8 values.
            i += 2 + 2 * static_cast<GLint>(buffer[i + 1]);
        } else {
            ++i;
        }
    }
    return polygons;
}

TEST(Mesh3ds, DrawLeavesOutTrianglesWithCornersBeyondTheLists)
{
    ASSERT_TRUE(testGlContext());
    auto mesh = emptyMesh();
    EXPECT_EQ(drawnTriangles(*mesh), 0) << "an empty mesh draws nothing";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const float corners[3][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    std::memcpy(mesh->vertices, corners, sizeof corners);
    // vertexCount stays 0, yet two faces are drawn, so corners are bounded by the 8000-slot arrays
    // and not by vertexCount; 8000 and 65535 fall outside, while the reversed face (2, 1, 0) is
    // still drawn.
    const int32_t triangles[4][3] = {{0, 1, 2}, {0, 8000, 1}, {65535, 1, 2}, {2, 1, 0}};
    std::memcpy(mesh->triangles, triangles, sizeof triangles);
    mesh->triangleCount = 4;
    EXPECT_EQ(drawnTriangles(*mesh), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
