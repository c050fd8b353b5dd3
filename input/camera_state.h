#pragma once

#include <cstdint>

// The camera a frame is built from. All zero at process start; Zoom first becomes 1.5 when the
// first model is created.
struct CameraState {
    float Zoom = 0.0f;       // scale factor, held in [0, 200] by the per-frame fold-in
    float OrbitPitch = 0.0f; // degrees about X, the last step of the view
    float OrbitYaw = 0.0f;   // degrees about Y after the zoom; turns axes and model
    float PanX = 0.0f;       // scene units
    float PanZ = 0.0f;       // scene units
    float ModelYaw = 0.0f;   // degrees about Y of the model alone
    float CameraLift = 0.0f; // eye-space Y offset, scene units
};

// Every value the same, as floats compare (0 equals -0; a NaN equals nothing).
inline bool operator==(const CameraState& a, const CameraState& b) {
    return a.Zoom == b.Zoom && a.OrbitPitch == b.OrbitPitch && a.OrbitYaw == b.OrbitYaw &&
           a.PanX == b.PanX && a.PanZ == b.PanZ && a.ModelYaw == b.ModelYaw &&
           a.CameraLift == b.CameraLift;
}
inline bool operator!=(const CameraState& a, const CameraState& b) {
    return !(a == b);
}

// Every change of a camera value is added in double precision (0.05 as the decimal constant,
// not its nearest float) and only the sum is rounded to the value's 32-bit float.
inline float addInDouble(float value, double step) {
    return static_cast<float>(static_cast<double>(value) + step);
}

// A point in client pixels of the render panel, Y growing downward.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// What the pointer handlers record between two frames.
struct PointerState {
    bool LeftDragging = false;
    bool RightDragging = false;
    bool CtrlHeld = false; // Ctrl was down at the last pointer move over the render panel
    TPoint LeftPrev;
    TPoint LeftCur;
    TPoint RightPrev;
    TPoint RightCur;
};
