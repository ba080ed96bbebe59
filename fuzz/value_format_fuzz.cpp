// The general format of reals against the exact decimal reference, for any 8 bytes taken as a double,
// with both decimal separators.
#include "datasources/VariantText.h"
#include "datasources/tests/RealReference.h"
#include "fuzz/FuzzCheck.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    const char separator = size > sizeof x && (data[sizeof x] & 1) ? ',' : '.';
    char buffer[datasources::kNumberTextMax];
    const std::string got(buffer, datasources::formatReal(x, separator, buffer));
    const std::string want = realreference::referenceFormat(x, separator);
    FUZZ_CHECK(got == want, "%.17g prints %s, the reference %s", x, got.c_str(), want.c_str());
    return 0;
}
