// Finding and clicking Qt Quick items by object name in tests.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace vell_test {

inline QQuickItem* Child(QObject* root, const char* objectName) {
  return root ? root->findChild<QQuickItem*>(objectName) : nullptr;
}

// Clicks the item's centre with the left button; fails the test when there is no item.
inline void Click(QQuickItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(item->window(), Qt::LeftButton, modifiers, centre.toPoint());
}

// Types the text into the window's focused item, one key press per character.
inline void TypeText(QWindow* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

}  // namespace vell_test
