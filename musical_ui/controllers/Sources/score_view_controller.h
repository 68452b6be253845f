#pragma once

// vell::qt::ScoreViewController: wraps the main window's score item. It finds the show's
// score file (the one the current-show record's names give, else the folder's only
// "*.score" in any letter case; none among several), lists its pages on a thread of its
// own (once per score file: its pages are kept in the program's page cache,
// score_page_cache.h, and later listings read them from there; a kept copy found damaged
// has them made anew, once), hands the item their image URLs in page order (served by a ScorePageProvider, read
// and decoded only when shown) with what keeps a page from showing, and turns the item's
// page requests into seeks of the player. The player's page-number notification turns the
// page (SetCurrentPage).
//
// Item properties written: "imageListModel" (the page URLs), "pageFaults" (per page, the
// text shown in place of a page that cannot be shown, else empty) and "scoreMessage" (what
// the operator is told about the score as a whole, else empty).
//
// Ownership: the item belongs to the main window; the controller shares the player and
// the current show, and adds its page provider to the engine, removing it when it goes.
// Threads: GUI thread, but for the listing's thread, which it ends before it goes. Nothing
// throws out of it: a score that cannot be read leaves the pages read before the fault; a
// page the player cannot place does nothing, and a page jump that fails otherwise (its song
// cannot be played) is reported as error().

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qml_controller.h"
#include "score_page_cache.h"
#include "score_pages.h"

class Interface;
class QQmlEngine;
struct CurrentShow;

namespace vell::qt {

class ScoreViewController : public QmlController {
  Q_OBJECT

 public:
  ScoreViewController(QObject* scoreItem, std::shared_ptr<Interface> player,
                      std::shared_ptr<CurrentShow> currentShow, QQmlEngine* engine);
  ~ScoreViewController() override;

  // Finds the score file and starts listing its pages; the item gets them when that ends.
  void UpdateImages();
  void SetCurrentPage(unsigned page);

  // The page number an entry's path name gives: the digits right before its
  // final extension, 0 when there are none or they do not fit an int.
  static int PageNumberFromName(const QString& pathName);

  const QString& ScoreFilePath() const { return scoreFilePath_; }
  const QStringList& PageUrls() const { return pageUrls_; }
  // The provider's id in the engine: the page URLs are "image://<id>/<index>".
  const QString& ProviderId() const { return providerId_; }

 private slots:
  void currentPageChanged_(int newIndex);

 private:
  // False when there is none; `several` then tells why none among several was taken.
  bool FindScoreFile(QString& several);
  void StartListing_(bool anew);
  void PagesListed_(CachedScoreListing cached);
  // A kept page failed its checksum: the kept pages are made anew, once.
  void KeptPagesDamaged_();
  std::vector<ScorePageEntry> SortPages(std::vector<ScorePageEntry> pages) const;

  std::shared_ptr<Interface> player_;
  std::shared_ptr<CurrentShow> currentShow_;
  QPointer<QQmlEngine> engine_;
  QString providerId_;
  QString scoreFilePath_;
  QStringList pageUrls_;
  bool rebuilding_ = false;
  bool rebuilt_ = false;
  QString keptNote_;  // what the operator was told of the kept pages' rebuild
  std::atomic<bool> stopListing_{false};
  std::thread listing_;
};

}  // namespace vell::qt
