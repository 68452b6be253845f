#pragma once

// What a show file fetched at start must be before it takes the place of the show
// folder's copy: show data that the program's show-data reader accepts, a score read to
// its end whose every page is a PNG image within the score's bounds (score_pages.h), a
// song that reads to its end as one whole Ogg Vorbis stream in a format the player plays
// (vell_player/song_file_check.h). Other files (the artwork and the rest) are taken as
// they come; edit logs are checked by the download itself. The show download calls it on
// the fetched file's temporary copy (vell_download::FetchedFileCheck).
//
// A plain function, any thread (the download's file threads call it at once); it never
// throws.

#include <atomic>
#include <string>

namespace vell::qt {

// Why the file at `path`, of the service's `fileType`, may not be adopted; empty when
// it may. The reason does not repeat the path (a temporary name).
std::string FetchedShowFileRefusal(const std::string& fileType, const std::string& path);
// The same, ended early with a refusal once `cancel` turns true: a score's archive can
// take long to read to its end.
std::string FetchedShowFileRefusalWithCancel(const std::string& fileType, const std::string& path,
                                             const std::atomic<bool>* cancel);

}  // namespace vell::qt
