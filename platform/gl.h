// gl.h -- the OpenGL 1.x and GLU headers, the one place the show includes them from.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
