#pragma once

// vell::qt::ScorePageProvider serves one score file's pages to the QML engine as
// "image://<id>/<page index>". Each page is read from the file and decoded on threads of
// the provider's own (kPageThreads, so that a page that takes long to decode never holds
// the ones asked for after it), and scaled to fit the size the image asks for (at most
// kShownPageSide pixels a side): the window never waits on a page, and memory holds the
// pages on show, not the score. A page kept in the score's page cache
// (score_page_cache.h) is read from there, any page as soon as another; one that is not
// is read from the archive. A page that took kSlowPageMs or more to decode is kept as it
// was shown (up to kKeptShownBytes of such pages, the least recently shown let go first),
// so that it is decoded once.
//
// Ownership: the engine owns the provider once added (QQmlEngine::addImageProvider) and
// deletes it when it is removed; a page still being read then stops at its next row.

#include <QQuickAsyncImageProvider>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

#include "score_pages.h"

namespace vell::qt {

class ScoreArchiveIndex;

inline constexpr int kShownPageSide = 4096;
inline constexpr int kPageThreads = 3;
inline constexpr qint64 kSlowPageMs = 250;
inline constexpr qint64 kKeptShownBytes = 256LL * 1024 * 1024;

class ScorePageProvider : public QQuickAsyncImageProvider {
 public:
  // `pages` in page order; the id's page index counts into it. `packFile` holds the pages
  // that are kept (empty: none); `index` reaches the others in the archive (null: they are
  // read front to back). `onDamaged` is called once, on a page thread, when a kept page
  // fails its checksum.
  ScorePageProvider(const QString& scoreFile, std::vector<ScorePageEntry> pages, const QString& packFile = {},
                    std::shared_ptr<const ScoreArchiveIndex> index = nullptr,
                    std::function<void()> onDamaged = {});
  ~ScorePageProvider() override;

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

  struct Source;

 private:
  std::shared_ptr<Source> source_;
  QThreadPool pool_;
};

}  // namespace vell::qt
