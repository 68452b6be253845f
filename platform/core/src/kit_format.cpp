/*
 * Formats printf-style arguments into a std::string by measuring first and printing second.
 */
#include <cstdio>
#include <vector>

#include "kit/format.h"

namespace kit {

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and leaves args for printing.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (needed <= 0) return std::string();
    std::string out(static_cast<size_t>(needed), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

}  // namespace kit
