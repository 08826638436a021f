/*
 * Holds the one shared Forms record, created on first call.
 */
#include "app/Forms.h"

namespace quvo {

Forms& forms() {
    static Forms windows;
    return windows;
}

} // namespace quvo
