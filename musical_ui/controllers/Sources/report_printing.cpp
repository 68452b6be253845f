// Printing of the event-log report: the HTML laid out as a text document with
// the images as inline SVG objects, printed as an A4 PDF.

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextOption>

#include <stdexcept>
#include <vector>

#include "export_manager.h"
#include "svg_inline_object.h"

// The resolution (dots per inch) the text layout uses when it has no paint
// device of its own: a layout unit is 1/dpi inch.
Q_GUI_EXPORT int qt_defaultDpiX();
Q_GUI_EXPORT int qt_defaultDpiY();

namespace vell::qt {

namespace {

constexpr int kResolution = 1000;
constexpr qreal kMarginInches = 0.75;

struct ImageSpot {
  int position = 0;
  int length = 0;
  QString key;
  qreal width = 0;
  qreal height = 0;
};

QString FileError(const QString& filePath, const QString& reason) {
  return QStringLiteral("The event log could not be written to \"%1\": %2").arg(filePath, reason);
}

}  // namespace

QHash<QString, QString> ExportManager::ImageMap(const QString& productDisplayName) {
  QHash<QString, QString> images;
  const QString logo = productDisplayName == QLatin1String("Arbor|Deck") ? QStringLiteral(":/images/ad_icon.svg")
                                                                        : QStringLiteral(":/images/qb_icon.svg");
  if (QFile::exists(logo)) images.insert(QStringLiteral("vell-logo"), logo);
  for (int n = 1; n <= 32; ++n) {
    const QString path = report::NoteheadResource(n);
    if (!path.isEmpty()) images.insert(QStringLiteral("notehead-%1").arg(n), path);
  }
  static const std::pair<const char*, const char*> kIcons[] = {
      {"icon-click", ":/images/click_event.svg"},
      {"icon-cut", ":/images/cut_event_black.svg"},
      {"icon-tempo", ":/images/tempo_event.svg"},
      {"icon-transpose", ":/images/transpose_event.svg"},
      {"icon-repeat", ":/images/repeat_event.svg"},
      {"icon-vamp", ":/images/vamp_event.svg"},
      {"icon-marker", ":/images/marker_black.svg"},
      {"icon-fermata", ":/images/fermata_event.svg"},
      {"icon-osc", ":/images/lan_black.svg"},
      {"icon-caesura", ":/images/caesura.svg"},
      {"icon-check", ":/images/check.svg"},
      {"icon-skip", ":/images/x.svg"},
      {"icon-continue", ":/images/down.svg"},
  };
  for (const auto& [key, path] : kIcons) images.insert(QLatin1String(key), QLatin1String(path));
  return images;
}

void ExportManager::ReplaceImagesWithSvgObjects(QTextDocument& document, const QHash<QString, QString>& images) {
  // Collected first and replaced from the end, so no replacement moves or
  // splits a fragment still to be visited.
  std::vector<ImageSpot> spots;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.length() == 0) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isImageFormat()) continue;
      const QTextImageFormat image = format.toImageFormat();
      ImageSpot spot{fragment.position(), fragment.length(), image.name(), image.width(), image.height()};
      if (!images.contains(spot.key)) qDebug() << "  -> no SVG mapping for key" << spot.key;
      const bool logo = spot.key == QLatin1String("vell-logo");
      if (spot.height <= 0) spot.height = logo ? 35 : spot.key.startsWith(QLatin1String("icon-")) ? 12 : 10;
      if (spot.width <= 0) spot.width = logo ? 35 : spot.height;
      spots.push_back(spot);
    }
  }
  // One edit block: the layout runs once for all replacements, not once each.
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (auto spot = spots.rbegin(); spot != spots.rend(); ++spot) {
    QTextCharFormat object;
    object.setObjectType(SvgInlineObject::kObjectType);
    object.setProperty(SvgInlineObject::kKeyProperty, spot->key);
    object.setProperty(SvgInlineObject::kWidthProperty, spot->width);
    object.setProperty(SvgInlineObject::kHeightProperty, spot->height);
    cursor.setPosition(spot->position);
    cursor.setPosition(spot->position + spot->length, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
  }
  cursor.endEditBlock();
}

void ExportManager::PrintToPdf(const QString& html, const QString& filePath, const QString& productDisplayName) {
  QTextDocument document;
  // Nothing here is undone; a large report would otherwise keep one undo
  // step per replaced image.
  document.setUndoRedoEnabled(false);
  // A value longer than its cell (a marker's text, an OSC message, a name without
  // blanks) breaks inside its cell: otherwise its column pushes the others to a
  // letter a line and the table past the page's edge, where the text is lost.
  QTextOption wrapping = document.defaultTextOption();
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document.setDefaultTextOption(wrapping);
  document.setHtml(html);
  // The images are replaced before the document has a layout, so no layout
  // runs until the page size is known.
  const QHash<QString, QString> images = ImageMap(productDisplayName);
  ReplaceImagesWithSvgObjects(document, images);
  auto* handler = new SvgInlineObject(images, document.documentLayout());
  document.documentLayout()->registerHandler(SvgInlineObject::kObjectType, handler);

  if (filePath.isEmpty()) throw std::runtime_error("No file was chosen for the event log.");
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(FileError(filePath, file.errorString()).toStdString());
  {
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(kResolution);
    writer.setPageMargins(QMarginsF(kMarginInches, kMarginInches, kMarginInches, kMarginInches), QPageLayout::Inch);
    // The page is the printable area in layout units, so the print maps one
    // layout unit to the same length on paper in both directions.
    const QRectF printable = writer.pageLayout().paintRect(QPageLayout::Point);
    document.setPageSize(
        QSizeF(printable.width() * qt_defaultDpiX() / 72.0, printable.height() * qt_defaultDpiY() / 72.0));
    document.print(&writer);
  }
  if (file.error() != QFileDevice::NoError || file.pos() == 0) {
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("nothing was printed");
    file.cancelWriting();
    throw std::runtime_error(FileError(filePath, reason).toStdString());
  }
  if (!file.commit()) throw std::runtime_error(FileError(filePath, file.errorString()).toStdString());
}

}  // namespace vell::qt
