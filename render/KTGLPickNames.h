#pragma once
// Pick names of OpenGL selection mode: objects are drawn under 32-bit names from this table, never under
// their addresses, and hit records are mapped back to the objects through it. A drawing clears the table
// before it issues names, so names live as long as the hits of that drawing.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// One hit of selection mode: depths as 32-bit fractions and the name stack, bottom first.
struct KTGLHitRecord {
    uint32_t minDepth = 0;
    uint32_t maxDepth = 0;
    std::vector<uint32_t> names;
};

class CDrawingParameters;

class KTGLPickNames {
public:
    // The name of the object in this drawing (1, 2, ... in order of first use); 0 for null.
    uint32_t NameOf(const void* object);
    // The object named, or null for 0 and names this table did not issue.
    void* ObjectOf(uint32_t name) const;
    void Clear();
    size_t GetCount() const { return m_objects.size(); }

    // The hit records of a selection buffer holding hitCount records. A negative count (the buffer
    // overflowed) gives none; records that would run past the buffer are dropped.
    static std::vector<KTGLHitRecord> ReadHits(const uint32_t* buffer, size_t bufferSize, int hitCount);

private:
    std::vector<const void*> m_objects;
    std::unordered_map<const void*, uint32_t> m_names;
};

// The name of an object in the drawing of the parameters: from the table of their GL context, else of
// the current context; 0 without a context.
uint32_t KTGLPickNameOf(const CDrawingParameters* parameters, const void* object);
