#pragma once
// The demo's printed material: the score (a tar archive "<base>.score" of PNG
// pages "page-001.png"..., two pages a song, drawn with staves, bar lines and
// bar numbers) and "AlbumArtwork.jpg". Needs a QGuiApplication.
#include <string>

#include "vell/show_data.h"

namespace demo {

// Throws std::runtime_error on failure.
void WriteScore(const vell::ShowData& show, const std::string& path);
void WriteAlbumArtwork(const vell::ShowData& show, const std::string& path);

}  // namespace demo
