/*
 * Turns a bound model into the scene writeGltf takes, in one pass over its meshes. Posed vertices
 * are copied, while stored ones stay in the model and are reached through a pointer; mirroring and
 * skinning are left to DocumentBuilder.
 */
#include "export/export_scene.h"

#include "scene/ogf_model.h"
#include "scene/posed_meshes.h"

#include <algorithm>

ExportScene modelExportScene(const ShownModelInput& input, const std::string& generator) {
    ExportScene scene;
    scene.Generator = generator;
    const TOGFModel* model = input.Model;
    if (!model || !model->Data)
        return scene;
    scene.Data = model->Data;
    // Both lists are indexed by i, so the shortest bounds the loop: MeshCount 5 with 4 materials
    // and 6 stored meshes gives 4, and a negative count gives 0.
    const std::size_t meshes = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(model->MeshCount, 0)),
        std::min(model->Materials.size(), model->Data->Meshes.size()));
    const PosedMeshes* posed = input.Posed;
    // May be shorter than the mesh list: a mesh past its end counts as shown.
    const std::vector<bool>& hidden = input.Hidden;
    for (std::size_t i = 0; i < meshes; ++i) {
        const TMaterial& material = model->Materials[i];
        if (material.Draw.Mode == DrawMode::Effect && !input.Effects)
            continue;
        // A mesh the user unchecked (or --hide-mesh) is not shown, so it is not written.
        if (i < hidden.size() && hidden[i])
            continue;
        ExportMesh mesh;
        mesh.Name = material.TextureName;
        mesh.Mesh = &model->Data->Meshes[i];
        mesh.Draw = material.Draw;
        if (input.TexturePath)
            mesh.TexturePath = input.TexturePath(material.TextureName);
        const std::size_t count = static_cast<std::size_t>(std::max(mesh.Mesh->VertexCount, 0));
        const TRenderVertex* vertices =
            posed && i < posed->Vertices.size() ? posed->Vertices[i] : nullptr;
        // Empty PosedPositions make addMesh take the stored vertices and allow skinning; filled
        // ones rule skinning out.
        if (vertices) {
            mesh.PosedPositions.resize(count * 3);
            for (std::size_t v = 0; v < count; ++v) {
                mesh.PosedPositions[v * 3] = vertices[v].X;
                mesh.PosedPositions[v * 3 + 1] = vertices[v].Y;
                mesh.PosedPositions[v * 3 + 2] = vertices[v].Z;
            }
            // Without posed normals the mesh gets none: addMesh does not fall back to the stored
            // ones.
            if (i < posed->Normals.size() && posed->Normals[i])
                mesh.PosedNormals.assign(posed->Normals[i], posed->Normals[i] + count * 3);
        }
        scene.Meshes.push_back(std::move(mesh));
    }
    scene.Bones = input.Bones;
    scene.Motions = input.Motions;
    return scene;
}
