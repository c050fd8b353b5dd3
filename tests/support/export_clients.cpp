/*
 * Runs outside glTF tools on an exported file and turns their JSON output into results a test can
 * check. Both validateGltf and assimpScene first look for their program with findProgram, then run
 * it through runWithoutDisplay and accept the result only if the exit status is 0 and the output
 * parses to a JSON object. Problems come back as text instead of being thrown here, with a missing
 * tool worded differently from a failed run.
 */
#include "tests/support/export_clients.h"

#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <iterator>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // The fallback applies only when PATH is unset. An empty entry between colons means the
    // current directory, and the first executable match wins, as in a shell.
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::string gltfValidatorFolder() {
    return (fs::path(MOXTREL_TEST_TOOLS) / "node_modules" / "gltf-validator").string();
}

ValidatorReport validateGltf(const std::string& file) {
    ValidatorReport report;
    const std::string node = findProgram("node");
    if (node.empty() || !fs::exists(gltfValidatorFolder())) {
        report.Failure = "node or the gltf-validator package (" + gltfValidatorFolder() +
                         ") is missing: run scripts/install-deps.sh --test";
        return report;
    }
    const ProcessOutcome outcome = runWithoutDisplay(
        node, {std::string(MOXTREL_SOURCE_DIR) + "/tests/support/validate_gltf.js",
               gltfValidatorFolder(), file});
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(outcome.Out));
    // Text that is not valid JSON parses to a null document, so isObject also catches empty or
    // broken output.
    if (outcome.Status != 0 || !document.isObject()) {
        report.Failure = "the validator failed (" + std::to_string(outcome.Status) +
                         "): " + outcome.Err;
        return report;
    }
    const QJsonObject issues = document.object().value("issues").toObject();
    report.Ran = true;
    // A missing count becomes -1, so it cannot pass for a count of zero.
    report.Errors = issues.value("numErrors").toInt(-1);
    report.Warnings = issues.value("numWarnings").toInt(-1);
    report.Infos = issues.value("numInfos").toInt(-1);
    for (const QJsonValue& message : issues.value("messages").toArray()) {
        const QJsonObject m = message.toObject();
        report.Messages += std::to_string(m.value("severity").toInt()) + " " +
                           m.value("code").toString().toStdString() + " " +
                           m.value("pointer").toString().toStdString() + " " +
                           m.value("message").toString().toStdString() + "\n";
    }
    return report;
}

QJsonObject assimpScene(const std::string& file, std::string& failure) {
    const std::string assimp = findProgram("assimp");
    if (assimp.empty()) {
        failure = "assimp is missing: run scripts/install-deps.sh --test";
        return {};
    }
    TempDir dir;
    const std::string out = dir.file("scene.assjson");
    const ProcessOutcome outcome = runWithoutDisplay(assimp, {"export", file, out, "-fassjson"});
    // If the export wrote no file, the stream yields empty text, which fails the isObject check
    // below along with bad JSON.
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (outcome.Status != 0 || !document.isObject()) {
        // failure is written only on the error paths, so after a success it still holds whatever
        // the caller put there.
        failure = "assimp could not read " + file + " (" + std::to_string(outcome.Status) +
                  "): " + outcome.Out + outcome.Err;
        return {};
    }
    return document.object();
}
