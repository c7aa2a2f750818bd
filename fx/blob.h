// blob.h -- the sphere-mapped, inverted and rippled cube.
#pragma once

void drawBlob();
void drawBlobFace(int n, int axisU, int axisV, int axisW, float w, float* points, float* normals);
