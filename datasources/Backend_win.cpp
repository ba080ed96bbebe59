/*
 * On Windows the default backend is always the one that adoBackend returns.
 */
#include "datasources/Backend.h"

#include "datasources/AdoBackend.h"

namespace datasources {

Backend& defaultBackend() {
    return adoBackend();
}

} // namespace datasources
