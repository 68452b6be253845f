/*
 * Gives random access into the tar stream of a gzip score, which can otherwise only be inflated
 * from its start. ScoreArchivePass::Next inflates the file once and notes access points on the
 * way: the place in both streams and, within a member, the odd bits and preceding tar bytes that
 * zlib needs to resume. Index hands the points to a ScoreArchiveIndex, whose Read starts a fresh
 * inflater at the last point not after the wanted offset and drops output up to it. ToBytes and
 * FromBytes carry the points to and from storage.
 */
#include "score_archive_index.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vell::qt {

namespace {

constexpr qsizetype kWindowBytes = 32 * 1024;
constexpr size_t kInputBytes = 256 * 1024;
constexpr size_t kOutputBytes = 256 * 1024;
constexpr int kGzipBits = 15 + 16;  // a gzip wrapper, its header read and its trailer checked
// Negative tells zlib to expect neither header nor trailer, as at a point inside a member.
constexpr int kRawBits = -15;
constexpr quint32 kIndexMagic = 0x41445349;  // "ADSI"
constexpr quint32 kIndexVersion = 1;

bool GzipMagic(const unsigned char* bytes, size_t size) {
  return size >= 3 && bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 8;
}

// The last kWindowBytes of what was inflated, `window` followed by `bytes`.
void Slide(QByteArray& window, const unsigned char* bytes, qint64 size) {
  if (size >= kWindowBytes) {
    window = QByteArray(reinterpret_cast<const char*>(bytes + size - kWindowBytes), kWindowBytes);
    return;
  }
  // With 30000 bytes held and 5000 new ones, the 35000 are cut at the front by 2232 to 32768.
  window.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  if (window.size() > kWindowBytes) window.remove(0, window.size() - kWindowBytes);
}

// Input from a file into a z_stream, for the reads at an access point.
struct Input {
  QFile& file;
  z_stream& stream;
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kInputBytes);

  bool More() {
    // Unread bytes move to the front before the buffer is refilled behind them. next_in is reset
    // even when the file gives nothing more, since the leftover has moved by then.
    if (stream.avail_in > 0 && stream.next_in != bytes.data()) std::memmove(bytes.data(), stream.next_in, stream.avail_in);
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()) + stream.avail_in,
                                 static_cast<qint64>(bytes.size() - stream.avail_in));
    stream.next_in = bytes.data();
    if (got <= 0) return false;
    stream.avail_in += static_cast<uInt>(got);
    return true;
  }

  bool Skip(uInt count) {
    while (count > 0) {
      if (stream.avail_in == 0 && !More()) return false;
      const uInt step = std::min(count, stream.avail_in);
      stream.next_in += step;
      stream.avail_in -= step;
      count -= step;
    }
    return true;
  }

  // Whether another gzip member begins here.
  bool MemberFollows() {
    if (stream.avail_in < 3) More();
    return GzipMagic(stream.next_in, stream.avail_in);
  }
};

}  // namespace

// For a gzip archive `fault` must come in empty: the end of the method takes any text in it as a
// failure and returns no bytes.
QByteArray ScoreArchiveIndex::Read(qint64 offset, qint64 size, QString& fault) const {
  if (!Usable()) {
    fault = "the score has no index of its entries";
    return {};
  }
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    fault = "the score cannot be read: " + file.errorString();
    return {};
  }
  if (!gzip_) {
    QByteArray bytes;
    if (file.seek(offset)) bytes = file.read(size);
    if (bytes.size() == size) return bytes;
    fault = "the score ends before the page: it has changed since it was read";
    return {};
  }
  // With points at 0, 4200000 and 8400000 and offset 5000000, the search lands on the third and
  // the step back gives the second; 800000 inflated bytes are then skipped.
  auto point = std::upper_bound(points_.begin(), points_.end(), offset,
                                [](qint64 at, const Point& p) { return at < p.out; });
  if (point == points_.begin()) {
    fault = "the score's index is damaged";
    return {};
  }
  --point;
  z_stream stream{};
  bool raw = !point->member;
  if (inflateInit2(&stream, raw ? kRawBits : kGzipBits) != Z_OK) {
    fault = "the decompressor cannot be made";
    return {};
  }
  Input input{file, stream};
  // Deflate blocks need not end on a byte boundary. When bits of the byte before `in` are still
  // unread, reading starts one byte earlier to fetch them.
  bool started = file.seek(point->in - (raw && point->bits ? 1 : 0));
  if (started && raw && point->bits) {
    char byte = 0;
    // The unread bits are the high ones: with bits = 3 and the byte 0xB6, 0xB6 >> 5 gives 5, and
    // those three bits go in ahead of the bytes that follow.
    started = file.getChar(&byte) &&
              inflatePrime(&stream, point->bits, static_cast<unsigned char>(byte) >> (8 - point->bits)) == Z_OK;
  }
  if (started && raw && !point->window.isEmpty())
    started = inflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(point->window.constData()),
                                   static_cast<uInt>(point->window.size())) == Z_OK;
  QByteArray result;
  qint64 skip = offset - point->out;
  std::vector<unsigned char> out(kOutputBytes);
  while (started && result.size() < size) {
    if (stream.avail_in == 0 && !input.More()) {
      fault = "the score breaks off before the page's end";
      break;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const qint64 produced = static_cast<qint64>(out.size() - stream.avail_out);
    const qint64 skipped = std::min(skip, produced);
    skip -= skipped;
    // Appends only what lies past the skipped part and within the size asked for, since one round
    // of output may begin before the entry and run beyond it.
    result.append(reinterpret_cast<const char*>(out.data()) + skipped,
                  static_cast<qsizetype>(std::min(produced - skipped, size - result.size())));
    if (status == Z_STREAM_END) {
      // A raw stream stops before its member's trailer; another member may follow.
      if ((raw && !input.Skip(8)) || !input.MemberFollows()) {
        if (result.size() < size) fault = "the score ends before the page's end";
        break;
      }
      // From the next member on, zlib reads header and trailer itself, so the 8 trailer bytes are
      // skipped by hand only in the member where a raw start was made.
      raw = false;
      inflateReset2(&stream, kGzipBits);
      continue;
    }
    // Z_BUF_ERROR with no input left only means that more must be read, which the next round does.
    if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_in == 0)) {
      fault = QString("the score does not inflate at the page: %1").arg(stream.msg ? stream.msg : "damaged data");
      break;
    }
  }
  if (!started && fault.isEmpty()) fault = "the score cannot be read at the page";
  inflateEnd(&stream);
  return fault.isEmpty() ? result : QByteArray();
}

// The path is not stored; FromBytes is given it. A change of the fields or their order here needs
// the same change there and a new kIndexVersion.
QByteArray ScoreArchiveIndex::ToBytes() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << kIndexMagic << kIndexVersion << gzip_ << quint32(points_.size());
  for (const Point& point : points_) out << point.out << point.in << qint32(point.bits) << point.member << point.window;
  return bytes;
}

std::shared_ptr<const ScoreArchiveIndex> ScoreArchiveIndex::FromBytes(const QString& path, const QByteArray& bytes) {
  QDataStream in(bytes);
  quint32 magic = 0, version = 0, count = 0;
  bool gzip = false;
  in >> magic >> version >> gzip >> count;
  // A stored point takes at least 25 bytes, so a true count stays well below an eighth of the
  // size. This is checked before the vector is sized by it.
  if (in.status() != QDataStream::Ok || magic != kIndexMagic || version != kIndexVersion ||
      count > quint32(bytes.size() / 8))
    return nullptr;
  std::vector<Point> points(count);
  qint64 previous = -1;
  for (Point& point : points) {
    qint32 bits = 0;
    in >> point.out >> point.in >> bits >> point.member >> point.window;
    point.bits = bits;
    // Read's binary search needs `out` strictly rising; previous starts at -1 so that the first
    // point may stand at 0.
    if (in.status() != QDataStream::Ok || point.out <= previous || point.in < 0 || bits < 0 || bits > 7 ||
        point.window.size() > kWindowBytes)
      return nullptr;
    previous = point.out;
  }
  // Without a point at 0, an offset before the first point would have nowhere to start from.
  if (gzip && (points.empty() || points.front().out != 0)) return nullptr;
  return std::make_shared<const ScoreArchiveIndex>(path, gzip, std::move(points));
}

bool ScoreArchivePass::IsGzip(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(3);
  return GzipMagic(reinterpret_cast<const unsigned char*>(head.constData()), static_cast<size_t>(head.size()));
}

ScoreArchivePass::ScoreArchivePass(const QString& path)
    : path_(path), file_(path), in_(kInputBytes), buffer_(kOutputBytes) {
  if (!file_.open(QIODevice::ReadOnly)) {
    fault_ = "it does not open: " + file_.errorString();
    return;
  }
  if (inflateInit2(&stream_, kGzipBits) != Z_OK) {
    fault_ = "the decompressor cannot be made";
    return;
  }
  // Set only once zlib is initialised: the destructor ends the stream on this flag, and Next and
  // Index refuse to work without it.
  open_ = true;
  points_.push_back({0, 0, 0, true, {}});
}

ScoreArchivePass::~ScoreArchivePass() {
  if (open_) inflateEnd(&stream_);
}

bool ScoreArchivePass::ReadMore() {
  if (stream_.avail_in > 0 && stream_.next_in != in_.data()) std::memmove(in_.data(), stream_.next_in, stream_.avail_in);
  const qint64 got = file_.read(reinterpret_cast<char*>(in_.data()) + stream_.avail_in,
                                static_cast<qint64>(in_.size() - stream_.avail_in));
  stream_.next_in = in_.data();
  if (got <= 0) return false;
  // fileRead_ less avail_in is the file offset of the next unread byte: 524288 read with 100000
  // left gives 424288. The access points take their `in` from this.
  fileRead_ += got;
  stream_.avail_in += static_cast<uInt>(got);
  return true;
}

// Fills the buffer as far as it can and returns the count. The bytes stay valid until the next
// call, which writes over the same buffer.
qint64 ScoreArchivePass::Next(const void** data) {
  if (!open_) return -1;
  *data = buffer_.data();
  if (ended_) return 0;
  stream_.next_out = buffer_.data();
  stream_.avail_out = static_cast<uInt>(buffer_.size());
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0 && !ReadMore()) {
      fault_ = "it breaks off within its compressed data";
      return -1;
    }
    unsigned char* before = stream_.next_out;
    // Z_BLOCK makes inflate stop at block ends too, the places where a point can be taken; one
    // call may therefore give little or no output, and the loop goes on.
    const int status = inflate(&stream_, Z_BLOCK);
    const qint64 produced = stream_.next_out - before;
    Slide(window_, before, produced);
    out_ += produced;
    if (status == Z_STREAM_END) {
      if (stream_.avail_in < 3) ReadMore();
      // Bytes after a member that do not begin another one end the stream without a fault.
      if (!GzipMagic(stream_.next_in, stream_.avail_in)) {
        ended_ = true;
        break;
      }
      // Another member: a point needs no window there.
      if (out_ - lastPoint_ >= kAccessPointSpacing) {
        points_.push_back({out_, fileRead_ - stream_.avail_in, 0, true, {}});
        lastPoint_ = out_;
      }
      inflateReset(&stream_);
      continue;
    }
    if (status != Z_OK && !(status == Z_BUF_ERROR && stream_.avail_in == 0)) {
      fault_ = QString("it does not inflate: %1").arg(stream_.msg ? stream_.msg : "damaged data");
      return -1;
    }
    // At a block's end (not the member's last): a point may stand here.
    if ((stream_.data_type & 128) && !(stream_.data_type & 64) && out_ - lastPoint_ >= kAccessPointSpacing) {
      // The low three bits of data_type are the count of unread bits in the last byte taken. The
      // window already ends at out_, because Slide ran before this.
      points_.push_back({out_, fileRead_ - stream_.avail_in, stream_.data_type & 7, false, window_});
      lastPoint_ = out_;
    }
  }
  return static_cast<qint64>(buffer_.size() - stream_.avail_out);
}

std::shared_ptr<const ScoreArchiveIndex> ScoreArchivePass::Index() const {
  if (!open_) return nullptr;
  return std::make_shared<const ScoreArchiveIndex>(path_, true, points_);
}

}  // namespace vell::qt
