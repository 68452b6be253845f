#pragma once
// One program per show folder. Two programs on one folder would each save the
// edit log under the same next version number, and one of the two edits would
// be lost without a word; so the program that opens a show takes an exclusive
// flock on the lock file ".show-folder.lock" in the show folder and holds it
// while it runs, and a second program finds it held and leaves the folder alone.
//
// The kernel drops the lock when its holder ends, however it ends, so a crash
// never leaves a folder locked. The lock file is never removed: removing it
// would let a third program lock a new file of that name beside the held one.
// The descriptor is closed on exec, so no child process keeps the lock.
//
// Thread safe; nothing throws.
#include <string>

namespace vell {

inline constexpr const char* kShowFolderLockFileName = ".show-folder.lock";

class ShowFolderLock {
public:
    enum class State {
        Held,          // this program holds the folder
        HeldElsewhere, // another program holds it
        Unavailable,   // no lock can be taken: the folder is missing, or it is read-only
                       // and holds no lock file (nothing can be written there either)
        Refused,       // the lock file is there but cannot be used: it is not a regular
                       // file (a folder, a symbolic link), or it cannot be opened or locked
                       // (an immutable file); the show must not open until it is removed
    };

    // Takes the lock without waiting.
    explicit ShowFolderLock(const std::string& showFolder);
    ~ShowFolderLock();
    ShowFolderLock(const ShowFolderLock&) = delete;
    ShowFolderLock& operator=(const ShowFolderLock&) = delete;

    State GetState() const { return state_; }
    // Why the lock is Unavailable or Refused, naming the lock file; empty otherwise.
    const std::string& Reason() const { return reason_; }

private:
    void Refuse_(const std::string& path, const std::string& why);

    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string reason_;
};

}  // namespace vell
