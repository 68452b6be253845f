// The window the program opens at start: the About popup with this product's version, logo and
// acknowledgements, in a real engine with the program's modules.
#include "about_start_window.h"
#include "about_window_controller.h"
#include "arbor_deck_player_factory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include "../support/quick_item_helpers.h"

// Static QML plugins need these references, or the linker may leave them out and the imports fail
// at run time. The macros have to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_arbor_deck2_uiPlugin)

namespace {

using vell_test::Child;
using vell_test::Click;

// Opens the real window afresh for each test and waits until its close button is laid out, so that
// the tests can click and read at once.
class AboutStartWindowTest : public ::testing::Test {
 protected:
  AboutStartWindowTest() {
    // Has to come before the window is created, because the QML it loads looks up its modules
    // along this path.
    engine.addImportPath("qrc:/qt/qml");
    start = std::make_unique<vell::qt::AboutStartWindow>(
        &engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
    // The checks here are EXPECTs because the fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(start->GetWindow()));
    about = start->GetAboutController()->GetQmlObject();
    QQuickItem* close = Child(about, "closeButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return close && close->isVisible() && close->width() > 0; }));
    QTest::qWait(300);
  }
  ~AboutStartWindowTest() override {
    // The window goes first, while the engine it was built with still exists. Objects it handed to
    // deleteLater are then deleted at once, since no event loop runs between tests to do it.
    start.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Declared before start, so it is destroyed after it.
  QQmlEngine engine;
  std::unique_ptr<vell::qt::AboutStartWindow> start;
  // Belongs to the window's side, not to the fixture, and is not to be used once start is reset.
  QObject* about = nullptr;
};

TEST_F(AboutStartWindowTest, opensTheAboutPopupWithThisProductsVersionAndLogo) {
  EXPECT_EQ(start->GetWindow()->title(), "Arbor|Deck");
  EXPECT_EQ(Child(about, "aboutVersion")->property("text").toString(), "Version 2.19.1");
  EXPECT_EQ(about->property("logoSource").toUrl(),
            QUrl("qrc:/images/arbor_deck_logo_light_long"));
  QQuickItem* logo = Child(about, "aboutLogo");
  ASSERT_NE(logo, nullptr);
  // Status 2 is Image.Loading. A failed load leaves it too, so the wait ends early and the next
  // line reports the status.
  ASSERT_TRUE(QTest::qWaitFor([&] { return logo->property("status").toInt() != 2; }));
  EXPECT_EQ(logo->property("status").toInt(), 1) << "the logo resource loads (Image.Ready)";
}

TEST_F(AboutStartWindowTest, acknowledgementsShowTheProductsText) {
  Click(Child(about, "acknowledgementsButton"));
  auto* acknowledgements = start->GetAboutController()->GetAcknowledgementsController();
  ASSERT_NE(acknowledgements, nullptr);
  const QString text = acknowledgements->GetQmlObject()->property("acknowledgementText").toString();
  EXPECT_TRUE(text.startsWith("Qt 6")) << text.left(80).toStdString();
  // Looks for a rule of exactly forty hyphens on a line of its own.
  EXPECT_TRUE(text.contains("\n" + QString(40, '-') + "\n"));
  EXPECT_TRUE(text.contains("Rubber Band Library"));
}

TEST_F(AboutStartWindowTest, closingThePopupClosesTheWindow) {
  QQuickWindow* window = start->GetWindow();
  ASSERT_TRUE(window->isVisible());
  Click(Child(about, "closeButton"));
  // The window is still asked after it closed, so closing may hide it but must not delete it
  // before the fixture does.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }));
}

TEST_F(AboutStartWindowTest, drawsTheThemesDarkFlatColours) {
  const QImage image = start->GetWindow()->grabWindow();
  ASSERT_FALSE(image.isNull());
  // Around the popup: the window's dark background darkened further by the modal overlay.
  const QColor corner = image.pixelColor(2, 2);
  // The value is the brightest of the three channels, so this holds each of them to 0x1b at most.
  EXPECT_LT(corner.value(), 0x1b + 1) << corner.name().toStdString();
  // Inside the popup, away from logo and text: the theme's default_bg_color, (40,40,40)
  // lightened by 0.8, that is darkened to #202020.
  QQuickItem* background = Child(about, "aboutBackground");
  ASSERT_NE(background, nullptr);
  // Twenty units in from the left and bottom edges, turned from the item's coordinates into those
  // of the window.
  const QPointF inside = background->mapToScene(QPointF(20, background->height() - 20));
  // The grabbed image is in device pixels. At a ratio of 2, the point (30, 200) is found at pixel
  // (60, 400).
  const QColor fill = image.pixelColor(inside.toPoint() * image.devicePixelRatio());
  EXPECT_EQ(fill.name(), "#202020");
}

TEST(ProductLogosTest, bothLogosAreCarriedWithAndWithoutTheirSuffix) {
  for (const char* path : {":/images/arbor_deck_logo_light_long", ":/images/arbor_deck",
                           ":/images/arbor_deck_logo_light_long.png", ":/images/arbor_deck.png"}) {
    const QImage image(QString::fromLatin1(path));
    // A path that is missing or cannot be decoded gives a null image and no error, so this is what
    // shows it.
    EXPECT_FALSE(image.isNull()) << path;
  }
  EXPECT_EQ(QImage(":/images/arbor_deck.png").size(), QSize(256, 256));
}

}  // namespace
