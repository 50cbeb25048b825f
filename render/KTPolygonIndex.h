#pragma once
// The vertex ring of a polygon: up to three vertices, each with its packed colour, a level slot,
// a vertex-normal index and its index in the engine's projected vertices.

#include <cstdint>

class KTPolygonIndex {
public:
    static constexpr int kCapacity = 3;

    KTPolygonIndex() = default;
    virtual ~KTPolygonIndex() = default;

    int GetCount() const { return m_count; }
    void RemoveAll() { m_count = 0; }

    // Ignored when three vertices are held; else the vertex is stored with level 0 and counted.
    void AddVertex(int32_t vertex, uint32_t colour) { AddVertex(vertex, -1, colour); }
    void AddVertex(int32_t vertex, int32_t normal, uint32_t colour) {
        if (m_count >= kCapacity)
            return;
        m_vertices[m_count] = vertex;
        m_normals[m_count] = normal;
        m_colours[m_count] = colour;
        m_magnitudes[m_count] = 0;
        ++m_count;
    }
    // Cyclic neighbours of a position; -1 outside 0 .. count - 1.
    int32_t PreviousVertex(int position) const {
        if (!Valid(position))
            return -1;
        return m_vertices[position == 0 ? m_count - 1 : position - 1];
    }
    int32_t NextVertex(int position) const {
        if (!Valid(position))
            return -1;
        return m_vertices[position + 1 == m_count ? 0 : position + 1];
    }
    bool Valid(int position) const { return position >= 0 && position < m_count; }

    uint32_t m_colours[kCapacity] = {};
    int32_t m_magnitudes[kCapacity] = {};
    int32_t m_normals[kCapacity] = {-1, -1, -1};
    int32_t m_count = 0;
    int32_t m_vertices[kCapacity] = {};
};
