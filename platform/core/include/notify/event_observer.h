#pragma once
// notify::EventObserver: a subscription to the player's notifications.
//
// The program makes an observer, sets its callback with SetCallbackFunc and
// registers, per notification kind, the id it wants to receive for that kind
// (RegisterPlaybackStarted(0), RegisterBarBeat(10), ...). The player posts a
// notification with notify::PostPlayerNotification(kind, value, text); every
// live observer that registered `kind` then has its callback called, on the
// posting thread, with (registered id, value, text, user). `text` may be null
// and is valid only during the call (copy it to keep it).
//
// Threads: registration and posting are thread safe. The destructor ends the
// subscription and waits for a callback of this observer that is running on
// another thread, so after it returns the callback is never called again
// (a callback may destroy its own observer). Posting takes a short lock and
// calls callbacks outside of it; it allocates, so the audio fill path posts
// through the player's own thread, not directly.
#include <functional>
#include <memory>

namespace notify {

enum class PlayerNotification : int {
    PlaybackStarted = 0,
    PlaybackStopped,
    PlaybackPaused,
    PlaybackFading,
    StatusFlowControl,
    Key,
    Tempo,
    Meter,
    Transposition,
    TempoScale,
    BarBeat,
    Marker,
    PageNum,
    Playhead,
    SongTitle,
    SongLoaded,
    LearnedMIDICommand,
    MIDICommandCanceled,
    MidiNotification,
    VampOn,
    VampOff,
    StatusVolume,
    PlayFailed,
    SongNotice,
    Count
};

class EventObserver {
public:
    using CallbackFunc = std::function<void(int eventId, int value, const char* text, void* user)>;

    EventObserver();
    ~EventObserver();
    EventObserver(const EventObserver&) = delete;
    EventObserver& operator=(const EventObserver&) = delete;

    void SetCallbackFunc(CallbackFunc callback, void* user);

    void RegisterPlaybackStarted(int id);
    void RegisterPlaybackStopped(int id);
    void RegisterPlaybackPaused(int id);
    void RegisterPlaybackFading(int id);
    void RegisterStatusFlowControl(int id);
    void RegisterKey(int id);
    void RegisterTempo(int id);
    void RegisterMeter(int id);
    void RegisterTransposition(int id);
    void RegisterTempoScale(int id);
    void RegisterBarBeat(int id);
    void RegisterMarker(int id);
    void RegisterPageNum(int id);
    void RegisterPlayhead(int id);
    void RegisterSongTitle(int id);
    void RegisterSongLoaded(int id);
    void RegisterLearnedMIDICommand(int id);
    void RegisterMIDICommandCanceled(int id);
    void RegisterMidiNotification(int id);
    void RegisterVampOn(int id);
    void RegisterVampOff(int id);
    void RegisterStatusVolume(int id);
    void RegisterPlayFailed(int id);
    void RegisterSongNotice(int id);
    // The generic form of the Register* calls.
    void Register(PlayerNotification kind, int id);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Delivers one notification of `kind` to every observer that registered it.
// Returns the number of observers called.
int PostPlayerNotification(PlayerNotification kind, int value, const char* text = nullptr);

}  // namespace notify
