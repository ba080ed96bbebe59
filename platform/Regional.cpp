#include "platform/Regional.h"

namespace platform {
namespace {
Separators& cached() {
    static Separators value = readSeparators();
    return value;
}
} // namespace

const Separators& separators() {
    return cached();
}
void refreshSeparators() {
    cached() = readSeparators();
}

} // namespace platform
