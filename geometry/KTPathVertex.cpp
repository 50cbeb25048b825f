/*
 * Derives corner data from the two edge normals of an outline point and turns it into bevel
 * offsets and shading normals. SetNormal must supply both edge normals before ComputeCorner runs,
 * because the offsets read the corner normal, miter factor and split flag it leaves.
 */
#include "geometry/KTPathVertex.h"

#include <algorithm>
#include <cmath>

const CVector& KTPathVertex::GetNormal(int kind) const {
    return kind == kIncoming ? m_incoming : kind == kOutgoing ? m_outgoing : m_corner;
}

void KTPathVertex::SetNormal(const CVector& normal, int kind) {
    (kind == kIncoming ? m_incoming : kind == kOutgoing ? m_outgoing : m_corner) = normal;
}

void KTPathVertex::ComputeCorner() {
    m_corner = (m_incoming + m_outgoing) * 0.5;
    m_corner.Normalize();
    // The floor of 0.25 limits the miter factor to 4. Normals (0, -1) and (1, 0) give c = 0.7071
    // and a factor of 1.414; that is just above 0.707, so a right angle is not split.
    const double c = std::max(std::fabs(m_corner.Dot(m_outgoing)), 0.25);
    m_miterFactor = 1.0 / c;
    const double z = m_incoming.x * m_outgoing.y - m_incoming.y * m_outgoing.x;
    if (z > 0.0 && c < 0.707)
        SetSplitCorner();
    else
        ClearSplitCorner();
}

CVector KTPathVertex::GetOffset(double distance, int side) const {
    if (IsSplitCorner())
        return EdgeNormal(side) * distance;
    return m_corner * (distance * m_miterFactor);
}

CVector KTPathVertex::GetShadingNormal(int side) const {
    if (IsSmooth() && !IsSplitCorner())
        return m_corner;
    return EdgeNormal(side);
}

CVector KTPathVertex::GetBlendedNormal(int blend, int side) const {
    return BlendNormal(GetShadingNormal(side), blend);
}

CVector KTPathVertex::BlendNormal(const CVector& n, int blend) {
    CVector b;
    switch (blend) {
    case 1:
        b = CVector(0, 0, -1);
        break;
    case 2:
        b = n;
        break;
    case 3:
        b = CVector(0, 0, 1);
        break;
    default:
        break;
    }
    CVector result = (n + b) * 0.5;
    result.Normalize();
    return result;
}

void KTIndexArray::Reverse() {
    std::reverse(m_items.begin(), m_items.end());
    m_items.shrink_to_fit();
    // The next append past the count therefore grows the stated capacity again.
    m_capacity = GetSize();
}

int64_t KTFacePrimitiveArray::GetMemorySize() const {
    int64_t size = 16;
    for (const KTFacePrimitive& face : m_items)
        size += 28 + 16 + int64_t(face.m_indices.GetCapacity()) * 2;
    return size;
}
