#include "score_view_controller.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QQmlEngine>

#include <algorithm>
#include <stdexcept>

#include "engine_failure_text.h"
#include "score_page_provider.h"
#include "vell/current_show.h"
#include "vell/show_data.h"
#include "vell/show_file_choice.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

// Each controller's provider has an id of its own: the engine's image cache keys pages by
// URL, and another show's page 3 must not come out of it as this one's.
QString NextProviderId() {
  static std::atomic<int> made{0};
  return QString("scorepages%1").arg(++made);
}

}  // namespace

ScoreViewController::ScoreViewController(QObject* scoreItem, std::shared_ptr<Interface> player,
                                         std::shared_ptr<CurrentShow> currentShow,
                                         QQmlEngine* engine)
    : QmlController(scoreItem, engine),
      player_(std::move(player)),
      currentShow_(std::move(currentShow)),
      engine_(engine),
      providerId_(NextProviderId()) {
  ConnectQmlSignal(SIGNAL(pageChanged(int)), this, SLOT(currentPageChanged_(int)));
}

ScoreViewController::~ScoreViewController() {
  stopListing_.store(true);
  if (listing_.joinable()) listing_.join();
  if (engine_) engine_->removeImageProvider(providerId_);
}

void ScoreViewController::UpdateImages() {
  QString several;
  if (!FindScoreFile(several)) {
    qDebug() << "No .score file found.";
    if (!several.isEmpty()) qWarning().noquote() << several;
    SetQmlProperty("scoreMessage", several);
    SetQmlProperty("pageFaults", QStringList());
    SetQmlProperty("imageListModel", QStringList());
    return;
  }
  if (listing_.joinable()) return;
  // A score can take long to read to its end (its pages are checked against the bounds
  // as they are inflated); the window goes on meanwhile.
  SetQmlProperty("scoreMessage", QString("Reading the score..."));
  StartListing_(false);
}

void ScoreViewController::StartListing_(bool anew) {
  listing_ = std::thread([this, anew, path = scoreFilePath_, cacheFolder = ScorePageCacheFolder()] {
    RemoveScorePagesFromDataFolder();
    if (anew) ForgetKeptScorePages(path, cacheFolder);
    CachedScoreListing cached = ListScorePagesCached(path, cacheFolder, &stopListing_);
    QMetaObject::invokeMethod(
        this, [this, cached = std::move(cached)]() mutable { PagesListed_(std::move(cached)); },
        Qt::QueuedConnection);
  });
}

void ScoreViewController::KeptPagesDamaged_() {
  // Made anew once: a disk that damages them again is not written over and over.
  if (rebuilding_ || rebuilt_ || listing_.joinable()) return;
  rebuilding_ = true;
  qWarning().noquote() << "The score's kept pages were damaged on disk; they are made again from the score.";
  StartListing_(true);
}

bool ScoreViewController::FindScoreFile(QString& several) {
  const std::string folder = currentShow_ ? currentShow_->show_folder : std::string();
  const std::string named =
      currentShow_ ? vell::ShowFileBaseName(currentShow_->customer_name, currentShow_->show_name) + ".score"
                   : std::string();
  const vell::ShowFileChoice choice = vell::ChooseShowFile(folder, named, [](const std::string& name) {
    // Hidden files aside; the extension in any letter case.
    const QString file = QString::fromStdString(name);
    return !file.startsWith('.') && file.endsWith(".score", Qt::CaseInsensitive);
  });
  if (!choice.several.empty())
    several = QString::fromStdString("No score is shown: " + vell::SeveralShowFilesText(choice, named, "score") + ".");
  scoreFilePath_ = QString::fromStdString(choice.path);
  return !scoreFilePath_.isEmpty();
}

void ScoreViewController::PagesListed_(CachedScoreListing cached) {
  if (listing_.joinable()) listing_.join();
  ScoreListing& listing = cached.listing;
  const std::vector<ScorePageEntry> pages = SortPages(std::move(listing.pages));
  QStringList faults;
  pageUrls_.clear();
  for (size_t index = 0; index < pages.size(); ++index) {
    const ScorePageEntry& page = pages[index];
    // A page outside the bounds is never read again: no URL, and the box says why.
    pageUrls_ << (page.fault.isEmpty() ? QString("image://%1/%2").arg(providerId_).arg(index) : QString());
    faults << (page.fault.isEmpty() ? QString()
                                    : QString("Page %1 (\"%2\") cannot be shown: it %3.")
                                          .arg(index + 1)
                                          .arg(ShownEntryName(page.entryName), page.fault));
    if (!page.fault.isEmpty()) qWarning().noquote() << faults.back();
  }
  if (engine_) {
    engine_->removeImageProvider(providerId_);
    // Called on a page thread; the provider goes before the controller does.
    const auto damaged = [this] { QMetaObject::invokeMethod(this, [this] { KeptPagesDamaged_(); }, Qt::QueuedConnection); };
    engine_->addImageProvider(providerId_,
                              new ScorePageProvider(scoreFilePath_, pages, cached.packFile, cached.index, damaged));
  }
  QString message;
  const QString scoreName = ShownEntryName(QFileInfo(scoreFilePath_).fileName());
  if (!listing.fault.isEmpty())
    message = QString("The score \"%1\" was not read to its end: %2.").arg(scoreName, listing.fault);
  else if (pages.empty())
    message = QString("The score \"%1\" shows no page: %2.").arg(scoreName, NoPageFault());
  if (!message.isEmpty()) qWarning().noquote() << message;
  if (rebuilding_) {
    rebuilding_ = false;
    rebuilt_ = true;
    keptNote_ = "The score's kept pages were damaged on disk; they were made again from the score.";
  }
  for (const QString& note : {keptNote_, cached.note})
    if (!note.isEmpty()) message = message.isEmpty() ? note : message + "\n" + note;
  SetQmlProperty("scoreMessage", message);
  SetQmlProperty("pageFaults", faults);
  SetQmlProperty("imageListModel", pageUrls_);
  if (QObject* item = GetQmlObject()) QMetaObject::invokeMethod(item, "updateImages", Qt::QueuedConnection);
}

int ScoreViewController::PageNumberFromName(const QString& pathName) { return vell::qt::PageNumberFromName(pathName); }

std::vector<ScorePageEntry> ScoreViewController::SortPages(std::vector<ScorePageEntry> pages) const {
  std::sort(pages.begin(), pages.end(), PageOrder);
  return pages;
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
