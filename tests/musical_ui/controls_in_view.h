#pragma once
// The controls the operator sees in a window, and those of them that lie (partly) outside
// an area of the window, such as the part the X server gives it or the part on the screen.

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace shell_test {

inline bool IsControl(QQuickItem* item) {
  if (item->inherits("QQuickText")) return !item->property("text").toString().isEmpty();
  return item->inherits("QQuickControl") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
         item->inherits("QQuickMouseArea") || item->inherits("QQuickImage");
}

// The controls the operator sees. A list's rows scroll within it, so only the list
// itself must lie inside.
inline void CollectControls(QQuickItem* item, std::vector<QQuickItem*>& controls) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  const bool sized = item->width() > 0 && item->height() > 0;
  if (item->inherits("QQuickFlickable")) {
    if (sized) controls.push_back(item);
    return;
  }
  if (sized && IsControl(item)) controls.push_back(item);
  for (QQuickItem* child : item->childItems()) CollectControls(child, controls);
}

inline QString DescribeControl(QQuickItem* item, const QRectF& area) {
  QString text = QString::fromLatin1(item->metaObject()->className());
  if (!item->objectName().isEmpty()) text += " '" + item->objectName() + "'";
  const QString shown = item->property("text").toString();
  if (!shown.isEmpty()) text += " \"" + shown.left(30) + "\"";
  return text + QString(" at %1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

// The controls lying (partly) outside `inside`, in the window's coordinates.
inline QStringList ControlsOutside(QQuickWindow* window, const QRectF& inside) {
  const QRectF within = inside.adjusted(-0.5, -0.5, 0.5, 0.5);
  std::vector<QQuickItem*> controls;
  CollectControls(window->contentItem(), controls);
  QStringList outside;
  for (QQuickItem* control : controls) {
    const QRectF area = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    if (!within.contains(area)) outside << DescribeControl(control, area);
  }
  if (controls.empty()) outside << "no control at all";
  return outside;
}

}  // namespace shell_test
