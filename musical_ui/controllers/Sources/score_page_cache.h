#pragma once

// The pages of a score file kept apart from it, so that any page is reached at once: a
// score is a compressed archive read front to back, and reaching its last page means
// inflating every page before it. The first listing of a score inflates it once
// (ListScorePages, with its bounds) and keeps every page that passes, whole, in the
// desktop's cache folder (they can be made again from the score at any time, so backups
// of the data folder need not take them); the listings after it read the kept index and
// inflate nothing.
//
// On disk, in `<cache folder>/<SHA-1 of the score's absolute path>/`:
//   pages-<random>.pack    the pages' bytes, one after the other;
//   points-<random>.index  the archive's index (score_archive_index.h), for the pages not kept;
//   index.json             {"format": "arbor_deck score page cache", "version": 2,
//                           "score": {"path", "size", "modified_ms", "changed_ms", "sample"},
//                           "pack": <file name>, "pack_size": <bytes>,
//                           "points": <file name or "">, "points_sha1": <hex>, "access": "plain"|"gzip"|"none",
//                           "fault": <listing's fault>,
//                           "pages": [{"entry", "ordinal", "fault", "at", "bytes", "sha1",
//                                      "data_at", "data_bytes"}, ...]}
// All are written atomically (a temporary, flushed, renamed), the pack and the points
// first: the index names the files it belongs to, so a reader never sees one without the
// others. The index holds for the score file only while its size, its times and a sample
// of its bytes (the SHA-1 of its first and last 64 KiB) are those recorded; a changed or
// replaced score is read anew, and so is an index that does not read, is of another
// version or names a file of another size. A listing that was cancelled is not kept.
//
// Room: before writing, the free space of the cache folder's file system is read, and
// kScorePageReserve (or a tenth of the file system, whichever is larger) is left free for
// the edit logs, settings and updates that may share it; only the pages that fit are
// kept, and the listing says so once, with the cause (a write that fails names the
// system's own, "No space left on device"). The pages not kept are read through the
// archive's index, never by inflating the archive from its start; an index that cannot
// be kept either is not written at all, so that the next start reads the score anew.
// The folders of other scores are pruned, the least recently used first, so that all
// kept pages together stay within kScorePagesBudget. The data folder's `score_pages` of
// earlier versions is removed.
//
// Each page's SHA-1 is checked when it is read from the pack (score_page_provider.h): a
// pack that fails it is made anew once (ForgetKeptScorePages, then a listing).
//
// Plain functions, any thread (one listing of a score at a time); nothing throws.

#include <QString>

#include <atomic>
#include <memory>

#include "score_archive_index.h"
#include "score_pages.h"

namespace vell::qt {

inline constexpr qint64 kScorePageReserve = 1024LL * 1024 * 1024;
inline constexpr qint64 kScorePagesBudget = 4LL * 1024 * 1024 * 1024;

struct CachedScoreListing {
  ScoreListing listing;  // the pages' keptAt/keptBytes count into `packFile`
  QString packFile;      // empty when no page is kept
  std::shared_ptr<const ScoreArchiveIndex> index;  // null or not Usable() when there is none
  bool fromCache = false;  // read from the index, the score not inflated
  // What the operator is told of the kept pages ("Only 12 of the score's 300 pages ..."); empty when all were kept.
  QString note;
};

// The program's folder for kept score pages: `$XDG_CACHE_HOME/arbor_deck/score_pages`.
QString ScorePageCacheFolder();

// Removes the kept pages that earlier versions wrote into the data folder.
void RemoveScorePagesFromDataFolder();

// The listing of the score at `scoreFile` (ListScorePages, every page that passes and
// fits kept), from `cacheFolder` when it holds it for this very file, else read from the
// score and kept there.
CachedScoreListing ListScorePagesCached(const QString& scoreFile, const QString& cacheFolder,
                                        const std::atomic<bool>* cancel = nullptr);

// Forgets what `cacheFolder` keeps of the score at `scoreFile`: the next listing reads
// the score anew.
void ForgetKeptScorePages(const QString& scoreFile, const QString& cacheFolder);

}  // namespace vell::qt
