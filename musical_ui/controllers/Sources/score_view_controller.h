#pragma once

// vell::qt::ScoreViewController: wraps the main window's score item. It finds
// the show's score file (the first "*.score" of the show folder by name, any
// letter case), a tar archive (any compression) of PNG pages, unpacks the pages
// into memory, hands them to the item as data URLs in page order, and turns the
// item's page requests into seeks of the player. The player's page-number
// notification turns the page (SetCurrentPage).
//
// Ownership: the item belongs to the main window; the controller shares the
// player and the current show, and owns the pages it read (score_pages.h).
// Threads: GUI thread only. Nothing throws out of it: reader problems are logged
// and leave an empty page list; a page the player cannot place does nothing, and a
// page jump that fails otherwise (its song cannot be played) is reported as error().

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qml_controller.h"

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

  void UpdateImages();
  void SetCurrentPage(unsigned page);

  // The page number an entry's path name gives: the digits right before its
  // final extension, 0 when there are none or they do not fit an int.
  static int PageNumberFromName(const QString& pathName);

  const QString& ScoreFilePath() const { return scoreFilePath_; }
  const QStringList& PageUrls() const { return pageUrls_; }

 private slots:
  void currentPageChanged_(int newIndex);

 private:
  bool FindScoreFile();
  void ListPages();
  void SortPages();

  std::shared_ptr<Interface> player_;
  std::shared_ptr<CurrentShow> currentShow_;
  QString scoreFilePath_;
  std::vector<std::pair<int, QString>> pageList_;
  QStringList pageUrls_;
};

}  // namespace vell::qt
