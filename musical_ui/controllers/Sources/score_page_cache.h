#pragma once

// The pages of a score file kept apart from it, so that any page is reached at once: a
// score is a compressed archive read front to back, and reaching its last page means
// inflating every page before it. The first listing of a score inflates it once
// (ListScorePages, with its bounds) and keeps every page that passes, whole, in a folder
// of the program's own; the listings after it read that folder's index and inflate
// nothing.
//
// On disk, in `<cache folder>/<SHA-1 of the score's absolute path>/`:
//   pages-<random>.pack  the pages' bytes, one after the other;
//   index.json           {"format": "arbor_deck score page cache", "version": 1,
//                         "score": {"path", "size", "modified_ms", "changed_ms", "sample"},
//                         "pack": <file name>, "pack_size": <bytes>, "fault": <listing's fault>,
//                         "pages": [{"entry", "ordinal", "fault", "at", "bytes", "sha1"}, ...]}
// Both are written atomically (a temporary, flushed, renamed), the pack first: the index
// names the pack it belongs to, so a reader never sees one without the other. The index
// holds for the score file only while its size, its times and a sample of its bytes (the
// SHA-1 of its first and last 64 KiB) are those recorded; a changed or replaced score is
// read anew, and so is an index that does not read, is of another version or names a
// pack of another size. A listing that was cancelled is not kept. Each page's SHA-1 is
// checked when it is read from the pack (score_page_provider.h): a kept page that was
// damaged since is read from the score instead.
//
// A cache that cannot be written costs nothing but speed: the pages are then read from
// the archive. Plain functions, any thread (one listing of a score at a time); nothing
// throws.

#include <QString>

#include <atomic>

#include "score_pages.h"

namespace vell::qt {

struct CachedScoreListing {
  ScoreListing listing;  // the pages' keptAt/keptBytes count into `packFile`
  QString packFile;      // empty when no page is kept
  bool fromCache = false;  // read from the index, the score not inflated
};

// The program's folder for kept score pages.
QString ScorePageCacheFolder();

// The listing of the score at `scoreFile` (ListScorePages, every page that passes kept),
// from `cacheFolder` when it holds it for this very file, else read from the score and
// kept there.
CachedScoreListing ListScorePagesCached(const QString& scoreFile, const QString& cacheFolder,
                                        const std::atomic<bool>* cancel = nullptr);

}  // namespace vell::qt
