#include "score_page_provider.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QQuickTextureFactory>
#include <QRunnable>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>

#include "score_archive_index.h"
#include "score_page_image.h"

namespace vell::qt {

struct ScorePageProvider::Source {
  Source(const QString& scoreFile, std::vector<ScorePageEntry> listed, const QString& packFile,
         std::shared_ptr<const ScoreArchiveIndex> archiveIndex, std::function<void()> damaged)
      : reader(scoreFile), pages(std::move(listed)), pack(packFile), index(std::move(archiveIndex)),
        onDamaged(std::move(damaged)) {
    // Opened once: the file stays readable even when a later listing replaces it.
    if (!packFile.isEmpty() && !pack.open(QIODevice::ReadOnly))
      qWarning().noquote() << "The score's kept pages cannot be read:" << pack.errorString();
  }

  // The page's bytes from the pack when it is kept there, else from the archive: through
  // its index where it has one, else front to back.
  QByteArray Read(const ScorePageEntry& page, QString& fault) {
    if (page.keptAt >= 0 && pack.isOpen()) {
      QByteArray bytes;
      if (pack.seek(page.keptAt)) bytes = pack.read(page.keptBytes);
      if (bytes.size() == page.keptBytes && QCryptographicHash::hash(bytes, QCryptographicHash::Sha1) == page.keptSha1)
        return bytes;
      if (!damageSaid) {
        damageSaid = true;
        qWarning().noquote() << "The kept copy of score page" << ShownEntryName(page.entryName)
                             << "does not match it; the page is read from the score.";
        if (onDamaged) onDamaged();
      }
    }
    if (index && index->Usable() && page.dataAt >= 0) {
      QString indexFault;
      QByteArray bytes = index->Read(page.dataAt, page.dataBytes, indexFault);
      if (!bytes.isEmpty()) return bytes;
      qWarning().noquote() << "Score page" << ShownEntryName(page.entryName) << "was not read through the index:"
                           << indexFault;
    }
    return reader.Read(page.ordinal, page.entryName, fault);
  }

  // A page that took long to decode, as it was shown; null when none is kept for it.
  QImage Shown(int index, QSize fit) {
    const std::lock_guard<std::mutex> lock(shownMutex);
    for (auto kept = shown.begin(); kept != shown.end(); ++kept)
      if (kept->index == index && kept->fit == fit) {
        shown.splice(shown.begin(), shown, kept);  // the most recent first
        return kept->image;
      }
    return {};
  }

  void KeepShown(int index, QSize fit, const QImage& image) {
    const std::lock_guard<std::mutex> lock(shownMutex);
    shown.push_front({index, fit, image});
    shownBytes += image.sizeInBytes();
    while (shownBytes > kKeptShownBytes && shown.size() > 1) {
      shownBytes -= shown.back().image.sizeInBytes();
      shown.pop_back();
    }
  }

  std::mutex mutex;  // over the reader and the pack: pages are read one at a time
  ScorePageReader reader;
  const std::vector<ScorePageEntry> pages;
  QFile pack;
  const std::shared_ptr<const ScoreArchiveIndex> index;
  const std::function<void()> onDamaged;
  bool damageSaid = false;
  std::atomic<bool> closing{false};

  struct ShownPage {
    int index;
    QSize fit;
    QImage image;
  };
  std::mutex shownMutex;
  std::list<ShownPage> shown;
  qint64 shownBytes = 0;
};

namespace {

// Reads and decodes one page on the provider's thread. It keeps what it needs by shared
// pointer and reaches its response only by a signal, so either may be gone first.
class PageJob : public QObject, public QRunnable {
  Q_OBJECT

 public:
  PageJob(std::shared_ptr<ScorePageProvider::Source> source, int index, QSize fit)
      : source_(std::move(source)), index_(index), fit_(fit) {}

  void run() override {
    QString fault;
    const QImage image = Decode(fault);
    emit done(image, fault.isEmpty() ? fault : QString("page %1 cannot be shown: %2").arg(index_ + 1).arg(fault));
  }

  const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

 signals:
  void done(const QImage& image, const QString& fault);

 private:
  QImage Decode(QString& fault) {
    if (index_ < 0 || index_ >= static_cast<int>(source_->pages.size())) {
      fault = "the score has no such page";
      return {};
    }
    const ScorePageEntry& page = source_->pages[static_cast<size_t>(index_)];
    if (!page.fault.isEmpty()) {
      fault = "it " + page.fault;
      return {};
    }
    if (QImage kept = source_->Shown(index_, fit_); !kept.isNull()) return kept;
    const auto stopped = [this] { return cancelled->load() || source_->closing.load(); };
    QElapsedTimer took;
    took.start();
    QByteArray png;
    {
      const std::lock_guard<std::mutex> lock(source_->mutex);
      if (stopped()) return {};
      png = source_->Read(page, fault);
    }
    if (png.isEmpty()) return {};
    QImage image = DecodeScorePage(png, fit_, fault, stopped);
    if (!image.isNull() && took.elapsed() >= kSlowPageMs) source_->KeepShown(index_, fit_, image);
    return image;
  }

  std::shared_ptr<ScorePageProvider::Source> source_;
  int index_;
  QSize fit_;
};

class PageResponse : public QQuickImageResponse {
 public:
  explicit PageResponse(PageJob* job) : cancelled_(job->cancelled) {
    connect(job, &PageJob::done, this, [this](const QImage& image, const QString& fault) {
      image_ = image;
      fault_ = fault;
      emit finished();
    });
  }
  QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
  QString errorString() const override { return fault_; }
  void cancel() override { cancelled_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
  QImage image_;
  QString fault_;
};

}  // namespace

ScorePageProvider::ScorePageProvider(const QString& scoreFile, std::vector<ScorePageEntry> pages,
                                     const QString& packFile, std::shared_ptr<const ScoreArchiveIndex> index,
                                     std::function<void()> onDamaged)
    : source_(std::make_shared<Source>(scoreFile, std::move(pages), packFile, std::move(index),
                                       std::move(onDamaged))) {
  // A page that decodes slowly holds one thread; the pages asked for after it go on
  // beside it.
  pool_.setMaxThreadCount(kPageThreads);
}

ScorePageProvider::~ScorePageProvider() {
  // The page being read stops at its next row; the ones waiting are dropped.
  source_->closing.store(true);
  pool_.clear();
  pool_.waitForDone();
}

QQuickImageResponse* ScorePageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  bool ok = false;
  const int index = id.toInt(&ok);
  QSize fit(kShownPageSide, kShownPageSide);
  if (requestedSize.width() > 0 && requestedSize.height() > 0) fit = fit.boundedTo(requestedSize);
  auto* job = new PageJob(source_, ok ? index : -1, fit);
  auto* response = new PageResponse(job);
  pool_.start(job);
  return response;
}

}  // namespace vell::qt

#include "score_page_provider.moc"
