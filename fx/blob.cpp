// blob.cpp -- a cube turned inside out through the unit sphere, rippled, drawn sphere-mapped.
#include "fx/blob.h"
#include "platform/gl.h"
#include <cmath>

const BlobFace blobFaces[6] = {
    {0, 1, 2, 1.0f},  {0, 2, 1, 1.0f},  {1, 2, 0, 1.0f},
    {0, 1, 2, -1.0f}, {0, 2, 1, -1.0f}, {1, 2, 0, -1.0f},
};

double blobRipple(float x, float y)
{
    return std::cos(2.0 * x * std::cos(3.0 * y));
}

void blobFaceGeometry(int n, int axisU, int axisV, int axisW, float w, float* points, float* normals)
{
    const double step = 2.0 / (n - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float* p = points + 3 * (i * n + j);
            p[axisU] = static_cast<float>(j * step - 1.0);
            p[axisV] = static_cast<float>(i * step - 1.0);
            p[axisW] = w;
        }
    for (int p = 0; p < n * n; ++p) {
        float* v = points + 3 * p;
        float* nv = normals + 3 * p;
        // Inversion: divide by the squared length, not the length. Face centres stay at 1,
        // edges and corners are drawn in to 1/sqrt(2) and 1/sqrt(3).
        const float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float x = v[0] / l, y = v[1] / l, z = v[2] / l;
        const double g = blobRipple(x, y);
        // Where g < 0 (only around the centres of the x = +-1 faces) the point passes
        // through the centre to the other side.
        v[0] = static_cast<float>(g * x);
        v[1] = static_cast<float>(g * y);
        v[2] = static_cast<float>(g * z);
        nv[0] = x + v[0];
        nv[1] = y + v[1];
        nv[2] = z + v[2];
    }
}

// Builds one face in the scratch arrays and draws it as n - 1 triangle strips of 2n
// vertices. Switches GL_NORMALIZE on for good: the sphere map needs unit normals after
// the modelview, and the normals here have lengths (1 + g) |point|.
void drawBlobFace(int n, int axisU, int axisV, int axisW, float w, float* points, float* normals)
{
    blobFaceGeometry(n, axisU, axisV, axisW, w, points, normals);
    glEnable(GL_NORMALIZE);
    for (int r = 0; r < n - 1; ++r) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < n; ++c) {
            const int a = 3 * (r * n + c);
            const int b = 3 * ((r + 1) * n + c);
            glNormal3fv(normals + a);
            glVertex3fv(points + a);
            glNormal3fv(normals + b);
            glVertex3fv(points + b);
        }
        glEnd();
    }
}

// The bound texture reflected on the blob through sphere-mapped s and t, with the caller's
// colour, blend, depth and matrices; no lighting and no culling, so both windings draw.
// Leaves texture generation for s and t off (mode still GL_SPHERE_MAP), GL_NORMALIZE on,
// and the current normal at the last one sent.
void drawBlob()
{
    float points[blobGrid * blobGrid * 3];
    float normals[blobGrid * blobGrid * 3];
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    for (const BlobFace& f : blobFaces)
        drawBlobFace(blobGrid, f.axisU, f.axisV, f.axisW, f.w, points, normals);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}
