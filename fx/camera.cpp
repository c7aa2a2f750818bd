// camera.cpp -- placeholder until the toolkit lands.
#include "fx/camera.h"

LookAtCamera orbitCamera;
void LookAtCamera::setTarget(float, float, float) {}
void LookAtCamera::setEye(float, float, float) {}
void LookAtCamera::setFieldOfView(float) {}
void LookAtCamera::apply() {}
