// mesh3ds.cpp -- reads the one textured triangle mesh of a 3DS file into a fixed-size
// Mesh, tracing every chunk header and value on stdout, and draws meshes in immediate mode.
#include "assets/mesh3ds.h"
#include "platform/gl.h"
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// 3DS is little-endian throughout; assemble values byte by byte so the host order never matters.
bool readU16(FILE* file, uint16_t& value)
{
    unsigned char b[2];
    if (std::fread(b, 1, 2, file) != 2)
        return false;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool readU32(FILE* file, uint32_t& value)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4)
        return false;
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool readF32(FILE* file, float& value)
{
    uint32_t bits;
    if (!readU32(file, bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

// A list longer than the record holds: keep the head, pass over the tail in one seek.
// False when the tail runs past the end of the file (nothing after it could be read).
bool skipListTail(FILE* file, long elementBytes, long count, long fileLength, const char* what)
{
    std::fprintf(stderr, "lasiko: %s list of %ld exceeds %d; the rest is skipped\n", what,
                 count + meshCapacity, meshCapacity);
    long target = std::ftell(file) + elementBytes * count;
    return target <= fileLength && std::fseek(file, target, SEEK_SET) == 0;
}

// Chunk IDs the reader understands; everything else is passed over by its length.
enum : uint16_t {
    chunkMain = 0x4D4D,
    chunkEditor = 0x3D3D,
    chunkObject = 0x4000,
    chunkTriangleMesh = 0x4100,
    chunkVertexList = 0x4110,
    chunkFaceList = 0x4120,
    chunkMappingList = 0x4140,
};

// Reads one chunk at the current position. False when the file cannot be read any further:
// a short read, or a length that points outside the file; everything before stays stored.
bool readChunk(FILE* file, Mesh& mesh, long fileLength)
{
    uint16_t id;
    uint32_t length;
    if (!readU16(file, id))
        return false;
    std::printf("ChunkID: %x\n", id);
    if (!readU32(file, length))
        return false;
    std::printf("ChunkLenght: %x\n", length);

    switch (id) {
    case chunkMain:
    case chunkEditor:
    case chunkTriangleMesh:
        return true;  // entered: its sub-chunks follow as ordinary chunks

    case chunkObject: {
        // The name is NUL-terminated in the file. A longer one than the record holds keeps
        // its first 19 characters; the rest is consumed so it is not mistaken for a chunk.
        int stored = 0;
        for (;;) {
            int c = std::fgetc(file);
            if (c == EOF) {
                mesh.name[stored < 20 ? stored : 19] = '\0';
                return false;
            }
            if (stored < 19)
                mesh.name[stored++] = static_cast<char>(c);
            else if (stored == 19)
                mesh.name[19] = '\0';
            if (c == 0)
                return true;  // bytes of an earlier, longer name after the NUL stay as they were
        }
    }

    case chunkVertexList: {
        uint16_t n;
        if (!readU16(file, n))
            return false;
        int kept = n < meshCapacity ? n : meshCapacity;
        mesh.vertexCount = kept;
        std::printf("Number of vertices: %d\n", n);
        for (int i = 0; i < kept; ++i) {
            static const char* const lines[3] = {"Vertices list x: %f\n", "Vertices list y: %f\n",
                                                 "Vertices list z: %f\n"};
            for (int axis = 0; axis < 3; ++axis) {
                if (!readF32(file, mesh.vertices[i][axis])) {
                    mesh.vertexCount = i;  // only whole vertices count
                    return false;
                }
                std::printf(lines[axis], mesh.vertices[i][axis]);
            }
        }
        return n == kept || skipListTail(file, 12, n - kept, fileLength, "vertex");
    }

    case chunkFaceList: {
        uint16_t n;
        if (!readU16(file, n))
            return false;
        int kept = n < meshCapacity ? n : meshCapacity;
        mesh.triangleCount = kept;
        std::printf("Number of polygons: %d\n", n);
        for (int i = 0; i < kept; ++i) {
            static const char* const lines[3] = {"Polygon point a: %d\n", "Polygon point b: %d\n",
                                                 "Polygon point c: %d\n"};
            for (int corner = 0; corner < 3; ++corner) {
                uint16_t index;
                if (!readU16(file, index)) {
                    mesh.triangleCount = i;
                    return false;
                }
                mesh.triangles[i][corner] = index;
                std::printf(lines[corner], mesh.triangles[i][corner]);
            }
            uint16_t flags;
            if (!readU16(file, flags)) {
                mesh.triangleCount = i + 1;  // the corners are complete; only the flags are lost
                return false;
            }
            std::printf("Face flags: %x\n", flags);
        }
        // The face list's own sub-chunks (materials, smoothing) follow as ordinary chunks.
        return n == kept || skipListTail(file, 8, n - kept, fileLength, "face");
    }

    case chunkMappingList: {
        uint16_t n;
        if (!readU16(file, n))
            return false;
        int kept = n < meshCapacity ? n : meshCapacity;
        for (int i = 0; i < kept; ++i) {
            if (!readF32(file, mesh.texCoords[i][0]))
                return false;
            std::printf("Mapping list u: %f\n", mesh.texCoords[i][0]);
            if (!readF32(file, mesh.texCoords[i][1]))
                return false;
            std::printf("Mapping list v: %f\n", mesh.texCoords[i][1]);
        }
        return n == kept || skipListTail(file, 8, n - kept, fileLength, "mapping");
    }

    default: {
        // A length below the header's own 6 bytes would seek backwards and could loop for
        // ever; one past the end cannot be followed by anything. Both end the reading.
        long target = std::ftell(file) + static_cast<long>(length) - 6;
        if (length < 6 || target > fileLength)
            return false;
        return std::fseek(file, target, SEEK_SET) == 0;
    }
    }
}

} // namespace

bool loadMesh3ds(Mesh& mesh, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    // The length of the file behind the stream, not of anything the chunks claim.
    struct stat info;
    long fileLength = fstat(fileno(file), &info) == 0 ? static_cast<long>(info.st_size) : 0;
    while (std::ftell(file) < fileLength)
        if (!readChunk(file, mesh, fileLength))
            break;
    std::fclose(file);
    return true;
}

void drawMesh(const Mesh& mesh)
{
    int count = mesh.triangleCount < meshCapacity ? mesh.triangleCount : meshCapacity;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < count; ++i) {
        const int32_t* corners = mesh.triangles[i];
        // A corner beyond the lists has no position or mapping: leave the triangle out.
        if (!meshTriangleDrawable(corners))
            continue;
        for (int c = 0; c < 3; ++c) {
            int k = corners[c];
            glTexCoord2f(mesh.texCoords[k][0], mesh.texCoords[k][1]);
            glVertex3f(mesh.vertices[k][0], mesh.vertices[k][1], mesh.vertices[k][2]);
        }
    }
    glEnd();
}

bool meshTriangleDrawable(const int32_t corners[3])
{
    for (int c = 0; c < 3; ++c)
        if (corners[c] < 0 || corners[c] >= meshCapacity)
            return false;
    return true;
}
