// blob.cpp -- placeholder until the toolkit lands.
#include "fx/blob.h"

void drawBlob() {}
void drawBlobFace(int, int, int, int, float, float*, float*) {}
