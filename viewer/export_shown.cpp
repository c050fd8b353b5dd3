/*
 * Collects the shown model and those added beside it into one ExportScene and has it written as
 * glTF, or writes the shown level instead. exportSceneOf first settles whether the export is
 * still, then fills one ShownModelInput per model, lets modelExportScene convert it, and joins the
 * parts under the first model's scene. Motions of every model go into one shared list, each tagged
 * with its model's number. shownMotionNames lists names that can be passed back as onlyMotions.
 */
#include "viewer/export_shown.h"

#include "common/basics.h"
#include "export/export_scene.h"
#include "viewer/viewer_core.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// The motions of animator as the writer takes them, those of onlyMotions alone when given.
std::vector<ExportMotion> motionsOf(const ModelAnimator& animator, std::size_t model,
                                    const std::set<std::string>* only) {
    std::vector<ExportMotion> motions;
    const ModelAnimation& animation = animator.animation();
    for (const MotionEntry& entry : animator.motions()) {
        if (entry.Set >= animation.sets.size() || entry.Set >= animation.streamBones.size() ||
            entry.Index >= animation.sets[entry.Set].motions.size())
            continue;
        // The set holds lower-case names, so the entry's name is lowered before the lookup. A null
        // set keeps every motion, an empty one keeps none.
        if (only && only->count(lowerAscii(entry.Name)) == 0)
            continue;
        ExportMotion motion{entry.Name, &animation.sets[entry.Set].motions[entry.Index],
                            &animation.streamBones[entry.Set]};
        // 0 stands for the first model and n for element n - 1 of ExportScene::Added.
        motion.Model = model;
        motions.push_back(motion);
    }
    return motions;
}

std::string nodeNameOf(const std::string& file) {
    // The file's whole name: no bone is named so, and a reader that finds bones by their names
    // (assimp) takes no model for a bone.
    const std::string name = std::filesystem::path(file).filename().string();
    // A path that is empty or ends in a slash has no filename, so a fixed name stands in.
    return name.empty() ? std::string("model") : name;
}

} // namespace

ExportScene exportSceneOf(const ViewerCore& core, const std::string& generator,
                          const std::vector<std::string>* onlyMotions) {
    ShownModelInput input;
    input.Model = core.Viewer.model();
    // Without a first model the added ones are not visited either.
    if (!input.Model || !input.Model->Data)
        return modelExportScene(input, generator);
    input.Hidden = core.hiddenMeshes();
    input.Effects = core.options().Effects;
    const TextureSet& textures = core.textures();
    // The lambda holds a reference to the core's texture set and is copied into each added model's
    // input, so it may be called only while the core lives. An empty result means no usable
    // texture file.
    input.TexturePath = [&textures](const std::string& textureName) {
        const TextureRecord* record = textures.findTexture(textureName);
        return record && record->LookedUp && record->Status == ReadStatus::Ok ? record->Path
                                                                               : std::string();
    };
    std::set<std::string> only;
    if (onlyMotions)
        for (const std::string& name : *onlyMotions)
            only.insert(lowerAscii(name));
    // The pointer tells "no filter" (null) from "a filter that names nothing" (an empty set),
    // which the set alone could not.
    const std::set<std::string>* onlyNames = onlyMotions ? &only : nullptr;

    // A motion chosen anywhere makes the whole export a still one, as the window shows it.
    const ModelAnimator& animator = core.Animator;
    // This is settled over all models before any is converted, because a motion chosen on an added
    // model also takes the bones and motions from the first.
    bool still = animator.chosen() >= 0;
    for (const std::unique_ptr<AddedModel>& added : core.addedModels())
        still = still || added->Animator.chosen() >= 0;

    input.Posed = animator.posedMeshes();
    if (!still && animator.animation().hasSkeleton()) {
        input.Bones = &animator.animation().skeleton;
        input.Motions = motionsOf(animator, 0, onlyNames);
    }
    ExportScene scene = modelExportScene(input, generator);
    scene.Name = nodeNameOf(core.lastRead().Path);
    for (const std::unique_ptr<AddedModel>& added : core.addedModels()) {
        if (!added->Model || !added->Model->Data)
            continue;
        // Hidden is not set here: the core's list of hidden meshes is applied to the first model
        // alone.
        ShownModelInput addedInput;
        addedInput.Model = added->Model.get();
        addedInput.Effects = input.Effects;
        addedInput.TexturePath = input.TexturePath;
        addedInput.Posed = added->Animator.posedMeshes();
        // Counted from the models already placed, not from the loop, so a skipped model uses up no
        // number. If the second of three added models has no data, the third gets 2 and lands at
        // Added[1], as its motions expect.
        const std::size_t model = scene.Added.size() + 1;
        if (!still && added->Animator.animation().hasSkeleton()) {
            addedInput.Bones = &added->Animator.animation().skeleton;
            addedInput.Motions = motionsOf(added->Animator, model, onlyNames);
        }
        ExportScene part = modelExportScene(addedInput, generator);
        ExportAddedModel shown;
        shown.Name = nodeNameOf(added->File);
        shown.Data = part.Data;
        shown.Meshes = std::move(part.Meshes);
        shown.Bones = part.Bones;
        scene.Added.push_back(std::move(shown));
        // The motions point into the animator and not into part, so the copies stay valid after
        // part is gone.
        scene.Motions.insert(scene.Motions.end(), part.Motions.begin(), part.Motions.end());
    }
    return scene;
}

bool exportShownModel(const ViewerCore& core, const std::string& path,
                      const std::string& generator, ExportReport& report, unsigned threads,
                      const std::vector<std::string>* onlyMotions) {
    const ExportScene scene = core.levelShown()
                                  ? levelExportScene(*core.Viewer.level(), core.options().Effects,
                                                     generator)
                                  : exportSceneOf(core, generator, onlyMotions);
    // The first model may have every mesh hidden while an added one still has some, so all are
    // asked before giving up.
    bool anyMesh = !scene.Meshes.empty();
    for (const ExportAddedModel& added : scene.Added)
        anyMesh = anyMesh || !added.Meshes.empty();
    if (!anyMesh) {
        report = ExportReport();
        report.Error = "no mesh to write";
        // Lets the caller tell an empty scene from a failure inside writeGltf.
        report.NothingToWrite = true;
        return false;
    }
    return writeGltf(scene, path, report, threads);
}

std::vector<std::string> shownMotionNames(const ViewerCore& core) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    // The lower-case key decides whether a name is new, but the entry's own spelling is stored:
    // "Walk" followed by "walk" yields only "Walk".
    const auto addFrom = [&](const ModelAnimator& animator) {
        for (const MotionEntry& entry : animator.motions())
            if (seen.insert(lowerAscii(entry.Name)).second)
                names.push_back(entry.Name);
    };
    if (core.Viewer.model())
        addFrom(core.Animator);
    for (const std::unique_ptr<AddedModel>& added : core.addedModels())
        addFrom(added->Animator);
    return names;
}
