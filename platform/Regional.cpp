/*
 * Keeps the separators as one atomic word, read from the system at first use and replaced whole on
 * refresh, so a reader never sees a mix of old and new characters.
 */
#include "platform/Regional.h"

#include <atomic>
#include <cstdint>

namespace platform {
namespace {

// Time goes in the low byte, decimal next and list above; the unsigned char casts stop a negative
// char from spreading sign bits into the other bytes.
std::uint32_t packed(Separators s) {
    return static_cast<unsigned char>(s.time) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s.decimal)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s.list)) << 16;
}

std::atomic<std::uint32_t>& cached() {
    static std::atomic<std::uint32_t> value{packed(readSeparators())};
    return value;
}

} // namespace

Separators separators() {
    const std::uint32_t v = cached().load(std::memory_order_relaxed);
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF)};
}
void refreshSeparators() {
    cached().store(packed(readSeparators()), std::memory_order_relaxed);
}

} // namespace platform
