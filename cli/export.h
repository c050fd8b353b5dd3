#pragma once

#include "viewer/document.h"

#include <ostream>
#include <string>
#include <vector>

struct CliOptions;
struct ModelRead;
struct RenderSettings;

// Exports a model read before (readModel) as glTF 2.0 to outputFile (.glb, or .gltf with its
// .bin and PNGs beside it), bound into a core of the command line's session as --info binds it
// (no upload): the same texture folders, motion files and options
// (--effects), with the models of settings.WithFiles beside it (each its own node and skin; a
// motion they share one animation), posed by settings.Motion at settings.Frame when a shown
// model has that motion (then still, without bones), else with their bones and every motion
// they list, or only those settings.Animations names. Messages go to err as --render's do: each
// texture that did not load (its mesh gets a plain material), each motion file a model names
// that is not found (missingMotionFiles gets the model's own, as it names them), the writer's
// warnings. Returns 0; kExitNoInput when the model file is missing or cannot be opened;
// kExitUsage for a motion the single model lacks (settings.MotionRequired) and for an
// --animation no shown model has (with the nearest names); kExitDataError,
// writing nothing, when the file is no .ogf model or gives no mesh; kExitCantCreate when the
// output cannot be written (no file of it is left). missingTextures as for renderModel.
int exportModel(const RenderSettings& settings, const ModelRead& read,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr, unsigned threads = 0,
                std::vector<std::string>* missingMotionFiles = nullptr);
// The same, opening fileName first (openDocument); a level goes to exportLevel.
int exportModel(const RenderSettings& settings, const std::string& fileName,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr, unsigned threads = 0,
                std::vector<std::string>* missingMotionFiles = nullptr);

// Exports the level that path names (its folder, `level` or `level.geom`) as glTF 2.0 to
// outputFile: the visuals the window draws on opening it (levelExportScene, effect visuals with
// --effects). Messages as renderLevel's: the reader's warnings, each texture not found, the
// writer's warnings. Returns renderLevel's statuses: 0; kExitNoInput when there is no level or it
// cannot be read; kExitDataError, writing nothing, when it is refused or malformed or draws no
// visual; kExitCantCreate when the output cannot be written (no file of it is left).
int exportLevel(const RenderSettings& settings, const std::string& path,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr, unsigned threads = 0);
// The same with the level opened already (a document of kind Level).
int exportLevel(const RenderSettings& settings, OpenedDocument document,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr, unsigned threads = 0);

// --export of one model or level: options.OutputFile must be named .glb or .gltf (else kExitUsage).
int runExport(const CliOptions& options, const std::string& settingsPath, std::ostream& err);

// --export over a batch: one .glb per model under options.OutputFile, mirroring the folders
// (Relative with ".glb" for ".ogf"), as runRenderBatch does it: the same messages, collisions
// refused before anything is written (kExitUsage), the same summary and statuses.
int runExportBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& err);
