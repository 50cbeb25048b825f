#pragma once
// The trackball steps of the modeler's camera navigation, shared by the views that orbit and roll a
// camera with the pointer: the point of the virtual ball under a window point, the turn between two
// such points and the roll between two points outside the ball. The dot products are clamped to
// [-1, 1], so rounding never makes an angle NaN, and points that give no axis turn nothing.

#include "foundation/CVector.h"

// The point (dx, dy, z) over the ball of radius min(width, height) / 2 centred in the view, for the
// window point (x, y from the top); z is 0 outside the ball.
CVector KTTrackballPoint(double x, double y, double width, double height);
// The unit vector of v; v itself when it has no length.
CVector KTTrackballNormalised(const CVector& v);
// The turn from the normalised point s to q: the unit axis q x s and the angle in radians; false (no
// turn) when the points give no axis.
bool KTTrackballTurn(const CVector& s, const CVector& q, CVector& axis, double& radians);
// The signed roll in radians from s to q, both flattened into the view plane: positive when the z of
// s x q is positive. 0 when either has no length in the plane.
double KTTrackballRoll(const CVector& s, const CVector& q);
