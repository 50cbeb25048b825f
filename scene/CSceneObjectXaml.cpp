// The scene's XAML 3D document: container, camera, lights, object groups, resources and storyboard.

#include "export/KTXAML3DExportData.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CNamedObjectList.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using R = KTXAML3DExportData;

// Property path from the viewport to the scene's Model3DGroup. Index 0 fits because the writer
// puts one ModelVisual3D into the viewport; the paths of lights and objects are built on this
// text.
const char* const kContentPath = "(Viewport3D.Children)[0].(ModelVisual3D.Content)";
const char* const kExtensionNamespace =
    " xmlns:ktu3dx=\"clr-namespace:Ondrel.Tuvo3D.Extensions;assembly=Ondrel.Tuvo3D.Extensions\"";
// The Ignorable entry lets a XAML reader that does not know the designer namespace skip attributes
// such as the storyboard's d:StoryboardName.
const char* const kNamespaces =
    "xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\" "
    "xmlns:x=\"http://schemas.microsoft.com/winfx/2006/xaml\" "
    "xmlns:d=\"http://schemas.microsoft.com/expression/interactivedesigner/2006\" "
    "xmlns:c=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" c:Ignorable=\"d\"";

template <class F> void EachInList(const C3DObjectList* list, F f) {
    if (!list)
        return;
    for (KTPosition pos = list->GetHeadPosition(); pos;) {
        if (auto* object = static_cast<C3DObject*>(list->GetNext(pos)))
            f(object);
    }
}

template <class F> void EachMaterial(CMaterialList* list, F f) {
    if (!list)
        return;
    const CNamedObjectList& entries = list->GetList();
    for (KTPosition pos = entries.GetHeadPosition(); pos;) {
        if (auto* material = static_cast<CMaterial*>(entries.GetNext(pos)))
            f(material);
    }
}

// Walks depth first and puts a clone ahead of the clones below it. A hidden child ends the walk on
// its branch, so clones under it are not expanded either.
void CollectClones(C3DObject* object, std::vector<KTCloneObject*>& out) {
    for (int i = 0; i < object->GetChildCount(); ++i) {
        C3DObject* child = object->GetChildAt(i);
        if (!child || child->IsHidden())
            continue;
        if (child->IsClone())
            out.push_back(static_cast<KTCloneObject*>(child));
        CollectClones(child, out);
    }
}

// The system lights the document shows (the others write nothing).
bool IsWrittenLight(const C3DObject* light) {
    // The cast is unchecked, so pass only objects taken from the system light list, as the callers
    // here do.
    const auto* l = static_cast<const CLightObject*>(light);
    return !light->IsHidden() && l->IsOn();
}

// An identifier made of the text (for keys that markup extensions name).
KTString IdentifierOf(const KTString& text, const char* fallback) {
    if (text.IsEmpty())
        return KTString(fallback);
    KTString name = R::MakeName(text.GetString(), "", 0);
    return name.Left(name.GetLength() - 1);
}

// Export names for the baked materials ("<name><surface>": the resource key and the image file name),
// given to every object of the tree for one write: [A-Za-z0-9_], not beginning with a digit, at most
// 16 characters, unique, and ending with "_", so that the surface number after it keeps the keys apart
// and unlike the writers' tagged names (which end with a letter and digits). The names the objects had
// come back with Restore.
class BakeNames {
public:
    explicit BakeNames(C3DObject* root) { NameChildren(root); }
    BakeNames(const BakeNames&) = delete;
    BakeNames& operator=(const BakeNames&) = delete;
    // Goes backwards because an object can be recorded twice, once as a child and once as the
    // source of a clone. The second record may already hold a bake name, so the first one has to
    // be applied last. Names come back through this call, not through destruction.
    void Restore() {
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
            it->first->SetIdentifierName(it->second);
        m_kept.clear();
    }

private:
    void NameChildren(C3DObject* object) {
        for (int i = 0; i < object->GetChildCount(); ++i) {
            C3DObject* child = object->GetChildAt(i);
            if (!child)
                continue;
            // The name has to be recorded before SetIdentifierName below replaces it.
            m_kept.emplace_back(child, child->GetIdentifierName());
            // A clone hands its names to its source while it bakes.
            if (child->IsClone())
                if (C3DObject* source = static_cast<KTCloneObject*>(child)->GetSource(true))
                    m_kept.emplace_back(source, source->GetIdentifierName());
            child->SetIdentifierName(Unique(child->GetName()));
            NameChildren(child);
        }
    }
    // Cuts the base to 15 characters and adds "_". On a collision it counts up from 2 and shortens
    // the base to make room for the number: a second "Sphere" becomes "Sphere2_", and a second
    // "ABCDEFGHIJKLMNO" becomes "ABCDEFGHIJKLMN2_", still 16 characters.
    KTString Unique(const KTString& name) {
        std::string base = IdentifierOf(name, "Object").GetString();
        if (base.size() > 15)
            base.resize(15);
        std::string candidate = base + "_";
        for (int n = 2; m_taken.count(candidate); ++n) {
            const std::string number = std::to_string(n);
            // The inner min keeps the unsigned subtraction from wrapping below zero.
            candidate = base.substr(0, std::min(base.size(), 15 - std::min<size_t>(number.size(), 15))) + number + "_";
        }
        m_taken.insert(candidate);
        return KTString(candidate.c_str());
    }

    // Kept in the order of recording, which Restore relies on; the same object may appear more
    // than once.
    std::vector<std::pair<C3DObject*, KTString>> m_kept;
    std::set<std::string> m_taken;
};

// Frees every baker made for the write that a writer has not freed (a failed or cancelled write).
void DropBakers(C3DObject* object) {
    for (int i = 0; i < object->GetChildCount(); ++i) {
        C3DObject* child = object->GetChildAt(i);
        if (!child)
            continue;
        // Clones are tested first because they free their baker through their own method. A mesh
        // gives its baker up only if it owns it, so one held elsewhere stays in place.
        if (child->IsClone())
            static_cast<KTCloneObject*>(child)->DeleteTextureBaker();
        else if (auto* mesh = dynamic_cast<CMeshObject*>(child); mesh && mesh->OwnsTextureBaker())
            mesh->SetTextureBaker(nullptr);
        DropBakers(child);
    }
}

} // namespace

// Takes the viewing camera from the drawing parameters. With no parameters, or a camera of another
// type, the cast gives null and the document gets an empty Viewport3D.Camera element.
bool CSceneObject::WriteXamlScene(KTXAML3DExportData& settings, CDrawingParameters* parameters) {
    KTUndoObject* looking = parameters ? parameters->GetCamera() : nullptr;
    auto* camera = dynamic_cast<CCameraObject*>(looking);
    return WriteXamlScene(settings, camera);
}

// Works in stages: expand the array clones, bake if asked, write the document, then take the
// temporary groups, bakers and names away again. Past the frame rate check there is no early
// return, so a failure must fall through to the cleanup at the end, as the cancelled bake does by
// clearing ready.
bool CSceneObject::WriteXamlScene(KTXAML3DExportData& s, CCameraObject* camera) {
    // The negated comparison also catches NaN. Returning here is harmless to the scene because
    // nothing in it has been changed yet.
    if (!(s.m_frameRate > 0.0) || !std::isfinite(s.m_frameRate)) {
        s.Fail("The XAML export needs a frame rate above 0 frames per second.");
        return false;
    }
    // Kind 0 writes keyed resources, kind 1 puts transforms and storyboard inline, and kind 2
    // wraps the result in a control template. The clamped values are stored back because the other
    // writers read them from the settings; a kind of 7 is treated as 2.
    const int kind = std::clamp(s.m_documentKind, 0, 2);
    const int container = std::clamp(s.m_containerKind, 0, 2);
    s.m_documentKind = kind;
    s.m_containerKind = container;

    // Array clones become real groups beside their clone for the duration of the write.
    std::vector<KTCloneObject*> clones;
    // The clones are gathered before groups are added, since AddChild below changes the child
    // lists this walk reads.
    CollectClones(this, clones);
    std::vector<KTCloneObject*> expanded;
    {
        KTUndoSuppressor suppress;
        for (KTCloneObject* clone : clones) {
            C3DObject* group = clone->BuildArrayGroup(this);
            if (!group)
                continue;
            // Noted before the group is attached, so that the cleanup calls DeleteArrayGroup
            // whether or not the group found a place in the tree.
            expanded.push_back(clone);
            // Attached as a sibling of the clone, the group is met by the later walks over
            // children like an ordinary object. A group that already has a parent is left where it
            // is.
            if (!group->IsClone() && clone->GetParent() && !group->GetParent())
                clone->GetParent()->AddChild(group);
        }
    }

    // Baked textures: the objects bake under names of this write and hand out their baked materials.
    std::unique_ptr<BakeNames> bakeNames;
    CMaterialList baked;
    // Pairs with the Release at the end of the function; the list itself lives on the stack.
    baked.AddRef();
    bool ready = true;
    if (s.m_bakeTextures) {
        // The names must be in place before BakeTextures runs, because the baked keys and image
        // files are made from them.
        bakeNames = std::make_unique<BakeNames>(this);
        KTTextureBakeSettings bake;
        bake.bake = 1;
        bake.alpha = s.m_bakerByte;
        bake.size = s.m_textureSize;
        bake.level = s.m_bakerMode;
        if (!BakeTextures(&bake)) {
            s.Fail("The export was cancelled while the textures were baked.");
            ready = false;
        } else {
            ApplyBakedMaterials(&baked);
            EachMaterial(&baked, [&](CMaterial* material) {
                // The key is saved and put back around PrepareXaml, so the baked material keeps
                // the key that came from its bake name.
                const KTString key = material->xamlKey;
                material->PrepareXaml(s, true);
                material->xamlKey = key;
            });
            // Makes WriteXamlPaths write the baked list in place of the scene's own materials. It
            // points at a local, so it has to be cleared before the function ends.
            s.m_bakedMaterials = &baked;
        }
    }

    if (ready && s.GetOutput()) {
        const std::string extension = HasMorphAnimation() ? kExtensionNamespace : "";
        const std::string namespaces = std::string(kNamespaces) + extension;
        // Set before the storyboard is written, because a length of 0 makes WriteXamlStoryboard
        // write nothing.
        s.m_animationLength = GetAnimationEndTime();
        const bool window = s.m_windowFlag == 2;
        const bool animated = s.m_animationLength != 0.0;
        KTString ind;
        if (window) {
            const KTString title = s.m_title.IsEmpty() ? s.m_namespaceName : s.m_title;
            s.Line("", "<Window x:Class=\"%s.%s\" Title=\"%s\" Width=\"%d\" Height=\"%d\" %s >",
                   IdentifierOf(s.m_namespaceName, "Tuvo3D").GetString(), IdentifierOf(s.m_className, "Window1").GetString(),
                   R::Escape(title.GetString()).c_str(), s.m_width, s.m_height, namespaces.c_str());
            ind += "\t";
        }
        static const char* const kContainers[] = {"Viewport3D", "Viewbox", "Canvas"};
        const char* element = kContainers[container];
        const char* owner = kind == 2 ? "ControlTemplate" : element;
        KTString size;
        size.Format(" Width=\"%d\" Height=\"%d\"", s.m_width, s.m_height);
        // Opens the container and, for Viewbox and Canvas, a Viewport3D inside it. In that case
        // ind grows by one tab, which is taken off again where the container closes. It runs once
        // per document: before the resources for kinds 0 and 1, after them for the template.
        const auto openContainer = [&](bool withNamespaces) {
            KTString background;
            if (container == 2 && !window && kind != 2) {
                const CColor b = GetBackgroundColor();
                background.Format(" Background=\"#%02X%02X%02X\"", R::ColorByte(b.m_red), R::ColorByte(b.m_green),
                                  R::ColorByte(b.m_blue));
            }
            // A Viewbox gets no size of its own; the width and height stand on the inner
            // Viewport3D, which the Viewbox scales.
            s.Line(ind.GetString(), "<%s x:Name=\"Tuvo3D%s\" ClipToBounds=\"true\"%s%s%s%s>", element, element,
                   container == 1 ? "" : size.GetString(), background.GetString(), withNamespaces ? " " : "",
                   withNamespaces ? namespaces.c_str() : "");
            if (container != 0) {
                s.Line(ind.GetString(), "\t<Viewport3D x:Name=\"Tuvo3DViewport3D\" ClipToBounds=\"true\" Width=\"%d\" Height=\"%d\">",
                       s.m_width, s.m_height);
                ind += "\t";
            }
        };
        if (kind != 2) {
            // The namespaces belong on the document's root element, so they are left out here when
            // the Window already carries them.
            openContainer(!window);
        } else {
            if (window)
                s.Line(ind.GetString(), "<ResourceDictionary>");
            else
                s.Line(ind.GetString(), "<ResourceDictionary %s>", namespaces.c_str());
            s.Line(ind.GetString(), "\t<ControlTemplate x:Key=\"Tuvo3DControlTemplate\" TargetType=\"{x:Type Control}\">");
            ind += "\t";
        }

        // Has to come before the writers below: it sets the scene path they read and prepares the
        // names and keys they refer to.
        PrepareXamlNames(s, "", camera);

        if (kind == 0 || kind == 2) {
            s.Line(ind.GetString(), "<%s.Resources>", kind == 2 ? "ControlTemplate" : "Viewport3D");
            s.Line(ind.GetString(), "\t<ResourceDictionary>");
            const KTString inner = ind + "\t";
            WriteXamlPaths(s, inner.GetString(), "", true);
            // For kind 0 in a Viewbox or Canvas the storyboard is held back and goes into the
            // resources of that outer element, after the viewport is closed.
            if (container == 0 || kind != 0)
                WriteXamlStoryboard(s, inner.GetString(), container, camera);
            s.Line(ind.GetString(), "\t</ResourceDictionary>");
            s.Line(ind.GetString(), "</%s.Resources>", kind == 2 ? "ControlTemplate" : "Viewport3D");
        }
        // Follows the resources because the trigger names the storyboard with StaticResource,
        // which finds only what was defined earlier in the document.
        if (animated && (container == 0 || kind != 0))
            WriteXamlTriggers(s, ind.GetString(), container, camera, false);
        if (kind == 2)
            openContainer(false);

        KTObjectBounds bounds;
        // The camera writer runs after this, with the near and far distances in place. Without a
        // camera the settings keep the distances they had.
        if (camera)
            GetDepthRangeOverAnimation(bounds, camera, s.m_nearDistance, s.m_farDistance);
        // Read after the depth range search has put the time back, so the sphere belongs to the
        // scene's current time and not to the last sample.
        const CBoundingSphere sphere = GetBoundingSphere();
        s.m_sceneCenter = sphere.GetCenter();
        s.m_sceneRadius = sphere.GetRadius();
        s.m_referencePoint = s.m_sceneCenter;
        s.m_extraRange = s.m_sceneRadius;

        s.Line(ind.GetString(), "\t<Viewport3D.Camera>");
        if (camera)
            camera->WriteXamlModelGroup(s, ind.GetString());
        s.Line(ind.GetString(), "\t</Viewport3D.Camera>");
        s.Line(ind.GetString(), "%s", "");
        s.Line(ind.GetString(), "\t<ModelVisual3D>");
        s.Line(ind.GetString(), "\t\t<ModelVisual3D.Content>");
        // Names go through CommentText because they end up inside an XML comment, where a double
        // hyphen is not allowed.
        const std::string name = R::CommentText(GetName().GetString());
        const std::string path = R::CommentText(GetXamlPath().GetString());
        // Kind 0 refers to the transform that WriteXamlPaths put into the resources; the other
        // kinds have no such resource and write it inline.
        if (kind == 0) {
            s.Line(ind.GetString(),
                   "\t\t\t<Model3DGroup x:Name=\"%s\" Transform=\"{DynamicResource %s}\"> <!-- %s (XAML Path = %s) -->",
                   "Scene", GetTransform()->xamlKey.GetString(), name.c_str(), path.c_str());
        } else {
            s.Line(ind.GetString(), "\t\t\t<Model3DGroup x:Name=\"%s\"> <!-- %s (XAML Path = %s) -->", "Scene",
                   name.c_str(), path.c_str());
            s.Line(ind.GetString(), "\t\t\t<Model3DGroup.Transform>");
            const KTString inner = ind + "\t\t";
            GetTransform()->WriteXamlTransform(s, inner.GetString(), GetXamlPath().GetString(), "Scene");
            s.Line(ind.GetString(), "\t\t\t</Model3DGroup.Transform>");
        }
        const CColor ambient = GetAmbientColor();
        // Ambient light, system lights, objects: this order must match the counting in
        // PrepareXamlNames, WriteXamlPaths and WriteXamlStoryboard. If it changed, animation paths
        // would point at the wrong children.
        s.Line(ind.GetString(), "\t\t\t\t<AmbientLight Color=\"#%02X%02X%02X\" />", R::ColorByte(ambient.m_red),
               R::ColorByte(ambient.m_green), R::ColorByte(ambient.m_blue));
        const KTString inner = ind + "\t";
        EachInList(GetSystemLightList(), [&](C3DObject* light) {
            if (IsWrittenLight(light))
                light->WriteXamlModelGroup(s, inner.GetString());
        });
        WriteXamlChildGroups(s, ind.GetString());
        s.Line(ind.GetString(), "\t\t\t</Model3DGroup>");
        s.Line(ind.GetString(), "\t\t</ModelVisual3D.Content>");
        s.Line(ind.GetString(), "\t</ModelVisual3D>");
        s.Line(ind.GetString(), "</Viewport3D>");

        if (container != 0) {
            // Comes down to an animated kind 0 document: its storyboard and triggers sit on the
            // Viewbox or Canvas. Kind 1 has written them inline on the viewport and kind 2 on the
            // template.
            if (kind != 2 && animated && kind != 1) {
                s.Line(ind.GetString(), "<%s.Resources>", element);
                WriteXamlStoryboard(s, ind.GetString(), container, camera);
                s.Line(ind.GetString(), "</%s.Resources>", element);
                WriteXamlTriggers(s, ind.GetString(), container, camera, true);
            }
            // Takes off the tab that openContainer added.
            ind = ind.Left(std::max(0, ind.GetLength() - 1));
            s.Line(ind.GetString(), "</%s>", element);
        }
        if (kind == 2) {
            if (container == 0)
                s.Line("", "%s", "");
            s.Line(window ? "\t" : "", "\t</ControlTemplate>");
            s.Line(window ? "\t" : "", "</ResourceDictionary>");
        }
        if (window)
            s.Line("", "</Window>");
        (void)owner;
        CollectXamlChildren(s);
    }

    // Cleared while the local list still exists, so that the settings do not keep a pointer to it
    // after the return.
    s.m_bakedMaterials = nullptr;
    // Also runs after a cancelled bake, when some objects may still hold bakers.
    if (bakeNames) {
        DropBakers(this);
        bakeNames->Restore();
    }
    {
        // The groups are removed without undo records, just as they were added.
        KTUndoSuppressor suppress;
        for (KTCloneObject* clone : expanded)
            clone->DeleteArrayGroup();
    }
    baked.Release();
    return !s.Failed();
}

// Gives the scene, its lights and its children their property paths. The counter k advances only
// for what is written, so it equals the index in the Model3DGroup. With two written lights and
// three objects, the second of them skipped, the lights get 1 and 2 and the objects 3 and 4.
void CSceneObject::PrepareXamlNames(KTXAML3DExportData& s, const char* basePath, CCameraObject* camera) {
    // PrepareXaml is told whether surfaces use the material; the baked materials are passed as
    // used.
    EachMaterial(GetMaterialList(), [&](CMaterial* material) { material->PrepareXaml(s, SurfacesUseMaterial(material, true)); });
    if (camera)
        camera->PrepareXamlNames(s, basePath);
    KTString content;
    content.Format("%s%s", basePath ? basePath : "", kContentPath);
    SetXamlPath(content);
    SetXamlName("Scene");
    GetTransform()->PrepareXamlName(s, content.GetString());
    // The ambient light is child 0 of the scene group; the system lights follow, then the objects.
    int k = 1;
    EachInList(GetSystemLightList(), [&](C3DObject* light) {
        if (IsWrittenLight(light))
            light->PrepareXamlNames(s, XamlChildPath(content.GetString(), k++).GetString());
    });
    for (int i = 0; i < GetChildCount(); ++i) {
        C3DObject* child = GetChildAt(i);
        if (!IsXamlSkipped(child))
            child->PrepareXamlNames(s, XamlChildPath(content.GetString(), k++).GetString());
    }
}

// The path and flag arguments are ignored here; the scene takes its path from GetXamlPath, so
// PrepareXamlNames must have run.
void CSceneObject::WriteXamlPaths(KTXAML3DExportData& s, const char* prefix, const char*, bool) {
    // Materials stand in the resources only where the objects refer to them by key.
    if (s.m_documentKind == 0) {
        if (s.m_bakedMaterials)
            EachMaterial(s.m_bakedMaterials, [&](CMaterial* material) { material->WriteXaml(s, prefix); });
        else
            EachMaterial(GetMaterialList(), [&](CMaterial* material) { material->WriteXaml(s, prefix); });
        // This is the resource the Scene group names in its Transform attribute in a kind 0
        // document.
        GetTransform()->WriteXamlTransform(s, prefix, GetXamlPath().GetString(), "Scene");
    }
    const KTString content = GetXamlPath();
    // Counts with the same tests and in the same order as PrepareXamlNames, so both arrive at the
    // same paths.
    int k = 1;
    EachInList(GetSystemLightList(), [&](C3DObject* light) {
        if (IsWrittenLight(light))
            light->WriteXamlPaths(s, prefix, XamlChildPath(content.GetString(), k++).GetString(), true);
    });
    for (int i = 0; i < GetChildCount(); ++i) {
        C3DObject* child = GetChildAt(i);
        if (!IsXamlSkipped(child))
            child->WriteXamlPaths(s, prefix, XamlChildPath(content.GetString(), k++).GetString(), true);
    }
}

// Writes one storyboard holding the animations of the camera, the scene transform, the lights and
// the objects. The container argument has no effect on it.
void CSceneObject::WriteXamlStoryboard(KTXAML3DExportData& s, const char* indent, int, CCameraObject* camera) {
    if (s.m_animationLength == 0.0)
        return;
    // WriteXamlTriggers builds the same identifier from the same fallback; the two must stay alike
    // or the trigger would name a missing resource.
    const KTString name = IdentifierOf(s.m_storyboardName, "Tuvo3DStoryboard");
    KTString key;
    // A key is needed where the storyboard stands in a resource dictionary. Kind 1 puts it
    // straight into BeginStoryboard and leaves the key out.
    if (s.m_documentKind == 0 || s.m_documentKind == 2)
        key.Format(" x:Key=\"%s\" ", name.GetString());
    s.Line(indent, "<Storyboard%s FillBehavior=\"HoldEnd\" BeginTime=\"0:0:0\"%s d:StoryboardName=\"%s\">",
           s.m_loop ? " Duration=\"Forever\"" : "", key.GetString(), name.GetString());
    // The empty path matches the empty base path that WriteXamlScene hands to PrepareXamlNames.
    if (camera)
        camera->WriteXamlChildAnimationPaths(s, indent, "");
    const KTString content = GetXamlPath();
    GetTransform()->WriteXamlAnimations(s, indent, content.GetString(), "Scene");
    int k = 1;
    EachInList(GetSystemLightList(), [&](C3DObject* light) {
        if (IsWrittenLight(light))
            light->WriteXamlChildAnimationPaths(s, indent, XamlChildPath(content.GetString(), k++).GetString());
    });
    for (int i = 0; i < GetChildCount(); ++i) {
        C3DObject* child = GetChildAt(i);
        if (!IsXamlSkipped(child))
            child->WriteXamlChildAnimationPaths(s, indent, XamlChildPath(content.GetString(), k++).GetString());
    }
    s.Line(indent, "</Storyboard>");
}

// Starts the storyboard when the element is loaded. Kind 1 writes the storyboard inside the
// trigger; the other kinds refer to it by key and need it written beforehand.
void CSceneObject::WriteXamlTriggers(KTXAML3DExportData& s, const char* indent, int container, CCameraObject* camera,
                                     bool inlineForm) {
    static const char* const kContainers[] = {"Viewport3D", "Viewbox", "Canvas"};
    const int kind = s.m_documentKind;
    // The owner must be the element now open. With inlineForm set and container 2 it is the
    // Canvas, because the viewport has been closed by then.
    const char* owner = kind == 2 ? "ControlTemplate" : inlineForm ? kContainers[std::clamp(container, 0, 2)] : "Viewport3D";
    s.Line(indent, "<%s.Triggers>", owner);
    s.Line(indent, "\t<EventTrigger RoutedEvent=\"%s.Loaded\">", kind == 2 ? "Control" : "Viewport3D");
    s.Line(indent, "\t\t<EventTrigger.Actions>");
    const KTString inner = KTString(indent) + "\t\t\t";
    if (kind == 1) {
        s.Line(inner.GetString(), "<BeginStoryboard>");
        WriteXamlStoryboard(s, inner.GetString(), container, camera);
        s.Line(inner.GetString(), "</BeginStoryboard>");
    } else {
        s.Line(inner.GetString(), "<BeginStoryboard Storyboard=\"{StaticResource %s}\" />",
               IdentifierOf(s.m_storyboardName, "Tuvo3DStoryboard").GetString());
    }
    s.Line(indent, "\t\t</EventTrigger.Actions>");
    s.Line(indent, "\t</EventTrigger>");
    s.Line(indent, "</%s.Triggers>", owner);
    s.Line(indent, "%s", "");
}

// Steps through the animation in whole time units and keeps the smallest near and largest far
// distance of the bounding sphere as seen from the camera. On return bounds holds the last sample,
// not a union.
int CSceneObject::GetDepthRangeOverAnimation(KTObjectBounds& bounds, CCameraObject* camera, double& nearOut,
                                             double& farOut) {
    double nearest = DBL_MAX, farthest = -DBL_MAX;
    const double remembered = GetTime();
    const double end = GetAnimationEndTime();
    // The test for 0 guarantees one sample even if the end time is negative or NaN. An end of 2.5
    // samples 0, 1 and 2; an endless animation stops after the first sample.
    for (double t = 0.0; t <= end || t == 0.0; t += 1.0) {
        SetTime(t);
        // The bounds must be refreshed after SetTime, and the camera origin is read afterwards
        // too, so both belong to the same moment.
        UpdateBounds();
        bounds = GetBounds();
        const CVector o = camera ? camera->GetWorldOrigin() : CVector();
        const CVector c = bounds.sphere.GetCenter();
        const double rho = bounds.sphere.GetRadius();
        const double d = (c - o).Length();
        double n = d - rho;
        // Rounds the near distance down: 38 becomes 20 and 7.6 becomes 7. Values from 10 to below
        // 20 round to 0 and, like a camera inside the sphere, end up at 0.1, which keeps the near
        // distance positive.
        if (n > 1.0)
            n = n < 10.0 ? std::floor(n) : std::floor((n - 10.0) / 10.0) * 10.0;
        if (n < 1.0)
            n = 0.1;
        // Gives the next multiple of 10 beyond the far side of the sphere: 62 becomes 70, and 60
        // becomes 70 as well.
        const double f = 10.0 * std::floor((d + rho + 10.0) / 10.0);
        nearest = std::min(nearest, n);
        farthest = std::max(farthest, f);
        if (!std::isfinite(end))
            break;
    }
    // Puts the scene back to the time it had, with bounds to match, since the sampling moved it.
    SetTime(remembered);
    UpdateBounds();
    nearOut = R::Finite(nearest);
    farOut = R::Finite(farthest);
    return 1;
}
