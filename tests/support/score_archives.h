// Score files made by tests: tar archives of named entries (uncompressed or through a
// compression filter), PNG pages of one colour, PNG headers of any size, and page bombs:
// an entry of hundreds of megabytes of zero bytes in an archive of a few kilobytes. A
// bomb is made of bzip2 streams laid end to end, as bzip2 allows: a run of zeros is
// compressed once and repeated, so making a gigabyte costs no more than 16 MiB.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <archive.h>
#include <archive_entry.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace score_test {

using Entries = std::vector<std::pair<std::string, QByteArray>>;

// The ustar header block of a regular file entry.
inline QByteArray UstarHeader(const std::string& name, qint64 size) {
  QByteArray header(512, '\0');
  auto field = [&](int offset, int width, const std::string& text) {
    std::memcpy(header.data() + offset, text.data(), std::min<size_t>(text.size(), size_t(width)));
  };
  auto octal = [](qint64 value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
    return std::string(text);
  };
  field(0, 100, name);
  field(100, 8, octal(0644, 7));
  field(108, 8, octal(0, 7));
  field(116, 8, octal(0, 7));
  field(124, 12, octal(size, 11));
  field(136, 12, octal(1700000000, 11));
  field(148, 8, "        ");
  header[156] = '0';
  field(257, 6, std::string("ustar\0", 6));
  field(263, 2, "00");
  unsigned sum = 0;
  for (char byte : header) sum += static_cast<unsigned char>(byte);
  field(148, 8, octal(sum, 6) + std::string("\0 ", 2));
  return header;
}

// An uncompressed tar archive of the entries, with its end blocks.
inline QByteArray TarOf(const Entries& entries) {
  QByteArray tar;
  for (const auto& [name, bytes] : entries) {
    tar += UstarHeader(name, bytes.size()) + bytes;
    tar += QByteArray((512 - bytes.size() % 512) % 512, '\0');
  }
  return tar + QByteArray(1024, '\0');
}

// `raw` through one of libarchive's compression filters (ARCHIVE_FILTER_GZIP,
// ARCHIVE_FILTER_BZIP2, ...): one compressed stream, unpadded.
inline QByteArray Compressed(const QByteArray& raw, int filter) {
  QByteArray out;
  struct archive* writer = archive_write_new();
  archive_write_set_format_raw(writer);
  archive_write_add_filter(writer, filter);
  archive_write_set_bytes_in_last_block(writer, 1);
  const auto write = [](struct archive*, void* sink, const void* bytes, size_t size) -> la_ssize_t {
    static_cast<QByteArray*>(sink)->append(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    return static_cast<la_ssize_t>(size);
  };
  archive_write_open(writer, &out, nullptr, write, nullptr);
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "raw");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, raw.size());
  archive_write_header(writer, entry);
  archive_write_data(writer, raw.constData(), static_cast<size_t>(raw.size()));
  archive_entry_free(entry);
  const bool closed = archive_write_close(writer) == ARCHIVE_OK;
  archive_write_free(writer);
  if (!closed || out.isEmpty()) throw std::runtime_error("the test archive could not be compressed");
  return out;
}

// A bzip2 tar archive: the entries, then `bombName` holding `zeros` zero bytes.
inline QByteArray ZeroPageBomb(const Entries& before, const std::string& bombName, qint64 zeros) {
  static constexpr qint64 kRun = 16 * 1024 * 1024;
  static const QByteArray run = Compressed(QByteArray(kRun, '\0'), ARCHIVE_FILTER_BZIP2);
  QByteArray tar = TarOf(before);
  tar.chop(1024);
  QByteArray bomb = Compressed(tar + UstarHeader(bombName, zeros), ARCHIVE_FILTER_BZIP2);
  for (qint64 left = zeros; left >= kRun; left -= kRun) bomb += run;
  // The rest of the zeros, the padding to a block and the end blocks, which are zeros too.
  bomb += Compressed(QByteArray(zeros % kRun + (512 - zeros % 512) % 512 + 1024, '\0'), ARCHIVE_FILTER_BZIP2);
  return bomb;
}

// A gzip tar archive of entries that are either bytes or runs of zero bytes, as a
// scanned score of many large entries stands for, at a few megabytes per gigabyte. Each
// entry is its own gzip member, laid end to end as gzip allows.
struct LargeEntry {
  std::string name;
  QByteArray bytes;   // the entry's bytes, or
  qint64 zeros = 0;   // this many zero bytes when `bytes` is empty
};
inline QByteArray ArchiveOfLargeEntries(const std::vector<LargeEntry>& entries) {
  static constexpr qint64 kRun = 16 * 1024 * 1024;
  static const QByteArray run = Compressed(QByteArray(kRun, '\0'), ARCHIVE_FILTER_GZIP);
  QByteArray archive;
  for (const LargeEntry& entry : entries) {
    if (entry.zeros == 0) {
      QByteArray tar = TarOf({{entry.name, entry.bytes}});
      tar.chop(1024);
      archive += Compressed(tar, ARCHIVE_FILTER_GZIP);
      continue;
    }
    archive += Compressed(UstarHeader(entry.name, entry.zeros), ARCHIVE_FILTER_GZIP);
    for (qint64 left = entry.zeros; left >= kRun; left -= kRun) archive += run;
    if (const qint64 rest = entry.zeros % kRun + (512 - entry.zeros % 512) % 512; rest > 0)
      archive += Compressed(QByteArray(rest, '\0'), ARCHIVE_FILTER_GZIP);
  }
  return archive + Compressed(QByteArray(1024, '\0'), ARCHIVE_FILTER_GZIP);
}

inline QByteArray Png(QColor colour, QSize size = QSize(60, 80)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A grey PNG page written row by row (a large page costs one row of memory), interlaced
// or not.
inline QByteArray GreyPng(int width, int height, int grey, bool interlaced) {
  QByteArray bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("the test page could not be encoded");
  png_set_write_fn(
      png, &bytes,
      [](png_structp writer, png_bytep data, size_t size) {
        static_cast<QByteArray*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data),
                                                                 static_cast<qsizetype>(size));
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width), static_cast<png_byte>(grey));
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// `png` with `count` zTXt chunks put right after its header chunk, each inflating to
// `inflated` bytes of spaces: a page of a few kilobytes whose text alone takes megabytes
// per chunk to read.
inline QByteArray WithTextChunks(const QByteArray& png, int count, qint64 inflated) {
  QByteArray text(static_cast<qsizetype>(inflated), ' ');
  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  QByteArray packed(static_cast<qsizetype>(packedSize), '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(text.constData()),
                static_cast<uLong>(text.size()), 9) != Z_OK)
    throw std::runtime_error("the test text could not be compressed");
  packed.truncate(static_cast<qsizetype>(packedSize));
  // keyword, its end, compression method 0, the zlib stream
  const QByteArray data = QByteArray("Comment", 7) + QByteArray(2, '\0') + packed;
  QByteArray chunk;
  auto be32 = [&](quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk.append(static_cast<char>((value >> shift) & 0xff));
  };
  be32(static_cast<quint32>(data.size()));
  chunk += "zTXt" + data;
  be32(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                                  static_cast<uInt>(chunk.size() - 4))));
  // The signature (8 bytes) and the header chunk (25) come first.
  return png.left(33) + chunk.repeated(count) + png.mid(33);
}

// The PNG signature and a header chunk for an image of the size given, then `filler`
// bytes: what a page claims before anything of it is decoded. `damaged` spoils the
// header's checksum.
inline QByteArray PngHeader(quint32 width, quint32 height, bool damaged = false, int filler = 100) {
  QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [&](quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>((value >> shift) & 0xff));
  };
  be32(13);
  const qsizetype chunk = bytes.size();
  bytes.append("IHDR", 4);
  be32(width);
  be32(height);
  bytes.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + chunk), 17);
  be32(static_cast<quint32>(crc) ^ (damaged ? 1u : 0u));
  return bytes + QByteArray(filler, '\0');
}

// A score whose page follows `scans` entries of 64 MiB of zeros, as scans that are no pages:
// a few megabytes on the wire, whose check takes long.
inline QByteArray ScoreOfLargeScans(int scans) {
  std::vector<LargeEntry> entries;
  for (int scan = 1; scan <= scans; ++scan)
    entries.push_back({QString("scan-%1.raw").arg(scan, 3, 10, QChar('0')).toStdString(), {}, 64LL << 20});
  entries.push_back({"page-001.png", Png(Qt::white), 0});
  return ArchiveOfLargeEntries(entries);
}

}  // namespace score_test
