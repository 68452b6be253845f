#include "score_view_controller.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

#include "engine_failure_text.h"
#include "score_pages.h"
#include "vell/current_show.h"
#include "vell_player/interface.h"

namespace vell::qt {

ScoreViewController::ScoreViewController(QObject* scoreItem, std::shared_ptr<Interface> player,
                                         std::shared_ptr<CurrentShow> currentShow,
                                         QQmlEngine* engine)
    : QmlController(scoreItem, engine),
      player_(std::move(player)),
      currentShow_(std::move(currentShow)) {
  ConnectQmlSignal(SIGNAL(pageChanged(int)), this, SLOT(currentPageChanged_(int)));
}

ScoreViewController::~ScoreViewController() = default;

void ScoreViewController::UpdateImages() {
  if (!FindScoreFile()) {
    qDebug() << "No .score file found.";
    SetQmlProperty("imageListModel", QStringList());
    return;
  }
  ListPages();
  SortPages();
  SetQmlProperty("imageListModel", pageUrls_);
  if (QObject* item = GetQmlObject())
    QMetaObject::invokeMethod(item, "updateImages", Qt::QueuedConnection);
}

bool ScoreViewController::FindScoreFile() {
  QDir folder(QString::fromStdString(currentShow_ ? currentShow_->show_folder : std::string()));
  folder.setNameFilters({"*.score"});
  // Files only, hidden ones skipped; name filters ignore letter case.
  folder.setFilter(QDir::Files);
  folder.setSorting(QDir::Name | QDir::IgnoreCase);
  const QFileInfoList entries = folder.entryInfoList();
  if (entries.isEmpty()) return false;
  scoreFilePath_ = entries.first().absoluteFilePath();
  return true;
}

void ScoreViewController::ListPages() {
  QFile file(scoreFilePath_);
  const QByteArray archive = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  pageList_.clear();
  for (const ScorePage& page : ReadScorePages(archive))
    pageList_.emplace_back(PageNumberFromName(page.entryName),
                           "data:image/png;base64," + QString::fromLatin1(page.png.toBase64()));
}

int ScoreViewController::PageNumberFromName(const QString& pathName) {
  static const QRegularExpression pattern(R"((\d+)(?=\.\w+$))");
  const QRegularExpressionMatch match = pattern.match(pathName);
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const int number = match.captured(1).toInt(&ok, 10);
  return ok ? number : 0;
}

void ScoreViewController::SortPages() {
  std::sort(pageList_.begin(), pageList_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  pageUrls_.clear();
  for (const auto& page : pageList_) pageUrls_.append(page.second);
}

void ScoreViewController::SetCurrentPage(unsigned page) {
  SetQmlProperty("currentIndex", static_cast<int>(page) - 1);
}

void ScoreViewController::currentPageChanged_(int newIndex) {
  try {
    const bool wasPlaying = player_->GetIsPlaying();
    if (wasPlaying) player_->Pause(false);
    const auto [song, tick] = player_->LookupPage(static_cast<unsigned int>(newIndex));
    if (song == player_->GetCurrentSongNumber())
      player_->Seek(tick);
    else
      player_->LoadSongAtTime(song, tick);
    if (wasPlaying) player_->Play();
  } catch (const std::out_of_range&) {
    // A page the player cannot place leaves playback where it was.
  } catch (const std::exception& e) {
    // A song that cannot be played is a show fault the operator must see.
    emit error(OperatorFailureText("Turning to the page", e.what()), "Playback Error");
  } catch (...) {
  }
}

}  // namespace vell::qt
