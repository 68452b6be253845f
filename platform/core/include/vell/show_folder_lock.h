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
        Unsupported,   // the folder's file system cannot lock files (a network file system
                       // without a lock manager): nothing keeps a second program out, and
                       // nothing the operator removes would change that
        NoRoom,        // the disk (or the quota) is full, so the lock file cannot be made:
                       // no program of ours holds the folder, as none could make it either
        Refused,       // the lock file is there but cannot be used: it is not a regular
                       // file (a folder, a symbolic link, a FIFO), or it cannot be opened
                       // (an immutable file, another user's); the show must not open until
                       // it is removed
        Failed,        // the system failed to open or lock a lock file that is sound (an
                       // input/output error of the disk): the show must not open, and
                       // removing the lock file would not mend it
    };

    // Takes the lock without waiting.
    explicit ShowFolderLock(const std::string& showFolder);
    ~ShowFolderLock();
    ShowFolderLock(const ShowFolderLock&) = delete;
    ShowFolderLock& operator=(const ShowFolderLock&) = delete;

    State GetState() const { return state_; }
    // Why the lock is not Held, naming the lock file and the system's reason; empty when
    // it is held here or elsewhere.
    const std::string& Reason() const { return reason_; }
    // The system's own words for what failed ("No locks available"); empty when nothing did.
    const std::string& Cause() const { return cause_; }

private:
    void Fail_(State state, const std::string& path, int error);
    void Refuse_(const std::string& path, const std::string& why);

    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string reason_;
    std::string cause_;
};

}  // namespace vell
