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

bool loadMesh3ds(Mesh& mesh, const char* path);
void drawMesh(const Mesh& mesh);
