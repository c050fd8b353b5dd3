#pragma once

#include <ostream>
#include <string>

struct CliOptions;

// --render: draws the frame the window would show right after opening options.ModelFile (the
// start-up render state with a viewport of the image's size, the render options of
// settingsPath when that file exists, a new model's camera, framed by fitToModel with --fit,
// wireframe and lighting as --wireframe and --lighting say (the view section of the settings is
// not read), one RenderFrame) into an offscreen context that needs no display, and writes it as
// an RGB PNG of options.Width x options.Height to options.OutputFile. Messages of the loader go
// to err as lines. Returns 0; kExitNoInput when the model file is missing or cannot be opened,
// kExitSoftware when no OpenGL context can be had, kExitCantCreate when the image cannot be
// written, each with a line on err.
int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err);
