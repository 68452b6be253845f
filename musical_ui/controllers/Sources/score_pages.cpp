/*
 * Walks a tar archive entry by entry and records which entries can serve as pages, and fetches
 * single entries again later by their place. ListScorePages does the walk: it judges an entry by
 * its header first, then streams its data through ReadEntryData, which counts the real bytes.
 * ScoreRefusal turns a strict walk into one sentence for the operator. ScorePageReader reopens the
 * same file and uses the ordinal and name from a listing to find an entry, so both must count
 * entries alike, non-pages included. Failures travel as text in fault strings, worded to follow
 * "it" or a page's name.
 */
#include "score_pages.h"

#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "score_archive_index.h"
#include "score_page_image.h"

namespace vell::qt {

namespace {

using Reader = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// The locale is fixed, so messages read the same on any machine: 67108864 becomes "67,108,864".
QString Grouped(qint64 number) { return QLocale(QLocale::English).toString(number); }

QString Quoted(const QString& entryName) { return "\"" + ShownEntryName(entryName) + "\""; }

// The text belongs to the reader, so it has to be copied out before the reader is freed.
QString ReaderError(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? QString::fromUtf8(text) : QString("the archive reader gives no reason");
}

// The "64 MiB" is written out while the byte count comes from kMaxScorePageBytes; a change of the
// constant needs the words changed too. The same goes for the "2 GiB" in OverWholeBound.
const QString& OverBound() {
  static const QString text = QString("more than the 64 MiB (%1 bytes) an entry of a score may hold")
                                  .arg(Grouped(kMaxScorePageBytes));
  return text;
}

QString OverWholeBound(const QString& entryName) {
  return "it inflates to more than the 2 GiB (" + Grouped(kMaxScoreBytes) +
         " bytes) a whole score may hold; it was not read past " + Quoted(entryName);
}

// What an entry's header costs of the whole bound.
constexpr qint64 kTarHeaderBytes = 512;

// The read callback of libarchive: a positive count is data, 0 the end of the stream, a negative
// one a failure. The fault is passed through "%s" so that a percent sign in it is not taken as a
// format, and it comes back out through ReaderError.
la_ssize_t ReadPass(struct archive* reader, void* pass, const void** data) {
  const qint64 got = static_cast<ScoreArchivePass*>(pass)->Next(data);
  if (got < 0) archive_set_error(reader, EIO, "%s", static_cast<ScoreArchivePass*>(pass)->Fault().toUtf8().constData());
  return static_cast<la_ssize_t>(got);
}

// A reader for tar archives of any compression over the file at `path`, streamed (or
// over the tar stream `pass` gives, when given); null with `fault` set when it does not open.
Reader OpenReader(const QString& path, QString& fault, ScoreArchivePass* pass = nullptr) {
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) {
    fault = "the archive reader cannot be made";
    return reader;
  }
  if (archive_read_support_format_tar(reader.get()) != ARCHIVE_OK) {
    qWarning() << "Failed to add TAR Support.";
    fault = "the archive reader cannot read tar archives";
    reader.reset();
  } else if (archive_read_support_filter_all(reader.get()) != ARCHIVE_OK) {
    qWarning() << "Failed to add ALL Support.";
    fault = "the archive reader cannot read compressed archives";
    reader.reset();
  } else if ((pass ? archive_read_open(reader.get(), pass, nullptr, ReadPass, nullptr)
                   : archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024)) !=
             ARCHIVE_OK) {
    // ReaderError has to run before the reset, which frees the reader holding the reason.
    fault = "the archive does not open: " + ReaderError(reader.get());
    reader.reset();
  }
  return reader;
}

// Tests the whole path name, not its last part, and in small letters only: "./3.png" and "3.PNG"
// are no pages. NoPageFault tells the operator this same rule, so the two change together.
bool IsPageEntry(const QString& name) { return name.endsWith(".png") && !name.startsWith("."); }

// An entry whose header already gives more bytes than the bound: judged before any of
// its data is inflated.
bool HeaderSaysOverBound(struct archive_entry* entry) {
  return archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxScorePageBytes;
}

// Complete means the entry's data was read to its end; Stopped means `take` asked for no more, so
// the rest of the entry is still unread.
enum class EntryEnd { Complete, Stopped, OverBound, Broken, Cancelled };

// Reads the current entry's data chunk by chunk into `take` (which returns false to stop
// early), counting the bytes: a header can understate them, so the count, not the header,
// ends the read past `limit` bytes. `inflated`, when given, grows by the bytes read.
EntryEnd ReadEntryData(struct archive* reader, qint64 limit, const std::function<bool(const char*, qsizetype)>& take,
                       const std::atomic<bool>* cancel, qint64& inflated) {
  static constexpr size_t kChunkBytes = 64 * 1024;
  std::vector<char> chunk(kChunkBytes);
  qint64 total = 0;
  for (;;) {
    // Asked before each chunk, so a cancel waits for at most one read of 64 KiB.
    if (cancel && cancel->load()) return EntryEnd::Cancelled;
    const la_ssize_t got = archive_read_data(reader, chunk.data(), chunk.size());
    if (got == 0) return EntryEnd::Complete;
    if (got < 0) return EntryEnd::Broken;
    total += got;
    inflated += got;
    // Judged before `take` sees the chunk, so the caller never gathers more than `limit` bytes.
    // Exactly `limit` bytes still pass.
    if (total > limit) return EntryEnd::OverBound;
    if (!take(chunk.data(), static_cast<qsizetype>(got))) return EntryEnd::Stopped;
  }
}

// Of the pages left unread past the page bound, the first in page order.
void NoteUnread(const ScorePageEntry& page, ScorePageEntry& firstUnread) {
  if (firstUnread.entryName.isNull() || PageOrder(page, firstUnread)) firstUnread = page;
}

}  // namespace

// Cuts before it replaces, so a name of 100 characters comes out as its first 80 and an ellipsis,
// 81 in all.
QString ShownEntryName(const QString& entryName) {
  static constexpr qsizetype kLongest = 80;
  QString shown;
  for (const QChar c : entryName.left(kLongest)) shown += (c.category() == QChar::Other_Control) ? QChar('?') : c;
  return entryName.size() > kLongest ? shown + QString::fromUtf8("\u2026") : shown;
}

ScoreListing ListScorePages(const QString& path, bool firstFaultEnds, const std::atomic<bool>* cancel,
                            const KeepScorePage& keep, std::shared_ptr<const ScoreArchiveIndex>* index) {
  ScoreListing listing;
  // A gzip archive is inflated here, so that its index is built in the same pass.
  std::unique_ptr<ScoreArchivePass> pass;
  // Only a caller that wants an index pays for this route; otherwise libarchive inflates the gzip
  // itself.
  if (index && ScoreArchivePass::IsGzip(path)) pass = std::make_unique<ScoreArchivePass>(path);
  // The reader calls back into `pass`, so `pass` is declared first and thereby destroyed after it.
  Reader reader = OpenReader(path, listing.fault, pass.get());
  if (!reader) return listing;
  // `pass` is asked first because the reader sees its output as a plain tar, which the second test
  // would take for an uncompressed file.
  const auto giveIndex = [&] {
    if (!index) return;
    if (pass)
      *index = pass->Index();
    else if (archive_filter_count(reader.get()) == 1 && archive_filter_code(reader.get(), 0) == ARCHIVE_FILTER_NONE)
      *index = std::make_shared<const ScoreArchiveIndex>(path, false, std::vector<ScoreArchiveIndex::Point>{});
    else
      *index = std::make_shared<const ScoreArchiveIndex>();
  };
  // Null until a first header is read. An entry without a name sets it to an empty string that is
  // not null, so the fault text can tell the two apart.
  QString lastName;
  qint64 inflated = 0;
  int pages = 0;
  ScorePageEntry firstUnread;
  struct archive_entry* entry = nullptr;
  for (int ordinal = 0;; ++ordinal) {
    if (cancel && cancel->load()) {
      listing.fault = "the reading was cancelled";
      break;
    }
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // The position in the uncompressed tar stream, taken right after the header and before reading
    // data moves it on: this is where the entry's data begins.
    const qint64 dataAt = archive_filter_bytes(reader.get(), 0);
    if (next != ARCHIVE_OK) {
      listing.fault = (lastName.isNull() ? QString("the archive breaks off at its start: ")
                                         : "the archive breaks off after " + Quoted(lastName) + ": ") +
                      ReaderError(reader.get());
      break;
    }
    const char* rawName = archive_entry_pathname(entry);
    const QString name = rawName ? QString::fromUtf8(rawName) : QString("");
    lastName = name;
    const bool page = rawName && IsPageEntry(name);
    const int number = page ? PageNumberFromName(name) : 0;
    // Charged even for an entry with no data, so the walk is bounded for archives of empty entries
    // too: 4,194,304 headers use up the 2 GiB, and the next one ends it.
    inflated += kTarHeaderBytes;
    // The count goes up for each page in either mode, including pages that later fail; only the
    // strict walk ends here.
    if (page && ++pages > kMaxScorePages && firstFaultEnds) {
      listing.fault = "it holds more than the " + Grouped(kMaxScorePages) + " pages a score may hold; page " +
                      Quoted(name) + " and those after it were not read";
      break;
    }
    if (HeaderSaysOverBound(entry)) {
      const QString fault = "holds " + Grouped(archive_entry_size(entry)) + " bytes, " + OverBound();
      if (page) listing.pages.push_back({name, ordinal, fault, -1, 0, {}, number});
      listing.fault = page ? "the archive was not read past page " + Quoted(name)
                           : "entry " + Quoted(name) + " " + fault;
      break;
    }
    // Fixed before the data is read, since `inflated` grows during the read and the check after it
    // needs the old value.
    const qint64 wholeLeft = kMaxScoreBytes - inflated;
    if (inflated > kMaxScoreBytes ||
        (archive_entry_size_is_set(entry) && archive_entry_size(entry) > wholeLeft)) {
      listing.fault = OverWholeBound(name);
      break;
    }
    // Past the page bound the pages kept are those that come first in page order, as
    // the operator counts them, wherever they stand in the archive.
    if (page && pages > kMaxScorePages) {
      // With 2.png to 2001.png listed, a late 1.png pushes out 2001.png and is read, while a late
      // 2002.png is passed over.
      const auto last = std::max_element(listing.pages.begin(), listing.pages.end(), PageOrder);
      const ScorePageEntry candidate{name, ordinal, {}, -1, 0, {}, number};
      if (last == listing.pages.end() || !PageOrder(candidate, *last)) {
        NoteUnread(candidate, firstUnread);
        // The next header call still has to inflate the skipped data, so it counts towards the
        // whole bound.
        if (archive_entry_size_is_set(entry)) inflated += archive_entry_size(entry);
        continue;
      }
      // Has to come before the erase, which invalidates `last`.
      NoteUnread(*last, firstUnread);
      listing.pages.erase(last);
    }
    QByteArray head;
    QByteArray whole;
    qint64 pageBytes = 0;
    QString headFault;
    // The limit is the smaller of the two bounds: with 10 MiB left of the whole, an entry may give
    // 10 MiB, not 64. Entries that are no pages are read too, so that their bytes are counted.
    const EntryEnd end = ReadEntryData(
        reader.get(), std::min(kMaxScorePageBytes, wholeLeft),
        [&](const char* bytes, qsizetype size) {
          if (!page) return true;
          pageBytes += size;
          if (keep && headFault.isEmpty()) whole.append(bytes, size);
          if (head.size() >= kPngHeaderBytes) return true;
          // A header can be split over chunks, so it is gathered up to kPngHeaderBytes and judged
          // once, when complete.
          head.append(bytes, std::min(size, kPngHeaderBytes - head.size()));
          if (head.size() >= kPngHeaderBytes) headFault = PngHeaderFault(head);
          // Outside the strict walk a page with a bad header is read on to its end, so its bytes
          // stay counted.
          return headFault.isEmpty() || !firstFaultEnds;
        },
        cancel, inflated);
    // A page shorter than a PNG header, or empty, was never judged while reading.
    if (end == EntryEnd::Complete && page && head.size() < kPngHeaderBytes) headFault = PngHeaderFault(head);
    if (end == EntryEnd::Cancelled) {
      listing.fault = "the reading was cancelled";
      break;
    }
    if (end == EntryEnd::Broken) {
      listing.fault = "the archive breaks off within " + Quoted(name) + ": " + ReaderError(reader.get());
      break;
    }
    // Tells which bound was the smaller limit: below 64 MiB left, the whole archive ran out, not
    // the entry.
    if (end == EntryEnd::OverBound && wholeLeft < kMaxScorePageBytes) {
      listing.fault = OverWholeBound(name);
      break;
    }
    if (end == EntryEnd::OverBound) {
      const QString fault = "holds " + OverBound();
      if (page) listing.pages.push_back({name, ordinal, fault, -1, 0, {}, number});
      listing.fault = page ? "the archive was not read past page " + Quoted(name)
                           : "entry " + Quoted(name) + " " + fault;
      break;
    }
    if (page) {
      listing.pages.push_back({name, ordinal, headFault, -1, 0, {}, number, dataAt, pageBytes});
      if (keep && headFault.isEmpty()) {
        listing.pages.back().keptAt = keep(whole);
        // Set even when `keep` answers -1, so keptAt alone says whether a copy exists.
        listing.pages.back().keptBytes = whole.size();
      }
    }
    // listing.fault stays empty here; the reason stands with the page.
    if (!headFault.isEmpty() && firstFaultEnds) break;
  }
  // Stands after the loop so that each way out of it still gives an index.
  giveIndex();
  if (pages > kMaxScorePages && !firstFaultEnds) {
    // The numbers are places in page order, not those in the names: 2,003 pages give "pages 2,001
    // to 2,003", and firstUnread is the one at place 2,001.
    const QString unread = "it holds " + Grouped(pages) + " pages, more than the " + Grouped(kMaxScorePages) +
                           " a score may hold; " +
                           (pages == kMaxScorePages + 1 ? "page " + Grouped(pages) + " (" + Quoted(firstUnread.entryName) +
                                                              ") was not read"
                                                        : "pages " + Grouped(kMaxScorePages + 1) + " to " +
                                                              Grouped(pages) + " (from " +
                                                              Quoted(firstUnread.entryName) + ") were not read");
    listing.fault = listing.fault.isEmpty() ? unread : unread + "; " + listing.fault;
  }
  return listing;
}

// "take2/page-012.png" gives 12: the 2 is not followed by the extension, and base 10 keeps the
// leading zero from meaning octal. "cover.png" and a number too large for an int give 0.
int PageNumberFromName(const QString& pathName) {
  static const QRegularExpression pattern(R"((\d+)(?=\.\w+$))");
  const QRegularExpressionMatch match = pattern.match(pathName);
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const int number = match.captured(1).toInt(&ok, 10);
  return ok ? number : 0;
}

// Pages without a number count as 0 and come first. Ordinals differ within a listing, so two of
// its pages never tie and sorting gives one fixed order.
bool PageOrder(const ScorePageEntry& a, const ScorePageEntry& b) {
  return a.number != b.number ? a.number < b.number : a.ordinal < b.ordinal;
}

QString NoPageFault() {
  return "no page could be read from it; a page is an entry whose name ends in \".png\" (in small letters) and "
         "does not begin with \".\"";
}

// Page faults are looked at before the listing's, which for an oversized page says only where
// reading stopped. A page of 70 MiB is refused with "holds 73,400,320 bytes, more than ...". A
// cancelled walk arrives as a listing fault.
std::string ScoreRefusal(const QString& path, const std::atomic<bool>* cancel) {
  const ScoreListing listing = ListScorePages(path, true, cancel);
  for (const ScorePageEntry& page : listing.pages)
    if (!page.fault.isEmpty())
      return ("it is not a score: page " + Quoted(page.entryName) + " " + page.fault).toStdString();
  if (!listing.fault.isEmpty()) return ("it is not a score: " + listing.fault).toStdString();
  if (listing.pages.empty()) return ("it is not a score: " + NoPageFault()).toStdString();
  return {};
}

// Opens nothing yet; the first Read does.
ScorePageReader::ScorePageReader(QString path) : path_(std::move(path)), reader_(nullptr, archive_read_free) {}

ScorePageReader::~ScorePageReader() = default;

QByteArray ScorePageReader::Read(int ordinal, const QString& entryName, QString& fault) {
  // After entry 5 was read nextOrdinal_ is 6: asking for 8 passes over 6 and 7, while asking for 5
  // again starts from the front.
  if (!reader_ || ordinal < nextOrdinal_) {
    reader_ = OpenReader(path_, fault);
    nextOrdinal_ = 0;
    if (!reader_) return {};
  }
  struct archive_entry* entry = nullptr;
  for (;;) {
    if (archive_read_next_header(reader_.get(), &entry) != ARCHIVE_OK) {
      fault = "the archive ends before it: " + ReaderError(reader_.get());
      break;
    }
    const int at = nextOrdinal_++;
    // Passing over an entry inflates it: only one the bounds allow.
    if (HeaderSaysOverBound(entry)) {
      fault = "an entry before it holds " + OverBound();
      break;
    }
    if (at < ordinal) continue;
    const char* rawName = archive_entry_pathname(entry);
    if (!rawName || QString::fromUtf8(rawName) != entryName) {
      fault = "the score file has changed since it was opened";
      break;
    }
    QByteArray bytes;
    qint64 inflated = 0;
    const EntryEnd end = ReadEntryData(
        reader_.get(), kMaxScorePageBytes,
        [&](const char* chunk, qsizetype size) {
          bytes.append(chunk, size);
          return true;
        },
        nullptr, inflated);
    // The reader stays open for a later entry. An entry of no bytes also returns an empty array,
    // with `fault` left as it was.
    if (end == EntryEnd::Complete) return bytes;
    fault = end == EntryEnd::OverBound ? "it holds " + OverBound() : "its data breaks off: " + ReaderError(reader_.get());
    break;
  }
  // After a failure the reader's position is not relied on; the next Read opens the file again.
  reader_.reset();
  return {};
}

}  // namespace vell::qt
