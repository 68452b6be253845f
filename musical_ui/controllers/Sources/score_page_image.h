#pragma once

// A score page's PNG image: its header judged from its first bytes, and the image decoded
// row by row into one that fits the size asked for, so that memory holds the image shown
// and a few rows, never the page at full size (a 16,384 px square page is 1 GiB decoded).
// Ancillary chunks (text, colour profiles, ...) are passed over without being inflated or
// kept, so a page costs its image and no more, however many it holds.
//
// Plain functions, any thread; nothing throws.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace vell::qt {

inline constexpr int kMaxScorePageSide = 16384;
// The PNG signature and the header chunk, with its checksum.
inline constexpr qsizetype kPngHeaderBytes = 33;

// Why `head`, a page's first kPngHeaderBytes bytes (fewer when the page is shorter), does
// not begin a PNG image of at most kMaxScorePageSide pixels a side; empty when it does.
// Read as "page "1.png" <fault>".
QString PngHeaderFault(const QByteArray& head);

// The page `png` decoded and scaled down to fit `fit` (its aspect kept; a smaller page
// keeps its size), premultiplied RGBA. A null image with `fault` set when it does not
// decode; `stopped`, asked before each row, ends the decoding early with a null image.
QImage DecodeScorePage(const QByteArray& png, QSize fit, QString& fault,
                       const std::function<bool()>& stopped = [] { return false; });

}  // namespace vell::qt
