// orbit.cpp -- scene 5: the three flipbook-textured meshes seen from a circling camera.
#include "scenes/scenes.h"
#include "assets/startup.h"
#include "fx/camera.h"
#include "fx/feedback.h"
#include "fx/offscreen.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "timeline/timeline.h"

// Also a sub-pass of scene 10, which relies on what it leaves: viewport 640x480, slot 0
// bound and drawn full screen, modelview (0, 0, -1), the camera's projection, blending
// off, colour (1, 1, 1, 0.26). It clears nothing and sets no depth, blend or colour of
// its own, so the meshes land on whatever the caller left in the corner, tinted by the
// caller's colour, and are seen through the caller's modelview.
void sceneMeshOrbit()
{
    beginOffscreen(textureSlots[0]);
    const OrbitPose pose = orbitPose(sceneTime);
    orbitCamera.setEye(pose.eye[0], pose.eye[1], pose.eye[2]);
    orbitCamera.setFieldOfView(90.0f);
    orbitCamera.setTarget(pose.target[0], pose.target[1], pose.target[2]);
    orbitCamera.apply();
    bindFlipbookFrame(23.0f);
    // File (x, y, z) ends up at (-y, z, -x): the meshes' z axis points up.
    glRotatef(90, 0, 1, 0);
    glRotatef(90, -1, 0, 0);
    drawMesh(meshSpiral);
    drawMesh(meshTower);
    drawMesh(meshBase);
    endOffscreen();
    zoomFeedback(40, 0.1f);
    drawTextureFullscreen(textureSlots[0]);
}
