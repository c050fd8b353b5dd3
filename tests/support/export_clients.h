#pragma once

// The outside programs that judge a glTF export: the Khronos glTF validator (its npm package,
// run with node), assimp's command-line tools and the f3d viewer.

#include <QJsonObject>

#include <filesystem>
#include <string>
#include <vector>

// The full path of a program on PATH; empty when there is none.
std::string findProgram(const std::string& name);

// The folder of the gltf-validator npm package: $MOXTREL_TEST_TOOLS/node_modules/gltf-validator
// (MOXTREL_TEST_TOOLS as the build was configured with, /opt/moxtrel-test-tools by default).
std::string gltfValidatorFolder();

struct ValidatorReport {
    bool Ran = false;   // the validator ran and gave a report
    std::string Failure; // why not, when it did not
    int Errors = 0;
    int Warnings = 0;
    int Infos = 0;
    std::string Messages; // each issue, one a line: severity code pointer message
};
ValidatorReport validateGltf(const std::string& file);

// The scene assimp reads from file, as its JSON export ("assimp export FILE OUT -fassjson");
// an empty object, with why in failure, when it could not.
QJsonObject assimpScene(const std::string& file, std::string& failure);
