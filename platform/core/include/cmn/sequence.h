/*
 * Holds timeline records of one kind in a vector and dumps them as indented text. The abstract
 * base lets callers handle a sequence without knowing its record type, and the template supplies
 * the code, size and text dump from T. The binary dump stays pure virtual in both, so a concrete
 * class must add it. A text dump runs from the public overloads into one shared template, which
 * writes a header line and then one line per record.
 */
#pragma once
// cmn::VELLSequence and cmn::SequenceTemplate<T>: a sequence of fixed-size
// timeline records of one kind (T::evt_code), held as a vector in the order
// given, with binary and text dumps. T is a trivially copyable record with a
// static `evt_code`, `WriteString(std::ostream&)` and `WriteString(kit::CoutBuffer&)`.
// Not thread safe; readers share a finished sequence through std::shared_ptr.
#include <cstdint>
#include <ostream>
#include <vector>

#include "codes/edit_names.h"
#include "kit/cout_buffer.h"

namespace cmn {

class VELLSequence {
public:
    VELLSequence() = default;
    VELLSequence(const VELLSequence&) = default;
    VELLSequence& operator=(const VELLSequence&) = default;
    virtual ~VELLSequence() = default;

    virtual unsigned char code() const = 0;
    virtual std::ostream& WriteBinary(std::ostream& out) const = 0;
    virtual size_t size() const = 0;
    virtual void WriteHeader(kit::CoutBuffer& out) const;
    virtual void WriteHeader(std::ostream& out) const;
    virtual void WriteString(kit::CoutBuffer& out, int indent) const = 0;
    virtual void WriteString(std::ostream& out, int indent) const = 0;

protected:
    template <typename Stream>
    void WriteHeaderTo(Stream& out) const;
};

template <typename T>
class SequenceTemplate : public VELLSequence {
public:
    SequenceTemplate() = default;
    explicit SequenceTemplate(std::vector<T> records) : records_(std::move(records)) {}

    unsigned char code() const override { return T::evt_code; }
    size_t size() const override { return records_.size(); }
    void WriteString(kit::CoutBuffer& out, int indent) const override { WriteStringTo(out, indent); }
    void WriteString(std::ostream& out, int indent) const override { WriteStringTo(out, indent); }

    const std::vector<T>& Records() const { return records_; }
    // Unchecked: i must be below size().
    const T& operator[](size_t i) const { return records_[i]; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    bool empty() const { return records_.empty(); }
    // May reallocate, which invalidates iterators and references handed out earlier.
    void push_back(const T& record) { records_.push_back(record); }

protected:
    template <typename Stream>
    void WriteStringTo(Stream& out, int indent) const {
        for (int i = 0; i < indent; ++i) out << '\t';
        WriteHeader(out);
        EndLine(out);
        for (const T& record : records_) {
            // Records sit one tab deeper than their header: indent 1 gives one tab, then two.
            for (int i = 0; i < indent + 1; ++i) out << '\t';
            record.WriteString(out);
            EndLine(out);
        }
    }
    // Writes out the finished line, so other threads' lines can fall between two lines of a dump.
    static void EndLine(kit::CoutBuffer& out) { out << kit::endl; }
    static void EndLine(std::ostream& out) { out << std::endl; }

    std::vector<T> records_;
};

template <typename Stream>
void VELLSequence::WriteHeaderTo(Stream& out) const {
    const unsigned char c = code();
    // Code '@' with three records gives "VampSequence(code=0x40, event count = 3)". The cast
    // prints a number instead of a character, and std::dec keeps the count decimal. The name
    // lookup may add to the global table, which belongs to the GUI thread.
    out << ::codes::EditNameOrAdd(c) << "Sequence(" << "code=" << std::showbase << std::hex
        << static_cast<unsigned>(c) << std::noshowbase << std::dec << ", " << "event count = " << size() << ")";
}

}  // namespace cmn
