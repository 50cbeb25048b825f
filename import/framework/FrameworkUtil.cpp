/*
 * Numeric helpers here return fixed fallback values for degenerate input instead of failing, and
 * the text helpers work on plain char buffers without keeping any state. The plane routines build
 * on one another: the cross product is computed once in PlaneFromPoints and the two normal
 * variants reshape its result. Only CopyText allocates, and its result goes back through FreeText.
 */
#include "import/framework/FrameworkUtil.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

double Angle2D(double x, double y) {
    if (x == 0.0 && y == 0.0)
        return 0.0;
    if (x == 0.0)
        return y > 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    // The absolute values give a first-quadrant angle, which the signs then place: (-1, -1) yields
    // a = pi/4 and returns 5pi/4.
    double a = std::atan(std::fabs(y) / std::fabs(x));
    if (y > 0.0)
        return x > 0.0 ? a : std::numbers::pi - a;
    return x > 0.0 ? -a : std::numbers::pi + a;
}

double SafeLog(double x) {
    return x > 0.0 ? std::log(x) : 1e-30;
}

double LogBase(double a, double b) {
    return SafeLog(a) / (b > 0.0 ? SafeLog(b) : 1e-30);
}

double ExponentFromShininess(double s) {
    return 2.0 * std::pow(2.0, 10.0 * s);
}

double ShininessFromExponent(double e) {
    // Inverse of ExponentFromShininess: 0.5 becomes 2 x 2^5 = 64, and log2(32) / 10 gives 0.5
    // again.
    return e < 1e-10 ? 0.0 : std::log2(e / 2.0) / 10.0;
}

int PlaneFromPoints(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, double plane[4]) {
    double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    // The cross product follows the order of the points, so swapping b and c flips the sign of all
    // four plane values.
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Written as a negation so that a NaN length also takes the degenerate branch.
    if (!(length > 0.0)) {
        plane[0] = plane[1] = plane[2] = plane[3] = 1.0;
        return 0;
    }
    // D from the unnormalised determinant, scaled alike.
    double d = -(nx * a.x + ny * a.y + nz * a.z);
    plane[0] = nx / length;
    plane[1] = ny / length;
    plane[2] = nz / length;
    plane[3] = d / length;
    return 1;
}

int PlaneNormalFromPoints(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, double normal[4]) {
    int ok = PlaneFromPoints(a, b, c, normal);
    // The shared routine left D here; overwriting it makes the result a direction, while a
    // degenerate triangle keeps 1 in all four.
    normal[3] = ok ? 0.0 : 1.0;
    return ok;
}

int PlaneNormalFromPoints(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, VECTOR3D& normal) {
    double n[4];
    int ok = PlaneNormalFromPoints(a, b, c, n);
    normal.Set(float(n[0]), float(n[1]), float(n[2]));
    return ok;
}

char* CopyText(const char* text) {
    if (!text || !*text)
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void FreeText(char* text) {
    delete[] text;
}

namespace {
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
} // namespace

void CopyTextInto(char* out, size_t size, const char* text) {
    if (!out || size == 0)
        return;
    size_t length = text ? std::strlen(text) : 0;
    // Size is at least 1 here, so the subtraction cannot wrap.
    if (length > size - 1)
        length = size - 1;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
}

int DirectoryPart(const char* path, char* out, size_t size) {
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    if (!path)
        return 0;
    size_t length = std::strlen(path);
    size_t last = 0;
    bool found = false;
    // Starting at 1 ignores a leading separator: "/a" answers 0, while "a/b/c" stops at 3 and
    // gives "a/b".
    for (size_t i = 1; i < length; ++i)
        if (IsSeparator(path[i])) {
            last = i;
            found = true;
        }
    if (!found)
        return 0;
    size_t copied = last < size - 1 ? last : size - 1;
    std::memcpy(out, path, copied);
    out[copied] = 0;
    return 1;
}

void AppendBackslash(char* path, size_t size) {
    if (!path)
        return;
    size_t length = strnlen(path, size);
    // Two bytes must be free: with size 4, "ab" becomes "ab/" but "abc" stays unchanged.
    if (length == 0 || length + 1 >= size || IsSeparator(path[length - 1]))
        return;
    path[length] = '/';
    path[length + 1] = 0;
}

char* SplitExtension(char* path) {
    if (!path || !*path)
        return nullptr;
    char* dot = std::strrchr(path, '.');
    if (!dot)
        return nullptr;
    *dot = 0;
    // Points into the caller's buffer, so it must not be freed; a trailing dot gives an empty
    // text, not null.
    return dot + 1;
}

const char* SkipSpaces(const char* text) {
    if (!text)
        return text;
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

bool EqualIgnoringCase(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = ca - 'A' + 'a';
        if (cb >= 'A' && cb <= 'Z')
            cb = cb - 'A' + 'a';
        // A shorter text differs here at its terminator, so neither pointer runs past its end.
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}
