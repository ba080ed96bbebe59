#pragma once
#include <string>

namespace platform {

// The operating system's message text for a Windows error code, without a trailing line break;
// empty when the system has none.
std::string systemErrorText(unsigned long code);

} // namespace platform
