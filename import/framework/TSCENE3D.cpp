/*
 * Implements the scene and the nodes it holds: materials, lights, dummies and the behaviour shared
 * by spatial nodes. The Create methods put each item into the list that owns it and, except for
 * materials, also into the common nodes list, which serves for parent links and enumeration.
 * Loading adds raw data first; FinishLoad then repairs parent links, updates materials and
 * attaches objects, and the attached mark keeps a later merge from doing this twice. Most property
 * setters store a value, and Update turns it into the values used for rendering. Plug-ins hear of
 * changes through NotifyPlugins.
 */
#include "import/framework/TSCENE3D.h"

#include "import/framework/CAMERA3D.h"
#include "import/framework/TKeyFrame.h"

#include "import/framework/E3Services.h"
#include "import/framework/E3_API.h"
#include "import/framework/FrameworkUtil.h"
#include "import/framework/TReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

int32_t NotifyPlugins(int32_t event, intptr_t argument, intptr_t value) {
    return BroadcastNotice(event, argument, value);
}

namespace {

// Finds the node record shared by the concrete classes by trying each one in turn; any other type
// gives null. The void pointer must have been made from an e3_GENERIC*, because the static_cast
// undoes just that conversion. This is why callers cast to e3_GENERIC* before they store or
// compare items.
NODEDATA3D* NodeData(void* item) {
    auto* generic = static_cast<e3_GENERIC*>(item);
    if (auto* o = dynamic_cast<TOBJ3D*>(generic))
        return &o->node;
    if (auto* l = dynamic_cast<LIGHT3D*>(generic))
        return &l->node;
    if (auto* d = dynamic_cast<DUMMY3D*>(generic))
        return &d->node;
    if (auto* m = dynamic_cast<MATERIAL3D*>(generic))
        return &m->node;
    if (auto* c = dynamic_cast<CAMERA3D*>(generic))
        return &c->node;
    return nullptr;
}

const char* NodeName(void* item) {
    NODEDATA3D* data = item ? NodeData(item) : nullptr;
    return data ? data->name : nullptr;
}

// The node's matrix times its parents' up the chain (at most the scene's node count of steps).
MATRIX3D WorldMatrix(NODEDATA3D& data) {
    MATRIX3D world = data.transform.matrix;
    // A node without a scene gets a limit of 0 and so answers with its own matrix, parents left
    // out. The limit also ends the walk when parent links form a loop.
    int32_t limit = data.scene && data.scene->nodes ? data.scene->nodes->count : 0;
    e3_NODE* parent = data.parent;
    for (int32_t step = 0; parent && step < limit; ++step) {
        NODEDATA3D* p = NodeData(parent);
        if (!p)
            break;
        // The child's matrix is applied first and the parent's after it, so the order of this
        // product must stay as it is.
        MatrixPostMultiply(world, p->transform.matrix);
        parent = p->parent;
    }
    return world;
}

char* HeapText(const char* text) {
    return CopyText(text);
}

template <class T> T* NewArray(uint32_t n) {
    if (n == 0)
        return nullptr;
    return new (std::nothrow) T[n];
}

} // namespace

MATRIX3D WorldMatrixOf(NODEDATA3D& data) {
    return WorldMatrix(data);
}

NODEDATA3D* NodeDataOf(e3_GENERIC* node) {
    return node ? NodeData(node) : nullptr;
}

void* TSCENE3D::GetKeyFrame(int32_t create) noexcept {
    // The new object is not stored here. The answer is read back from keyFrame, so it depends on
    // the constructor having registered itself with the scene.
    if (!keyFrame && create)
        new (std::nothrow) TKeyFrame(this);
    return keyFrame ? static_cast<e3_KEYFRAME*>(keyFrame) : nullptr;
}

void TOBJ3DCollection::FreeItem(void* item) {
    // Deletes through the base class, which is correct because items enter these lists as
    // e3_GENERIC pointers.
    delete static_cast<e3_GENERIC*>(item);
}

// ---- generic and node slots

template <class I> TNODE3D<I>::~TNODE3D() {
    FreeText(node.name);
    FreeText(node.label);
}

template <class I> void TNODE3D<I>::AnnounceChange(uint32_t bits) {
    // Nodes still being loaded are not attached and so stay silent.
    if (!node.attached)
        return;
    uint32_t saved = node.flags;
    // The top byte of the change bits is shown in the node's flags while plug-ins are told, then
    // the saved flags return. For SetName the bits are 0x40000000, which pass the mask whole.
    // While the scene defers announcements, the bits are gathered in deferredChanges and no notice
    // goes out.
    node.flags |= bits & 0xFF000000u;
    if (node.scene && node.scene->deferAnnouncements) {
        node.scene->deferredChanges |= bits;
        node.flags = saved;
        return;
    }
    NotifyPlugins(kE3NoticeNameChanged, reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(this)), bits);
    node.flags = saved;
}

template <class I> int32_t TNODE3D<I>::SetName(const char* text) noexcept {
    // The old name is freed before the new text is copied, so the caller must not pass the node's
    // own current name.
    FreeText(node.name);
    node.name = HeapText(text);
    AnnounceChange(0x40000000u);
    return 1;
}

template <class I> int32_t TNODE3D<I>::SetProperty(int32_t code, intptr_t value) noexcept {
    // End of the chain for property codes: derived classes pass on what they don't handle, and a
    // code unknown here too is answered with 0.
    if (code != kPropLabel)
        return 0;
    FreeText(node.label);
    node.label = HeapText(reinterpret_cast<const char*>(value));
    return 1;
}

template <class I> int32_t TNODE3D<I>::GetProperty(int32_t, void*) noexcept {
    return 0;
}

template <class I> int32_t TNODE3D<I>::GetDisplayName(char* buffer, int32_t length) noexcept {
    if (!buffer || length <= 0)
        return 0;
    // Holds a name made up for an unnamed node from its kind and its place in the scene's list.
    // The third object, at index 2, is shown as "Object #2".
    char made[64];
    const char* text = node.name;
    if (!text) {
        TSCENE3D* s = node.scene;
        void* self = static_cast<e3_GENERIC*>(this);
        // Answers -1 when the node has no scene, so such a node is shown as "#-1".
        auto position = [&](TCollection* list) { return list ? list->IndexOf(self) : -1; };
        switch (node.nodeType) {
        case kE3Object:
            std::snprintf(made, sizeof made, "Object #%d", position(s ? s->objects : nullptr));
            break;
        case kE3Material: {
            int32_t p = position(s ? s->materials : nullptr);
            if (p == 0)
                std::snprintf(made, sizeof made, "Vorazodo Default");
            else
                std::snprintf(made, sizeof made, "Material #%d", p);
            break;
        }
        case kE3Light: {
            auto* light = dynamic_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(this));
            int32_t type = light ? light->lightType : 0;
            const char* kind = type == kLightSpot          ? "Spot Light"
                               : type == kLightDirectional ? "Infinite Light"
                                                           : "Point Light";
            std::snprintf(made, sizeof made, "%s #%d", kind, position(s ? s->lights : nullptr));
            break;
        }
        case kE3Camera:
            std::snprintf(made, sizeof made, "Camera #%d", position(s ? s->cameras : nullptr));
            break;
        case kE3Dummy:
            // Dummies have no list of their own. Their number is the place among all nodes, so the
            // first dummy after five other nodes is "Dummy #5".
            std::snprintf(made, sizeof made, "Dummy #%d", position(s ? s->nodes : nullptr));
            break;
        default:
            std::snprintf(made, sizeof made, "Dummy");
        }
        text = made;
    }
    // The text may be cut to fit the buffer, so the length returned is that of the copy and not of
    // the full name.
    CopyTextInto(buffer, size_t(length), text);
    return int32_t(std::strlen(buffer));
}

template <class I> int32_t TSPATIAL3D<I>::SetMatrix(const double values[16]) noexcept {
    if (!values)
        return 0;
    this->node.transform.SetMatrix(values);
    // Each change of the matrix has to set this mark, or an inverse worked out from the former
    // matrix would still count as current. Unlike ApplyMatrix, this method neither calls Update
    // nor touches the children.
    this->node.transform.inverseStale = 1;
    return 1;
}

template <class I> int32_t TSPATIAL3D<I>::GetMatrix(double values[16]) noexcept {
    if (!values)
        return 0;
    std::memcpy(values, this->node.transform.matrix.m, sizeof(double) * 16);
    return 1;
}

template <class I>
void TSPATIAL3D<I>::TransformPoints(const VECTOR3D* in, VECTOR3D* out, int32_t count) noexcept {
    if (in && out && count > 0)
        ::TransformPoints(this->node.transform.matrix, in, out, count);
}

template <class I> int32_t TSPATIAL3D<I>::ApplyMatrix(const MATRIX3D* m) noexcept {
    if (!m)
        return 0;
    this->node.transform.PostMultiply(*m);
    this->node.transform.inverseStale = 1;
    this->Update(4);
    TSCENE3D* s = this->node.scene;
    // A parent loop (before FinishLoad breaks it) ends after as many levels as there are nodes.
    static int32_t depth = 0;
    if (s && s->nodes && depth <= s->nodes->count) {
        ++depth;
        void* self = static_cast<e3_GENERIC*>(this);
        // The children are gathered before the first one is changed, so the scan of the nodes list
        // is over by the time further ApplyMatrix calls run. A node that is its own parent is left
        // out.
        std::vector<void*> children;
        for (int32_t i = 0; i < s->nodes->count; ++i) {
            NODEDATA3D* d = NodeData(s->nodes->At(i));
            if (d && d->parent == self && s->nodes->At(i) != self)
                children.push_back(s->nodes->At(i));
        }
        for (void* child : children)
            static_cast<e3_NODE*>(static_cast<e3_GENERIC*>(child))->ApplyMatrix(m);
        --depth;
    }
    return 1;
}

namespace {

// State handed through the untyped user pointer of EnumerateNodes. A null inverse means the box is
// wanted in world coordinates; any tells whether a point has been taken yet.
struct BoundsWalk {
    BOX3D* box;
    const MATRIX3D* inverse;
    bool any;
};

void ExtendByObject(void* item, BoundsWalk& walk) {
    auto* object = dynamic_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(item));
    if (!object || !object->vertices)
        return;
    MATRIX3D world = WorldMatrix(object->node);
    // World coordinates are carried into the requested frame by the inverse of that frame's
    // matrix, applied last.
    if (walk.inverse)
        MatrixPostMultiply(world, *walk.inverse);
    for (uint32_t i = 0; i < object->vertexCount; ++i) {
        VECTOR3D p;
        ::TransformPoints(world, &object->vertices[i], &p, 1);
        // The first point sets both corners. Growing the zeroed box instead would pull in the
        // origin: points from x 5 to 8 would give 0 to 8.
        if (!walk.any) {
            walk.box->minPoint = p;
            walk.box->maxPoint = p;
            walk.any = true;
        } else {
            walk.box->ExtendByPoint(p);
        }
    }
}

int32_t BoundsStep(e3_NODE* node, void* user) {
    ExtendByObject(static_cast<e3_GENERIC*>(node), *static_cast<BoundsWalk*>(user));
    // A nonzero answer keeps the enumeration going.
    return 1;
}

template <class N> int32_t NodeBounds(N* self, BOX3D* box, const MATRIX3D* frame, int32_t withChildren) {
    if (!box)
        return 0;
    box->Zero();
    MATRIX3D inverse;
    if (frame)
        InvertAffine(*frame, inverse);
    BoundsWalk walk{box, frame ? &inverse : nullptr, false};
    TSCENE3D* s = self->node.scene;
    // 0x301 is 0x200 for the node itself, 0x100 to descend and 0x1 for objects. Because the
    // descent stops at a child that fails the filter, objects below a child dummy are not counted.
    // Without a scene there is no list to search, and just the node itself is measured.
    if (withChildren && s)
        s->EnumerateNodes(self, 0x301, BoundsStep, &walk);
    else
        ExtendByObject(static_cast<e3_GENERIC*>(self), walk);
    // With no vertices found the answer is 0 and the box stays zeroed.
    return walk.any ? 1 : 0;
}

} // namespace

template <class I> int32_t TSPATIAL3D<I>::GetBounds(BOX3D* box, int32_t withChildren) noexcept {
    return NodeBounds(this, box, nullptr, withChildren);
}

template <class I> int32_t TSPATIAL3D<I>::GetBoundsInOwnFrame(BOX3D* box, int32_t withChildren) noexcept {
    MATRIX3D own = this->node.transform.matrix;
    return NodeBounds(this, box, &own, withChildren);
}

template <class I>
int32_t TSPATIAL3D<I>::GetBoundsInFrame(BOX3D* box, const MATRIX3D* m, int32_t withChildren) noexcept {
    return NodeBounds(this, box, m, withChildren);
}

template <class I> int32_t TSPATIAL3D<I>::SetProperty(int32_t code, intptr_t value) noexcept {
    NODEDATA3D& d = this->node;
    switch (code) {
    case kPropVisible: {
        // Bit 0x1 means hidden, the reverse of the property, so a nonzero value clears it. The
        // scene is marked as changed only if the bit really flipped; setting the same visibility
        // again costs nothing.
        uint32_t before = d.flags;
        if (value)
            d.flags &= ~0x1u;
        else
            d.flags |= 0x1u;
        if (before != d.flags && d.scene)
            d.scene->sceneFlags |= kSceneChanged;
        return 1;
    }
    case 101:
    case 102: {
        uint32_t bit = code == 101 ? 0x8u : 0x10u;
        d.flags = value ? (d.flags | bit) : (d.flags & ~bit);
        return 1;
    }
    default:
        return TNODE3D<I>::SetProperty(code, value);
    }
}

template <class I> int32_t TSPATIAL3D<I>::GetProperty(int32_t code, void* out) noexcept {
    const NODEDATA3D& d = this->node;
    switch (code) {
    case kPropVisible:
        // The state comes back as the return value and out is not used, so a 0 here may mean
        // hidden as well as an unknown code further down the chain.
        return (d.flags & 0x1u) ? 0 : 1;
    case 101:
        return (d.flags & 0x8u) ? 1 : 0;
    case 102:
        return (d.flags & 0x10u) ? 1 : 0;
    default:
        return TNODE3D<I>::GetProperty(code, out);
    }
}

// ---- materials

MATERIAL3D::MATERIAL3D(TSCENE3D* owner) {
    // The scene must be set before SetDefaults runs, which takes the colours and shininess from
    // it. A null owner is allowed and is used for backup copies; it gives the default palette and
    // fixed numbers.
    node.nodeType = kE3Material;
    node.scene = owner;
    SetDefaults();
}

MATERIAL3D::~MATERIAL3D() {
    // The file names and folder are heap copies owned by this material, as is the backup that
    // ShowDefaultMaterials makes.
    for (MAP3D& map : maps)
        FreeText(map.fileName);
    FreeText(mapFolder);
    delete backup;
}

// Resets colours and numbers but leaves the name, materialFlags, map file names and map folder
// alone. A textured material therefore still counts as mapped when Update runs afterwards.
void MATERIAL3D::SetDefaults() {
    TSCENE3D* s = node.scene;
    const PALETTE3D& pal = s && s->palette ? *s->palette : DefaultPalette();
    ambientTerm.SetAll(0);
    renderColor.SetAll(0);
    renderSpecular.SetAll(0);
    renderRef = 0;
    diffuse.ColorFromRef(pal.colors[11]);
    ambient.ColorFromRef(pal.colors[12]);
    specular.ColorFromRef(pal.colors[13]);
    emissive.ColorFromRef(pal.colors[21]);
    if (s && s->settings) {
        shininess = s->settings->shininess;
        specularLevel = s->settings->specularLevel;
        param213 = float(s->settings->param213);
    } else {
        shininess = 0.2f;
        specularLevel = 1.0f;
        param213 = 0;
    }
    transparent = 0;
    param209 = 2;
    alpha = 255;
    param227[0] = param227[1] = 0;
    float step = 1.0f / 255.0f;
    // Copies the bits of the float unchanged; a plain assignment could convert the value to the
    // element's own type.
    std::memcpy(&param227[2], &step, sizeof step);
    param228[0] = param228[1] = param228[2] = 0;
    param228[3] = 1.0f;
    param211b = 0.21f;
    param211c = 0.8f;
    param222 = 0.1f;
    param211 = 0.5585054f;
    opacity = 1.0f;
    // Shininess is limited to 1 before the conversion, here as in Update and in property 224, so
    // the three agree on the exponent.
    exponent = float(ExponentFromShininess(std::min(shininess, 1.0f)));
    for (MAP3D& map : maps) {
        map.values[0] = map.values[1] = 1;
        map.values[2] = map.values[3] = 0;
        map.values[5] = 1;
    }
}

bool MATERIAL3D::UsesMap() const {
    for (const MAP3D& map : maps)
        if (map.fileName)
            return true;
    return false;
}

// Works out the render values from the settable ones, so it has to run after a change before the
// change shows. The colours are clamped first because everything below is computed from them.
void MATERIAL3D::Update(int32_t) noexcept {
    diffuse.Clamp(0, 1);
    specular.Clamp(0, 1);
    emissive.Clamp(0, 1);
    ambient.Clamp(0, 1);
    if (opacity < 1.0f) {
        transparent = 1;
        // Opacity below a quarter is raised and the raised value is stored. An opacity of 0.1
        // becomes 0.25, and alpha is then int(63.75), which is 63.
        opacity = std::max(opacity, 0.25f);
    } else {
        transparent = 0;
    }
    alpha = int32_t(opacity * 255.0f);
    bool mapped = UsesMap();
    TSCENE3D* s = node.scene;
    // A mapped material is given white instead of its diffuse colour when the scene has option
    // 0x20000 and the material lacks bit 0x8, which property 216 sets.
    if (mapped && s && (s->options & 0x20000u) && !(materialFlags & 0x8u))
        renderColor.SetAll(1.0f);
    else
        renderColor = diffuse;
    renderRef = renderColor.ColorToRef();
    VECTOR3D light = s ? s->ambientLight : VECTOR3D{0.2f, 0.2f, 0.2f};
    VECTOR3D lit;
    lit.MultiplyComponents(light, ambient);
    // The light a surface shows without any lamp: its own emission plus scene ambient light times
    // ambient colour. With emissive 0.95, light 0.2 and ambient 0.5 the sum is 1.05, which is
    // clamped to 1.
    ambientTerm.Add(emissive, lit);
    ambientTerm.Clamp(0, 1);
    // Property 221 accepts values up to 2, but after this step no more than 1 remains.
    shininess = std::min(shininess, 1.0f);
    exponent = float(ExponentFromShininess(shininess));
    renderSpecular.Scale(specular, specularLevel);
    // Bit 0x80 follows the map file names, so whatever a caller stored there through property 203
    // is overwritten.
    materialFlags = mapped ? (materialFlags | 0x80u) : (materialFlags & ~0x80u);
    for (MAP3D& map : maps) {
        map.transform[0] = map.values[0];
        map.transform[1] = 0;
        map.transform[2] = map.values[2];
        map.transform[3] = map.values[1];
        map.transform[4] = map.values[3];
        map.transform[5] = 0;
    }
}

// Makes a deep copy with texts of its own. The scene, the attached mark and the backup are not
// taken over, so the target keeps its place. The source must be another material, since the
// target's texts are freed before the source's are read.
void MATERIAL3D::CopyFrom(const MATERIAL3D& o) {
    SetName(o.node.name);
    FreeText(node.label);
    node.label = CopyText(o.node.label);
    node.flags = o.node.flags;
    for (int i = 0; i < kMapCount; ++i) {
        FreeText(maps[i].fileName);
        // The assignment brings over the source's fileName pointer as well. It must be replaced at
        // once by a separate copy, otherwise both destructors would free the same text.
        maps[i] = o.maps[i];
        maps[i].fileName = CopyText(o.maps[i].fileName);
    }
    FreeText(mapFolder);
    mapFolder = CopyText(o.mapFolder);
    materialFlags = o.materialFlags;
    ambient = o.ambient;
    diffuse = o.diffuse;
    specular = o.specular;
    emissive = o.emissive;
    ambientTerm = o.ambientTerm;
    renderColor = o.renderColor;
    renderSpecular = o.renderSpecular;
    renderRef = o.renderRef;
    exponent = o.exponent;
    shininess = o.shininess;
    specularLevel = o.specularLevel;
    param222 = o.param222;
    param213 = o.param213;
    param209 = o.param209;
    opacity = o.opacity;
    param211 = o.param211;
    param211b = o.param211b;
    param211c = o.param211c;
    alpha = o.alpha;
    transparent = o.transparent;
    std::memcpy(param227, o.param227, sizeof param227);
    std::memcpy(param228, o.param228, sizeof param228);
}

// Used to find duplicates, so names and labels play no part: two materials that differ just in
// name are equal.
bool MATERIAL3D::Equals(const MATERIAL3D& o) const {
    auto same = [](const VECTOR3D& a, const VECTOR3D& b) { return VECTOR3D::Equal(a, b); };
    if (!same(ambient, o.ambient) || !same(diffuse, o.diffuse) || !same(specular, o.specular) ||
        !same(emissive, o.emissive) || !same(renderColor, o.renderColor) ||
        !same(renderSpecular, o.renderSpecular) || renderRef != o.renderRef || exponent != o.exponent)
        return false;
    if (param222 != o.param222 || specularLevel != o.specularLevel || shininess != o.shininess ||
        param209 != o.param209 || param211 != o.param211 || param211b != o.param211b ||
        materialFlags != o.materialFlags || param213 != o.param213 ||
        std::memcmp(param227, o.param227, sizeof param227) != 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (param228[i] != o.param228[i])
            return false;
    // File names are compared without regard to case. A slot filled on one side and empty on the
    // other makes the materials differ.
    for (int i = 0; i < kMapCount; ++i) {
        const char* a = maps[i].fileName;
        const char* b = o.maps[i].fileName;
        if (!a && !b)
            continue;
        if (!a || !b || !EqualIgnoringCase(a, b))
            return false;
    }
    return true;
}

int32_t MATERIAL3D::CanRelease() noexcept {
    // A material outside a scene can go at once. In a scene, the default material must stay, and
    // so must one that some object still uses.
    TSCENE3D* s = node.scene;
    if (!s)
        return 1;
    if (s->defaultMaterial == this)
        return 0;
    for (int32_t i = 0; i < s->objects->count; ++i)
        if (static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(s->objects->At(i)))->CountMaterialUse(this, 0))
            return 0;
    return 1;
}

void MATERIAL3D::Release() noexcept {
    if (!CanRelease())
        return;
    TSCENE3D* s = node.scene;
    // The notice goes out before the deletion, while the pointer in it is still valid.
    NotifyPlugins(kE3NoticeRemoved, reinterpret_cast<intptr_t>(s), reinterpret_cast<intptr_t>(this));
    // A listed material is freed through its list, which must not keep a dangling entry. One that
    // isn't listed is deleted directly. Either way the object is gone when this returns.
    if (s && s->materials->IndexOf(static_cast<e3_GENERIC*>(this)) >= 0)
        s->materials->Free(static_cast<e3_GENERIC*>(this));
    else
        delete this;
}

e3_GENERIC* MATERIAL3D::Clone() noexcept {
    TSCENE3D* s = node.scene;
    if (!s)
        return nullptr;
    // Going through CreateMaterial puts the copy into the scene's list, which then owns it.
    // CopyFrom does not carry over the attached mark, so the next FinishLoad attaches the copy.
    auto* copy = AsMaterial(s->CreateMaterial());
    if (!copy)
        return nullptr;
    copy->CopyFrom(*this);
    if (node.attached)
        copy->Update(0);
    return copy;
}

void MATERIAL3D::MapTexCoord(const VECTOR2D* uv, VECTOR2D* out, int32_t map) noexcept {
    if (!uv || !out || map < 0 || map >= kMapCount)
        return;
    const float* m = maps[map].transform;
    // The result is built in a local, so uv and out may be the same point.
    VECTOR2D r;
    r.u = m[0] * uv->u + m[1] * uv->v + m[2];
    r.v = m[3] * uv->u + m[4] * uv->v + m[5];
    *out = r;
}

void MATERIAL3D::MapTexCoords(const VECTOR2D* in, VECTOR2D* out, const int32_t* indices, int32_t count,
                              int32_t map) noexcept {
    if (!in || !out || !indices)
        return;
    // out is filled in the order of indices: out[0] comes from in[indices[0]]. No index is
    // checked, so each must lie within in, and out needs room for count entries.
    for (int32_t i = 0; i < count; ++i)
        MapTexCoord(&in[indices[i]], &out[i], map);
}

namespace {

float ClampFloat(float v, float hi) {
    // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 just
    // like a negative number.
    return !(v >= 0.0f) ? 0.0f : v > hi ? hi : v;
}

void SetBit(uint32_t& flags, uint32_t bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
}

} // namespace

int32_t MATERIAL3D::SetProperty(int32_t code, intptr_t value) noexcept {
    // Depending on the code, value is a plain integer, a pointer to text or a pointer to floats.
    // Float codes ignore a null pointer but still answer 1, as the code itself is known.
    const float* f = reinterpret_cast<const float*>(value);
    auto needs = [&] { return f != nullptr; };
    if (code >= 0x4000) {
        // These codes hold the map index above the low byte and the field in the low byte. Code
        // 0x4103 is map 1, field 3, which is values[1]. Field 1 is passed as an integer, fields 2
        // to 7 by pointer, and other fields change nothing.
        int32_t mapIndex = (code - 0x4000) >> 8;
        int32_t field = (code - 0x4000) & 0xFF;
        if (mapIndex >= kMapCount)
            return 0;
        MAP3D& map = maps[mapIndex];
        if (field == 1)
            map.kind = int32_t(value);
        else if (field >= 2 && field <= 7 && f)
            map.values[field - 2] = *f;
        return 1;
    }
    switch (code) {
    case 200:
    case 201:
    case 202:
    case 215: {
        if (!needs())
            return 1;
        // Stored as given; values outside 0 to 1 stay until Update clamps them.
        VECTOR3D& c = code == 200 ? ambient : code == 201 ? diffuse : code == 202 ? specular : emissive;
        c.Set(f[0], f[1], f[2]);
        return 1;
    }
    case 203:
        materialFlags = uint32_t(value);
        return 1;
    case 204:
    case 214: {
        MAP3D& map = maps[code == 204 ? 0 : 1];
        FreeText(map.fileName);
        map.fileName = CopyText(reinterpret_cast<const char*>(value));
        return 1;
    }
    case 205:
    case 206:
    case 207:
    case 208:
        // Short codes for the first map: 205 to 208 reach the same values as 0x4002 to 0x4005.
        if (f)
            maps[0].values[code - 205] = *f;
        return 1;
    case 209:
        param209 = int32_t(value);
        return 1;
    case 210:
        if (f && *f != opacity) {
            opacity = *f;
            // On an attached material the change takes effect immediately. Update comes first
            // because it sets the transparent mark and alpha; then each object using the material
            // sorts its transparent parts again.
            if (node.attached) {
                Update(0);
                TSCENE3D* s = node.scene;
                for (int32_t i = 0; s && i < s->objects->count; ++i) {
                    auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(s->objects->At(i)));
                    if (o->CountMaterialUse(this, 0))
                        o->SortTransparent();
                }
            }
        }
        return 1;
    case 211:
        if (f)
            param211 = *f;
        return 1;
    case 213:
        if (f)
            param213 = *f;
        return 1;
    case 222:
        if (f)
            param222 = *f;
        return 1;
    case 216:
        SetBit(materialFlags, 0x8, value != 0);
        return 1;
    case 217:
        SetBit(materialFlags, 0x10, value != 0);
        return 1;
    case 218:
        // Codes 218 and 219 are stored inverted: a nonzero value clears the bit, and GetProperty
        // turns it round again.
        SetBit(materialFlags, 0x20, value == 0);
        return 1;
    case 219:
        SetBit(materialFlags, 0x40, value == 0);
        return 1;
    case 220:
        if (f)
            specularLevel = ClampFloat(*f, 20.0f);
        return 1;
    case 221:
        if (f)
            shininess = ClampFloat(*f, 2.0f);
        return 1;
    case 223:
        SetBit(materialFlags, 0x4, value != 0);
        return 1;
    case 224:
        // Only shininess is stored. The exponent field keeps its old value until Update, which is
        // why reading code 224 converts from shininess instead of returning that field.
        if (f)
            shininess = float(ShininessFromExponent(*f));
        return 1;
    case 225:
        FreeText(mapFolder);
        mapFolder = CopyText(reinterpret_cast<const char*>(value));
        return 1;
    case 227:
        // The caller must supply as many bytes as param227 holds; the length can't be checked
        // here.
        if (value)
            std::memcpy(param227, reinterpret_cast<const void*>(value), sizeof param227);
        return 1;
    case 228:
    case 229:
    case 230:
    case 231:
        if (f)
            param228[code - 228] = *f;
        return 1;
    default:
        return TNODE3D<e3_MATERIAL>::SetProperty(code, value);
    }
}

// Integers and switches are returned directly, while floats, colours and texts go out through the
// pointer with 1 as the answer. For the direct ones, 0 can be a genuine value.
int32_t MATERIAL3D::GetProperty(int32_t code, void* out) noexcept {
    float* f = static_cast<float*>(out);
    if (code >= 0x4000) {
        int32_t mapIndex = (code - 0x4000) >> 8;
        int32_t field = (code - 0x4000) & 0xFF;
        if (mapIndex >= kMapCount)
            return 0;
        const MAP3D& map = maps[mapIndex];
        // Values go out through the pointer: without one nothing is written and the answer is 0.
        if (field >= 1 && field <= 8 && !out)
            return 0;
        if (field == 1)
            *static_cast<int32_t*>(out) = map.kind;
        else if (field >= 2 && field <= 7)
            *f = map.values[field - 2];
        else if (field == 8)
            *static_cast<const char**>(out) = map.fileName;
        return 1;
    }
    auto put3 = [&](const VECTOR3D& c) {
        if (!f)
            return 0;
        f[0] = c.x;
        f[1] = c.y;
        f[2] = c.z;
        return 1;
    };
    auto put = [&](float v) {
        if (!f)
            return 0;
        *f = v;
        return 1;
    };
    switch (code) {
    case 200:
        return put3(ambient);
    case 201:
        return put3(diffuse);
    case 202:
        return put3(specular);
    case 215:
        return put3(emissive);
    case 203:
        return int32_t(materialFlags);
    case 204:
    case 214:
        // Hands out the stored pointer and not a copy. It stays valid until the file name is
        // replaced or the material is destroyed; the folder from code 225 behaves the same way.
        if (!out)
            return 0;
        *static_cast<const char**>(out) = maps[code == 204 ? 0 : 1].fileName;
        return 1;
    case 205:
    case 206:
    case 207:
    case 208:
        return put(maps[0].values[code - 205]);
    case 209:
        return param209;
    case 210:
        return put(opacity);
    case 211:
        return put(param211);
    case 213:
        return put(param213);
    case 222:
        return put(param222);
    case 216:
        return (materialFlags & 0x8) ? 1 : 0;
    case 217:
        return (materialFlags & 0x10) ? 1 : 0;
    case 218:
        return (materialFlags & 0x20) ? 0 : 1;
    case 219:
        return (materialFlags & 0x40) ? 0 : 1;
    case 220:
        return put(specularLevel);
    case 221:
        return put(shininess);
    case 223:
        return (materialFlags & 0x4) ? 1 : 0;
    case 224:
        return put(float(ExponentFromShininess(std::min(shininess, 1.0f))));
    case 225:
        if (!out)
            return 0;
        *static_cast<const char**>(out) = mapFolder;
        return 1;
    case 227:
        if (!out)
            return 0;
        std::memcpy(out, param227, sizeof param227);
        return 1;
    case 228:
    case 229:
    case 230:
    case 231:
        return put(param228[code - 228]);
    default:
        return TNODE3D<e3_MATERIAL>::GetProperty(code, out);
    }
}

// ---- lights and dummies

LIGHT3D::LIGHT3D(TSCENE3D* owner) {
    node.nodeType = kE3Light;
    node.scene = owner;
}

void LIGHT3D::Release() noexcept {
    TSCENE3D* s = node.scene;
    // A light that isn't in its scene's list is left untouched. RemoveNode has to come first,
    // since it reports and unlinks a node that must still exist; the list then deletes it.
    if (!s || s->lights->IndexOf(static_cast<e3_GENERIC*>(this)) < 0)
        return;
    s->RemoveNode(this);
    s->lights->Free(static_cast<e3_GENERIC*>(this));
}

int32_t LIGHT3D::SetProperty(int32_t code, intptr_t value) noexcept {
    const float* f = reinterpret_cast<const float*>(value);
    if (code == 400) {
        // Neither colour nor intensity calls Update here, so the active mark reflects them only
        // after the next Update.
        if (f)
            color.Set(f[0], f[1], f[2]);
        return 1;
    }
    if (code == 401) {
        if (f)
            intensity = *f;
        return 1;
    }
    return TSPATIAL3D<e3_LIGHT>::SetProperty(code, value);
}

int32_t LIGHT3D::GetProperty(int32_t code, void* out) noexcept {
    float* f = static_cast<float*>(out);
    if ((code == 400 || code == 401) && !f)
        return 0;
    if (code == 400) {
        f[0] = color.x;
        f[1] = color.y;
        f[2] = color.z;
        return 1;
    }
    if (code == 401) {
        *f = intensity;
        return 1;
    }
    return TSPATIAL3D<e3_LIGHT>::GetProperty(code, out);
}

void LIGHT3D::Update(int32_t) noexcept {
    bool black = color.x == 0 && color.y == 0 && color.z == 0;
    // Being hidden, having no intensity or being black each switches the light off.
    active = ((node.flags & 0x1) || intensity == 0 || black) ? 0 : 1;
    // A directional light needs some direction, so an all-zero one becomes the z axis.
    if (lightType == kLightDirectional && direction.x == 0 && direction.y == 0 && direction.z == 0)
        direction.Set(0, 0, 1);
    auto aimAtTarget = [&] {
        NODEDATA3D* t = target ? NodeData(static_cast<e3_GENERIC*>(target)) : nullptr;
        if (!t)
            return;
        // Row 3 of the matrix holds the translation, which is where the target stands. The
        // direction runs from the light to that point; without a target the direction already set
        // is kept.
        const MATRIX3D& m = t->transform.matrix;
        VECTOR3D p{float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
        direction.Subtract(p, position);
    };
    if (lightType == kLightSpot) {
        // falloff and hotspot are full cone angles in radians, and the cosine is taken of the half
        // angle to the axis. A falloff of 90 degrees and a hotspot of 60 give 0.7071 and 0.8660, a
        // difference of 0.1589.
        cosFalloff = std::cos(falloff * 0.5f);
        cosHotspot = std::cos(hotspot * 0.5f);
        cosDifference = cosHotspot - cosFalloff;
        aimAtTarget();
    } else if (lightType != kLightDirectional) {
        aimAtTarget();
    }
    ::TransformPoints(node.transform.matrix, &position, &worldPosition, 1);
    TransformVectors(node.transform.matrix, &direction, &worldDirection, 1);
}

DUMMY3D::DUMMY3D(TSCENE3D* owner) {
    node.nodeType = kE3Dummy;
    node.scene = owner;
}

void DUMMY3D::Release() noexcept {
    TSCENE3D* s = node.scene;
    // A dummy is in no list but nodes, which RemoveNode clears, so it must be deleted here by
    // hand.
    if (s)
        s->RemoveNode(this);
    delete this;
}

// ---- the scene

TSCENE3D::TSCENE3D() {
    cameraTransform = new CAMERATRANSFORM;
    sceneFlags = kSceneChanged;
    // Settings and palette are borrowed, not owned, and the destructor leaves them alone. Both
    // must be in place before the first CreateMaterial below, because it reads the settings flags
    // and the palette colours.
    settings = SettingsOverride() ? SettingsOverride() : &DefaultSettings();
    palette = PaletteOverride() ? PaletteOverride() : &DefaultPalette();
    lights = new TOBJ3DCollection;
    defaultLights = new TOBJ3DCollection;
    objects = new TOBJ3DCollection;
    materials = new TOBJ3DCollection;
    cameras = new TOBJ3DCollection;
    nodes = new TOBJ3DCollection;
    extraList = new TCollection(10, 10);
    objectsView = new E3_COLLECTION(objects, false, NodeName);
    lightsView = new E3_COLLECTION(lights, false, NodeName);
    camerasView = new E3_COLLECTION(cameras, false, NodeName);
    nodesView = new E3_COLLECTION(nodes, false, NodeName);
    materialsView = new E3_COLLECTION(materials, false, NodeName);
    ApplySettings();
    uint32_t quiet = sceneFlags & kSceneNoCreationNotices;
    // Made first, so the default material takes index 0. The clean-up methods rely on this and
    // start at index 1.
    defaultMaterial = AsMaterial(CreateMaterial());
    sceneFlags |= quiet;
    pool = new MemPool(0, 64000);
    sceneFlags |= 0x20;
    viewAngles[0] = settings->viewAngleX;
    viewAngles[1] = settings->viewAngleY;
    viewAngles[2] = 0;
}

void TSCENE3D::ApplySettings() {
    // Clears the display mode bits so that one entry of the table can be set below. Mode 2 sets
    // 0x80 and mode 6 sets 0x8000 with 0x20; a mode outside 0 to 7 leaves the cleared bits off.
    options &= ~(0x4u | 0x8u | 0x10u | 0x20u | 0x80u);
    uint32_t f = uint32_t(settings->flags);
    options = (options & ~(0x40u | 0x100u | 0x600u | 0x10000u | 0x80000u | 0x4000u)) |
              (f & (0x40u | 0x100u | 0x600u | 0x10000u | 0x80000u | 0x4000u | 0x20000u | 0x800u));
    static const uint32_t kModes[] = {0x4, 0x8, 0x80, 0x10, 0x20, 0x1020, 0x8020, 0x9020};
    int32_t mode = settings->displayMode;
    if (mode >= 0 && mode < 8)
        options |= kModes[mode];
}

TSCENE3D::~TSCENE3D() {
    FreeText(fileTitle);
    fileTitle = nullptr;
    // The plug-ins, the file type's reader and the notify callback are told while the lists are
    // still whole, so they can look at the scene one last time.
    NotifyPlugins(kE3NoticeSceneDeleted, reinterpret_cast<intptr_t>(this), 0);
    // The reader gets command 4 and a null stream here, unlike the command 1 it gets for reading;
    // it must not expect data.
    if (fileType && fileType->reader)
        fileType->reader(nullptr, this, fileType->readerData, 4);
    if (notify)
        notify(this, 100, 0, 0, nullptr);
    // A key frame whose command callback was replaced goes now.
    if (keyFrame)
        keyFrame->Release();
    // The viewer's own camera lives outside the lists.
    if (viewCamera && cameras->IndexOf(static_cast<e3_GENERIC*>(viewCamera)) < 0)
        delete static_cast<CAMERA3D*>(viewCamera);
    viewCamera = nullptr;
    // Objects, lights and cameras are freed by their own lists, but dummies are found only in
    // nodes. This loop has to run before those lists are deleted, because NodeData looks into each
    // item.
    for (int32_t i = 0; i < nodes->count; ++i) {
        NODEDATA3D* d = NodeData(nodes->At(i));
        if (d && d->nodeType == kE3Dummy)
            delete static_cast<e3_GENERIC*>(nodes->At(i));
    }
    // Emptied without freeing. Otherwise deleting nodes would delete again what the other lists
    // own.
    nodes->RemoveAll();
    delete objects;
    delete materials;
    delete cameras;
    delete lights;
    delete nodes;
    delete defaultLights;
    delete objectsView;
    delete lightsView;
    delete camerasView;
    delete nodesView;
    delete materialsView;
    FreeText(secondFile);
    FreeText(sourceName);
    FreeText(importFolder);
    delete pool;
    // Bit 0x200000 says that the description is a heap copy of this scene. Without it the text
    // belongs to someone else and must not be freed.
    if (options & 0x200000u)
        FreeText(description);
    FreeText(importNotes);
    extraList->RemoveAll();
    delete extraList;
    delete cameraTransform;
    delete[] viewPoints;
}

void TSCENE3D::AnnounceCreation(intptr_t value) {
    if (!(sceneFlags & kSceneNoCreationNotices))
        NotifyPlugins(kE3NoticeCreated, reinterpret_cast<intptr_t>(this), value);
}

e3_OBJECT* TSCENE3D::CreateObject() noexcept {
    auto* o = new (std::nothrow) TOBJ3D;
    if (!o)
        return nullptr;
    o->node.scene = this;
    // The objects list owns the new object; the entry in nodes is a second reference that makes it
    // visible to parent links and enumeration.
    objects->Insert(static_cast<e3_GENERIC*>(o));
    nodes->Insert(static_cast<e3_GENERIC*>(o));
    // Notices for objects and materials carry the scene as their value, whereas those for lights,
    // cameras and dummies carry the new node.
    AnnounceCreation(reinterpret_cast<intptr_t>(this));
    return o;
}

e3_MATERIAL* TSCENE3D::CreateMaterial() noexcept {
    auto* m = new (std::nothrow) MATERIAL3D(this);
    if (!m)
        return nullptr;
    if (settings->flags & 0x1000000)
        m->materialFlags |= 0x10;
    // While a file is merged, materials remember the folder it came from, which ImportFile sets
    // just for the time of the read.
    if ((options & kOptionImporting) && importFolder)
        m->mapFolder = CopyText(importFolder);
    materials->Insert(static_cast<e3_GENERIC*>(m));
    AnnounceCreation(reinterpret_cast<intptr_t>(this));
    return m;
}

e3_LIGHT* TSCENE3D::CreateLight() noexcept {
    auto* l = new (std::nothrow) LIGHT3D(this);
    if (!l)
        return nullptr;
    lights->Insert(static_cast<e3_GENERIC*>(l));
    nodes->Insert(static_cast<e3_GENERIC*>(l));
    AnnounceCreation(reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(l)));
    return l;
}

// Adds a camera without a notice; CreateCamera is the variant that announces it. With frame set,
// FrameScene adjusts the camera before it joins the lists.
CAMERA3D* TSCENE3D::CreateCameraNode(bool frame) {
    auto* c = new (std::nothrow) CAMERA3D(this);
    if (!c)
        return nullptr;
    if (frame)
        FrameScene(*this, *c);
    cameras->Insert(static_cast<e3_GENERIC*>(c));
    nodes->Insert(static_cast<e3_GENERIC*>(c));
    return c;
}

e3_CAMERA* TSCENE3D::CreateCamera() noexcept {
    CAMERA3D* c = CreateCameraNode(false);
    if (c)
        AnnounceCreation(reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(c)));
    return c;
}

e3_DUMMY* TSCENE3D::CreateDummy() noexcept {
    auto* d = new (std::nothrow) DUMMY3D(this);
    if (!d)
        return nullptr;
    nodes->Insert(static_cast<e3_GENERIC*>(d));
    AnnounceCreation(reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(d)));
    return d;
}

// Memory comes zeroed from the scene's pool and is given back when the destructor deletes the
// pool, so callers must not free single blocks. A size of zero or less gives null.
void* TSCENE3D::Allocate(int32_t bytes) noexcept {
    if (bytes <= 0)
        return nullptr;
    if (!pool)
        pool = new (std::nothrow) MemPool(0, 64000);
    return pool ? pool->AllocZeroed(size_t(bytes)) : nullptr;
}

// Unlinks a node but doesn't delete it or take it out of its typed list; that is left to the
// caller, who must do it afterwards.
void TSCENE3D::RemoveNode(e3_NODE* node) {
    void* item = static_cast<e3_GENERIC*>(node);
    NotifyPlugins(kE3NoticeRemoved, reinterpret_cast<intptr_t>(this), reinterpret_cast<intptr_t>(item));
    if (notify)
        notify(this, 17, reinterpret_cast<intptr_t>(item), 0, nullptr);
    // Children lose their parent link and become top-level nodes, as it would otherwise point to a
    // deleted node. The selection is cleared for the same reason.
    for (int32_t i = 0; i < nodes->count; ++i) {
        NODEDATA3D* d = NodeData(nodes->At(i));
        if (d && d->parent == node)
            d->parent = nullptr;
    }
    if (selectedNode == node)
        selectedNode = nullptr;
    nodes->Remove(item);
}

namespace {

// Codes 16, 17, 18 and 20 keep four consecutive values of the settings record.
int32_t SettingsSlot(int32_t code) {
    // Codes 16, 17 and 18 give slots 0, 1 and 2. Code 20 takes slot 3, as 19 is not one of these
    // codes.
    return code == 20 ? 3 : code - 16;
}

} // namespace

int32_t TSCENE3D::SetProperty(int32_t code, intptr_t value) noexcept {
    // While a file is being merged, several codes are accepted without effect so that the incoming
    // file can't replace the scene's own description, counter2, view plane, view angles or path
    // text. Most of them still answer 1, so the reader carries on as normal; code 11 answers 0.
    bool importing = options & kOptionImporting;
    const float* f = reinterpret_cast<const float*>(value);
    switch (code) {
    case kImportNotesProperty:
        FreeText(importNotes);
        importNotes = value ? CopyText(reinterpret_cast<const char*>(value)) : nullptr;
        return 1;
    case 0:
        counter = int32_t(value);
        return 1;
    case 1:
        if (importing)
            return 1;
        // The previous text is freed only if it was a copy made for this scene. The new one is a
        // copy, so the ownership bit is set for the next change and the destructor.
        if (options & 0x200000u)
            FreeText(description);
        description = CopyText(reinterpret_cast<const char*>(value));
        options |= 0x200000u;
        return 1;
    case 2:
        // Adds to the counter and returns the new total, not a success mark; a negative value
        // counts down.
        counter += int32_t(value);
        return counter;
    case 3:
        if (!importing)
            counter2 = int32_t(value);
        return 1;
    case 4:
        notify = reinterpret_cast<E3_SCENENOTIFY>(value);
        return 1;
    case 5:
        if (!importing)
            viewPlane = int32_t(value);
        return 1;
    case 6:
        if (!importing && f)
            std::memcpy(viewAngles, f, sizeof viewAngles);
        return 1;
    case 7:
        if (f)
            ambientLight2.Set(f[0], f[1], f[2]);
        return 1;
    case 8:
        if (!importing)
            SetReaderPathText(reinterpret_cast<const char*>(value));
        return 1;
    case 11:
        if (importing)
            return 0;
        FreeText(fileTitle);
        fileTitle = CopyText(reinterpret_cast<const char*>(value));
        return value ? 1 : 0;
    case 12: {
        const char* text = reinterpret_cast<const char*>(value);
        if (!text)
            return 0;
        // Appends to the title. For "AB" and "CDE" the size is 2 + 3 + 1 = 6, and copying b + 1
        // characters brings the terminator along. The old title is freed only after the join, so a
        // failed allocation leaves it intact.
        size_t a = fileTitle ? std::strlen(fileTitle) : 0;
        size_t b = std::strlen(text);
        char* joined = new (std::nothrow) char[a + b + 1];
        if (!joined)
            return 0;
        if (a)
            std::memcpy(joined, fileTitle, a);
        std::memcpy(joined + a, text, b + 1);
        FreeText(fileTitle);
        fileTitle = joined;
        return 1;
    }
    case 13:
        options |= 0x4000000u;
        return 1;
    case 15:
        FreeText(secondFile);
        secondFile = CopyText(reinterpret_cast<const char*>(value));
        return 1;
    case 16:
    case 17:
    case 18:
    case 20:
        // Written into the settings record that the scene merely borrows, so anyone else using
        // that record sees the new value too.
        if (const auto* v = reinterpret_cast<const int32_t*>(value))
            settings->reserved[SettingsSlot(code)] = *v;
        return 1;
    case 22:
    case 23:
        // The view size in pixels; the viewer takes it up when it next prepares.
        if (!f || !(*f >= 1.0f && *f <= 65536.0f))
            return 0;
        viewSize[code - 22] = *f;
        sceneFlags &= ~kSceneViewerReady;
        return 1;
    default:
        return 0;
    }
}

int32_t TSCENE3D::GetProperty(int32_t code, void* out) noexcept {
    switch (code) {
    case kImportNotesProperty: {
        auto* text = static_cast<E3_TEXTBUFFER*>(out);
        if (text && text->buffer && text->capacity > 0)
            CopyTextInto(text->buffer, size_t(text->capacity), importNotes ? importNotes : "");
        // Returns the full length even if the copy was cut, or if no buffer was given, so a caller
        // can ask first and then supply length + 1 characters.
        return importNotes ? int32_t(std::strlen(importNotes)) : 0;
    }
    case 0:
        return counter;
    case 1: {
        auto* text = static_cast<E3_TEXTBUFFER*>(out);
        if (text && text->buffer && text->capacity > 0)
            CopyTextInto(text->buffer, size_t(text->capacity), description ? description : "");
        return 0;
    }
    case 3:
        return counter2;
    case 5:
        return viewPlane;
    case 6:
        if (!out)
            return 0;
        std::memcpy(out, viewAngles, sizeof viewAngles);
        return 1;
    case 7:
        if (!out)
            return 0;
        std::memcpy(out, &ambientLight2, sizeof(float) * 3);
        return 1;
    case 16:
    case 17:
    case 18:
    case 20: {
        int32_t v = settings->reserved[SettingsSlot(code)];
        if (out)
            std::memcpy(out, &v, sizeof v);
        return v;
    }
    case 21: {
        if (!out)
            return 0;
        // The setting is kept in degrees and handed out in radians: 30 becomes about 0.5236.
        float angle = float(double(settings->smoothingAngle) * 3.14159265358979323846 / 180.0);
        std::memcpy(out, &angle, sizeof angle);
        return 1;
    }
    case 22:
    case 23:
        if (!out)
            return 0;
        std::memcpy(out, &viewSize[code - 22], sizeof(float));
        return 1;
    default:
        return 0;
    }
}

namespace {

TOBJ3D* Obj(e3_OBJECT* o) {
    return static_cast<TOBJ3D*>(o);
}

TOBJ3D* ObjectAt(TCollection* list, int32_t i) {
    return static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(list->At(i)));
}

MATERIAL3D* MaterialAt(TCollection* list, int32_t i) {
    return static_cast<MATERIAL3D*>(static_cast<e3_GENERIC*>(list->At(i)));
}

} // namespace

int32_t TSCENE3D::DropUnreferencedMaterials() noexcept {
    // Works as mark and sweep, with each material's userData as the mark, so whatever a caller
    // kept there is lost and ends as 0. With fewer than two materials there is at most the default
    // one, which is kept.
    if (materials->count < 2)
        return 0;
    for (int32_t i = 0; i < materials->count; ++i)
        MaterialAt(materials, i)->node.userData = 0;
    auto mark = [](e3_MATERIAL* m) {
        if (m)
            AsMaterial(m)->node.userData = 1;
    };
    for (int32_t i = 0; i < objects->count; ++i) {
        TOBJ3D* o = ObjectAt(objects, i);
        // Faces and polygons each carry a material of their own, and both have to be marked or a
        // material still in use would be freed.
        for (uint32_t k = 0; k < o->faceCount; ++k)
            mark(o->faces[k].data.material);
        for (uint32_t k = 0; k < o->polygonCount; ++k)
            mark(o->polygons[k].data.material);
    }
    int32_t dropped = 0;
    // Runs backwards because freeing an entry shifts the later ones down. Index 0, the default
    // material, is kept even when unused.
    for (int32_t i = materials->count - 1; i >= 1; --i) {
        MATERIAL3D* m = MaterialAt(materials, i);
        if (!m->node.userData) {
            materials->AtFree(i);
            ++dropped;
        }
    }
    for (int32_t i = 0; i < materials->count; ++i)
        MaterialAt(materials, i)->node.userData = 0;
    return dropped;
}

int32_t TSCENE3D::MergeDuplicateMaterials() noexcept {
    if (materials->count <= 2)
        return 0;
    for (int32_t i = 0; i < materials->count; ++i)
        MaterialAt(materials, i)->node.userData = 0;
    int32_t merged = 0;
    for (int32_t i = 1; i < materials->count; ++i) {
        MATERIAL3D* a = MaterialAt(materials, i);
        // A material already matched to an earlier one is skipped, so the kept material of a group
        // never has a mark itself. If 1, 2 and 3 are equal, both 2 and 3 point to 1 and merged is
        // 2. One step of redirection is therefore enough.
        if (a->node.userData)
            continue;
        for (int32_t j = i + 1; j < materials->count; ++j) {
            MATERIAL3D* b = MaterialAt(materials, j);
            if (!b->node.userData && a->Equals(*b)) {
                b->node.userData = reinterpret_cast<intptr_t>(a);
                ++merged;
            }
        }
    }
    if (!merged)
        return 0;
    // For a duplicate, userData holds the address of the material that replaces it; for a kept one
    // it is 0 and the reference stays.
    auto redirect = [](e3_MATERIAL*& m) {
        if (m && AsMaterial(m)->node.userData)
            m = reinterpret_cast<MATERIAL3D*>(AsMaterial(m)->node.userData);
    };
    for (int32_t i = 0; i < objects->count; ++i) {
        TOBJ3D* o = ObjectAt(objects, i);
        for (uint32_t k = 0; k < o->faceCount; ++k)
            redirect(o->faces[k].data.material);
        for (uint32_t k = 0; k < o->polygonCount; ++k)
            redirect(o->polygons[k].data.material);
    }
    // Only now, with every face and polygon redirected, can the duplicates be freed. The remaining
    // materials have userData 0.
    for (int32_t i = materials->count - 1; i >= 1; --i)
        if (MaterialAt(materials, i)->node.userData)
            materials->AtFree(i);
    return merged;
}

int32_t TSCENE3D::AddImageFile(const char* name, const char* path, int32_t value) noexcept {
    // Follows the next field of the last entry visited, so a new entry can be hung on the end, or
    // on the list head when the list is empty.
    IMAGEFILE3D** link = &imageFiles;
    for (IMAGEFILE3D* e = imageFiles; e; e = e->next) {
        link = &e->next;
        bool match;
        if (e->name && name) {
            if (EqualIgnoringCase(e->name, name)) {
                // An entry known by name alone takes on the path that is now supplied, instead of
                // a second entry being made.
                if (!e->path) {
                    e->path = pool ? pool->DuplicateText(path) : nullptr;
                    return 1;
                }
                // The same name with a different path is a different file and gets its own entry;
                // a missing path matches.
                match = !path || EqualIgnoringCase(path, e->path);
            } else {
                match = false;
            }
        } else {
            // With a name missing on either side the path decides, and a missing path on either
            // side counts as a match.
            match = !path || !e->path || EqualIgnoringCase(path, e->path);
        }
        if (match)
            return ++e->useCount;
    }
    auto* entry = static_cast<IMAGEFILE3D*>(Allocate(sizeof(IMAGEFILE3D)));
    if (!entry)
        return 0;
    entry->value = value;
    // The pool surely exists here, as Allocate has just succeeded with it.
    entry->path = pool->DuplicateText(path);
    const char* shown = name;
    // Without a name, the part after the last backslash is used: "maps\wood.bmp" gives "wood.bmp",
    // and a path with no backslash is taken whole.
    if (!shown && path) {
        const char* slash = std::strrchr(path, '\\');
        shown = slash ? slash + 1 : path;
    }
    entry->name = pool->DuplicateText(shown);
    *link = entry;
    return 1;
}

int32_t TSCENE3D::GetBounds(BOX3D* box, int32_t includeHidden) noexcept {
    if (!box)
        return 0;
    box->Zero();
    bool any = false;
    for (int32_t i = 0; i < objects->count; ++i) {
        TOBJ3D* o = ObjectAt(objects, i);
        // Hidden objects count only if includeHidden is exactly 1; other nonzero values leave them
        // out.
        if (!o->vertexCount || !o->vertices || ((o->node.flags & 0x1) && includeHidden != 1))
            continue;
        MATRIX3D world = WorldMatrix(o->node);
        for (uint32_t k = 0; k < o->vertexCount; ++k) {
            VECTOR3D p;
            ::TransformPoints(world, &o->vertices[k], &p, 1);
            if (!any) {
                box->minPoint = box->maxPoint = p;
                any = true;
            } else {
                box->ExtendByPoint(p);
            }
        }
    }
    // A scene that is a single point would give a box of no size. Widening it by 0.01 on both
    // sides gives FitMatrix an extent to divide by. A box that is flat in just one or two
    // directions is left as it is.
    if (any && VECTOR3D::Equal(box->minPoint, box->maxPoint)) {
        box->minPoint.SubtractScalar(0.01f);
        box->maxPoint.AddScalar(0.01f);
    }
    return any ? 1 : 0;
}

int32_t TSCENE3D::FitMatrix(MATRIX3D* m, float size, int32_t flags) noexcept {
    BOX3D box;
    if (!m || !GetBounds(&box, 1))
        return 0;
    VECTOR3D side;
    side.Subtract(box.maxPoint, box.minPoint);
    float largest = std::max(side.x, std::max(side.y, side.z));
    // Guards the division below, and being negated it also turns away NaN.
    if (!(largest > 0))
        return 0;
    MatrixIdentity(*m);
    if (flags & 0x1) {
        // The centre is negated to move it to the origin, and that move is entered before the
        // scale. For a longest side from 0 to 10 and a size of 2, the shift is -5 and the factor
        // 0.2.
        VECTOR3D centre{-(box.minPoint.x + box.maxPoint.x) / 2, -(box.minPoint.y + box.maxPoint.y) / 2,
                        -(box.minPoint.z + box.maxPoint.z) / 2};
        MatrixTranslate(*m, centre);
    }
    float s = size / largest;
    VECTOR3D factor{s, s, s};
    MatrixScale(*m, factor);
    return 1;
}

e3_COLLECTION* TSCENE3D::GetUsedMaterials() noexcept {
    auto* list = new (std::nothrow) TCollection(10, 10);
    if (!list)
        return nullptr;
    e3_MATERIAL* last = nullptr;
    for (int32_t i = 0; i < objects->count; ++i)
        CollectMaterials(*ObjectAt(objects, i), 0x3, *list, last);
    return MaterialsView(list);
}

namespace {

bool Passes(void* item, int32_t filter) {
    NODEDATA3D* d = NodeData(item);
    if (!d || d->nodeType == kE3Material)
        return false;
    // The three low bits together mean every node kind, so 0x7 lets dummies through even though
    // their own bit 0x8 is clear. Materials were already refused above, whatever the filter.
    if ((filter & 0x7) == 0x7)
        return true;
    switch (d->nodeType) {
    case kE3Object:
        return filter & 0x1;
    case kE3Light:
        return filter & 0x2;
    case kE3Camera:
        return filter & 0x4;
    case kE3Dummy:
        return filter & 0x8;
    default:
        return false;
    }
}

int32_t Enumerate(TSCENE3D& s, e3_NODE* parent, int32_t filter, E3_NODECALLBACK callback, void* user,
                  int32_t depth) {
    // A parent chain deeper than the node count is a loop.
    if (depth > s.nodes->count)
        return 1;
    // The children are listed before any callback runs, so a callback may add nodes without
    // upsetting this scan. It must not delete a sibling that is still waiting in the list.
    std::vector<void*> children;
    for (int32_t i = 0; i < s.nodes->count; ++i) {
        NODEDATA3D* d = NodeData(s.nodes->At(i));
        if (d && d->parent == parent &&
            s.nodes->At(i) != static_cast<void*>(static_cast<e3_GENERIC*>(parent)))
            children.push_back(s.nodes->At(i));
    }
    for (void* child : children) {
        // A node that fails the filter is passed over together with everything below it, since the
        // descent happens only after this test.
        if (!Passes(child, filter))
            continue;
        auto* n = static_cast<e3_NODE*>(static_cast<e3_GENERIC*>(child));
        // A 0 from the callback ends the whole enumeration: each level returns 0 in turn.
        if (!callback(n, user))
            return 0;
        if ((filter & 0x100) && !Enumerate(s, n, filter, callback, user, depth + 1))
            return 0;
    }
    return 1;
}

} // namespace

int32_t TSCENE3D::EnumerateNodes(e3_NODE* parent, int32_t filter, E3_NODECALLBACK callback,
                                 void* user) noexcept {
    if (!callback || !filter)
        return 0;
    // Bit 0x200 offers the starting node itself, before its children, if it passes the filter. A
    // null parent starts from the top-level nodes.
    if ((filter & 0x200) && parent && Passes(static_cast<e3_GENERIC*>(parent), filter) &&
        !callback(parent, user))
        return 0;
    return Enumerate(*this, parent, filter, callback, user, 0);
}

int32_t TSCENE3D::SetSelectedNode(e3_NODE* node) noexcept {
    // Null clears the selection. A node that is not in this scene is refused and the old selection
    // stays.
    if (node && nodes->IndexOf(static_cast<e3_GENERIC*>(node)) < 0)
        return 0;
    selectedNode = node;
    return 1;
}

int32_t TSCENE3D::SetPaletteColor(int32_t index, COLORREF3D color) noexcept {
    // The palette has 22 entries, 0 to 21. Materials copy their colours from it in SetDefaults, so
    // existing ones don't change with it.
    if (index < 0 || index > 21)
        return 0;
    palette->colors[index] = color;
    return 1;
}

int32_t TSCENE3D::GetPaletteColor(int32_t index) noexcept {
    if (index < 0 || index > 21)
        return -1;
    return int32_t(palette->colors[index]);
}

void TSCENE3D::Unlock() noexcept {
    // Surplus calls are ignored, so the count can't go negative. After two locks, the first Unlock
    // leaves the option set and the second clears it.
    if (lockCount <= 0)
        return;
    if (--lockCount == 0)
        options &= ~kOptionLocked;
}

void TSCENE3D::AttachObject(TOBJ3D* o) {
    o->node.scene = this;
    // Bit 0x2 marks the parent as having children; MergeFile sets it in the same way for its
    // groups.
    if (NODEDATA3D* p = o->node.parent ? NodeData(static_cast<e3_GENERIC*>(o->node.parent)) : nullptr)
        p->flags |= 0x2;
    // The numbers are cleaned up before anything is computed from them, and the bounds come before
    // the rendering data.
    o->SanitizeNumbers();
    if (MatrixIsIdentity(o->node.transform.matrix, 1e-20))
        o->objectFlags |= 0x2000u;
    o->ComputeBounds();
    // Shades the reader supplied are kept. Otherwise one zeroed entry per vertex is made, and the
    // count is set only if the allocation worked, so the count and array agree.
    if (!o->vertexShades && o->vertexCount) {
        o->vertexShades = new (std::nothrow) SHADE3D[o->vertexCount];
        if (o->vertexShades) {
            std::memset(static_cast<void*>(o->vertexShades), 0, sizeof(SHADE3D) * o->vertexCount);
            o->vertexShadeCount = o->vertexCount;
        }
    }
    o->PrepareRender();
    o->Shade(3);
    statistics.vertices += o->vertexCount;
    statistics.faces += o->faceCount;
    for (uint32_t i = 0; i < o->polygonCount; ++i) {
        if (o->polygons[i].data.polyFlags & 0x1)
            ++statistics.lineItems;
        else
            ++statistics.polygons;
    }
    if (o->hasTransparent)
        options |= kOptionTransparent;
    // Set last, so name changes stay silent during the steps above and FinishLoad passes over this
    // object next time.
    o->node.attached = 1;
}

int32_t TSCENE3D::FinishLoad() noexcept {
    statistics.vertices = 0;
    // Materials come first so that their render colours are ready when the objects are shaded
    // further down. Those already attached are not updated again.
    for (int32_t i = 0; i < materials->count; ++i) {
        MATERIAL3D* m = MaterialAt(materials, i);
        if (m->UsesMap())
            options |= kOptionMapFiles;
        if (!m->node.attached) {
            m->node.scene = this;
            m->Update(0);
            m->node.attached = 1;
        }
    }
    for (int32_t i = 0; i < nodes->count; ++i) {
        NODEDATA3D* d = NodeData(nodes->At(i));
        if (!d || !d->parent)
            continue;
        // A parent outside the nodes list can't be relied on, so the link is cut and the node
        // becomes top-level.
        if (nodes->IndexOf(static_cast<e3_GENERIC*>(d->parent)) < 0) {
            d->parent = nullptr;
            continue;
        }
        e3_NODE* p = d->parent;
        int32_t steps = 0;
        // A sound chain runs out within as many steps as there are nodes. If a parent is still
        // left after count + 1 steps, the chain is a loop and this node's link is cut. With two
        // nodes that are each other's parent, the first is freed after three steps, and the second
        // then has a proper chain and keeps its link.
        while (p && steps <= nodes->count) {
            NODEDATA3D* pd = NodeData(static_cast<e3_GENERIC*>(p));
            p = pd ? pd->parent : nullptr;
            ++steps;
        }
        if (p)
            d->parent = nullptr;
    }
    for (int32_t i = 0; i < lights->count; ++i) {
        auto* l = static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(lights->At(i)));
        if (!l->node.attached) {
            // Remembers the colour the light had when first attached; later calls don't overwrite
            // it.
            l->baseColor = l->color;
            l->node.attached = 1;
        }
    }
    for (int32_t i = 0; i < cameras->count; ++i)
        static_cast<CAMERA3D*>(static_cast<e3_GENERIC*>(cameras->At(i)))->node.attached = 1;
    for (int32_t i = 0; i < objects->count; ++i) {
        TOBJ3D* o = ObjectAt(objects, i);
        if (!o->node.attached) {
            AttachObject(o);
            sceneFlags |= kSceneChanged;
        }
    }
    // Done once per scene. A later merge leaves the saved bounds and the camera's scene box as
    // they were after the first load.
    if (!(sceneFlags & kSceneBoundsDone)) {
        GetBounds(&savedBounds, 1);
        cameraTransform->sceneBounds = savedBounds;
        ShowDefaultMaterials(settings->defaultMaterials != 0);
        sceneFlags |= kSceneBoundsDone;
    }
    return 1;
}

void TSCENE3D::ShowDefaultMaterials(bool on) {
    // Must stay ahead of the loop: switching on twice would back up the default look and lose the
    // real one.
    if (bool(sceneFlags & kSceneDefaultMaterials) == on)
        return;
    for (int32_t i = 0; i < materials->count; ++i) {
        MATERIAL3D* m = MaterialAt(materials, i);
        if (on) {
            delete m->backup;
            // The backup belongs to no scene and no list; only the material refers to it. If it
            // can't be allocated, switching off later leaves that material with the defaults.
            m->backup = new (std::nothrow) MATERIAL3D(nullptr);
            if (m->backup)
                m->backup->CopyFrom(*m);
            m->SetDefaults();
        } else if (m->backup) {
            MATERIAL3D* saved = m->backup;
            m->backup = nullptr;
            // Restores everything CopyFrom covers, so edits made to the material while the
            // defaults were shown are lost.
            m->CopyFrom(*saved);
            delete saved;
        }
        m->Update(0);
    }
    sceneFlags = on ? (sceneFlags | kSceneDefaultMaterials) : (sceneFlags & ~kSceneDefaultMaterials);
    // Objects are updated last, when all materials have their new render values.
    for (int32_t i = 0; i < objects->count; ++i)
        ObjectAt(objects, i)->Update(0x20);
}

void TSCENE3D::ForEachObject(int32_t operation, TOBJ3D* object) {
    auto run = [&](TOBJ3D* o) {
        // Objects with flag 0x4 are passed over, even when named directly. Operations other than
        // 2, 3 and 4 do nothing.
        if (o->node.flags & 0x4)
            return;
        if (operation == 2) {
            o->FlipAll();
        } else if (operation == 3) {
            o->ComputeBounds();
            VECTOR3D size;
            size.Subtract(o->bounds.maxPoint, o->bounds.minPoint);
            // The welding distance is 1/2000 of the object's size on each axis, so an object 100
            // units wide joins vertices up to 0.05 apart in x. The bounds are recomputed first
            // because the size comes from them.
            o->WeldVertices(size.x / 2000, size.y / 2000, size.z / 2000);
        } else if (operation == 4) {
            o->MakeDoubleSided();
        }
    };
    if (object) {
        run(object);
        return;
    }
    for (int32_t i = 0; i < objects->count; ++i)
        run(ObjectAt(objects, i));
}

TOBJ3D* TSCENE3D::MergeFile(TStream* stream, int32_t flags, int32_t type) {
    // The view belongs to the scene and not to the incoming file, so it is saved and put back
    // after the read.
    int32_t savedPlane = viewPlane;
    float savedAngles[3];
    std::memcpy(savedAngles, viewAngles, sizeof savedAngles);
    sceneFlags |= kSceneChanged;
    int32_t before = objects->count;
    std::vector<void*> keptMaterials, keptObjects;
    int32_t materialStart = (flags & 0x10) ? 0 : 1;
    // Flag 0x8 sets the present materials and objects aside so that the reader starts with empty
    // lists. Nothing is freed, and the objects stay in nodes. Flag 0x10 includes the default
    // material, and a fresh one is then made to take its place.
    if (flags & 0x8) {
        while (materials->count > materialStart) {
            // Removing an entry moves the next one into its place, so the same index is read until
            // none are left.
            keptMaterials.push_back(materials->At(materialStart));
            materials->AtRemove(materialStart);
        }
        if (flags & 0x10)
            defaultMaterial = AsMaterial(CreateMaterial());
        for (int32_t i = 0; i < objects->count; ++i)
            keptObjects.push_back(objects->At(i));
        objects->RemoveAll();
        before = 0;
    }
    // The former state of the bit is restored later, so a merge started inside another import
    // doesn't end that import's mode.
    uint32_t wasImporting = options & kOptionImporting;
    options |= kOptionImporting;
    TSCENE3D* self = this;
    // The scene is passed in, so ReadSceneFile treats it as the caller's and won't delete it when
    // the file is empty. Mode 1 probes the content; flag 0x20 makes it 5, which also skips
    // post-processing.
    ReadSceneFile(stream, type, &self, (flags & 0x20) ? 5 : 1);
    viewPlane = savedPlane;
    std::memcpy(viewAngles, savedAngles, sizeof savedAngles);
    options = (options & ~kOptionImporting) | wasImporting;
    std::vector<TOBJ3D*> added;
    // New objects are appended, so they start at the former count, or at 0 when the old ones were
    // set aside. They must be collected before the old ones return below.
    for (int32_t i = before; i < objects->count; ++i)
        added.push_back(ObjectAt(objects, i));
    if (flags & 0x8) {
        // The kept items go back to the positions they had, which moves the new ones behind them.
        for (size_t i = 0; i < keptMaterials.size(); ++i)
            materials->AtInsert(materialStart + int32_t(i), keptMaterials[i]);
        for (size_t i = 0; i < keptObjects.size(); ++i)
            objects->AtInsert(int32_t(i), keptObjects[i]);
    }
    if (added.empty())
        return nullptr;
    TOBJ3D* result = added.front();
    // Flag 0x2 asks for a new object as a group. A single added object gets one only if flag 0x1
    // is set too; otherwise it is the result itself.
    if ((flags & 0x2) && (added.size() > 1 || (flags & 0x1))) {
        result = Obj(CreateObject());
        if (!result)
            return added.front();
    }
    // With flag 0x1 alone, the first added object becomes the parent of the others. Objects that
    // already have a parent in the file keep it, so its hierarchy survives under the group.
    if (flags & 0x3) {
        for (TOBJ3D* o : added)
            if (o != result && !o->node.parent) {
                o->node.parent = result;
                result->node.flags |= 0x2;
            }
    }
    return result;
}

intptr_t TSCENE3D::ImportFile(const char* path, int32_t flags, int32_t type) noexcept {
    if (!path)
        return 0;
    TDOSStream stream(path, 8);
    if (stream.error)
        return 0;
    // The type from the path is a first guess; the content probe in ReadSceneFile may replace it.
    if (!type)
        type = TypeIdOfPath(path);
    char folder[4096];
    FreeText(importFolder);
    importFolder = nullptr;
    if (DirectoryPart(path, folder, sizeof folder)) {
        size_t n = std::strlen(folder);
        // Leaves room for the backslash and the terminator; a longer folder name is kept without
        // the backslash.
        if (n + 2 < sizeof folder) {
            folder[n] = '\\';
            folder[n + 1] = 0;
        }
        importFolder = CopyText(folder);
    }
    TOBJ3D* result = MergeFile(&stream, flags, type);
    // The folder applies to this import alone. Left in place, it would still be there during a
    // later merge and be given to that file's materials.
    FreeText(importFolder);
    importFolder = nullptr;
    // The pointer is returned as an integer, cast through e3_GENERIC like the list items; 0 means
    // nothing was added.
    return reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(result));
}
// The template bodies are in this source file, so the versions other files link to have to be
// produced here. A new node interface needs its own lines. Materials have no place in space and
// get just the TNODE3D part.
template class TNODE3D<e3_OBJECT>;
template class TNODE3D<e3_MATERIAL>;
template class TNODE3D<e3_LIGHT>;
template class TNODE3D<e3_DUMMY>;
template class TSPATIAL3D<e3_OBJECT>;
template class TSPATIAL3D<e3_LIGHT>;
template class TSPATIAL3D<e3_DUMMY>;
template class TNODE3D<e3_CAMERA>;
template class TSPATIAL3D<e3_CAMERA>;
