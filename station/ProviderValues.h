#pragma once
// What both providers share: the station's fault points and integer values as ADO types them.
#include "datasources/DataError.h"
#include "datasources/Variant.h"
#include "station/Faults.h"

#include <cstdint>
#include <new>

namespace station {

// Armed with one of these codes, a fault point fails as the station's own code might, not as a source:
// E_OUTOFMEMORY as an allocation, E_UNEXPECTED with an exception of no type the station knows.
constexpr unsigned long kFaultOutOfMemory = 0x8007000E;
constexpr unsigned long kFaultUnexpected = 0x8000FFFF;
struct UnexpectedFault {};

// A provider error with the code armed at the fault point, when it is armed.
inline void injectedFault(faults::Point point) {
    unsigned long code = 0;
    if (!faults::points().shouldFail(point, code)) return;
    if (code == kFaultOutOfMemory) throw std::bad_alloc();
    if (code == kFaultUnexpected) throw UnexpectedFault{};
    throw datasources::providerError("", static_cast<std::uint32_t>(code));
}

// 32-bit integers as adInteger, larger ones as adBigInt.
inline datasources::Variant integer(std::int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX ? datasources::Variant::int32(static_cast<std::int32_t>(v))
                                            : datasources::Variant::int64(v);
}

} // namespace station
