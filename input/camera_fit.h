#pragma once

#include "input/camera_state.h"

#include <cstddef>
#include <functional>
#include <vector>

// The most Zoom the per-frame fold-in lets through.
constexpr float kFitZoomMax = 200.0f;
// The most of the panel's width or height the fitted points span.
constexpr double kFitMargin = 0.9;

// Calls visit once for every point to be framed (model coordinates), for as long as the fit
// asks; it is asked twice.
using FitPoints = std::function<void(const std::function<void(float x, float y, float z)>& visit)>;

// "Fit to Model": frames the points with the view the frame builds from camera, keeping the
// camera's turns (OrbitPitch, OrbitYaw, ModelYaw), tightly and centred:
//
// - the points are turned as the view turns them; the middle of their extent across, up and
//   along the view is the point brought to the middle of the panel;
// - Zoom is the largest at which every point lies, seen from the viewing distance of 8 scene
//   units through the actual field of view (fieldOfViewDegrees, the vertical one, taken within
//   1..178; the projection's aspect is 1), inside kFitMargin of the panel's width and height,
//   in front of the eye by a hundredth of the points' extent at least, and with the eye no
//   nearer to the middle than 1.1 times the farthest point's distance from it (so that a model
//   seen along its length is not framed from right in front of its near end);
// - PanX, PanZ and CameraLift then bring that middle onto the view axis at that distance, in
//   the middle of a panel of panelWidth x panelHeight pixels (the frame's small eye-space offsets
//   4.42 / width and 3.314 / height; a size of 0 or below leaves them out).
//
// Points that are not finite are left out. Points so close together that this needs a Zoom above
// kFitZoomMax get kFitZoomMax and are brought nearer to the eye instead, down to 0.1 units; points
// so far apart that their Zoom rounds to 0 in a float vanish, as a Zoom of 0 does. When the view
// looks straight along the model's up axis (OrbitPitch about 110 or 290 degrees) the pan cannot
// move the middle along the view axis; OrbitPitch is then moved by at most 3 degrees.
//
// No finite point leaves the camera as it is and gives false; a single point is centred at the
// default Zoom of 1.5.
bool fitCameraToPoints(CameraState& camera, const FitPoints& points, double fieldOfViewDegrees,
                       int panelWidth = 0, int panelHeight = 0);

// The same over count points held as x, y, z one after another (3 count floats). Each point is
// turned into the view once; the passes after the first work on those turned points, the
// centring's only on the few that can lie on the picture's edges, with the same result.
bool fitCameraToPoints(CameraState& camera, const float* xyz, std::size_t count,
                       double fieldOfViewDegrees, int panelWidth = 0, int panelHeight = 0);

// fitCameraToPoints with the eight corners of the box min..max. A box whose corners are not
// finite, or whose min lies above its max on some axis, leaves the camera as it is and gives
// false.
bool fitCameraToBounds(CameraState& camera, const float min[3], const float max[3],
                       double fieldOfViewDegrees, int panelWidth = 0, int panelHeight = 0);

// How far, in diagonals of the stored pose's box, a mesh must be carried from the rest of the
// model before framing leaves it out.
constexpr double kThrownMeshFactor = 2.0;

// The groups of points (a model's meshes, in a pose) that framing leaves out because a motion
// threw them away from the model: HUD motions hide a part (a magazine, a round) by moving it far
// off, and framing it too would show the model as a speck. The rule, one group at a time: the
// group whose box centre lies farthest from the centre of the box of the other groups still kept,
// among those that hold fewer points than those others together, is left out when that distance
// is more than kThrownMeshFactor times storedDiagonal (the diagonal of the box of the same points
// in the stored pose); then the next, until no group qualifies. Since in the stored pose every
// centre lies within the stored box, nothing is left out there, nor while a motion keeps every
// mesh near the rest: the framing is then exactly that of all the points.
//
// xyz holds count points; group g is the points from starts[g] up to starts[g + 1] (count for
// the last). Non-finite points count for no box. Returns per group whether it is left out.
std::vector<bool> thrownGroups(const float* xyz, std::size_t count,
                               const std::vector<std::size_t>& starts, double storedDiagonal);
