#pragma once

// The animation of the model on screen: its bones and motions, the motion chosen, where in it
// the model stands, and the posed vertices the frame draws while a motion is chosen. With no
// motion chosen nothing is posed and the frame draws the stored vertices as they are.

#include "anim/model_animation.h"
#include "anim/pose.h"
#include "anim/skinning.h"
#include "ogf/ogf_parse.h"
#include "anim/render_vertex.h"
#include "scene/posed_meshes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One motion the model can play, in the order of its sets.
struct MotionEntry {
    std::string Name;
    std::uint32_t Frames = 0;
    std::string Source; // the .omf path, or "embedded"
    std::size_t Set = 0;
    std::size_t Index = 0; // within its set
};

class ModelAnimator {
public:
    // Forgets the model: no skeleton, no motions, nothing posed.
    void clear();
    // Reads the bones and motions of the model whose parsed data is data, read from path, out of
    // the skeletal chunks the parse kept (the file is not opened again); the motion files it
    // names are looked up under meshesFolder, the "meshes" folder of its game tree (empty: none),
    // and beside path. Posed mesh i is drawn in place of the model's mesh i (data->Meshes[i]).
    void load(std::shared_ptr<const OgfModelData> data, const std::string& path,
              const std::string& meshesFolder);
    // Adds the motions of an .omf file: as ::addMotionFile reads it (NotFound or CannotOpen, and
    // nothing added, when it cannot be opened).
    ReadStatus addMotionFile(const std::string& path);

    const ModelAnimation& animation() const { return m_animation; }
    const Skeleton& skeleton() const { return m_animation.skeleton; }
    const std::vector<MotionEntry>& motions() const { return m_motions; }
    // The entry of the motion of that name (any letter case), -1 when there is none.
    int findMotion(const std::string& name) const;

    // Chooses motion number `motion` of motions() at frame 0, or none (-1, or any number out of
    // range): then the stored vertices are drawn. Stops playing when none is chosen.
    void choose(int motion);
    int chosen() const { return m_chosen; }
    const MotionEntry* chosenMotion() const;

    // Moves to frame (fractional) of the chosen motion and poses the model there: wrapped into
    // the motion with Loop, else held within its first and last frame.
    void setFrame(double frame);
    double frame() const { return m_frame; }
    // The idle loop's part: while Playing, seconds of time pass at 30 frames a second times
    // Speed times the motion's own speed. Without Loop the motion stops at its last frame and
    // Playing goes off. Returns whether the pose changed. Allocates nothing.
    bool advance(double seconds);

    bool Playing = false;
    double Speed = 1.0;
    bool Loop = true;
    bool ShowBones = false;

    // What the frame draws in place of the stored vertices: null while no motion is chosen.
    const PosedMeshes* posedMeshes() const { return m_chosen >= 0 ? &m_posed : nullptr; }
    // The skeleton over the model: null unless ShowBones and the model has bones.
    const BoneOverlay* boneOverlay() const {
        return ShowBones && !m_animation.skeleton.empty() ? &m_overlay : nullptr;
    }
    // Where bone stands in model space: in the pose when a motion is chosen, else in the bind
    // pose.
    Vec3 bonePosition(std::size_t bone) const;
    // The posed vertex array of mesh number `mesh` (VertexCount + 1 records, laid out as the
    // drawn arrays: V negated, a zero vertex last), or null when it is drawn as stored.
    const TRenderVertex* posedVertices(std::size_t mesh) const {
        return m_chosen >= 0 && mesh < m_posed.Vertices.size() ? m_posed.Vertices[mesh] : nullptr;
    }

private:
    void prepareSkins();
    void pose();
    void updateOverlay();

    ModelAnimation m_animation;
    std::vector<MotionEntry> m_motions;
    std::shared_ptr<const OgfModelData> m_data;
    int m_chosen = -1;
    double m_frame = 0.0;
    Pose m_pose;
    bool m_skinsPrepared = false;
    std::vector<SkinMesh> m_skins; // per mesh of the data; empty: drawn as stored
    std::vector<std::vector<TRenderVertex>> m_vertices;
    std::vector<std::vector<float>> m_normals;
    PosedMeshes m_posed;
    BoneOverlay m_overlay;
};
