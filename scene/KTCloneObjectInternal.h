#pragma once
// The guard of the clone's walks through its source, shared by its files.

#include <algorithm>
#include <utility>
#include <vector>

class KTCloneObject;

namespace clonewalk {

// The operations that pass through a source; a clone met again inside its own operation is a cycle.
enum class Walk : int {
    time,
    modes,
    animation,
    bounds,
    tree,
    rays,
    mesh,
    resolve,
    materials,
    drawing,
    drawSelf,
    canDraw,
    modeler,
};

// Enters an operation of a clone; Entered() is false when the clone is already inside it on this thread.
class WalkGuard {
public:
    WalkGuard(const KTCloneObject* clone, Walk walk) {
        const std::pair<const KTCloneObject*, Walk> key{clone, walk};
        auto& active = Active();
        m_entered = std::find(active.begin(), active.end(), key) == active.end();
        if (m_entered)
            active.push_back(key);
    }
    ~WalkGuard() {
        if (m_entered)
            Active().pop_back();
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;
    bool Entered() const { return m_entered; }

private:
    static std::vector<std::pair<const KTCloneObject*, Walk>>& Active() {
        thread_local std::vector<std::pair<const KTCloneObject*, Walk>> active;
        return active;
    }
    bool m_entered;
};

} // namespace clonewalk
