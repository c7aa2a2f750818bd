// mesh3ds.cpp -- placeholder until the 3DS reader lands.
#include "assets/mesh3ds.h"

bool loadMesh3ds(Mesh&, const char*) { return false; }
void drawMesh(const Mesh&) {}
