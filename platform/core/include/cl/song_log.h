#pragma once
// CL::SongLog: the edits of one song, in log order (the order in which they
// were added). The getters give the events of one kind in log order as
// pointers owned by the log; they stay valid until the log changes.
// Not thread safe: the editor that owns the log serialises access.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmn/vell_event.h"

namespace CL {

class SongLog {
public:
    SongLog() = default;
    explicit SongLog(std::string songNumber) : songNumber_(std::move(songNumber)) {}

    const std::string& SongNumber() const { return songNumber_; }
    const std::vector<std::shared_ptr<cmn::VellEvent>>& Events() const { return events_; }
    size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }

    std::vector<const cmn::VellEvent*> GetEventsByCode(unsigned char code) const;
    std::vector<const cmn::VellEvent*> GetVamps() const { return GetEventsByCode('@'); }
    std::vector<const cmn::VellEvent*> GetRepeats() const { return GetEventsByCode('A'); }
    std::vector<const cmn::VellEvent*> GetCuts() const { return GetEventsByCode('B'); }
    std::vector<const cmn::VellEvent*> GetTranspositions() const { return GetEventsByCode('C'); }
    std::vector<const cmn::VellEvent*> GetTempoScales() const { return GetEventsByCode('D'); }
    std::vector<const cmn::VellEvent*> GetMarkers() const { return GetEventsByCode('E'); }
    std::vector<const cmn::VellEvent*> GetClicks() const { return GetEventsByCode('L'); }
    std::vector<const cmn::VellEvent*> GetFermatas() const { return GetEventsByCode('M'); }
    std::vector<const cmn::VellEvent*> GetCaesuras() const { return GetEventsByCode('N'); }
    // The caesuras the timeline shows (all of them, in log order).
    std::vector<const cmn::VellEvent*> GetDisplayCaesurasRef() const { return GetEventsByCode('N'); }
    std::vector<const cmn::VellEvent*> GetOscs() const { return GetEventsByCode('S'); }
    std::vector<const cmn::VellEvent*> GetSfxs() const;  // 'Q' and 'R'

    // The attacca state the log sets for the song; none = the show's default.
    std::optional<unsigned char> attacca;

    // Mutation (the editor and the file reader).
    const cmn::VellEvent& Append(std::shared_ptr<cmn::VellEvent> event);
    const cmn::VellEvent& InsertAt(size_t index, std::shared_ptr<cmn::VellEvent> event);
    std::shared_ptr<cmn::VellEvent> RemoveAt(size_t index);
    const cmn::VellEvent& ReplaceAt(size_t index, std::shared_ptr<cmn::VellEvent> event);
    // Index of the first event equal by value; -1 when none.
    long IndexOf(const cmn::VellEvent& event) const;

private:
    std::string songNumber_;
    std::vector<std::shared_ptr<cmn::VellEvent>> events_;
};

}  // namespace CL
