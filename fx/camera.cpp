// camera.cpp -- a look-at camera: multiplies onto the modelview and sets a 4:3 projection.
#include "fx/camera.h"
#include "platform/gl.h"

// All fields zero until the mesh-orbit scene sets them before every apply.
LookAtCamera orbitCamera;

void LookAtCamera::setTarget(float x, float y, float z)
{
    targetX = x;
    targetY = y;
    targetZ = z;
}

void LookAtCamera::setEye(float x, float y, float z)
{
    eyeX = x;
    eyeY = y;
    eyeZ = z;
}

void LookAtCamera::setFieldOfView(float degrees) { fieldOfView = degrees; }

// The modelview becomes (modelview at entry) x look-at: nothing is reset underneath. The
// projection is replaced by a fixed 4:3 perspective whatever the viewport (at 90 degrees
// the same as the window's), with near the single-precision 0.1 widened to double. Stack
// depth and matrix mode (modelview) are as on entry.
void LookAtCamera::apply()
{
    gluLookAt(eyeX, eyeY, eyeZ, targetX, targetY, targetZ, 0.0, 1.0, 0.0);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, 1.3333333333333333, static_cast<double>(0.1f), 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPopMatrix();
}
