// blob.h -- the sphere-mapped, inverted and rippled cube.
#pragma once

void drawBlob();
void drawBlobFace(int n, int axisU, int axisV, int axisW, float w, float* points, float* normals);

constexpr int blobGrid = 16;  // points along each side of a face

// One face of the cube: which component runs along the columns (U), along the rows (V)
// and which is held at w (+1 or -1). Components: 0 = x, 1 = y, 2 = z.
struct BlobFace {
    int axisU, axisV, axisW;
    float w;
};
// The six faces in drawing order: z = +1, y = +1, x = +1, z = -1, y = -1, x = -1.
extern const BlobFace blobFaces[6];

// Ripple factor g = cos(2 x cos(3 y)) of an inverted point (object-space x and y, radians).
double blobRipple(float x, float y);

// Fills n*n points and normals (three floats each, row-major, p = i*n + j) of one face:
// the grid over [-1, 1]^2 at w, inverted in the unit sphere (divided by its squared
// length), then scaled by g. Each normal is (1 + g) times the inverted point, so it
// points towards the undeformed grid point whatever the ripple did.
void blobFaceGeometry(int n, int axisU, int axisV, int axisW, float w, float* points, float* normals);
