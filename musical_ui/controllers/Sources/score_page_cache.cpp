/*
 * Lists a score's pages and keeps their bytes on disk, so that an unchanged score can be listed
 * again without being read through. A score's folder holds a JSON index, a pack with the kept
 * pages end to end and, for gzip, a file of access points. ListScorePagesCached tries ReadIndex
 * first; on a miss it reads the score, filling a temporary pack through a callback, then writes
 * the access points, the pack's final name and the index, in that order. The index comes last
 * because the other files count only through it. When keeping fails, the listing is still
 * returned.
 */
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
#include <QStandardPaths>
#include <QStorageInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <map>

#include "vell/paths.h"

namespace vell::qt {

namespace {

constexpr const char* kFormat = "arbor_deck score page cache";
// ReadIndex refuses any other version, so a change of the index's layout needs a new number; older
// indexes are then replaced by a fresh reading.
constexpr int kVersion = 2;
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
  // Start and end are sampled without overlap: in a file of 100000 bytes the first read takes
  // 65536 and the second begins there and takes the other 34464.
  if (file.size() > kSampleBytes && file.seek(std::max(kSampleBytes, file.size() - kSampleBytes)))
    sample.addData(file.read(kSampleBytes));
  // ReadIndex compares this object as a whole, so a difference in any one field makes the score be
  // read anew. The numbers are doubles because JSON has no 64-bit integers.
  return {{"path", info.absoluteFilePath()},
          {"size", double(info.size())},
          {"modified_ms", double(info.lastModified().toMSecsSinceEpoch())},
          {"changed_ms", double(info.metadataChangeTime().toMSecsSinceEpoch())},
          {"sample", QString::fromLatin1(sample.result().toHex())}};
}

// The folder depends on the absolute path and not on the content: a changed score finds its old
// folder again and replaces what is in it, while a moved score gets another.
QString FolderOf(const QString& cacheFolder, const QString& scoreFile) {
  const QByteArray key =
      QCryptographicHash::hash(QFileInfo(scoreFile).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(cacheFolder).filePath(QString::fromLatin1(key));
}

bool IsWhole(const QJsonValue& value, qint64 least) {
  // 3.5 is refused because it comes back from qint64 as 3; a missing value is refused because it
  // is no double.
  return value.isDouble() && value.toDouble() == double(qint64(value.toDouble())) && qint64(value.toDouble()) >= least;
}

QString RandomName(const char* prefix, const char* suffix) {
  // Sixteen hex digits padded with zeros, the form ReadIndex demands. The random part lets a new
  // pack be written beside the one the present index still names.
  return QString("%1-%2%3").arg(prefix).arg(QRandomGenerator::system()->generate64(), 16, 16, QChar('0')).arg(suffix);
}

QString Megabytes(qint64 bytes) { return QString::number(double(std::max<qint64>(bytes, 0)) / 1e6, 'f', 0); }

// The bytes the pages may take in `folder`: its file system's free space less what is
// left for the edit logs, settings and updates that may share it.
qint64 Room(const QString& folder, QString& why) {
  QStorageInfo storage(folder);
  storage.refresh();
  if (!storage.isValid()) {
    why = "the free space of " + folder + " cannot be read";
    return 0;
  }
  // On a disk of 500 GB the tenth wins and 50 GB stay free. The result is negative when less than
  // the reserve is free, and then not even the first page fits. `why` is filled on success too,
  // for a caller that runs out of room later.
  const qint64 reserve = std::max(kScorePageReserve, storage.bytesTotal() / 10);
  why = QString("%1 MB are free on the disk of %2, and 1 GiB (or a tenth of the disk, whichever is larger) is "
                "left free there for edit logs and updates")
            .arg(Megabytes(storage.bytesAvailable()), folder);
  return storage.bytesAvailable() - reserve;
}

// The system's own words for a write that failed, never "Unknown error".
QString WriteFault(const QFileDevice& file, int error) {
  const QString qt = file.errorString();
  if (error != 0) return QString::fromLocal8Bit(strerror(error));
  return qt.isEmpty() || qt == "Unknown error" ? QString("the write failed") : qt;
}

// The pack on disk under its name, its bytes flushed to the disk first.
bool CommitPack(QFile& file, const QString& name, QString& why) {
  errno = 0;
  // The bytes must reach the disk before the pack gets its name, and the caller writes the index
  // only after that; otherwise a power loss could leave an index naming a pack whose data never
  // arrived.
  const bool flushed = file.isOpen() && file.flush() && ::fsync(file.handle()) == 0;
  if (!flushed) why = "writing them failed: " + WriteFault(file, errno);
  file.close();
  if (flushed && !QFile::rename(file.fileName(), name)) {
    why = "the pack could not be put in its place: " + file.errorString();
    return false;
  }
  return flushed;
}

qint64 FolderBytes(const QString& folder) {
  qint64 total = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) total += file.size();
  return total;
}

// Marks the kept pages of `folder` as used now: the least recently used go first.
void Touch(const QString& folder) {
  QFile index(QDir(folder).filePath(kIndexName));
  // Opened for writing but not truncated, so the content stays. PruneOthers sorts by this time.
  if (index.open(QIODevice::ReadWrite)) index.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

// Removes the kept pages of other scores, the least recently used first, until they
// take at most `allowance` bytes.
void PruneOthers(const QString& cacheFolder, const QString& keep, qint64 allowance) {
  struct Kept {
    QString folder;
    QDateTime used;
    qint64 bytes;
  };
  std::vector<Kept> others;
  qint64 total = 0;
  for (const QFileInfo& folder : QDir(cacheFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (folder.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue;
    const QFileInfo index(QDir(folder.absoluteFilePath()).filePath(kIndexName));
    // A folder without an index, such as one left by an interrupted listing, is aged by its own
    // time, so it is pruned in its turn as well.
    others.push_back({folder.absoluteFilePath(), index.exists() ? index.lastModified() : folder.lastModified(),
                      FolderBytes(folder.absoluteFilePath())});
    total += others.back().bytes;
  }
  std::sort(others.begin(), others.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
  for (const Kept& other : others) {
    // With 900 MB held and 500 MB allowed, removing the oldest 300 MB leaves 600, the next 200 MB
    // leaves 400, and the loop stops. A negative allowance counts as zero and clears all the
    // others.
    if (total <= std::max<qint64>(allowance, 0)) break;
    // A folder that could not be removed still counts, so the loop goes on to the next one.
    if (QDir(other.folder).removeRecursively()) total -= other.bytes;
  }
}

// The listing the index in `folder` holds for the score of `identity`; false when it holds
// none that can be trusted.
bool ReadIndex(const QString& folder, const QJsonObject& identity, const QString& scoreFile, CachedScoreListing& cached) {
  // On false, `cached` may already hold an archive index; the caller has to reset it.
  QFile file(QDir(folder).filePath(kIndexName));
  if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) return false;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  const QJsonObject index = document.object();
  if (index.value("format").toString() != kFormat || index.value("version") != QJsonValue(kVersion)) return false;
  if (index.value("score").toObject() != identity) return false;
  // Both patterns admit no path separator, so the files named lie in this folder. The points name
  // may be empty: a gzip score whose pages are all kept can do without it.
  static const QRegularExpression packName("^pages-[0-9a-f]{16}\\.pack$");
  static const QRegularExpression pointsName("^(points-[0-9a-f]{16}\\.index)?$");
  const QString pack = index.value("pack").toString();
  const QString points = index.value("points").toString();
  const QString access = index.value("access").toString();
  if (!packName.match(pack).hasMatch() || !pointsName.match(points).hasMatch() || !IsWhole(index.value("pack_size"), 0))
    return false;
  const qint64 packSize = qint64(index.value("pack_size").toDouble());
  const QString packFile = QDir(folder).filePath(pack);
  // The size must match exactly, which catches a pack that is missing or cut short before any page
  // is read from it.
  if (QFileInfo(packFile).size() != packSize || !index.value("fault").isString() || !index.value("pages").isArray())
    return false;
  if (access == "plain") {
    cached.index = std::make_shared<const ScoreArchiveIndex>(scoreFile, false, std::vector<ScoreArchiveIndex::Point>{});
  } else if (access == "gzip" && !points.isEmpty()) {
    QFile pointsFile(QDir(folder).filePath(points));
    const QByteArray bytes = pointsFile.open(QIODevice::ReadOnly) ? pointsFile.readAll() : QByteArray();
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex() != index.value("points_sha1").toString().toLatin1())
      return false;
    cached.index = ScoreArchiveIndex::FromBytes(scoreFile, bytes);
    if (!cached.index) return false;
  } else if (access != "gzip" && access != "none") {
    return false;
  }
  ScoreListing listing;
  listing.fault = index.value("fault").toString();
  for (const QJsonValue& value : index.value("pages").toArray()) {
    const QJsonObject page = value.toObject();
    // -1 is a valid place: in "at" it marks a page that is not kept, in "data_at" one without a
    // known offset in the tar stream.
    if (!page.value("entry").isString() || !page.value("fault").isString() || !IsWhole(page.value("ordinal"), 0) ||
        !IsWhole(page.value("at"), -1) || !IsWhole(page.value("bytes"), 0) || !page.value("sha1").isString() ||
        !IsWhole(page.value("data_at"), -1) || !IsWhole(page.value("data_bytes"), 0))
      return false;
    ScorePageEntry entry{page.value("entry").toString(),
                         int(page.value("ordinal").toDouble()),
                         page.value("fault").toString(),
                         qint64(page.value("at").toDouble()),
                         qint64(page.value("bytes").toDouble()),
                         QByteArray::fromHex(page.value("sha1").toString().toLatin1()),
                         PageNumberFromName(page.value("entry").toString()),
                         qint64(page.value("data_at").toDouble()),
                         qint64(page.value("data_bytes").toDouble())};
    // A kept page must lie wholly inside the pack: with a pack of 1000 bytes, a page of 200 at 900
    // would end at 1100 and the index is refused.
    if (entry.keptAt >= 0 && (entry.keptBytes > kMaxScorePageBytes || entry.keptAt + entry.keptBytes > packSize))
      return false;
    // A page neither kept nor reachable through an index is read anew with the score.
    if (entry.fault.isEmpty() && entry.keptAt < 0 && access == "gzip" && (!cached.index || entry.dataAt < 0))
      return false;
    listing.pages.push_back(std::move(entry));
  }
  cached.listing = std::move(listing);
  cached.packFile = packFile;
  cached.fromCache = true;
  return true;
}

bool WriteIndex(const QString& folder, const QJsonObject& identity, const QString& pack, qint64 packSize,
                const QString& points, const QByteArray& pointsSha1, const QString& access,
                const ScoreListing& listing) {
  QJsonArray pages;
  // The keys must stay the same as those ReadIndex asks for; it refuses the whole index when a
  // page lacks one.
  for (const ScorePageEntry& page : listing.pages)
    pages.append(QJsonObject{{"entry", page.entryName},
                             {"ordinal", page.ordinal},
                             {"fault", page.fault},
                             {"at", double(page.keptAt)},
                             {"bytes", double(page.keptBytes)},
                             {"sha1", QString::fromLatin1(page.keptSha1.toHex())},
                             {"data_at", double(page.dataAt)},
                             {"data_bytes", double(page.dataBytes)}});
  const QJsonObject index{{"format", kFormat},
                          {"version", kVersion},
                          {"score", identity},
                          {"pack", pack},
                          {"pack_size", double(packSize)},
                          {"points", points},
                          {"points_sha1", QString::fromLatin1(pointsSha1.toHex())},
                          {"access", access},
                          {"fault", listing.fault},
                          {"pages", pages}};
  // QSaveFile replaces the old index in one step on commit, so a failure leaves the old one as it
  // was. An earlier write error also makes commit return false.
  QSaveFile file(QDir(folder).filePath(kIndexName));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(index).toJson(QJsonDocument::Compact));
  return file.commit();
}

// Files that no index names any more: left by a score that changed, or by a program that
// ended while it wrote them.
void RemoveOtherFiles(const QString& folder, const QStringList& keep) {
  // The patterns also match packs still ending in .tmp, but not the index itself.
  for (const QString& name : QDir(folder).entryList({"pages-*", "points-*"}, QDir::Files | QDir::Hidden))
    if (!keep.contains(name)) QFile::remove(QDir(folder).filePath(name));
}

void Unkept(ScoreListing& listing) {
  // Once the pack is dropped, the offsets point into no file. Faults and the pages' places in the
  // tar stream stay, since they describe the score and not the pack.
  for (ScorePageEntry& page : listing.pages) {
    page.keptAt = -1;
    page.keptBytes = 0;
    page.keptSha1.clear();
  }
}

}  // namespace

QString ScorePageCacheFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath("arbor_deck/score_pages");
}

void RemoveScorePagesFromDataFolder() {
  const QString old = QDir(vell::paths::ProductDataPath()).filePath("score_pages");
  if (QFileInfo(old).isDir()) QDir(old).removeRecursively();
}

void ForgetKeptScorePages(const QString& scoreFile, const QString& cacheFolder) {
  // Removing the index is enough: without it ReadIndex fails, and the next listing that is kept
  // clears the files left behind.
  QFile::remove(QDir(FolderOf(cacheFolder, scoreFile)).filePath(kIndexName));
}

CachedScoreListing ListScorePagesCached(const QString& scoreFile, const QString& cacheFolder,
                                        const std::atomic<bool>* cancel) {
  CachedScoreListing cached;
  const QJsonObject identity = ScoreIdentity(scoreFile);
  const QString folder = FolderOf(cacheFolder, scoreFile);
  if (!identity.isEmpty() && ReadIndex(folder, identity, scoreFile, cached)) {
    Touch(folder);
    return cached;
  }
  // The failed ReadIndex may have filled part of it.
  cached = CachedScoreListing();
  // Other scores' pages give way first, as far as this score may need.
  PruneOthers(cacheFolder, folder, kScorePagesBudget - 2 * QFileInfo(scoreFile).size());

  const QString pack = RandomName("pages", ".pack");
  // Until CommitPack renames it, the pack has a name that no index can refer to.
  QFile packFile(QDir(folder).filePath(pack + ".tmp"));
  QString stopped;  // why pages stopped being kept
  bool keeping = !identity.isEmpty() && QDir().mkpath(folder);
  // Unbuffered, so that a full disk shows in the write of the page concerned and not at a later
  // flush.
  if (keeping && !packFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    stopped = "its folder cannot be written: " + WriteFault(packFile, errno);
    keeping = false;
  }
  QString roomWhy;
  const qint64 room = keeping ? Room(folder, roomWhy) : 0;
  qint64 packSize = 0;
  std::map<qint64, QByteArray> sha1At;
  cached.listing = ListScorePages(
      scoreFile, false, cancel,
      [&](const QByteArray& bytes) -> qint64 {
        // Returns where the page begins in the pack, or -1 when it is not kept. After the first
        // refusal no later page is tried, even a smaller one, but the listing itself goes on.
        if (!keeping) return -1;
        // Beside the pack, the index of the pages not kept: about a 128th of what it covers.
        const qint64 after = packSize + bytes.size();
        // With 128000000 bytes in the pack after this page, 1000000 and another 65536 are added
        // for the index, so 129065536 bytes must fit into the room measured at the start.
        if (after + after / 128 + 64 * 1024 > room) {
          keeping = false;
          stopped = roomWhy;
          return -1;
        }
        errno = 0;
        if (packFile.write(bytes) != bytes.size()) {
          keeping = false;
          stopped = "writing them failed: " + WriteFault(packFile, errno);
          // Cuts off the part of a page that was written, so that the file's size equals packSize,
          // as ReadIndex will demand.
          packFile.resize(packSize);
          return -1;
        }
        // Only the bytes are known here, not their page entry, so the hash is filed under the
        // offset and joined to its page after the listing.
        sha1At[packSize] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        packSize = after;
        return packSize - bytes.size();
      },
      &cached.index);
  for (ScorePageEntry& page : cached.listing.pages)
    if (page.keptAt >= 0) page.keptSha1 = sha1At[page.keptAt];
  // A cancel that comes after the last page also counts, so nothing is kept even though the
  // listing may be complete.
  const bool cancelled = cached.listing.fault == kCancelled || (cancel && cancel->load());
  const auto giveUp = [&] {
    packFile.close();
    packFile.remove();
    Unkept(cached.listing);
  };
  // Without an identity an index could not be tied to the score. The caller still gets the
  // listing, with its pages marked as not kept.
  if (cancelled || identity.isEmpty()) {
    giveUp();
    return cached;
  }

  int pages = 0, kept = 0;
  for (const ScorePageEntry& page : cached.listing.pages) {
    // Pages with a fault are left out of both counts, so a damaged page does not show up as one
    // that found no room.
    if (!page.fault.isEmpty()) continue;
    ++pages;
    if (page.keptAt >= 0) ++kept;
  }
  const bool gzip = cached.index && cached.index->Usable() && ScoreArchivePass::IsGzip(scoreFile);
  const QString access = !cached.index || !cached.index->Usable() ? "none" : gzip ? "gzip" : "plain";
  const auto said = [&](const QString& why) {
    const QString through = access == "none" ? "read from the score when shown" : "read from the score through its index";
    return QString("Only %1 of the score's %2 pages are kept on this disk for quick turns (%3); the others are %4.")
        .arg(kept)
        .arg(pages)
        .arg(why, through);
  };
  if (kept < pages && !stopped.isEmpty()) cached.note = said(stopped);

  // The index of the archive, for the pages not kept (and any kept copy that fails).
  QString points;
  QByteArray pointsSha1;
  if (gzip && QFileInfo(packFile.fileName()).exists()) {
    const QByteArray bytes = cached.index->ToBytes();
    points = RandomName("points", ".index");
    QSaveFile pointsFile(QDir(folder).filePath(points));
    errno = 0;
    if (packSize + bytes.size() <= room && pointsFile.open(QIODevice::WriteOnly) &&
        pointsFile.write(bytes) == bytes.size() && pointsFile.commit()) {
      pointsSha1 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    } else {
      const QString why = packSize + bytes.size() > room ? roomWhy : "writing them failed: " + WriteFault(pointsFile, errno);
      pointsFile.cancelWriting();
      points.clear();
      // When every good page is in the pack, the access points can be done without: the name stays
      // empty and the index is written all the same.
      if (kept < pages) {
        // Without the index the pages not kept could only be read from the score's
        // start: nothing is kept, and the next start reads the score anew.
        giveUp();
        // `said` reads kept by reference, so it must be zero before the note is made.
        kept = 0;
        cached.note = said(why);
        qWarning().noquote() << cached.note;
        return cached;
      }
    }
  }
  errno = 0;
  QString why;
  // The index is tried only when the pack has its final name. An empty `why` afterwards means that
  // the index failed and not the pack.
  if (!CommitPack(packFile, QDir(folder).filePath(pack), why) ||
      !WriteIndex(folder, identity, pack, packSize, points, pointsSha1, access, cached.listing)) {
    if (why.isEmpty()) why = "writing them failed: " + WriteFault(packFile, errno);
    qWarning().noquote() << "The score's pages could not be kept in" << folder << "-" << why
                         << "; they are read from the score when shown.";
    giveUp();
    // giveUp knows only the temporary name. If the rename had succeeded, the pack lies under its
    // final name and has to be removed separately.
    QFile::remove(QDir(folder).filePath(pack));
    if (!points.isEmpty()) QFile::remove(QDir(folder).filePath(points));
    kept = 0;
    if (pages > 0) cached.note = said(why);
    return cached;
  }
  // The former pack and points go only now, when the new index no longer names them.
  RemoveOtherFiles(folder, {pack, points});
  // The first pruning worked from an estimate, twice the score's size; this one uses what the
  // folder really takes.
  PruneOthers(cacheFolder, folder, kScorePagesBudget - FolderBytes(folder));
  // Set only when both the pack and its index are in place, so a listing whose pack was given up
  // does not refer to it.
  cached.packFile = QDir(folder).filePath(pack);
  if (!cached.note.isEmpty()) qWarning().noquote() << cached.note;
  return cached;
}

}  // namespace vell::qt
