#pragma once

#include "cli/render.h"
#include "viewer/document.h"

#include <ostream>
#include <string>
#include <vector>

class OffscreenSurface;
class ViewerCore;
struct LevelScene;

// Draws the level that path names (its folder, `level` or `level.geom`) as the window first shows
// it, fitted, on surface and writes the picture to outputFile as renderModel does. Returns 0;
// kExitNoInput when there is no level or it cannot be read; kExitDataError when it is refused or
// malformed; kExitCantCreate when the picture cannot be written. missingTextures as for
// renderModel.
int renderLevel(OffscreenSurface& surface, const RenderSettings& settings,
                const std::string& path, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr);

// The same with the level opened already (a document of kind Level).
int renderLevel(OffscreenSurface& surface, const RenderSettings& settings,
                OpenedDocument document, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr);

// Binds the level document in core and tells its warnings on err and tells its warnings on err. Returns 0; when it
// cannot be read, tells why and returns kExitNoInput (no level, or it does not open) or
// kExitDataError (refused or malformed).
int openLevelOrTell(ViewerCore& core, OpenedDocument document, std::ostream& err);

// Tells on err each texture of the level that did not load, with why and where it was looked
// for; the missing ones (not the undecodable) are added to missingTextures when it is given.
void tellLevelTextures(const LevelScene& level, std::ostream& err,
                       std::vector<std::string>* missingTextures);
