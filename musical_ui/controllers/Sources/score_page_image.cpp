#include "score_page_image.h"

#include <QLocale>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vell::qt {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// An interlaced page is decoded whole (its passes come out of order) up to this many
// pixels, 64 MiB; a larger one is shown from its last pass, which holds every odd row.
constexpr qint64 kWholeDecodePixels = 4096LL * 4096;

quint32 BigEndian32(const uchar* bytes) {
  return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

bool ValidDepth(int colorType, int depth) {
  switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Scales RGBA rows down as they come: each target pixel is the mean of the source pixels
// it covers, weighted by their alpha. Holds one target row of sums.
class RowAverager {
 public:
  RowAverager(int sourceWidth, int sourceRows, QImage& target)
      : sourceRows_(sourceRows), target_(target), columnOf_(sourceWidth),
        columnCount_(target.width()), sums_(static_cast<size_t>(target.width()) * 4) {
    for (int x = 0; x < sourceWidth; ++x) {
      columnOf_[x] = static_cast<int>(qint64(x) * target.width() / sourceWidth);
      ++columnCount_[columnOf_[x]];
    }
  }

  void Add(const uchar* rgba) {
    const int row = static_cast<int>(qint64(sourceRow_++) * target_.height() / sourceRows_);
    if (row != targetRow_ && rowsSummed_ > 0) Emit(row);
    targetRow_ = row;
    for (size_t x = 0; x < columnOf_.size(); ++x, rgba += 4) {
      quint64* sum = &sums_[static_cast<size_t>(columnOf_[x]) * 4];
      const quint64 alpha = rgba[3];
      sum[0] += rgba[0] * alpha;
      sum[1] += rgba[1] * alpha;
      sum[2] += rgba[2] * alpha;
      sum[3] += alpha;
    }
    ++rowsSummed_;
  }

  void Finish() { Emit(target_.height()); }

 private:
  // Writes the summed row, and repeats it down to `nextRow` when fewer source rows than
  // target rows came (a page shown from one pass of its rows).
  void Emit(int nextRow) {
    if (rowsSummed_ == 0) return;
    uchar* out = target_.scanLine(targetRow_);
    for (size_t x = 0; x < columnCount_.size(); ++x) {
      const quint64 n = quint64(columnCount_[x]) * rowsSummed_;
      quint64* sum = &sums_[x * 4];
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uchar>((sum[c] + n * 255 / 2) / (n * 255));
      out[x * 4 + 3] = static_cast<uchar>((sum[3] + n / 2) / n);
    }
    for (int row = targetRow_ + 1; row < nextRow && row < target_.height(); ++row)
      std::memcpy(target_.scanLine(row), out, static_cast<size_t>(target_.bytesPerLine()));
    std::fill(sums_.begin(), sums_.end(), 0);
    rowsSummed_ = 0;
  }

  int sourceRows_;
  QImage& target_;
  std::vector<int> columnOf_;
  std::vector<int> columnCount_;
  std::vector<quint64> sums_;
  int sourceRow_ = 0;
  int targetRow_ = 0;
  int rowsSummed_ = 0;
};

// What the decoding makes, on the heap behind a pointer set before setjmp: libpng's errors
// jump back over the frames between, so no object with a destructor may live in them.
struct Decoding {
  const QByteArray* png = nullptr;
  qsizetype at = 0;
  char error[200] = {};
  std::vector<uchar> row;
  QImage whole;
  QImage target;
  std::optional<RowAverager> averager;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
  auto* decoding = static_cast<Decoding*>(png_get_io_ptr(png));
  if (length > static_cast<size_t>(decoding->png->size() - decoding->at)) png_error(png, "the image data ends early");
  std::memcpy(out, decoding->png->constData() + decoding->at, length);
  decoding->at += static_cast<qsizetype>(length);
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* decoding = static_cast<Decoding*>(png_get_error_ptr(png));
  std::snprintf(decoding->error, sizeof decoding->error, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The rows of the image into the decoding's target; false when cancelled.
bool DecodeRows(png_structp png, png_infop info, QSize fit, Decoding& d, const std::function<bool()>& stopped) {
  png_set_user_limits(png, kMaxScorePageSide, kMaxScorePageSide);
  // A page is shown, nothing else: its text, profiles and other ancillary chunks are
  // passed over unread (a few bytes of zTXt inflate to megabytes each, and libpng would
  // keep hundreds of them). A negative count keeps transparency (tRNS), which changes
  // what is drawn, and the critical chunks.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_cache_max(png, 16);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  const bool interlaced = interlace == PNG_INTERLACE_ADAM7;
  const bool whole = interlaced && qint64(width) * height <= kWholeDecodePixels;
  if (whole) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "its pixels do not convert to RGBA");

  QSize shown{int(width), int(height)};
  if (shown.width() > fit.width() || shown.height() > fit.height()) shown.scale(fit, Qt::KeepAspectRatio);
  d.target = QImage(shown.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888_Premultiplied);
  if (d.target.isNull()) png_error(png, "no memory for the shown page");
  d.row.resize(size_t(width) * 4);

  if (whole) {
    d.whole = QImage(int(width), int(height), QImage::Format_RGBA8888);
    if (d.whole.isNull()) png_error(png, "no memory for the page");
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        if (stopped()) return false;
        png_read_row(png, d.whole.scanLine(int(y)), nullptr);
      }
    d.averager.emplace(int(width), int(height), d.target);
    for (png_uint_32 y = 0; y < height; ++y) d.averager->Add(d.whole.constScanLine(int(y)));
  } else if (interlaced) {
    // Passes in order; only the last (odd rows, every column) is kept.
    d.averager.emplace(int(width), int(PNG_PASS_ROWS(height, 6)), d.target);
    for (int pass = 0; pass < 7; ++pass) {
      if (PNG_PASS_ROWS(height, pass) == 0 || PNG_PASS_COLS(width, pass) == 0) continue;
      for (png_uint_32 y = 0; y < PNG_PASS_ROWS(height, pass); ++y) {
        if (stopped()) return false;
        png_read_row(png, d.row.data(), nullptr);
        if (pass == 6) d.averager->Add(d.row.data());
      }
    }
  } else {
    d.averager.emplace(int(width), int(height), d.target);
    for (png_uint_32 y = 0; y < height; ++y) {
      if (stopped()) return false;
      png_read_row(png, d.row.data(), nullptr);
      d.averager->Add(d.row.data());
    }
  }
  d.averager->Finish();
  return true;
}

}  // namespace

QString PngHeaderFault(const QByteArray& head) {
  const auto* b = reinterpret_cast<const uchar*>(head.constData());
  if (head.size() < 8 || std::memcmp(b, kSignature, 8) != 0)
    return "is not a PNG image: it does not begin with the PNG signature";
  if (head.size() < kPngHeaderBytes) return "is not a PNG image: it ends within its header";
  if (BigEndian32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return "is not a PNG image: its header chunk is missing";
  const quint32 width = BigEndian32(b + 16), height = BigEndian32(b + 20);
  if (crc32(0, b + 12, 17) != BigEndian32(b + 29) || width == 0 || height == 0 || width > 0x7fffffffu ||
      height > 0x7fffffffu || !ValidDepth(b[25], b[24]) || b[26] != 0 || b[27] != 0 || b[28] > 1)
    return "is not a PNG image: its header is damaged";
  if (width > quint32(kMaxScorePageSide) || height > quint32(kMaxScorePageSide))
    return QString::fromUtf8("measures %1 \u00d7 %2 px, more than the 16,384 px a score page may measure on a side")
        .arg(QLocale(QLocale::English).toString(width), QLocale(QLocale::English).toString(height));
  return {};
}

QImage DecodeScorePage(const QByteArray& png, QSize fit, QString& fault, const std::function<bool()>& stopped) {
  const auto decoding = std::make_unique<Decoding>();
  decoding->png = &png;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, decoding.get(), OnPngError, OnPngWarning);
  png_infop info = reader ? png_create_info_struct(reader) : nullptr;
  if (!info) {
    png_destroy_read_struct(&reader, nullptr, nullptr);
    fault = "the image decoder cannot be made";
    return {};
  }
  png_set_read_fn(reader, decoding.get(), ReadPngBytes);
  volatile bool decoded = false;
  if (setjmp(png_jmpbuf(reader)) == 0) {
    decoded = DecodeRows(reader, info, fit.isValid() ? fit : QSize(kMaxScorePageSide, kMaxScorePageSide),
                         *decoding, stopped);
    if (!decoded) fault = "its decoding was cancelled";
  } else {
    fault = "its image does not decode: " + QString::fromUtf8(decoding->error);
  }
  png_destroy_read_struct(&reader, &info, nullptr);
  return decoded ? decoding->target : QImage();
}

}  // namespace vell::qt
