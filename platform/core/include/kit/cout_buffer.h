#pragma once
// kit::CoutBuffer: one console line built in memory and written to standard
// output in one piece, so lines from audio, player and GUI threads never
// interleave. Stream values into it like an std::ostream; `kit::endl` (or the
// destructor, when something is pending) writes the line plus "\n" under a
// process-wide lock. Not real-time safe (it allocates); one object per line,
// owned by the thread that builds it.
#include <ostream>
#include <sstream>
#include <string>

namespace kit {

class CoutBuffer {
public:
    CoutBuffer();
    // Writes to `target` instead of standard output (tests, standard error).
    explicit CoutBuffer(std::ostream& target);
    ~CoutBuffer();
    CoutBuffer(const CoutBuffer&) = delete;
    CoutBuffer& operator=(const CoutBuffer&) = delete;

    template <typename T>
    CoutBuffer& operator<<(const T& value) {
        line_ << value;
        return *this;
    }
    CoutBuffer& operator<<(CoutBuffer& (*manipulator)(CoutBuffer&)) { return manipulator(*this); }
    CoutBuffer& operator<<(std::ostream& (*manipulator)(std::ostream&));
    CoutBuffer& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
        manipulator(line_);
        return *this;
    }

    // Writes the pending text and a line end atomically, then starts a new line.
    void Flush();
    // The line built so far (without the line end).
    std::string Pending() const { return line_.str(); }
    std::ostream& stream() { return line_; }

private:
    std::ostringstream line_;
    std::ostream* target_;
};

// Ends the current line of a CoutBuffer and writes it.
CoutBuffer& endl(CoutBuffer& buffer);

// Writes `text` followed by "\n" to `target` atomically with every other kit line.
void WriteLineAtomically(std::ostream& target, const std::string& text);

}  // namespace kit
