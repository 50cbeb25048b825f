#pragma once
// The rules that the vector style pages share (the mesh's styles page and the export edge and fill
// pages): the factor slider's mapping, and which edge controls a set of styles enables. Free of
// windows, so that every page asks the same questions.

class KTVectorStyles;

// Slider position p (5..95): p / 50 below 50, (p − 50) / 5 + 1 from 50 on (0.1 to 10, 1.0 at 50).
double FactorFromSliderPosition(int position);
// The inverse: factor × 50 below 1, (factor − 1) × 5 + 50 from 1 on, truncated.
int SliderPositionFromFactor(double factor);

// What the edge controls show for a set of styles. modeCount: the page's edge modes (the mesh page's
// mode 3 takes the styles' edges from the defaults, so its line controls are off).
struct KTEdgeControlStates {
    bool hasEdges = false;
    bool penMode = false;      // edge mode 2
    bool fromDefaults = false; // edge mode 3
    // Check box 20 (open edges): edges, and neither mode 2 nor 3.
    bool openEdgesEnabled = false;
    // The other two boxes, the width, colour and priority: edges, and not mode 3.
    bool lineEnabled = false;
};
KTEdgeControlStates EdgeControlStates(const KTVectorStyles& styles);
