#pragma once
// kit::format: printf-style formatting into an std::string. Thread safe,
// allocates, never truncates.
#include <cstdarg>
#include <string>

namespace kit {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

}  // namespace kit
