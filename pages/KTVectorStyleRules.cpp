/*
 * Maps factors to slider positions and back, and reduces a style set's edges and edge mode to
 * enable flags.
 */
#include "pages/KTVectorStyleRules.h"

#include "movie/KTVectorStyles.h"

double FactorFromSliderPosition(int position) {
    if (position < 50)
        return position / 50.0;
    return (position - 50) / 5.0 + 1.0;
}

int SliderPositionFromFactor(double factor) {
    if (factor < 1.0)
        return int(factor * 50.0);
    // The small addend keeps a sum that rounding left just under a whole number from being
    // truncated one position lower.
    return int((factor - 1.0) * 5.0 + 50.0 + 1e-9);
}

KTEdgeControlStates EdgeControlStates(const KTVectorStyles& styles) {
    KTEdgeControlStates states;
    states.hasEdges = styles.HasEdges();
    const int mode = styles.GetEdgeMode();
    states.penMode = mode == 2;
    states.fromDefaults = mode == 3;
    states.openEdgesEnabled = states.hasEdges && !states.penMode && !states.fromDefaults;
    states.lineEnabled = states.hasEdges && !states.fromDefaults;
    return states;
}
