/*
 * Turns a chosen motion and a frame number into a skeleton pose, skinned vertices and a bone
 * overlay for the frame to draw. load gathers the motions of all sets into one flat list, from
 * which choose picks by number; setFrame and advance both lead to pose, which evaluates the
 * skeleton, skins the meshes and then rewrites the overlay. Skins are built only when a motion is
 * first chosen, so a model that is merely looked at does not pay for them. m_posed holds raw
 * pointers into m_vertices and m_normals, which must therefore not be resized once prepared.
 */
#include "viewer/model_animator.h"

#include "anim/span_reader.h"
#include "io/byte_source.h"

#include <cmath>

void ModelAnimator::clear() {
    *this = ModelAnimator();
}

void ModelAnimator::load(std::shared_ptr<const OgfModelData> data, const std::string& path,
                         const std::string& meshesFolder) {
    // These settings carry over from one model to the next, so they are saved across the clear;
    // Playing and the chosen motion are reset.
    const bool showBones = ShowBones;
    const double speed = Speed;
    const bool loop = Loop;
    clear();
    ShowBones = showBones;
    Speed = speed;
    Loop = loop;
    m_data = std::move(data);
    if (m_data) {
        const OgfSkeletalChunks& kept = m_data->Skeleton;
        MemoryByteSource source(kept.Bytes.data(), kept.Bytes.size());
        const SkeletalChunks chunks = {kept.BoneNames, kept.Motions,    kept.MotionParams,
                                       kept.IkData,    kept.MotionRefs, kept.MotionRefs2};
        m_animation = loadModelAnimation(source, chunks, path, meshesFolder);
    }
    for (std::size_t s = 0; s < m_animation.sets.size(); ++s) {
        const MotionSet& set = m_animation.sets[s];
        for (std::size_t m = 0; m < set.motions.size(); ++m) {
            m_motions.push_back({set.motions[m].name, set.motions[m].frames, set.source, s, m});
        }
    }
    preparePose(m_animation.skeleton, m_pose);
    updateOverlay();
}

ReadStatus ModelAnimator::addMotionFile(const std::string& path) {
    // A file that is read adds its set at the end, so the old size is its index. Earlier entries
    // keep their numbers, and m_chosen stays right.
    const std::size_t set = m_animation.sets.size();
    ReadStatus read = ::addMotionFile(m_animation, path);
    if (!read.ok()) {
        return read;
    }
    const MotionSet& added = m_animation.sets[set];
    for (std::size_t m = 0; m < added.motions.size(); ++m) {
        m_motions.push_back({added.motions[m].name, added.motions[m].frames, added.source, set, m});
    }
    return read;
}

int ModelAnimator::findMotion(const std::string& name) const {
    const std::string key = lowerAscii(name);
    for (std::size_t i = 0; i < m_motions.size(); ++i) {
        if (lowerAscii(m_motions[i].Name) == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer leads into m_motions, so it is good only until load, clear or addMotionFile changes
// that list.
const MotionEntry* ModelAnimator::chosenMotion() const {
    return m_chosen >= 0 ? &m_motions[static_cast<std::size_t>(m_chosen)] : nullptr;
}

void ModelAnimator::choose(int motion) {
    if (motion < 0 || static_cast<std::size_t>(motion) >= m_motions.size() || !m_data) {
        m_chosen = -1;
        Playing = false;
        m_frame = 0.0;
        // With no motion to evaluate, m_pose returns to the bind pose, so that the bone overlay
        // matches the stored vertices now drawn.
        evaluatePose(m_animation.skeleton, nullptr, {}, 0.0, true, m_pose);
        updateOverlay();
        return;
    }
    // The skins must exist before setFrame poses the meshes, and m_chosen must be set before it
    // too, since setFrame does nothing without a chosen motion.
    prepareSkins();
    m_chosen = motion;
    setFrame(0.0);
}

void ModelAnimator::setFrame(double frame) {
    const MotionEntry* entry = chosenMotion();
    if (!entry) {
        return;
    }
    const double frames = entry->Frames;
    if (!std::isfinite(frame) || frames <= 0.0) {
        frame = 0.0;
    } else if (Loop) {
        // With 10 frames, 12.5 wraps to 2.5; fmod keeps the sign, so -1 stays -1 and is then
        // lifted to 9.
        frame = std::fmod(frame, frames);
        if (frame < 0.0) {
            frame += frames;
        }
    } else {
        // Without Loop the last frame is frames - 1, so 12 in a motion of 10 frames is held at 9.
        frame = frame < 0.0 ? 0.0 : (frame > frames - 1.0 ? frames - 1.0 : frame);
    }
    m_frame = frame;
    pose();
}

bool ModelAnimator::advance(double seconds) {
    const MotionEntry* entry = chosenMotion();
    // The negated comparison turns away NaN along with zero and negative times.
    if (!Playing || !entry || entry->Frames == 0 || !(seconds > 0.0)) {
        return false;
    }
    const Motion& motion = m_animation.sets[entry->Set].motions[entry->Index];
    // With both speeds at 1, half a second moves 15 frames on.
    double next = m_frame + seconds * kMotionKeysPerSecond * Speed * motion.speed;
    // The end is tested here, before setFrame clamps, because Playing must go off when it is
    // reached. The last pose is still set and true returned, so that it gets drawn.
    if (!Loop && next >= entry->Frames - 1.0) {
        next = entry->Frames - 1.0;
        Playing = false;
    }
    setFrame(next);
    return true;
}

Vec3 ModelAnimator::bonePosition(std::size_t bone) const {
    if (bone >= m_animation.skeleton.bones.size()) {
        return {};
    }
    return bone < m_pose.world.size() ? m_pose.world[bone].translation()
                                      : m_animation.skeleton.bones[bone].bindWorld.translation();
}

// The skins and the posed arrays, made once for a model when its first motion is chosen.
void ModelAnimator::prepareSkins() {
    if (m_skinsPrepared || !m_data) {
        return;
    }
    // Set before the early return for a model without bones, so that later choices do not repeat
    // the work.
    m_skinsPrepared = true;
    const std::size_t entries = m_data->Meshes.size();
    m_skins.assign(entries, SkinMesh());
    m_vertices.assign(entries, {});
    m_normals.assign(entries, {});
    m_posed.Vertices.assign(entries, nullptr);
    m_posed.Normals.assign(entries, nullptr);
    if (m_animation.skeleton.empty()) {
        return;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const OgfMesh& mesh = m_data->Meshes[i];
        const auto count = static_cast<std::size_t>(mesh.VertexCount);
        // The sign tests come first, so a negative number cast to a huge size is not used. A mesh
        // with 4 links needs 4 bone numbers and 3 weights per vertex; one whose arrays fall short
        // keeps its null pointers and is drawn as stored.
        if (mesh.LinkCount < 1 || mesh.VertexCount < 0 || mesh.Positions.size() < 3 * count ||
            mesh.Uvs.size() < 2 * count ||
            mesh.Bones.size() < count * static_cast<std::size_t>(mesh.LinkCount) ||
            mesh.Weights.size() < count * static_cast<std::size_t>(mesh.LinkCount - 1)) {
            continue;
        }
        const bool normals = mesh.Normals.size() >= 3 * count;
        std::string warning;
        m_skins[i] = makeSkinMeshFromStored(
            mesh.LinkCount, count, mesh.Positions.data(), normals ? mesh.Normals.data() : nullptr,
            mesh.Bones.data(), mesh.Weights.data(), m_animation.skeleton.bones.size(), &warning);
        if (!warning.empty()) {
            m_animation.warnings.push_back("mesh " + std::to_string(i + 1) + ": " + warning);
        }
        // Laid out as the drawn arrays: U and V (negated, as GL's rows run the other way) stay
        // as they are, and the extra zero vertex closes the array.
        m_vertices[i].resize(count + 1);
        for (std::size_t v = 0; v < count; ++v) {
            m_vertices[i][v] = TRenderVertex{mesh.Positions[3 * v], mesh.Positions[3 * v + 1],
                                             mesh.Positions[3 * v + 2], mesh.Uvs[2 * v],
                                             -mesh.Uvs[2 * v + 1]};
        }
        m_vertices[i][count] = TRenderVertex{0.0f, 0.0f, 0.0f, 0.0f, -0.0f};
        m_normals[i].assign((count + 1) * 3, 0.0f);
        m_posed.Vertices[i] = m_vertices[i].data();
        // Without stored normals the pointer stays null, and pose passes that on to skinMesh.
        m_posed.Normals[i] = normals ? m_normals[i].data() : nullptr;
    }
}

void ModelAnimator::pose() {
    const MotionEntry* entry = chosenMotion();
    if (!entry) {
        return;
    }
    const Motion& motion = m_animation.sets[entry->Set].motions[entry->Index];
    // streamBones runs parallel to sets, so both are indexed by the entry's Set.
    evaluatePose(m_animation.skeleton, &motion, m_animation.streamBones[entry->Set], m_frame, Loop,
                 m_pose);
    for (std::size_t i = 0; i < m_skins.size(); ++i) {
        if (m_posed.Vertices[i]) {
            skinMesh(m_skins[i], m_pose, m_vertices[i].data(),
                     m_posed.Normals[i] ? m_normals[i].data() : nullptr);
        }
    }
    updateOverlay();
}

// Rewritten in place: the sizes stay those of the skeleton, so nothing is allocated once made.
void ModelAnimator::updateOverlay() {
    const Skeleton& skeleton = m_animation.skeleton;
    m_overlay.Joints.resize(3 * skeleton.bones.size());
    // Each bone with a parent gives one line of two points, six floats; a root gives none, so the
    // lines are counted before the array is sized.
    std::size_t lines = 0;
    for (const Bone& bone : skeleton.bones) {
        lines += bone.parent >= 0 ? 1 : 0;
    }
    m_overlay.Lines.resize(6 * lines);
    std::size_t line = 0;
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        const Vec3 at = bonePosition(b);
        m_overlay.Joints[3 * b] = at.x;
        m_overlay.Joints[3 * b + 1] = at.y;
        m_overlay.Joints[3 * b + 2] = at.z;
        const int parent = skeleton.bones[b].parent;
        if (parent >= 0) {
            const Vec3 from = bonePosition(static_cast<std::size_t>(parent));
            const float ends[6] = {from.x, from.y, from.z, at.x, at.y, at.z};
            for (float value : ends) {
                m_overlay.Lines[line++] = value;
            }
        }
    }
}
