#pragma once

// Where a score archive's entries begin, so that one entry is read without inflating the
// archive from its start: a page that is not kept apart (score_page_cache.h: no room on
// the disk, or a kept copy damaged) is read from here as fast as any.
//
// A plain tar archive is read at the entry's offset. A gzip archive (one stream or many
// members laid end to end) is read from the nearest access point before the entry: the
// listing's one pass records a point at a deflate block's end every kAccessPointSpacing
// bytes of tar it gives out, with the 32 KiB of tar before it (the window the blocks after
// it may refer to), so a read inflates at most that spacing and the entry. Other
// compressions have no index (Usable() is false): their entries are read front to back.
//
// ScoreArchivePass is that pass: it hands the listing the tar stream of a gzip archive
// and builds the index as it goes. An index can be written to bytes and read back
// (FromBytes), so that a later start has it without a pass.
//
// Threads: an index is read-only once built and Read may be called from any thread;
// each read opens the file anew. A pass belongs to one thread. Nothing throws.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

#include <zlib.h>

namespace vell::qt {

inline constexpr qint64 kAccessPointSpacing = 4LL * 1024 * 1024;

class ScoreArchiveIndex {
 public:
  struct Point {
    qint64 out = 0;       // offset in the tar stream
    qint64 in = 0;        // offset in the file of the first byte not yet wholly read
    int bits = 0;         // bits of the byte before `in` not yet read (block points)
    bool member = false;  // a gzip member begins at `in` (no window needed)
    QByteArray window;    // the tar bytes before `out`, at most 32 KiB
  };

  ScoreArchiveIndex() = default;
  ScoreArchiveIndex(QString path, bool gzip, std::vector<Point> points)
      : path_(std::move(path)), gzip_(gzip), points_(std::move(points)) {}

  bool Usable() const { return !path_.isEmpty(); }
  // Bytes [offset, offset + size) of the tar stream; empty with `fault` set when they
  // cannot be read (the file changed or broke since it was indexed).
  QByteArray Read(qint64 offset, qint64 size, QString& fault) const;

  // For keeping beside the pages; a plain tar's index is empty.
  QByteArray ToBytes() const;
  static std::shared_ptr<const ScoreArchiveIndex> FromBytes(const QString& path, const QByteArray& bytes);

 private:
  QString path_;
  bool gzip_ = false;
  std::vector<Point> points_;  // by `out`, the first at 0
};

// The tar stream of a gzip archive, for libarchive's read callback, with the index built
// as it is read.
class ScoreArchivePass {
 public:
  explicit ScoreArchivePass(const QString& path);
  ~ScoreArchivePass();
  ScoreArchivePass(const ScoreArchivePass&) = delete;
  ScoreArchivePass& operator=(const ScoreArchivePass&) = delete;

  // Whether the file is a gzip archive this pass reads.
  static bool IsGzip(const QString& path);

  // The next bytes of the tar stream in `data`; 0 at its end, -1 when the file breaks
  // off or does not inflate (`Fault()` says why).
  qint64 Next(const void** data);
  const QString& Fault() const { return fault_; }
  // The index of what was read so far.
  std::shared_ptr<const ScoreArchiveIndex> Index() const;

 private:
  bool ReadMore();

  QString path_;
  QFile file_;
  z_stream stream_{};
  bool open_ = false;
  bool ended_ = false;
  qint64 fileRead_ = 0;
  qint64 out_ = 0;
  qint64 lastPoint_ = 0;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> buffer_;
  QByteArray window_;
  std::vector<ScoreArchiveIndex::Point> points_;
  QString fault_;
};

}  // namespace vell::qt
