#include "score_pages.h"

#include <QDebug>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>

namespace vell::qt {

namespace {

using Reader = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// A reader for tar archives of any compression; null when libarchive has no such reader.
Reader OpenReader() {
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) return reader;
  if (archive_read_support_format_tar(reader.get()) != ARCHIVE_OK) {
    qWarning() << "Failed to add TAR Support.";
    reader.reset();
  } else if (archive_read_support_filter_all(reader.get()) != ARCHIVE_OK) {
    qWarning() << "Failed to add ALL Support.";
    reader.reset();
  }
  return reader;
}

bool IsPageEntry(const QString& name) { return name.endsWith(".png") && !name.startsWith("."); }

// Calls `page` for each page entry of an opened archive, with the reader at its data.
void ForEachPage(struct archive* reader, const std::function<void(const QString&)>& page) {
  struct archive_entry* entry = nullptr;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    const char* rawName = archive_entry_pathname(entry);
    if (!rawName) continue;
    const QString name = QString::fromUtf8(rawName);
    if (IsPageEntry(name)) page(name);
  }
}

}  // namespace

std::vector<ScorePage> ReadScorePages(const QByteArray& archive) {
  std::vector<ScorePage> pages;
  Reader reader = OpenReader();
  if (!reader) return pages;
  if (archive_read_open_memory(reader.get(), archive.constData(), static_cast<size_t>(archive.size())) != ARCHIVE_OK) {
    qWarning() << "Failed to open in-memory archive:" << archive_error_string(reader.get());
    return pages;
  }
  ForEachPage(reader.get(), [&](const QString& name) {
    QByteArray bytes;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (archive_read_data_block(reader.get(), &block, &size, &offset) == ARCHIVE_OK)
      bytes.append(static_cast<const char*>(block), static_cast<qsizetype>(size));
    pages.push_back({name, bytes});
  });
  return pages;
}

std::size_t CountScorePages(const QString& path) {
  Reader reader = OpenReader();
  if (!reader) return 0;
  constexpr size_t kBlockBytes = 64 * 1024;
  if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), kBlockBytes) != ARCHIVE_OK)
    return 0;
  std::size_t pages = 0;
  ForEachPage(reader.get(), [&](const QString&) { ++pages; });
  return pages;
}

}  // namespace vell::qt
