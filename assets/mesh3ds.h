// mesh3ds.h -- triangle meshes read from 3DS files, and drawing them.
#pragma once
#include <cstdint>

constexpr int meshCapacity = 8000;

struct Mesh {
    char name[20];
    int32_t vertexCount;
    int32_t triangleCount;
    float vertices[meshCapacity][3];
    int32_t triangles[meshCapacity][3];
    float texCoords[meshCapacity][2];
};

// Reads the file's vertex, face and mapping lists into mesh (the last list of each kind
// wins, from element 0), tracing every chunk header and value on stdout. False only when
// the file cannot be opened. Lists beyond meshCapacity keep their head (a warning on
// stderr); a damaged or cut file ends the reading with what was read so far, and true.
bool loadMesh3ds(Mesh& mesh, const char* path);

// The mesh as one GL_TRIANGLES batch with the caller's texture, colour and matrices.
void drawMesh(const Mesh& mesh);

// False for a triangle with a corner outside the lists; drawMesh leaves those out.
bool meshTriangleDrawable(const int32_t corners[3]);
