/*
 * Tells a text layout the size of an inline image and paints the image there. Both calls read the
 * object's format: the size comes from its width and height, the drawing from its key, which leads
 * through images_ to a path and through renderers_ to a parsed SVG.
 */
#include "svg_inline_object.h"

#include <QDebug>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

namespace vell::qt {

SvgInlineObject::SvgInlineObject(QHash<QString, QString> images, QObject* parent)
    : QObject(parent), images_(std::move(images)) {}

SvgInlineObject::~SvgInlineObject() = default;

QSizeF SvgInlineObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const qreal width = format.property(kWidthProperty).toReal();
  const qreal height = format.property(kHeightProperty).toReal();
  // Each side falls back by itself: width 30 with no height, which reads as 0, gives 30 x 12.
  return QSizeF(width > 0 ? width : 12, height > 0 ? height : 12);
}

QSvgRenderer* SvgInlineObject::RendererFor(const QString& key, const QString& path) {
  auto found = renderers_.constFind(key);
  // Kept by key alone, so the path counts only on a key's first call. A renderer that failed to
  // parse is kept too and not tried again.
  if (found == renderers_.constEnd()) found = renderers_.insert(key, std::make_shared<QSvgRenderer>(path));
  return found->get();
}

QSizeF SvgInlineObject::SourceBox(const QSvgRenderer& renderer) {
  const QRectF viewBox = renderer.viewBoxF();
  if (viewBox.width() > 0 && viewBox.height() > 0) return viewBox.size();
  const QSize size = renderer.defaultSize();
  // Neither side can come out as 0, which FitCentred needs, as it divides by both.
  return QSizeF(size.width() < 1 ? 1000 : size.width(), size.height() < 1 ? 1000 : size.height());
}

QRectF SvgInlineObject::FitCentred(const QRectF& rect, const QSizeF& box) {
  // The smaller ratio wins: a 200 x 100 box in a 50 x 50 rect takes min(0.5, 0.25), becomes 50 x
  // 25 and starts 12.5 below the top.
  const qreal scale = std::min(rect.height() / box.height(), rect.width() / box.width());
  const QSizeF scaled = box * scale;
  return QRectF(rect.left() + (rect.width() - scaled.width()) / 2,
                rect.top() + (rect.height() - scaled.height()) / 2, scaled.width(), scaled.height());
}

void SvgInlineObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                 const QTextFormat& format) {
  const QString key = format.property(kKeyProperty).toString();
  const auto path = images_.constFind(key);
  if (path == images_.constEnd()) return;
  QSvgRenderer* renderer = RendererFor(key, *path);
  if (!renderer->isValid()) {
    qDebug() << "SVG INVALID key=" << key << "path=" << *path;
    return;
  }
  // Keeps what render() changes on the painter from reaching whatever is painted next.
  painter->save();
  renderer->render(painter, FitCentred(rect, SourceBox(*renderer)));
  painter->restore();
}

}  // namespace vell::qt
