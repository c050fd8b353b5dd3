#pragma once

#include "viewer/viewer_core.h"

#include <string>
#include <vector>

// A core's session with no GL context at all, as --info runs it: textures looked up and checked,
// never uploaded. The window's wording unless told otherwise.
inline ViewerSession sessionWithoutUpload(std::vector<std::string> motionFiles = {}) {
    ViewerSession session;
    session.UploadTextures = false;
    session.MotionFiles = std::move(motionFiles);
    return session;
}
