/*
 * Reads model bytes held in memory and turns the outcome into plain values that tests can compare.
 * A load builds a new model, parses the bytes into it and then derives the sorted mesh events and
 * the messages from the model's Data, so both are filled only after the read. The drawability
 * check looks at a finished model's arrays instead and reports through the test framework, not by
 * a return value.
 */
#include "tests/support/ogf_checks.h"

#include "io/byte_source.h"
#include "viewer/document.h"
#include "viewer/report.h"

#include <cmath>
#include <gtest/gtest.h>

// Model, Reports and Messages are replaced on every load, while Textures is kept, so its recorded
// requests add up when one object loads twice.
void LoadedOgf::load(const std::vector<std::uint8_t>& bytes, const std::string& texturePath) {
    Model = std::make_unique<TOGFModel>();
    MemoryByteSource source(bytes.data(), bytes.size());
    Model->loadFromSource(source, texturePath, Textures);
    Reports = MeshReports::of(Model->Data.get());
    Messages = toldOnOpening(Model->Data);
}

RecordingMessageSink toldOnOpening(std::shared_ptr<const OgfModelData> data) {
    RecordingMessageSink messages;
    ModelRead read;
    read.Data = std::move(data);
    Report report;
    reportModelRead(read, report);
    for (const ReportEntry& entry : report)
        if (toldAtOnce(entry, MessageWording::Window))
            tellEntry(entry, MessageWording::Window, messages);
    return messages;
}

MeshReports MeshReports::of(const OgfModelData* data) {
    MeshReports reports;
    if (!data)
        return reports;
    for (const OgfReport& report : data->Reports) {
        switch (report.What) {
        case OgfReport::Kind::Accepted:
            reports.Accepted.push_back(report.Mesh);
            break;
        case OgfReport::Kind::Refused:
            reports.Refused.push_back(report.Mesh);
            break;
        case OgfReport::Kind::Warning:
            reports.Warnings.push_back(report.Warning);
            break;
        }
    }
    return reports;
}

void expectDrawableModel(const TOGFModel& model) {
    ASSERT_GE(model.MeshCount, 0);
    // MeshCount is known to be non-negative here; a negative value would become a huge one in the
    // cast. A failed ASSERT leaves this function only, and the calling test runs on.
    ASSERT_LE(static_cast<std::size_t>(model.MeshCount), model.Materials.size());
    ASSERT_LE(model.MeshCount, kMaxOgfMeshBlocks);
    for (std::int32_t m = 0; m < model.MeshCount; ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const TMaterial& mesh = model.Materials[static_cast<std::size_t>(m)];
        ASSERT_GE(mesh.VertexCount, 0);
        ASSERT_GE(mesh.IndexCount, 0);
        ASSERT_EQ(mesh.Vertices.size(), static_cast<std::size_t>(mesh.VertexCount) + 1);
        ASSERT_EQ(mesh.Indices.size(), static_cast<std::size_t>(mesh.IndexCount) + 1);
        const TRenderVertex& extra = mesh.Vertices.back();
        EXPECT_EQ(extra.X, 0.0f);
        EXPECT_EQ(extra.Y, 0.0f);
        EXPECT_EQ(extra.Z, 0.0f);
        EXPECT_EQ(extra.U, 0.0f);
        EXPECT_EQ(extra.V, 0.0f);
        // Negative zero compares equal to 0.0f, so the check above cannot see the sign.
        EXPECT_TRUE(std::signbit(extra.V)) << "the extra vertex's V is the negation of 0";
        if (!mesh.Normals.empty()) {
            ASSERT_EQ(mesh.Normals.size(), (static_cast<std::size_t>(mesh.VertexCount) + 1) * 3);
            for (std::size_t c = mesh.Normals.size() - 3; c < mesh.Normals.size(); ++c) {
                EXPECT_EQ(mesh.Normals[c], 0.0f);
            }
        }
        EXPECT_LE(mesh.IndexCount, mesh.StoredIndexCount);
        EXPECT_EQ(mesh.Indices.back(), 0u);
        for (std::uint32_t index : mesh.Indices) {
            // An index equal to VertexCount is allowed because it names the extra vertex: 3
            // vertices are stored as 4, so 0 to 3 pass.
            ASSERT_LE(index, static_cast<std::uint32_t>(mesh.VertexCount));
        }
    }
}
