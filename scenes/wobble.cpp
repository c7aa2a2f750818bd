// wobble.cpp -- the swinging textured quad of scenes 1, 2, 4 and 8 and its three parameter rows.
#include "scenes/wobble.h"
#include "fx/offscreen.h"
#include "platform/gl.h"
#include <cmath>

// Each row slightly overfills the screen at the depth it is drawn at (18 for the first
// two, 100 for the backdrop), so the corners swing around the screen corners.
const WobbleQuad logoWobble = {
    {2, 1.2, 3, 1.8},
    {1.2, 2.5, 2.1, 1.2},
    {-23.9994, -23.9994, 23.9994, 23.9994},
    {-18, 18, 18, -18},
};

// Not symmetric on purpose: corner 3 reaches further right and corner 2 less high.
const WobbleQuad overlayWobble = {
    {2, 1.2, 3, 1.8},
    {1.2, 2.5, 2.1, 1.2},
    {-25.99935, -25.99935, 27.99935, 25.99935},
    {-19.5, 20.9, 21, -19.5},
};

const WobbleQuad backdropWobble = {
    {20, 11.2, 8, 10.8},
    {10.2, 20.5, 20.1, 10.2},
    {-173.329, -173.329, 173.329, 173.329},
    {-130, 131.4, 131.4, -130},
};

WobbleCorners wobbleCorners(const WobbleQuad& row, float tauX, float tauY)
{
    // Frequencies and the sine/cosine choice are shared by every row (radians per second).
    const double tx = tauX;
    const double ty = tauY;
    WobbleCorners c;
    c.x[0] = static_cast<float>(row.ax[0] * std::cos(4.0 * tx) + row.ox[0]);
    c.y[0] = static_cast<float>(row.ay[0] * std::cos(0.7 * ty) + row.oy[0]);
    c.x[1] = static_cast<float>(row.ax[1] * std::sin(3.2 * tx) + row.ox[1]);
    c.y[1] = static_cast<float>(row.ay[1] * std::sin(1.4 * ty) + row.oy[1]);
    c.x[2] = static_cast<float>(row.ax[2] * std::cos(2.1 * tx) + row.ox[2]);
    c.y[2] = static_cast<float>(row.ay[2] * std::sin(2.4 * ty) + row.oy[2]);
    c.x[3] = static_cast<float>(row.ax[3] * std::sin(0.9 * tx) + row.ox[3]);
    c.y[3] = static_cast<float>(row.ay[3] * std::cos(1.3 * ty) + row.oy[3]);
    return c;
}

void drawUprightQuad(const float x[4], const float y[4])
{
    // t = 0 lies along the top edge (corners 2 and 3): JPEG pictures come out upright.
    const QuadVertex corners[4] = {{0, 1, x[0], y[0]}, {0, 0, x[1], y[1]}, {1, 0, x[2], y[2]}, {1, 1, x[3], y[3]}};
    glBegin(GL_QUADS);
    emitQuadVertices(corners, 4);
    glEnd();
}

void drawWobbleQuad(const WobbleQuad& row, float tauX, float tauY)
{
    const WobbleCorners c = wobbleCorners(row, tauX, tauY);
    drawUprightQuad(c.x, c.y);
}

void drawUprightQuad(float halfWidth)
{
    const float x[4] = {-halfWidth, -halfWidth, halfWidth, halfWidth};
    const float y[4] = {-1, 1, 1, -1};
    drawUprightQuad(x, y);
}
