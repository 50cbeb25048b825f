/*
 * Turns a pattern's value at a point into a colour or a bent normal by blending between stops
 * placed along that value. Stops are themselves maps, so evaluation descends through nested maps
 * until it reaches a base colour or a pattern. The double and float entry points share one set of
 * templates, and the small overloads at the top pick the matching precision. The common base owns
 * the pattern, clones it on copy and stores it after the stop list. Evaluation leaves the map as
 * it is, while IsPlain fills a cached answer that is also copied and stored.
 */
#include "materials/patterns/CMapObject.h"

#include "materials/patterns/CPattern.h"
#include "materials/patterns/PatternForms.h"

KT_IMPLEMENT_SERIAL(CMapObject, CBlendListObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CColorMap, CMapObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CNormalMap, CMapObject, KT_VERSIONABLE_SCHEMA | 1)

namespace {

using patternforms::ReadVersion1;
using patternforms::RealOf;

// The two precisions of the pattern and stop operations.
inline double EvaluateOf(const CPattern& p, const CVector& point) {
    return p.Evaluate(point);
}
inline float EvaluateOf(const CPattern& p, const CSVector& point) {
    return p.EvaluateF(point);
}
inline CVector& ApplyOf(const CPattern& p, CVector& out, const CVector& in) {
    return p.modulators.Apply(out, in);
}
inline CSVector& ApplyOf(const CPattern& p, CSVector& out, const CSVector& in) {
    return p.modulators.ApplyF(out, in);
}
inline bool ColorOf(CBlendObject& o, void* context, const CVector& point, CColor& out) {
    return o.ColorAt(context, point, out);
}
inline bool ColorOf(CBlendObject& o, void* context, const CSVector& point, CColor& out) {
    return o.ColorAtF(context, point, out);
}
inline bool PatternColorOf(CPattern& o, void* context, const CVector& point, CColor& out) {
    return o.ColorAt(context, point, out);
}
inline bool PatternColorOf(CPattern& o, void* context, const CSVector& point, CColor& out) {
    return o.ColorAtF(context, point, out);
}
inline bool NormalOf(CBlendObject& o, void* context, const CVector& point, double amount, CVector& normal) {
    return o.NormalAt(context, point, amount, normal);
}
inline bool NormalOf(CBlendObject& o, void* context, const CSVector& point, float amount, CSVector& normal) {
    return o.NormalAtF(context, point, amount, normal);
}
inline bool PatternNormalOf(CPattern& o, void* context, const CVector& point, double amount,
                            CVector& normal) {
    return o.NormalAt(context, point, amount, normal);
}
inline bool PatternNormalOf(CPattern& o, void* context, const CSVector& point, float amount,
                            CSVector& normal) {
    return o.NormalAtF(context, point, amount, normal);
}
inline bool BlendOf(const CNormalMap& m, void* context, const CVector& point, CVector& normal) {
    return m.BlendNormal(context, point, normal);
}
inline bool BlendOf(const CNormalMap& m, void* context, const CSVector& point, CSVector& normal) {
    return m.BlendNormalF(context, point, normal);
}

// The stops bracketing v; a value that brackets nothing (not a number) takes the first stop.
void Bracket(const CBlendObjectList& stops, float v, CBlendObject*& next, CBlendObject*& previous) {
    stops.FindBracket(v, next, previous);
    // Setting both to the same stop makes callers skip the interpolation and its division. The
    // list must not be empty, which the callers check first.
    if (!next)
        next = previous = static_cast<CBlendObject*>(stops.GetHead());
}

void Lerp(CColor& out, const CColor& from, float t) {
    // Here out comes in as the colour for t = 1, from is the colour for t = 0, and the result
    // replaces out. With from 0.2, out 0.6 and t 0.25 a channel becomes 0.3. The position of out
    // is not blended.
    out.m_red = from.m_red + (out.m_red - from.m_red) * t;
    out.m_green = from.m_green + (out.m_green - from.m_green) * t;
    out.m_blue = from.m_blue + (out.m_blue - from.m_blue) * t;
    out.m_extra = from.m_extra + (out.m_extra - from.m_extra) * t;
    out.m_transparency = from.m_transparency + (out.m_transparency - from.m_transparency) * t;
}

// Every stop's colour at the point, weighted by its position. A zero sum of weights blends nothing:
// out keeps what it held.
template <class V>
void BlendAllStops(const CBlendObjectList& stops, void* context, const V& point, CColor& out) {
    float sum[5] = {0, 0, 0, 0, 0};
    float weight = 0;
    for (KTPosition pos = stops.GetHeadPosition(); pos;) {
        CBlendObject* stop = static_cast<CBlendObject*>(const_cast<KTObject*>(stops.GetNext(pos)));
        CColor c;
        ColorOf(*stop, context, point, c);
        // The position serves as the weight, so a stop at 0 adds nothing. Stops at 0.25 and 0.75
        // with red 1 and 0 give red 0.25.
        const float w = stop->m_position;
        sum[0] += w * c.m_red;
        sum[1] += w * c.m_green;
        sum[2] += w * c.m_blue;
        sum[3] += w * c.m_extra;
        sum[4] += w * c.m_transparency;
        weight += w;
    }
    if (weight == 0)
        return;
    out.Set(sum[0] / weight, sum[1] / weight, sum[2] / weight, sum[3] / weight, sum[4] / weight);
    out.m_position = 0;
}

// The order of the cases matters. Without stops the pattern's own colour is shown, or the base
// colour if there is no pattern; with stops, averaging comes before the pattern is looked at, so
// it works without one; only then does the pattern's value select stops. Each path returns true.
template <class V>
bool MapColor(const CColorMap& map, CPattern* pattern, void* context, const V& point, CColor& out) {
    const CBlendObjectList& stops = map.GetStops();
    if (stops.IsEmpty()) {
        if (pattern) {
            V q;
            ApplyOf(*pattern, q, point);
            PatternColorOf(*pattern, context, q, out);
        } else {
            out = map.baseColor;
        }
        return true;
    }
    if (map.average) {
        BlendAllStops(stops, context, point, out);
        return true;
    }
    if (!pattern) {
        out = map.baseColor;
        return true;
    }
    // The value is taken at the point as given, while the stops below receive the modulated point,
    // so nested maps move along with this map's pattern.
    const RealOf<V> v = EvaluateOf(*pattern, point);
    CBlendObject *next, *previous;
    Bracket(stops, float(v), next, previous);
    V q;
    ApplyOf(*pattern, q, point);
    ColorOf(*next, context, q, out);
    if (previous == next)
        return true;
    CColor c;
    ColorOf(*previous, context, q, c);
    // The share of the next stop: with stops at 0.2 and 0.6 and a value of 0.3, t is 0.25, so a
    // quarter comes from next and three quarters from previous.
    const float t = float((v - RealOf<V>(previous->m_position)) /
                          (RealOf<V>(next->m_position) - RealOf<V>(previous->m_position)));
    Lerp(out, c, t);
    return true;
}

template <class V> void Normalise(V& v) {
    v.Normalize(); // a zero vector stays as it is
}

} // namespace

// Cubic from height h0 with slope s0 at t = 0 to height h1 with slope s1 at t = 1, the slopes
// being per unit of t. From 0 to 1 with both slopes zero, t = 0.25 gives 0.15625 and t = 0.5 gives
// 0.5.
double HermiteStep(double t, double h0, double s0, double h1, double s1) {
    const double dh = h0 - h1;
    return (2 * dh + s0 + s1) * t * t * t - (3 * dh + 2 * s0 + s1) * t * t + s0 * t + h0;
}

// CMapObject

CMapObject::CMapObject(const CMapObject& other) : CBlendListObject(other) {
    // Adds the pattern and the averaging flag to what the base class has copied. The pattern is
    // cloned rather than shared because each map deletes its own.
    AssignFrom(other);
}

CMapObject& CMapObject::operator=(const CMapObject& other) {
    if (this != &other) {
        CBlendListObject::operator=(other);
        AssignFrom(other);
    }
    return *this;
}

CMapObject::~CMapObject() {
    delete pattern;
}

CMapObject& CMapObject::AssignFrom(const CMapObject& other) {
    // Without this test a self-assignment would delete the pattern and then find nothing to clone.
    if (this == &other)
        return *this;
    // The pointer is null while Clone runs, so an exception there leaves no dangling pattern for
    // the destructor to delete.
    DeletePattern();
    if (other.pattern)
        pattern = other.pattern->Clone();
    average = other.average;
    return *this;
}

void CMapObject::SetPattern(CPattern* newPattern) {
    // The map takes ownership of the new pattern, which may be null. Setting the current one again
    // must do nothing, or it would be deleted and then kept.
    if (newPattern == pattern)
        return;
    delete pattern;
    pattern = newPattern;
}

void CMapObject::DeletePattern() {
    delete pattern;
    pattern = nullptr;
}

CBlendObject* CMapObject::Clone() const {
    return new CMapObject(*this);
}

void CMapObject::Serialize(KTArchive& ar) {
    // Each class level writes its own version number before its base's record, so reading must go
    // through the levels in the same order.
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CBlendListObject::Serialize(ar);
        ar << average;
        ar.WriteObject(pattern);
        return;
    }
    ReadVersion1(ar);
    CBlendListObject::Serialize(ar);
    ar >> average;
    // The old pattern goes before the read, so if the read throws, the map is left with no pattern
    // rather than a freed one.
    DeletePattern();
    pattern = ar.ReadOwnedObjectOf<CPattern>(true);
}

// Derived classes call this right after reading the base record, since the base does not know
// which stop class they need. Normal maps later cast their stops without a test and rely on it. On
// a mismatch the list is emptied before the exception leaves.
void CMapObject::CheckStopClass(const KTRuntimeClass* cls) {
    for (KTPosition pos = m_stops.GetHeadPosition(); pos;) {
        if (!m_stops.GetNext(pos)->IsKindOf(cls)) {
            m_stops.DeleteAll();
            ThrowArchiveException(KTArchiveException::badClass);
        }
    }
}

// CColorMap

CColorMap::CColorMap(const CColorMap& other)
    : CMapObject(other), baseColor(other.baseColor), cachedPlain(other.cachedPlain),
      cacheValid(other.cacheValid) {}

CColorMap& CColorMap::operator=(const CColorMap& other) {
    if (this != &other) {
        CMapObject::operator=(other);
        baseColor = other.baseColor;
        cachedPlain = other.cachedPlain;
        cacheValid = other.cacheValid;
    }
    return *this;
}

CBlendObject* CColorMap::Clone() const {
    return new CColorMap(*this);
}

void CColorMap::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CMapObject::Serialize(ar);
        baseColor.Serialize(ar);
        // The cached answer of IsPlain travels with the record, so a map read with cacheValid set
        // answers without looking at its stops or pattern.
        ar << cachedPlain << cacheValid;
        return;
    }
    ReadVersion1(ar);
    CMapObject::Serialize(ar);
    CheckStopClass(KT_RUNTIME_CLASS(CColorMap));
    baseColor.Serialize(ar);
    ar >> cachedPlain >> cacheValid;
}

bool CColorMap::ColorAt(void* context, const CVector& point, CColor& out) {
    return MapColor(*this, pattern, context, point, out);
}

bool CColorMap::ColorAtF(void* context, const CSVector& point, CColor& out) {
    return MapColor(*this, pattern, context, point, out);
}

bool CColorMap::IsPlain() const {
    // A set cache answers at once. Otherwise the stops decide if there are any, and the map is
    // plain only if all of them are; the loop ends at the first that is not.
    if (cacheValid)
        return cachedPlain != 0;
    cacheValid = 1;
    bool plain;
    if (!m_stops.IsEmpty()) {
        plain = true;
        for (KTPosition pos = m_stops.GetHeadPosition(); pos && plain;)
            plain = static_cast<const CBlendObject*>(m_stops.GetNext(pos))->IsPlain();
    } else if (pattern && pattern->IsKindOf(FindRuntimeClass("CImagePattern"))) {
        // An image pattern without stops shows its own colours, so it answers for itself. With
        // another pattern, or none, the base colour decides.
        plain = pattern->IsPlain();
    } else {
        plain = baseColor.IsPlain();
    }
    cachedPlain = plain ? 1 : 0;
    return plain;
}

CColor CColorMap::GetAverageColor() const {
    if (m_stops.IsEmpty())
        return baseColor;
    float sum[5] = {0, 0, 0, 0, 0};
    int count = 0;
    for (KTPosition pos = m_stops.GetHeadPosition(); pos;) {
        const KTObject* stop = m_stops.GetNext(pos);
        if (!stop->IsKindOf(KT_RUNTIME_CLASS(CColorMap)))
            continue;
        const CColor& c = static_cast<const CColorMap*>(stop)->baseColor;
        sum[0] += c.m_red;
        sum[1] += c.m_green;
        sum[2] += c.m_blue;
        sum[3] += c.m_extra;
        sum[4] += c.m_transparency;
        ++count;
    }
    CColor mean;
    if (count > 0)
        mean.Set(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count, sum[4] / count);
    return mean;
}

// CNormalMap

const CVector CNormalMap::SlopeDirectionTable[4] = {
    {double(0.942809f), double(-0.333333f), 0.0},
    {double(-0.471405f), double(-0.333333f), double(0.816497f)},
    {double(-0.471405f), double(-0.333333f), double(-0.816497f)},
    {0.0, 1.0, 0.0},
};

CNormalMap::CNormalMap(const CNormalMap& other)
    : CMapObject(other), amount(other.amount), useSlopes(other.useSlopes), heightSlope(other.heightSlope) {}

CNormalMap& CNormalMap::operator=(const CNormalMap& other) {
    if (this != &other) {
        CMapObject::operator=(other);
        amount = other.amount;
        useSlopes = other.useSlopes;
        heightSlope = other.heightSlope;
    }
    return *this;
}

CBlendObject* CNormalMap::Clone() const {
    return new CNormalMap(*this);
}

void CNormalMap::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CMapObject::Serialize(ar);
        ar << amount << useSlopes;
        heightSlope.Serialize(ar);
        return;
    }
    ReadVersion1(ar);
    CMapObject::Serialize(ar);
    CheckStopClass(KT_RUNTIME_CLASS(CNormalMap));
    ar >> amount >> useSlopes;
    heightSlope.Serialize(ar);
}

bool CNormalMap::NormalAt(void* context, const CVector& point, double a, CVector& normal) {
    // With stops the map bends the normal by its own amount member and ignores the argument; the
    // argument only reaches a pattern used without stops. False means there was neither, and the
    // normal is untouched.
    if (!m_stops.IsEmpty())
        return BlendNormal(context, point, normal);
    if (pattern)
        return pattern->NormalAt(context, point, a, normal);
    return false;
}

bool CNormalMap::NormalAtF(void* context, const CSVector& point, float a, CSVector& normal) {
    if (!m_stops.IsEmpty())
        return BlendNormalF(context, point, normal);
    if (pattern)
        return pattern->NormalAtF(context, point, a, normal);
    return false;
}

bool CNormalMap::BlendNormal(void* context, const CVector& point, CVector& normal) const {
    return Blend(context, point, normal);
}

bool CNormalMap::BlendNormalF(void* context, const CSVector& point, CSVector& normal) const {
    return Blend(context, point, normal);
}

// Reshapes a pattern value into a height through the stops' heightSlope pairs, u being the height
// and v the slope. Without stops the value is the height.
double CNormalMap::SlopeValue(double v) const {
    if (m_stops.IsEmpty())
        return v;
    CBlendObject *next, *previous;
    Bracket(m_stops, float(v), next, previous);
    const CUVVector& n = static_cast<const CNormalMap*>(next)->heightSlope;
    if (next == previous)
        return n.u;
    const CUVVector& p = static_cast<const CNormalMap*>(previous)->heightSlope;
    // Here t runs from next at 0 to previous at 1, the reverse of the colour blend, so the slopes
    // are taken towards falling positions. With next at 0.8, previous at 0.4 and a value of 0.7, t
    // is 0.25; heights 1 and 0 with zero slopes then give 0.84375.
    const double t = (v - next->m_position) / (double(previous->m_position) - next->m_position);
    return HermiteStep(t, n.u, n.v, p.u, p.v);
}

template <class V> void CNormalMap::SlopeMethod(const V& point, V& normal) const {
    using Real = RealOf<V>;
    // The minus sign tilts the normal away from rising height. With amount 1 and a height growing
    // by 3 per unit along y, the four samples together add -0.4 to normal.y.
    const Real s = Real(amount) * Real(-5);
    // The four directions are unit vectors to the corners of a regular tetrahedron and sum to
    // zero, so equal heights cancel out and a flat area leaves the normal's direction alone.
    // Changing one entry would break that balance. The pattern must exist, which Blend ensures
    // before it calls this.
    for (const CVector& d : SlopeDirectionTable) {
        const V sample{point.x + Real(0.02) * Real(d.x), point.y + Real(0.02) * Real(d.y),
                       point.z + Real(0.02) * Real(d.z)};
        const float v = float(EvaluateOf(*pattern, sample));
        const Real h = Real(SlopeValue(v));
        normal.x += h * s * Real(d.x);
        normal.y += h * s * Real(d.y);
        normal.z += h * s * Real(d.z);
    }
    Normalise(normal);
}

template <class V> void CNormalMap::AverageNormals(void* context, const V& point, V& normal) const {
    using Real = RealOf<V>;
    V p = point;
    if (pattern)
        ApplyOf(*pattern, p, point);
    V sum{0, 0, 0};
    Real weight = 0;
    for (KTPosition pos = m_stops.GetHeadPosition(); pos;) {
        CBlendObject* stop = static_cast<CBlendObject*>(const_cast<KTObject*>(m_stops.GetNext(pos)));
        const Real w = stop->m_position;
        // Stops bend the normal in place, so each starts from a fresh copy of the incoming one;
        // otherwise the tilts would pile up from stop to stop. A stop with neither stops nor
        // pattern leaves its copy unbent, and that still counts with its weight.
        V copy = normal;
        NormalOf(*stop, context, p, Real(amount), copy);
        sum.x += w * copy.x;
        sum.y += w * copy.y;
        sum.z += w * copy.z;
        weight += w;
    }
    // If the weights sum to zero, as with a single stop at 0, the incoming normal is kept and only
    // normalised.
    if (weight != 0)
        normal = V{sum.x / weight, sum.y / weight, sum.z / weight};
    Normalise(normal);
}

// Averaging comes first because it needs no pattern. Without averaging or a pattern the normal
// stays exactly as given, yet the result is still true.
template <class V> bool CNormalMap::Blend(void* context, const V& point, V& normal) const {
    using Real = RealOf<V>;
    if (average) {
        AverageNormals(context, point, normal);
        return true;
    }
    if (!pattern)
        return true;
    const bool noStops = m_stops.IsEmpty();
    if (noStops && !useSlopes) {
        // The pattern may bend the normal in its own way, as an image does. One that returns false
        // falls through to the slope method, which samples its value instead.
        if (PatternNormalOf(*pattern, context, point, Real(amount), normal)) {
            Normalise(normal);
            return true;
        }
    }
    if (noStops || useSlopes) {
        SlopeMethod(point, normal);
        return true;
    }
    const Real v = EvaluateOf(*pattern, point);
    CBlendObject *next, *previous;
    Bracket(m_stops, float(v), next, previous);
    // Keeps the incoming normal for the previous stop, because the next stop bends normal in
    // place.
    V saved = normal;
    V q;
    ApplyOf(*pattern, q, point);
    // Calls the stop's blend directly instead of NormalAt, so a stop that has only a pattern uses
    // its own amount, its own slope setting and the slope fallback.
    BlendOf(*static_cast<const CNormalMap*>(next), context, q, normal);
    if (previous != next) {
        BlendOf(*static_cast<const CNormalMap*>(previous), context, q, saved);
        const Real t =
            (v - Real(previous->m_position)) / (Real(next->m_position) - Real(previous->m_position));
        // Mixing two unit vectors shortens the result: halfway between perpendicular normals the
        // length is about 0.707, hence the normalising below.
        normal = V{t * normal.x + (1 - t) * saved.x, t * normal.y + (1 - t) * saved.y,
                   t * normal.z + (1 - t) * saved.z};
    }
    Normalise(normal);
    return true;
}
