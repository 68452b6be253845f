#pragma once

// vell::qt::SvgInlineObject: draws the report's images as vectors. The text
// layout asks it for the size of each inline object (the width and height the
// object's format carries) and has it draw the SVG resource mapped to the
// object's image key, centred and scaled to fit with its proportions kept.
// A key without a map entry, or a resource that does not parse, draws nothing.
//
// One instance serves one print; it keeps one renderer per key, so an icon
// repeated on every row is parsed once. GUI thread only.

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTextObjectInterface>

#include <memory>

class QSvgRenderer;

namespace vell::qt {

class SvgInlineObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  // The object type of the inline images and the properties of their format.
  static constexpr int kObjectType = QTextFormat::UserObject + 1303;
  static constexpr int kKeyProperty = QTextFormat::UserProperty + 1;
  static constexpr int kWidthProperty = QTextFormat::UserProperty + 2;
  static constexpr int kHeightProperty = QTextFormat::UserProperty + 3;

  SvgInlineObject(QHash<QString, QString> images, QObject* parent);
  ~SvgInlineObject() override;

  QSizeF intrinsicSize(QTextDocument* document, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int posInDocument,
                  const QTextFormat& format) override;

  // Where an SVG whose box is `box` lands in `rect`: scaled to fit, centred.
  static QRectF FitCentred(const QRectF& rect, const QSizeF& box);
  // The box an SVG is drawn from: its view box, else its default size with
  // each side below 1 taken as 1000.
  static QSizeF SourceBox(const QSvgRenderer& renderer);

 private:
  QSvgRenderer* RendererFor(const QString& key, const QString& path);

  QHash<QString, QString> images_;
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers_;
};

}  // namespace vell::qt
