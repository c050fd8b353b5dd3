#include "viewer/export_shown.h"

#include "export/export_scene.h"
#include "viewer/viewer_core.h"

ExportScene exportSceneOf(const ViewerCore& core, const std::string& generator) {
    ShownModelInput input;
    input.Model = core.Viewer.model();
    if (!input.Model || !input.Model->Data)
        return modelExportScene(input, generator);
    input.Hidden = core.hiddenMeshes();
    input.Effects = core.options().Effects;
    const TextureSet& textures = core.textures();
    input.TexturePath = [&textures](const std::string& textureName) {
        const TextureRecord* record = textures.findTexture(textureName);
        return record && record->LookedUp && record->Status == ReadStatus::Ok ? record->Path
                                                                               : std::string();
    };
    const ModelAnimator& animator = core.Animator;
    input.Posed = animator.posedMeshes();
    if (animator.chosen() < 0 && animator.animation().hasSkeleton()) {
        const ModelAnimation& animation = animator.animation();
        input.Bones = &animation.skeleton;
        for (const MotionEntry& entry : animator.motions()) {
            if (entry.Set >= animation.sets.size() || entry.Set >= animation.streamBones.size() ||
                entry.Index >= animation.sets[entry.Set].motions.size())
                continue;
            input.Motions.push_back({entry.Name, &animation.sets[entry.Set].motions[entry.Index],
                                     &animation.streamBones[entry.Set]});
        }
    }
    return modelExportScene(input, generator);
}

bool exportShownModel(const ViewerCore& core, const std::string& path,
                      const std::string& generator, ExportReport& report, unsigned threads) {
    const ExportScene scene = core.levelShown()
                                  ? levelExportScene(*core.Viewer.level(), core.options().Effects,
                                                     generator)
                                  : exportSceneOf(core, generator);
    if (scene.Meshes.empty()) {
        report = ExportReport();
        report.Error = "no mesh to write";
        report.NothingToWrite = true;
        return false;
    }
    return writeGltf(scene, path, report, threads);
}
