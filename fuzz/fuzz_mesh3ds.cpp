// fuzz_mesh3ds.cpp -- libFuzzer target: any bytes as a 3DS file through loadMesh3ds; then
// every triangle drawMesh would accept is read the way drawMesh reads it.
#include "assets/mesh3ds.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {
int memoryFile = -1;
char memoryPath[64];
Mesh* mesh;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The trace would be millions of lines; what matters here is memory safety and ending.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    memoryFile = memfd_create("mesh3ds", 0);
    if (memoryFile < 0)
        std::abort();
    std::snprintf(memoryPath, sizeof memoryPath, "/proc/self/fd/%d", memoryFile);
    mesh = new Mesh{};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(memoryFile, 0) != 0 || pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    *mesh = Mesh{};
    if (!loadMesh3ds(*mesh, memoryPath))
        std::abort();
    // What drawMesh would read: every corner it accepts lies inside the lists.
    if (mesh->vertexCount < 0 || mesh->vertexCount > meshCapacity || mesh->triangleCount < 0 ||
        mesh->triangleCount > meshCapacity)
        std::abort();
    volatile float sum = 0;
    for (int i = 0; i < mesh->triangleCount; ++i)
        if (meshTriangleDrawable(mesh->triangles[i]))
            for (int c = 0; c < 3; ++c)
                sum = sum + mesh->vertices[mesh->triangles[i][c]][0] + mesh->texCoords[mesh->triangles[i][c]][0];
    return 0;
}
