/*
 * Gathers the model on screen into an ExportScene and passes that, or the scene of the shown
 * level, to the glTF writer. exportSceneOf filters the meshes, copies posed positions and normals
 * out of the animator, and keeps plain pointers to mesh data, skeleton and motions, so the core
 * must stay unchanged until writeGltf returns. exportShownModel picks level or model and refuses a
 * scene without meshes.
 */
#include "viewer/export_scene.h"

#include "render/posed_meshes.h"
#include "viewer/viewer_core.h"

#include <algorithm>

ExportScene exportSceneOf(const ViewerCore& core, const std::string& generator) {
    ExportScene scene;
    scene.Generator = generator;
    const TOGFModel* model = core.Viewer.model();
    if (!model || !model->Data)
        return scene;
    scene.Data = model->Data;
    // Materials and Meshes are both indexed by i below, so the smallest count bounds the loop:
    // MeshCount 5 with 4 materials and 6 meshes gives 4. A negative MeshCount becomes 0 before the
    // cast, which would otherwise turn it into a huge size.
    const std::size_t meshes = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(model->MeshCount, 0)),
        std::min(model->Materials.size(), model->Data->Meshes.size()));
    const ModelAnimator& animator = core.Animator;
    const PosedMeshes* posed = animator.posedMeshes();
    const std::vector<bool> hidden = core.hiddenMeshes();
    for (std::size_t i = 0; i < meshes; ++i) {
        const TMaterial& material = model->Materials[i];
        if (material.Draw.Mode == DrawMode::Effect && !core.options().Effects)
            continue;
        // A mesh the user unchecked (or --hide-mesh) is not shown, so it is not written.
        if (i < hidden.size() && hidden[i])
            continue;
        ExportMesh mesh;
        mesh.Name = material.TextureName;
        mesh.Mesh = &model->Data->Meshes[i];
        mesh.Draw = material.Draw;
        const TextureRecord* record = core.textures().findTexture(material.TextureName);
        if (record && record->LookedUp && record->Status == ReadStatus::Ok)
            mesh.TexturePath = record->Path;
        const std::size_t count = static_cast<std::size_t>(std::max(mesh.Mesh->VertexCount, 0));
        // Null means the mesh has no pose, and PosedPositions stays empty. Otherwise the
        // coordinates are packed in threes: vertex 2 fills elements 6, 7 and 8.
        if (const TRenderVertex* vertices = animator.posedVertices(i)) {
            mesh.PosedPositions.resize(count * 3);
            for (std::size_t v = 0; v < count; ++v) {
                mesh.PosedPositions[v * 3] = vertices[v].X;
                mesh.PosedPositions[v * 3 + 1] = vertices[v].Y;
                mesh.PosedPositions[v * 3 + 2] = vertices[v].Z;
            }
            if (posed && i < posed->Normals.size() && posed->Normals[i])
                mesh.PosedNormals.assign(posed->Normals[i], posed->Normals[i] + count * 3);
        }
        scene.Meshes.push_back(std::move(mesh));
    }
    // A negative chosen() means that no motion is chosen.
    if (animator.chosen() < 0 && animator.animation().hasSkeleton()) {
        const ModelAnimation& animation = animator.animation();
        scene.Bones = &animation.skeleton;
        for (const MotionEntry& entry : animator.motions()) {
            // Both vectors are indexed by entry.Set, so both sizes are checked before any address
            // is taken; an entry out of range is skipped.
            if (entry.Set >= animation.sets.size() || entry.Set >= animation.streamBones.size() ||
                entry.Index >= animation.sets[entry.Set].motions.size())
                continue;
            scene.Motions.push_back({entry.Name, &animation.sets[entry.Set].motions[entry.Index],
                                     &animation.streamBones[entry.Set]});
        }
    }
    return scene;
}

bool exportShownModel(const ViewerCore& core, const std::string& path,
                      const std::string& generator, ExportReport& report, unsigned threads) {
    const ExportScene scene = core.levelShown()
                                  ? levelExportScene(*core.Viewer.level(), core.options().Effects,
                                                     generator)
                                  : exportSceneOf(core, generator);
    // The report is reset first, so nothing from an earlier export remains beside the error.
    if (scene.Meshes.empty()) {
        report = ExportReport();
        report.Error = "no mesh to write";
        return false;
    }
    return writeGltf(scene, path, report, threads);
}
