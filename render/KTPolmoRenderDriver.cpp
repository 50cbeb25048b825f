// KTPolmoRenderDriver: one frame of the scene through the vector engine into the movie.

#include "render/KTPolmoRenderDriver.h"

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/KTString.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "movie/CColor.h"
#include "render/KTPolygon.h"
#include "render/KTTraceBands.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRay.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "scene/KTCloneObject.h"

namespace {

// Feeds one frame of the scene to a newly built engine. Render copies the settings in, steps the
// scene's time so that change states are known, and lets AddScene pass on the lights before it
// walks the object tree. The walk resolves clones and their arrays into placements relative to the
// camera, and AddObject turns a mesh at such a placement into vertices, normals, materials and
// polygons. Along the way the change states decide, through redrawAll and the engine's redraw
// flag, whether the static layers are drawn again.
constexpr uint32_t kRenderable = 0x200;
constexpr uint32_t kHiddenObject = 0x800;
constexpr uint32_t kCameraShowsHidden = 0x8000;
constexpr uint32_t kCullFacingAway = 0x1000000;

// Covers the frame in which a change starts as well as those in which it goes on; the frame in
// which it ends is tested separately with IsChangeEnding.
bool Moves(const C3DObject* o) {
    return o->IsChangeBeginning() || o->IsChanged();
}

KTColorRGBA ToRGBA(const CColor& c) {
    return KTColorRGBA::FromFloats(c.m_red, c.m_green, c.m_blue, c.GetAlpha());
}

// Accepts a missing list and passes over entries that are not lights.
template <class F> void ForEachLight(const C3DObjectList* list, F f) {
    if (!list)
        return;
    for (KTPosition pos = list->GetHeadPosition(); pos;)
        if (auto* light = dynamic_cast<CLightObject*>(list->GetNext(pos)))
            f(light);
}

bool HasLights(const CSceneObject* scene) {
    bool any = false;
    ForEachLight(scene->GetSystemLightList(), [&](CLightObject*) { any = true; });
    ForEachLight(scene->GetLightList(), [&](CLightObject*) { any = true; });
    return any;
}

} // namespace

KTPolmoRenderDriver::KTPolmoRenderDriver() : m_traceStore(std::make_unique<KTTraceBandStore>()) {}

// Defined here rather than in the header, because destroying the unique_ptr needs the complete
// KTTraceBandStore, which the header merely declares.
KTPolmoRenderDriver::~KTPolmoRenderDriver() = default;

KTProjection KTPolmoRenderDriver::SetProjection(const KTProjection& p) {
    projection = p;
    if (projection.IsOrthographic()) {
        // The extents are centred on the view axis: an 800 x 600 viewport at scale 0.5 becomes 400
        // x 300 with left -200 and top 150.
        const double z = projection.orthoScale;
        projection.frustumWidth = projection.viewportWidth * z;
        projection.frustumHeight = z * projection.viewportHeight;
        projection.frustumLeft = -projection.frustumWidth / 2.0;
        projection.frustumTop = projection.frustumHeight / 2.0;
    }
    return projection;
}

void KTPolmoRenderDriver::ForceRedraw(KTPolmo& engine) {
    // Both marks are needed: the walk reads redrawAll to skip further change tests, while the
    // engine sees nothing but its own flag.
    redrawAll = true;
    engine.flags |= KTPolmo::kRedrawStatic;
}

bool KTPolmoRenderDriver::Render(int frame, int previousFrame, int ordinal, int count, void* data) {
    CRay scratch;
    auto frameEngine = std::make_unique<KTPolmo>(128);
    KTPolmo& engine = *frameEngine;
    if (!scene || !camera || !document)
        return false;

    userData = data;
    engine.SetOptions(engineOptions);
    engine.SetDefaultStyles(defaultStyles);
    engine.curveTolerance = curveTolerance;
    engine.creaseAngle = std::trunc(creaseAngle);
    engine.minimumSampling = int(minimumSampling);
    engine.SetProjection(projection, projection.IsOrthographic());
    engine.shadowOpacity = shadowOpacity;
    engine.shadowColor = shadowColor;
    engine.highlightLevels = int(highlightLevels);
    engine.reflectionDepth = int(reflectionDepth);
    engine.traceThreads = traceThreads;
    engine.traceStore = m_traceStore.get();
    // Has to come before AddScene, which reads these flags to choose its light handling and to
    // which redraw requests are added.
    engine.flags = renderFlags;
    engine.userData = userData;
    engine.progress = progress;
    engine.status = engineStatus;

    if (progress)
        progress(userData, 0);
    // Remembered so that the scene can be put back after the frame. The returns for cancelling
    // below come before the first SetTime, so they have nothing to restore.
    const double savedTime = scene->GetTime();
    if (frameStatus) {
        KTString format, text;
        format.LoadString(kFrameStatusId);
        // Frames count from 0 inside and from 1 in the status text.
        text.Format(format.GetString(), frame + 1, ordinal, count);
        frameStatus(userData, text.GetString());
    }
    // A non-zero answer cancels the frame; the answer to the first progress call is not looked at.
    if (progress && progress(userData, 0) != 0)
        return false;
    if (engineStatus) {
        KTString text;
        text.LoadString(kPreparingStatusId);
        if (engineStatus(userData, text.GetString()) != 0)
            return false;
    }

    // Stepping through the previous frame first gives the scene a state against which this frame's
    // changes can be told.
    if (previousFrame >= 0)
        scene->SetTime(previousFrame);
    scene->SetTime(frame);
    // The change history runs on from the previous frame; a negative time starts it anew, so that every
    // object counts as changed and the static layers are drawn.
    scene->UpdateChangeState(previousFrame < frame ? double(previousFrame) : -1.0);

    engine.Reset();
    // The previous frame's engine goes once the reset has trimmed the heap: its memory is then free
    // for this frame's allocations instead of handed back to the system and faulted in again.
    m_previousEngine.reset();
    // Cleared for each frame, then set again by a moving camera, by a moving light or when static
    // layers are not kept.
    redrawAll = false;
    if (!keepStaticLayers || Moves(camera))
        ForceRedraw(engine);

    AddScene(engine);
    engine.Render(true);
    const bool result = engine.TransferResults(renderer, frame);
    scene->SetTime(savedTime);
    // Only the ownership moves. The engine stays alive until the next frame's Reset is done.
    m_previousEngine = std::move(frameEngine);
    return result;
}

void KTPolmoRenderDriver::AddScene(KTPolmo& engine) {
    CTransform cameraWorld;
    camera->GetWorldTransform(cameraWorld, true, nullptr);
    scene->SetupLightsForViewer(camera);
    const bool lights = HasLights(scene);
    // The engine needs the lights themselves for these three effects only. Otherwise they act
    // through the corner colours, and the other branch just checks whether one of them moves.
    if (engine.flags & (KTPolmo::kReflections | KTPolmo::kHighlights | KTPolmo::kShadows)) {
        if (lights) {
            // The inverse of the camera's world matrix takes world positions to camera space,
            // where the meshes are loaded too.
            CMatrix view = cameraWorld.matrix;
            view.Invert();
            ForEachLight(scene->GetSystemLightList(), [&](CLightObject* l) { AddLight(engine, l, view); });
            ForEachLight(scene->GetLightList(), [&](CLightObject* l) { AddLight(engine, l, view); });
        }
        const CColor a = scene->GetAmbientColor();
        const float squares =
            float(double(a.m_red) * a.m_red + double(a.m_green) * a.m_green + double(a.m_blue) * a.m_blue);
        // The length of the colour divided by the square root of 3, so white gives 1 and a grey of
        // 0.5 gives 0.5.
        engine.ambientLevel = double(float(std::sqrt(double(squares)))) / 1.73205;
    } else if (lights) {
        // A moving light changes the colours of objects that stand still, so the static layers
        // have to be redrawn. The second list is read only if the first has not settled it.
        bool moving = false;
        ForEachLight(scene->GetSystemLightList(), [&](CLightObject* l) { moving = moving || Moves(l); });
        if (moving)
            ForceRedraw(engine);
        else if (!redrawAll) {
            ForEachLight(scene->GetLightList(), [&](CLightObject* l) { moving = moving || Moves(l); });
            if (moving)
                ForceRedraw(engine);
        }
    }
    // Set before the walk, since AddObject hands these parameters to the mesh when it shades the
    // corners.
    drawingParameters.SetCamera(camera);
    AddObjectTree(scene, engine, nullptr);
}

void KTPolmoRenderDriver::AddLight(KTPolmo& engine, CLightObject* light, const CMatrix& view) {
    if (!light->IsOn())
        return;
    if (Moves(light))
        ForceRedraw(engine);
    CVector direction;
    CColor attenuated;
    const double d = light->IlluminateAt(CVector(), direction, attenuated);
    // The position is rebuilt from the direction and distance that IlluminateAt reports, then
    // carried into camera space.
    const CVector position = view.TransformPoint(direction * d);
    // The engine gets the light's own colour, not the attenuated one computed above.
    const CColor c = light->GetColor();
    const KTColorRGBA colour = KTColorRGBA::FromFloats(c.m_red, c.m_green, c.m_blue, 1.0);
    const uint32_t lf = light->GetLightFlags();
    engine.AddLight(colour, position, (lf & CLightObject::kCastsShadows) != 0,
                    (lf & CLightObject::kSpecular) != 0);
}

void KTPolmoRenderDriver::AddObjectTree(C3DObject* object, KTPolmo& engine, const CTransform* parent) {
    const uint32_t flags = object->GetObjectFlags();
    C3DObject* meshSource = nullptr;
    C3DObject* sourceParent = nullptr;
    std::unique_ptr<CTransform> sourceTransform;
    if (!(flags & kRenderable)) {
        // A changing group draws nothing itself but can carry its children along, so it asks for a
        // redraw. The root has no parent and does not count here.
        if (object->GetParent() && object->GetChildCount() > 0 &&
            (redrawAll || object->IsChangeEnding() || object->IsChangeBeginning()))
            engine.flags |= KTPolmo::kRedrawStatic;
    } else if ((flags & kHiddenObject) && !(camera->GetObjectFlags() & kCameraShowsHidden)) {
        // Skipped; its children are still walked.
    } else if (KTCloneObject* clone = object->IsClone() ? dynamic_cast<KTCloneObject*>(object) : nullptr) {
        // The source is drawn in the clone's place: it takes the clone's transform and, for the walk,
        // the clone's parent.
        C3DObject* source = clone->GetSource(true);
        if (source && source->AsMesh()) {
            // The source keeps its own placement once the walk is done.
            sourceTransform = std::make_unique<CTransform>(*source->GetTransform());
            clone->CopyTransformToSource();
            meshSource = source;
            // The source is lent to the clone until the children have been walked; its parent and
            // placement are restored at the end of this method.
            sourceParent = source->GetParent();
            source->SetParent(clone->GetParent());
        }
        CTransform placed;
        if (!parent) {
            clone->GetWorldTransform(placed, true, nullptr);
            // Reached only without a parent transform or with a mesh source. AddArrayDuplicates
            // calls back with a parent for this same clone when its source is not a mesh; starting
            // the array again then would recurse without end.
            AddArrayDuplicates(clone, engine, placed);
        } else if (meshSource) {
            // The clone's own transform is applied first and the array copy's after it.
            placed.matrix = clone->GetTransform()->matrix;
            placed.inverseMatrix = clone->GetTransform()->inverseMatrix;
            placed.MultiplyBy(*parent);
            AddArrayDuplicates(clone, engine, placed);
        }
    } else if (object->IsMesh() && object->AsMesh()) {
        CTransform world;
        object->GetWorldTransform(world, true, camera);
        AddObject(object, engine, world, nullptr);
    }
    for (int i = 0, n = object->GetChildCount(); i < n; ++i)
        if (C3DObject* child = object->GetChildAt(i))
            AddObjectTree(child, engine, parent);
    if (meshSource) {
        meshSource->SetParent(sourceParent);
        *meshSource->GetTransform() = *sourceTransform;
    }
}

void KTPolmoRenderDriver::AddArrayDuplicates(KTCloneObject* clone, KTPolmo& engine, CTransform& transform) {
    CTransform base;
    // Saved first, because transform is made relative to the camera below while the array copies
    // must start from the world placement. The caller's transform is changed by this.
    base.matrix = transform.matrix;
    base.inverseMatrix = transform.inverseMatrix;
    CTransform cameraWorld;
    camera->GetWorldTransform(cameraWorld, true, nullptr);
    C3DObject* source = clone->GetSource(true);
    const bool meshSource = source && source->AsMesh();
    if (meshSource) {
        transform.MultiplyByInverse(cameraWorld);
        AddObject(source, engine, transform, clone);
    }
    const KTCloneArraySettings* settings = clone->GetArraySettings();
    if (!settings)
        return;
    const KTCloneArraySettings s = *settings;
    KTCloneObject::ForEachArrayPlace(s, [&](KTCloneObject::ArrayPlace place, int i, int j, int k) {
        const double spacing = place == KTCloneObject::placeX   ? s.spacingX
                               : place == KTCloneObject::placeY ? s.spacingY
                                                                : s.spacingZ;
        // Without spacing along its axis a copy would lie exactly on its neighbour.
        if (spacing == 0.0)
            return;
        CTransform copy;
        // The offset is applied before the clone's placement, so the array runs along the clone's
        // own axes and follows its rotation and scale. With spacingX = 10, place i = 2, j = k = 0
        // lies at (20, 0, 0).
        copy.SetMatrixTranslation(CVector(i * s.spacingX, j * s.spacingY, k * s.spacingZ));
        copy.MultiplyBy(base);
        if (meshSource) {
            copy.MultiplyByInverse(cameraWorld);
            AddObject(source, engine, copy, clone);
        } else {
            // Here the copy stays in world space and serves as the parent transform of the
            // children.
            AddObjectTree(clone, engine, &copy);
        }
    });
}

void KTPolmoRenderDriver::AddObject(C3DObject* object, KTPolmo& engine, const CTransform& transform,
                                    C3DObject* owner) {
    CMeshObject* mesh = object->AsMesh();
    if (!mesh)
        return;
    const C3DObject* source = owner ? owner : object;
    // Static layers are redrawn when an object starts or stops changing, because it then leaves or
    // joins them. In between, its polygons are merely marked kMoving. For a clone the clone's
    // state counts, not its source's.
    if (redrawAll || source->IsChangeEnding() || source->IsChangeBeginning())
        engine.flags |= KTPolmo::kRedrawStatic;
    const bool animated = keepStaticLayers && Moves(source);

    CMeshObject* stylesOwner = owner && owner->AsMesh() ? owner->AsMesh() : mesh;
    KTVectorStyles styles;
    // The merged styles serve only for the decisions in this method; the engine receives the
    // owner's own styles.
    styles.Merge(stylesOwner->GetVectorStyles(), defaultStyles);
    if (!styles.HasFill() && !styles.HasEdges())
        return;
    const int styleIndex = engine.AddStyles(stylesOwner->GetVectorStyles());

    const int n = mesh->GetTriangleCount();
    std::vector<CColor> corners;
    if (styles.HasFill()) {
        // The mesh lights its corners in world space, seen from the camera: the camera-relative
        // placement carried back into the world.
        corners.assign(size_t(3) * size_t(n), CColor());
        CTransform cameraWorld, world;
        camera->GetWorldTransform(cameraWorld, true, nullptr);
        world.matrix = transform.matrix * cameraWorld.matrix;
        // The inverse of a product is the product of the inverses in reverse order.
        world.inverseMatrix = cameraWorld.inverseMatrix * transform.inverseMatrix;
        mesh->ShadeCornerColors(&drawingParameters, corners.data(), world);
    }

    const CMeshVertexArray& meshVertices = mesh->GetVertices();
    // Works on a copy, since the mesh's own points must stay as they are for its next clone or
    // array place.
    std::vector<CVector> points(size_t(meshVertices.GetSize()));
    for (size_t i = 0; i < points.size(); ++i) {
        const CSVector& p = meshVertices.PositionAt(int(i));
        points[i] = CVector(p.x, p.y, p.z);
    }
    transform.matrix.TransformPoints(points.data(), int(points.size()));
    // The engine keeps the vertices of different meshes in one array, so the triangle indices
    // below are shifted by this base. Normals and materials work the same way.
    const int vertexBase = engine.AddVertices(points.data(), int(points.size()));

    // Normals go to camera space by the inverse transpose, so a scaled mesh keeps them perpendicular.
    const CSVectorArray& meshNormals = mesh->GetNormals();
    std::vector<CVector> normals(size_t(meshNormals.GetSize()));
    for (size_t i = 0; i < normals.size(); ++i) {
        const CSVector& v = meshNormals[int(i)];
        normals[i] = CVector(v.x, v.y, v.z);
    }
    transform.inverseMatrix.TransformVectorsTransposed(normals.data(), int(normals.size()));
    for (CVector& v : normals)
        v.Normalize();
    const int normalBase = engine.AddNormals(normals.data(), int(normals.size()));

    const int surfaceCount = mesh->GetSurfaceCount();
    std::vector<MaterialRecord> records(static_cast<size_t>(surfaceCount));
    // Surfaces without a material keep white as their base colour, although their material record
    // is black.
    std::vector<KTColorRGBA> baseColours(size_t(surfaceCount), KTColorRGBA(0xFFFFFFFF));
    for (int i = 0; i < surfaceCount; ++i) {
        MaterialRecord& r = records[size_t(i)];
        if (const CMaterial* m = mesh->GetSurfaceMaterial(i)) {
            r.diffuse = ToRGBA(m->GetDiffuseColor());
            r.reflection = ToRGBA(m->GetReflectionColor());
            r.highlight = ToRGBA(m->GetHighlightColor());
            r.shininess = m->GetShininess();
            baseColours[size_t(i)] = r.diffuse;
        } else {
            r.diffuse = r.reflection = r.highlight = KTColorRGBA(0, 0, 0, 255);
            r.shininess = 0.0f;
        }
    }
    const int materialBase = engine.AddMaterials(records.data(), surfaceCount);

    KTPolygon** polygons = engine.AddPolygons(n);
    // With fill bit 0 set, or with edges only, the corners take the surface's base colour instead
    // of the shaded one.
    const bool litCorners = styles.HasFill() && !styles.TestBit0();
    const bool cull = (mesh->GetMeshFlags() & kCullFacingAway) != 0;
    for (int t = 0; t < n; ++t) {
        const KTMeshTriangle& tri = mesh->GetTriangle(t);
        KTPolygon* p = polygons[t];
        const int surface = tri.surface;
        const bool known = surface < surfaceCount;
        const KTColorRGBA base = known ? baseColours[size_t(surface)] : KTColorRGBA(0xFFFFFFFF);
        if (tri.shadingFlags & KTMeshTriangle::kSmoothed)
            p->m_flags |= KTPolygon::kSmooth;
        p->m_material = surface + materialBase;
        p->SetStyles(styleIndex);
        for (int c = 0; c < 3; ++c) {
            const uint32_t colour =
                litCorners ? ToRGBA(corners[size_t(3 * t + c)]).GetWord() : base.GetWord();
            p->AddVertex(tri.vertices[c] + vertexBase, int32_t(tri.cornerNormals[c]) + normalBase, colour);
        }
        if (animated)
            p->m_flags |= KTPolygon::kMoving;
        // Translucent triangles are not culled, as their far sides can be seen through the near
        // ones. The flag is not set in this loop, so the test belongs after the calls that fill
        // the polygon.
        if (cull && !(p->m_flags & KTPolygon::kTranslucent))
            p->m_flags |= KTPolygon::kCull;
    }
}
