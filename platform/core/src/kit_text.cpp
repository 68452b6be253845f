/*
 * Orders strings so that digit runs count as numbers, and splits paths into folder and name or
 * into stem and extension.
 */
#include <cctype>

#include "kit/numeric_string_compare.h"
#include "kit/path.h"

namespace kit {
namespace {
// Unlike std::isdigit, this ignores the locale and is defined for negative char values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Returns -1, 0 or 1, with 0 only for identical texts. "a2" comes before "a10" because its digit
// run is shorter.
int NaturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the digit runs as numbers: skip leading zeros, then length, then digits.
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            const size_t li = ei - si, lj = ej - sj;
            // Comparing lengths and digits instead of converting means a run of any length cannot
            // overflow.
            if (li != lj) return li < lj ? -1 : 1;
            for (size_t k = 0; k < li; ++k) {
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        // Compared unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Equal as numbers ("01" and "1"): order by bytes so different texts never tie.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool NumericStringCompare::operator()(const std::string& a, const std::string& b) const {
    return NaturalCompare(a, b) < 0;
}

namespace path {

std::pair<std::string, std::string> split(std::string p) {
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return {std::string(), p};
    std::string folder = p.substr(0, slash);
    // "/file" belongs to the root folder, not to an empty one.
    if (folder.empty()) folder = "/";
    return {folder, p.substr(slash + 1)};
}

std::pair<std::string, std::string> splitext(std::string p) {
    const size_t slash = p.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = p.find_last_of('.');
    // A dot in a folder name or at the start of the file name begins no extension: "a.b/c" and
    // "dir/.rc" have none.
    if (dot == std::string::npos || dot <= nameStart) return {p, std::string()};
    return {p.substr(0, dot), p.substr(dot)};
}

}  // namespace path
}  // namespace kit
