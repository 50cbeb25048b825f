// The clone's XAML: its own transform and children, with the source's mesh written under the clone's
// names. The source's placement and names are not touched: the clone's group start carries the clone's
// transform, and the source keeps only the clone's XAML names, which belong to the export. With baked
// textures the clone's surfaces show the clone's own baked copies, and its baker goes once its group is
// written.

#include "export/KTXAML3DExportData.h"
#include "geometry/CMeshObject.h"
#include "scene/KTCloneObject.h"

namespace {

// The mesh of the innermost source under the clone's XAML names while it lives; the mesh's own names
// come back afterwards (the source may stand in the tree too).
class SourceMesh {
public:
    explicit SourceMesh(KTCloneObject& clone) {
        C3DObject* source = clone.GetSource(true);
        if (!source || !source->IsMesh() || source->IsHidden())
            return;
        m_mesh = source->AsMesh();
        if (!m_mesh || m_mesh->IsHidden()) {
            m_mesh = nullptr;
            return;
        }
        m_path = m_mesh->GetXamlPath();
        m_name = m_mesh->GetXamlName();
        m_index = m_mesh->GetXamlIndex();
        m_mesh->SetXamlPath(clone.GetXamlPath());
        m_mesh->SetXamlName(clone.GetXamlName());
        m_mesh->SetXamlIndex(clone.GetXamlIndex());
    }
    ~SourceMesh() {
        if (!m_mesh)
            return;
        m_mesh->SetXamlPath(m_path);
        m_mesh->SetXamlName(m_name);
        m_mesh->SetXamlIndex(m_index);
    }
    SourceMesh(const SourceMesh&) = delete;
    SourceMesh& operator=(const SourceMesh&) = delete;
    CMeshObject* get() const { return m_mesh; }

private:
    CMeshObject* m_mesh = nullptr;
    KTString m_path;
    KTString m_name;
    int m_index = -1;
};

} // namespace

void KTCloneObject::CollectXamlChildren(KTXAML3DExportData& record) {
    if (IsHidden())
        return;
    C3DObject::CollectXamlChildren(record);
    if (SourceMesh source(*this); CMeshObject* mesh = source.get())
        mesh->ReleaseXamlSurfaceData();
}

void KTCloneObject::PrepareXamlNames(KTXAML3DExportData& record, const char* path) {
    if (IsHidden())
        return;
    C3DObject::PrepareXamlNames(record, path);
    if (SourceMesh source(*this); CMeshObject* mesh = source.get())
        mesh->AcquireXamlSurfaceData(record);
}

void KTCloneObject::WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) {
    if (IsHidden())
        return;
    if (SourceMesh source(*this); CMeshObject* mesh = source.get())
        mesh->WriteXamlMeshGroup(record, prefix, this);
    else
        C3DObject::WriteXamlModelGroup(record, prefix);
    if (record.m_bakeTextures)
        DeleteTextureBaker();
}

void KTCloneObject::WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path, bool withBase) {
    if (IsHidden())
        return;
    C3DObject::WriteXamlPaths(record, prefix, path, withBase);
    if (SourceMesh source(*this); CMeshObject* mesh = source.get())
        mesh->WriteXamlPaths(record, prefix, path, false);
}

void KTCloneObject::WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) {
    if (IsHidden())
        return;
    C3DObject::WriteXamlChildAnimationPaths(record, prefix, path);
    if (SourceMesh source(*this); CMeshObject* mesh = source.get())
        mesh->WriteXamlSurfaceAnimations(record, prefix, path, this);
}
