#pragma once
// kit::NumericStringCompare: natural order of song numbers and bar labels.
// Runs of digits compare as numbers ("2" < "10" < "10A" < "11"), other bytes
// compare byte-wise; texts that are equal under that rule ("01" and "1") are
// ordered by their bytes, so two different texts never compare equal and the
// comparator is a strict weak order usable as a std::map key order.
#include <string>

namespace kit {

struct NumericStringCompare {
    bool operator()(const std::string& a, const std::string& b) const;
};

// <0, 0 or >0 like strcmp, in natural order (0 only for identical texts).
int NaturalCompare(const std::string& a, const std::string& b);

}  // namespace kit
