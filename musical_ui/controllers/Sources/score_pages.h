#pragma once

// The pages of a score file: a tar archive (any compression libarchive reads) whose
// entries named "*.png", hidden ones aside, are the score's pages. The score view shows
// them; the show download lets a fetched score take the old one's place only when it
// lists at least one page.
//
// Plain functions, any thread. Nothing throws: an archive that does not read gives the
// pages read up to the fault (and a line on standard error).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace vell::qt {

struct ScorePage {
  QString entryName;  // the entry's path name in the archive
  QByteArray png;
};

// Every page of the archive held in `archive`, in archive order.
std::vector<ScorePage> ReadScorePages(const QByteArray& archive);

// How many pages the archive file at `path` lists; the pages' data is skipped, not kept.
std::size_t CountScorePages(const QString& path);

}  // namespace vell::qt
