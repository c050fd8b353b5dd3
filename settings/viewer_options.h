#pragma once

// The viewer's options as one plain value: what the controls show, what the core has in effect
// (render/ keeps its GL state as this value plus the viewport) and what config.cfg keeps. It lives
// here, at the bottom of the libraries, so that render/, viewer/, cli/ and app/ share it without
// settings/ depending on any of them. The defaults are the controls' states in the window's
// layout.
struct ViewerOptions {
    // Side panel "Settings"; section "settings" of config.cfg.
    bool Blend = false;       // `blend` ("glEnable(GL_BLEND)"), key "blend.Checked"
    bool NotEqual = false;    // `notequal` ("glDepthFunc(GL_NOTEQUAL)"), key "notequal.Checked"
    bool ResetCamera = true;  // `Reset_Camera` ("Reset CAMERA"), key "Reset_Camera.Checked"
    bool ShowAxes = true;     // `Show_AXES` ("Show AXES"), key "Show_AXES.Checked"
    int FieldOfView = 85;     // `FOV_Value`, degrees, unclamped as read; key "FOV_Value.Value"
    // View menu; section "view" of config.cfg.
    bool FitOnOpen = false;   // "Fit on open", key "Fit_On_Open"
    bool Wireframe = false;   // "Wireframe": polygons drawn as their edges, key "Wireframe"
    bool Lighting = false;    // "Lighting": the meshes lit by a light at the eye, key "Lighting"
    bool Effects = false;     // "Effects": effect meshes drawn (additive), key "Effects"
    // A mesh whose texture did not load drawn with a checker pattern instead of the plain current
    // colour, key "Missing_Checker".
    bool MissingChecker = false;
    bool Grid = false;        // "Grid": 1 m squares on the ground under the model, key "Grid"
    bool Bones = false;       // "Bones": the skeleton drawn over the model, key "Bones"
};

inline bool operator==(const ViewerOptions& a, const ViewerOptions& b) {
    return a.Blend == b.Blend && a.NotEqual == b.NotEqual && a.ResetCamera == b.ResetCamera &&
           a.ShowAxes == b.ShowAxes && a.FieldOfView == b.FieldOfView &&
           a.FitOnOpen == b.FitOnOpen && a.Wireframe == b.Wireframe && a.Lighting == b.Lighting &&
           a.Effects == b.Effects && a.MissingChecker == b.MissingChecker && a.Grid == b.Grid &&
           a.Bones == b.Bones;
}
inline bool operator!=(const ViewerOptions& a, const ViewerOptions& b) {
    return !(a == b);
}

// The range of the field of view the spin edit keeps, in degrees.
constexpr int kFieldOfViewMinimum = 1;
constexpr int kFieldOfViewMaximum = 178;
