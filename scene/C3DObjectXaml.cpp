// The XAML walks of the object tree: names, groups, transform resources and animations.

#include "export/KTXAML3DExportData.h"
#include "scene/C3DObject.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CLightObject.h"

using c3dobject::EachChild;

// Every walk over the children applies this one test, and a null child counts as skipped, so
// callers need no null check of their own. The walks must agree on it: the index in a XAML path
// counts only the children that pass, and a different test in one walk would shift its paths
// against the names prepared earlier.
bool C3DObject::IsXamlSkipped(const C3DObject* object) {
    if (!object || object->IsCamera() || object->IsHidden())
        return true;
    // A switched-off light gives no light, so it is not written.
    return object->IsLight() && !static_cast<const CLightObject*>(object)->IsOn();
}

// Appends one step to the parent's path, so nesting builds up from the left: path "A" with k 0,
// then k 1 below that, gives "A.(Model3DGroup.Children)[0].(Model3DGroup.Children)[1]".
KTString C3DObject::XamlChildPath(const char* path, int k) {
    KTString text;
    text.Format("%s.%s[%d]", path ? path : "", "(Model3DGroup.Children)", k);
    return text;
}

void C3DObject::CollectXamlChildren(KTXAML3DExportData& record) {
    EachChild(GetChildren(), [&](C3DObject* child) { child->CollectXamlChildren(record); });
}

// Stores the path and name that the writing walks read back, so it has to run before them. The
// number comes from the record's shared counter before the children are visited, so a parent is
// numbered ahead of its descendants.
void C3DObject::PrepareXamlNames(KTXAML3DExportData& record, const char* path) {
    xamlPath = path ? path : "";
    transform->PrepareXamlName(record, path);
    xamlIndex = record.m_counter++;
    xamlName = KTXAML3DExportData::MakeName(GetName().GetString(), "OR", uint32_t(xamlIndex));
    int k = 0;
    EachChild(GetChildren(), [&](C3DObject* child) {
        if (IsXamlSkipped(child))
            return;
        // k advances only for children that are written: for a camera, a box and a lit lamp, the
        // box gets [0] and the lamp [1].
        child->PrepareXamlNames(record, XamlChildPath(path, k++).GetString());
    });
}

// Leaves the Model3DGroup element open; the caller writes the children and the end tag. Document
// kind 0 refers to the transform by its resource key, the other kinds write it out inside the
// group.
void C3DObject::WriteXamlGroupStart(KTXAML3DExportData& record, const char* prefix) {
    const std::string name = KTXAML3DExportData::CommentText(GetName().GetString());
    const std::string path = KTXAML3DExportData::CommentText(xamlPath.GetString());
    if (record.m_documentKind == 0) {
        record.Line(prefix,
                    "\t\t\t<Model3DGroup x:Name=\"%s\" Transform=\"{DynamicResource %s}\"> <!-- %s (XAML Path = %s) -->",
                    xamlName.GetString(), transform->xamlKey.GetString(), name.c_str(), path.c_str());
        return;
    }
    record.Line(prefix, "\t\t\t<Model3DGroup x:Name=\"%s\"> <!-- %s (XAML Path = %s) -->", xamlName.GetString(),
                name.c_str(), path.c_str());
    record.Line(prefix, "\t\t\t<Model3DGroup.Transform>");
    const KTString inner = KTString(prefix) + "\t\t";
    transform->WriteXamlTransform(record, inner.GetString(), "", GetName().GetString());
    record.Line(prefix, "\t\t\t</Model3DGroup.Transform>");
}

void C3DObject::WriteXamlChildGroups(KTXAML3DExportData& record, const char* prefix) {
    const KTString inner = KTString(prefix) + "\t";
    EachChild(GetChildren(), [&](C3DObject* child) {
        if (!IsXamlSkipped(child))
            child->WriteXamlModelGroup(record, inner.GetString());
    });
}

void C3DObject::WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) {
    // The parent has already filtered its children, but a walk started directly at this object has
    // not, hence the test for hidden here too.
    if (IsHidden() || GetChildCount() == 0)
        return;
    WriteXamlGroupStart(record, prefix);
    WriteXamlChildGroups(record, prefix);
    record.Line(prefix, "\t\t\t</Model3DGroup>");
}

void C3DObject::WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path, bool withBase) {
    if (!withBase)
        return;
    // Kind 2 leaves out the object's own transform, yet the walk still goes down into the
    // children.
    if (record.m_documentKind != 2)
        transform->WriteXamlTransform(record, prefix, path, xamlName.GetString());
    int k = 0;
    EachChild(GetChildren(), [&](C3DObject* child) {
        if (IsXamlSkipped(child))
            return;
        child->WriteXamlPaths(record, prefix, XamlChildPath(path, k++).GetString(), true);
    });
}

// Counts the children as PrepareXamlNames does, so with the same starting path each animation gets
// the path stored for its object.
void C3DObject::WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) {
    transform->WriteXamlAnimations(record, prefix, path, xamlName.GetString());
    int k = 0;
    EachChild(GetChildren(), [&](C3DObject* child) {
        if (IsXamlSkipped(child))
            return;
        child->WriteXamlChildAnimationPaths(record, prefix, XamlChildPath(path, k++).GetString());
    });
}
