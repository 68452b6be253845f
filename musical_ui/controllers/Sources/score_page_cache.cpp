#include "score_page_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <map>

#include "vell/paths.h"

namespace vell::qt {

namespace {

constexpr const char* kFormat = "arbor_deck score page cache";
constexpr int kVersion = 1;
constexpr const char* kIndexName = "index.json";
constexpr qint64 kSampleBytes = 64 * 1024;
// A cancelled listing is not kept: its pages end early for no fault of the score.
constexpr const char* kCancelled = "the reading was cancelled";

// What ties an index to the score file it was made from. Null when the file cannot be read.
QJsonObject ScoreIdentity(const QString& scoreFile) {
  const QFileInfo info(scoreFile);
  QFile file(scoreFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash sample(QCryptographicHash::Sha1);
  sample.addData(file.read(kSampleBytes));
  if (file.size() > kSampleBytes && file.seek(std::max(kSampleBytes, file.size() - kSampleBytes)))
    sample.addData(file.read(kSampleBytes));
  return {{"path", info.absoluteFilePath()},
          {"size", double(info.size())},
          {"modified_ms", double(info.lastModified().toMSecsSinceEpoch())},
          {"changed_ms", double(info.metadataChangeTime().toMSecsSinceEpoch())},
          {"sample", QString::fromLatin1(sample.result().toHex())}};
}

QString FolderOf(const QString& cacheFolder, const QString& scoreFile) {
  const QByteArray key =
      QCryptographicHash::hash(QFileInfo(scoreFile).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(cacheFolder).filePath(QString::fromLatin1(key));
}

bool IsWhole(const QJsonValue& value, qint64 least) {
  return value.isDouble() && value.toDouble() == double(qint64(value.toDouble())) && qint64(value.toDouble()) >= least;
}

// The listing the index in `folder` holds for the score of `identity`; false when it holds
// none that can be trusted.
bool ReadIndex(const QString& folder, const QJsonObject& identity, CachedScoreListing& cached) {
  QFile file(QDir(folder).filePath(kIndexName));
  if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) return false;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  const QJsonObject index = document.object();
  if (index.value("format").toString() != kFormat || index.value("version") != QJsonValue(kVersion)) return false;
  if (index.value("score").toObject() != identity) return false;
  static const QRegularExpression packName("^pages-[0-9a-f]{16}\\.pack$");
  const QString pack = index.value("pack").toString();
  if (!packName.match(pack).hasMatch() || !IsWhole(index.value("pack_size"), 0)) return false;
  const qint64 packSize = qint64(index.value("pack_size").toDouble());
  const QString packFile = QDir(folder).filePath(pack);
  if (QFileInfo(packFile).size() != packSize || !index.value("fault").isString() || !index.value("pages").isArray())
    return false;
  ScoreListing listing;
  listing.fault = index.value("fault").toString();
  for (const QJsonValue& value : index.value("pages").toArray()) {
    const QJsonObject page = value.toObject();
    if (!page.value("entry").isString() || !page.value("fault").isString() || !IsWhole(page.value("ordinal"), 0) ||
        !IsWhole(page.value("at"), -1) || !IsWhole(page.value("bytes"), 0) || !page.value("sha1").isString())
      return false;
    ScorePageEntry entry{page.value("entry").toString(),
                         int(page.value("ordinal").toDouble()),
                         page.value("fault").toString(),
                         qint64(page.value("at").toDouble()),
                         qint64(page.value("bytes").toDouble()),
                         QByteArray::fromHex(page.value("sha1").toString().toLatin1()),
                         PageNumberFromName(page.value("entry").toString())};
    if (entry.keptAt >= 0 && (entry.keptBytes > kMaxScorePageBytes || entry.keptAt + entry.keptBytes > packSize))
      return false;
    listing.pages.push_back(std::move(entry));
  }
  cached.listing = std::move(listing);
  cached.packFile = packFile;
  cached.fromCache = true;
  return true;
}

bool WriteIndex(const QString& folder, const QJsonObject& identity, const QString& pack, qint64 packSize,
                const ScoreListing& listing) {
  QJsonArray pages;
  for (const ScorePageEntry& page : listing.pages)
    pages.append(QJsonObject{{"entry", page.entryName},
                             {"ordinal", page.ordinal},
                             {"fault", page.fault},
                             {"at", double(page.keptAt)},
                             {"bytes", double(page.keptBytes)},
                             {"sha1", QString::fromLatin1(page.keptSha1.toHex())}});
  const QJsonObject index{{"format", kFormat}, {"version", kVersion}, {"score", identity},
                          {"pack", pack},     {"pack_size", double(packSize)}, {"fault", listing.fault},
                          {"pages", pages}};
  QSaveFile file(QDir(folder).filePath(kIndexName));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(index).toJson(QJsonDocument::Compact));
  return file.commit();
}

// Packs that no index names any more: left by a score that changed, or by a program that
// ended while it wrote one.
void RemoveOtherPacks(const QString& folder, const QString& keep) {
  for (const QString& name : QDir(folder).entryList({"pages-*"}, QDir::Files | QDir::Hidden))
    if (name != keep) QFile::remove(QDir(folder).filePath(name));
}

void Unkept(ScoreListing& listing) {
  for (ScorePageEntry& page : listing.pages) {
    page.keptAt = -1;
    page.keptBytes = 0;
    page.keptSha1.clear();
  }
}

}  // namespace

QString ScorePageCacheFolder() { return QDir(vell::paths::ProductDataPath()).filePath("score_pages"); }

CachedScoreListing ListScorePagesCached(const QString& scoreFile, const QString& cacheFolder,
                                        const std::atomic<bool>* cancel) {
  CachedScoreListing cached;
  const QJsonObject identity = ScoreIdentity(scoreFile);
  const QString folder = FolderOf(cacheFolder, scoreFile);
  if (!identity.isEmpty() && ReadIndex(folder, identity, cached)) return cached;

  const QString pack = QString("pages-%1.pack").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar('0'));
  QSaveFile packFile(QDir(folder).filePath(pack));
  bool keeping = !identity.isEmpty() && QDir().mkpath(folder) && packFile.open(QIODevice::WriteOnly);
  qint64 packSize = 0;
  std::map<qint64, QByteArray> sha1At;
  cached.listing = ListScorePages(scoreFile, false, cancel, [&](const QByteArray& bytes) -> qint64 {
    if (!keeping) return -1;
    if (packFile.write(bytes) != bytes.size()) {
      keeping = false;
      return -1;
    }
    sha1At[packSize] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    packSize += bytes.size();
    return packSize - bytes.size();
  });
  for (ScorePageEntry& page : cached.listing.pages)
    if (page.keptAt >= 0) page.keptSha1 = sha1At[page.keptAt];
  const bool cancelled = cached.listing.fault == kCancelled || (cancel && cancel->load());
  if (!keeping || cancelled || !packFile.commit()) {
    if (!cancelled) qWarning().noquote() << "The score's pages could not be kept in" << folder << "-"
                                         << packFile.errorString() << "; they are read from the score when shown.";
    packFile.cancelWriting();
    Unkept(cached.listing);
    return cached;
  }
  if (!WriteIndex(folder, identity, pack, packSize, cached.listing)) {
    qWarning().noquote() << "The index of the score's pages could not be written in" << folder
                         << "; they are read from the score when shown.";
    QFile::remove(QDir(folder).filePath(pack));
    Unkept(cached.listing);
    return cached;
  }
  RemoveOtherPacks(folder, pack);
  cached.packFile = QDir(folder).filePath(pack);
  return cached;
}

}  // namespace vell::qt
