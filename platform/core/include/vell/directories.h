#pragma once
// Directories: the folders of the loaded show, kept in the global
// `directories` (the player sets the show folder when it loads a show; the
// lists and the report read it). Thread safe.
#include <mutex>
#include <string>

class Directories {
public:
    std::string GetShowDirectory() const;
    void SetShowDirectory(const std::string& folder);
    // "<show folder>/data": the songs' audio.
    std::string GetAudioDirectory() const;

private:
    mutable std::mutex mutex_;
    std::string showDirectory_;
};

extern Directories directories;
