// The clone's XAML: its own transform and children, with the source's mesh written under the clone's
// names. The source's placement and names are not touched: the clone's group start carries the clone's
// transform, and the source keeps only the clone's XAML names, which belong to the export.

#include "export/KTXAML3DExportData.h"
#include "geometry/CMeshObject.h"
#include "scene/KTCloneObject.h"

namespace {

// The mesh of the innermost source, with the clone's XAML names; null without one.
CMeshObject* SourceMeshFor(KTCloneObject& clone) {
    C3DObject* source = clone.GetSource(true);
    if (!source || !source->IsMesh() || source->IsHidden())
        return nullptr;
    CMeshObject* mesh = source->AsMesh();
    if (!mesh || mesh->IsHidden())
        return nullptr;
    mesh->SetXamlPath(clone.GetXamlPath());
    mesh->SetXamlName(clone.GetXamlName());
    mesh->SetXamlIndex(clone.GetXamlIndex());
    return mesh;
}

} // namespace

void KTCloneObject::CollectXamlChildren(KTXAML3DExportData& record) {
    if (IsHidden())
        return;
    C3DObject::CollectXamlChildren(record);
    if (CMeshObject* mesh = SourceMeshFor(*this))
        mesh->ReleaseXamlSurfaceData();
}

void KTCloneObject::PrepareXamlNames(KTXAML3DExportData& record, const char* path) {
    if (IsHidden())
        return;
    C3DObject::PrepareXamlNames(record, path);
    if (CMeshObject* mesh = SourceMeshFor(*this))
        mesh->AcquireXamlSurfaceData(record);
}

void KTCloneObject::WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) {
    if (IsHidden())
        return;
    if (CMeshObject* mesh = SourceMeshFor(*this))
        mesh->WriteXamlMeshGroup(record, prefix, this);
    else
        C3DObject::WriteXamlModelGroup(record, prefix);
}

void KTCloneObject::WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path, bool withBase) {
    if (IsHidden())
        return;
    C3DObject::WriteXamlPaths(record, prefix, path, withBase);
    if (CMeshObject* mesh = SourceMeshFor(*this))
        mesh->WriteXamlPaths(record, prefix, path, false);
}

void KTCloneObject::WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) {
    if (IsHidden())
        return;
    C3DObject::WriteXamlChildAnimationPaths(record, prefix, path);
    if (CMeshObject* mesh = SourceMeshFor(*this))
        mesh->WriteXamlSurfaceAnimations(record, prefix, path);
}
