#pragma once

#include "input/camera_state.h"

// The most Zoom the per-frame fold-in lets through.
constexpr float kFitZoomMax = 200.0f;
// The part of the panel the outline of the fitted bounding sphere spans, across its diameter.
constexpr double kFitMargin = 0.9;

// "Fit to Model": frames the box min..max (model coordinates, as the meshes are drawn) with the
// view the frame builds from camera, keeping the camera's turns (OrbitPitch, OrbitYaw, ModelYaw):
//
// - Zoom is chosen so that the outline of the box's bounding sphere, seen from the viewing
//   distance of 8 scene units, spans kFitMargin of the panel's height (fieldOfViewDegrees, the
//   vertical field of view, taken within 1..178; the projection's aspect is 1);
// - PanX, PanZ and CameraLift then bring the box's centre onto the view axis at that distance,
//   in the middle of a panel of panelWidth x panelHeight pixels (the frame's small eye-space
//   offsets 4.42 / width and 3.314 / height; a size of 0 or below leaves them out).
//
// A box so small that this needs a Zoom above kFitZoomMax gets kFitZoomMax and is brought nearer
// to the eye instead, down to 0.1 units (a bounding sphere of a radius under about 0.0003 units
// then stays smaller than the margin); a box so large that its Zoom rounds to 0 in a float
// vanishes, as a Zoom of 0 does. When the view looks straight along the model's up axis
// (OrbitPitch about 110 or 290 degrees) the pan cannot move the centre along the view axis;
// OrbitPitch is then moved by at most 3 degrees.
//
// A box whose corners are not finite, or whose min lies above its max on some axis, leaves the
// camera as it is and gives false; a single point is centred at the default Zoom of 1.5.
bool fitCameraToBounds(CameraState& camera, const float min[3], const float max[3],
                       double fieldOfViewDegrees, int panelWidth = 0, int panelHeight = 0);
