#pragma once
// CBezierLatheToolbar: the lathe editor's tool bar. Only its creation is here.

#include "editors/CBezierToolbar.h"

class CBezierLatheToolbar : public CBezierToolbar {};
