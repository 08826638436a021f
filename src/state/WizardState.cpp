/*
 * Hands out one WizardState, built on first call and reused after.
 */
#include "state/WizardState.h"

namespace quvo {

WizardState& wizardState() {
    static WizardState state;
    return state;
}

} // namespace quvo
