#pragma once

// The pages of a score file: a tar archive (any compression libarchive reads) whose
// entries named "*.png", hidden ones aside, are the score's pages. The score view shows
// them; the show download lets a fetched score take the old one's place only when every
// page passes.
//
// A page passes when its entry holds at most kMaxScorePageBytes and begins with a PNG
// header of at most kMaxScorePageSide pixels a side (score_page_image.h); any other entry
// may hold no more bytes than a page. The bounds are judged from the entry's header and
// from its bytes as they are read, so an entry past them is never inflated: a few hundred
// bytes of compressed archive can stand for gigabytes. The archive as a whole may inflate to
// at most kMaxScoreBytes (its entries' bytes and a tar header's 512 bytes for each entry)
// and hold at most kMaxScorePages pages: the whole bound ends the walk; past the page
// bound the walk goes on and keeps the pages that come first in page order, wherever
// they stand in the archive, naming the others by their page numbers. Nothing here
// decodes a whole image.
//
// The archive file is read from disk as a stream, never held whole. Plain functions and
// one class, any thread; nothing throws.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct archive;

namespace vell::qt {

class ScoreArchiveIndex;

inline constexpr qint64 kMaxScorePageBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxScoreBytes = 2LL * 1024 * 1024 * 1024;
inline constexpr int kMaxScorePages = 2000;

struct ScorePageEntry {
  QString entryName;  // the entry's path name in the archive
  int ordinal = 0;    // the entry's place among all entries of the archive, from 0
  QString fault;      // why the page cannot be used ("holds ...", "is not a PNG image: ..."); empty when it can
  // Where the page's bytes lie in its score's page cache (score_page_cache.h); -1 when
  // they are not kept there and must be read from the archive.
  qint64 keptAt = -1;
  qint64 keptBytes = 0;
  QByteArray keptSha1;  // of the kept bytes: a kept copy that no longer matches is not used
  int number = 0;       // PageNumberFromName(entryName)
  // Where the page's bytes lie in the archive's tar stream (ScoreArchiveIndex); -1 when
  // that is not known.
  qint64 dataAt = -1;
  qint64 dataBytes = 0;
};

// The page number an entry's path name gives: the digits right before its final
// extension, 0 when there are none or they do not fit an int.
int PageNumberFromName(const QString& pathName);

// Page order: by the number the name gives, then by the place in the archive.
bool PageOrder(const ScorePageEntry& a, const ScorePageEntry& b);

// Why a score that holds no page shows none, read after "it" ("... no page could be read from it; ...").
QString NoPageFault();

struct ScoreListing {
  std::vector<ScorePageEntry> pages;  // archive order
  // Why the archive could not be read to its end ("it does not open as an archive: ...",
  // "it breaks off after ...", "the entries after page "3.png" were not read"); empty when it was.
  QString fault;
};

// Walks the archive file at `path` to its end, checking every entry against the bounds.
// `firstFaultEnds` stops at the first page that fails (the download, which refuses the
// score then); otherwise a page that fails is kept with its fault and the walk goes on
// while the next entry can be reached without reading past a bound. `cancel` ends the walk
// early (the listing then has a fault "the reading was cancelled"). `keep`, when given,
// gets the whole bytes of each page that passes and says where it kept them (-1: not
// kept), which the listing's entry then records.
// `index`, when given, gets the archive's index (score_archive_index.h; one that is not
// Usable() for a compression that has none), and each page where its bytes lie.
using KeepScorePage = std::function<qint64(const QByteArray& bytes)>;
ScoreListing ListScorePages(const QString& path, bool firstFaultEnds, const std::atomic<bool>* cancel = nullptr,
                            const KeepScorePage& keep = {},
                            std::shared_ptr<const ScoreArchiveIndex>* index = nullptr);

// Why the fetched score at `path` may not take the old one's place; empty when it may.
// `cancel` ends the check early, with a refusal.
std::string ScoreRefusal(const QString& path, const std::atomic<bool>* cancel = nullptr);

// An entry name as the operator reads it: control characters shown as "?" and a long name
// cut short, so that a hostile name neither breaks the line nor floods a message.
QString ShownEntryName(const QString& entryName);

// Reads page entries of one score file on request, each at most kMaxScorePageBytes. An
// archive is read front to back, so a request for an entry after the last one read goes
// on from there and one before it opens the file again. Not thread safe: one caller at a time.
class ScorePageReader {
 public:
  explicit ScorePageReader(QString path);
  ~ScorePageReader();
  ScorePageReader(const ScorePageReader&) = delete;
  ScorePageReader& operator=(const ScorePageReader&) = delete;

  // The bytes of the entry at `ordinal`, which must be named `entryName` (the file may
  // have changed since it was listed); empty with `fault` set when they cannot be read.
  QByteArray Read(int ordinal, const QString& entryName, QString& fault);

 private:
  QString path_;
  std::unique_ptr<struct archive, int (*)(struct archive*)> reader_;
  int nextOrdinal_ = 0;  // the entry the reader's next header belongs to
};

}  // namespace vell::qt
