// camera.h -- a perspective camera placed by eye, target and field of view.
#pragma once

class LookAtCamera {
public:
    void setTarget(float x, float y, float z);
    void setEye(float x, float y, float z);
    void setFieldOfView(float degrees);
    void apply();

    float fieldOfView;
    float targetX, targetY, targetZ;
    float eyeX, eyeY, eyeZ;
};

extern LookAtCamera orbitCamera;
