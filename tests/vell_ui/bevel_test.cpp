// Bevel edges take their colours from the rectangle that holds them and keep
// their geometry and hide flags.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>

using namespace vell_ui_test;

namespace {

// Places a bevel inside a 100 by 40 rectangle coloured from the theme and inspects its four edges
// by object name.
class Bevel : public ::testing::Test {
protected:
    // The bevel's QML text is inserted as a child of the rectangle, since the bevel takes its
    // colours from that parent. Tests assert on the returned root before they ask for edges.
    QObject* host(const QByteArray& bevel)
    {
        root = harness.createFromData("import QtQuick\n"
                                      "import com.brindlewick.vell_ui\n"
                                      "Rectangle {\n"
                                      "  VellTheme { id: theme; objectName: \"theme\" }\n"
                                      "  width: 100; height: 40\n"
                                      "  color: theme.default_bg_color\n  " +
                                      bevel + "\n}\n");
        return root;
    }
    QQuickItem* edge(const char* name)
    {
        auto* found = root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            ADD_FAILURE() << "no edge " << name;
        return found;
    }
    QmlHarness harness;
    QObject* root = nullptr;
};

TEST_F(Bevel, raisedEdgesOnTheThemeBackgroundAndTheyFollowTheHostColour)
{
    // Raised means light edges at the left and top and dark ones at the right and bottom, all
    // derived from the host's colour.
    ASSERT_NE(host("BasicBevel {}"), nullptr);
    EXPECT_EQ(rgb(edge("leftEdge")->property("color")), "#2a2a2a");
    EXPECT_EQ(rgb(edge("topEdge")->property("color")), "#2a2a2a");
    EXPECT_EQ(rgb(edge("rightEdge")->property("color")), "#1d1d1d");
    EXPECT_EQ(rgb(edge("bottomEdge")->property("color")), "#1d1d1d");

    // On the lighter popup background.
    QObject* theme = root->findChild<QObject*>("theme");
    ASSERT_NE(theme, nullptr);
    // Replaces the host's colour after loading; the edges must follow by their bindings, without a
    // new bevel being made.
    root->setProperty("color", theme->property("lighter_bg_color_popup"));
    EXPECT_EQ(rgb(edge("leftEdge")->property("color")), "#3c3c3c");
    EXPECT_EQ(rgb(edge("rightEdge")->property("color")), "#2a2a2a");
}

TEST_F(Bevel, raisedGeometryPutsTheBottomEdgeBelowTheItemWithItsOwnWidth)
{
    ASSERT_NE(host("BasicBevel { bevel_width: 3 }"), nullptr);
    // The host is 40 high, so y 40 is the first line below it. bevel_width changes the bottom edge
    // alone: the others stay 1 thick, and the right edge lies inside at x 99.
    EXPECT_EQ(edge("bottomEdge")->y(), 40);
    EXPECT_EQ(edge("bottomEdge")->height(), 3);
    EXPECT_EQ(edge("bottomEdge")->width(), 100);
    EXPECT_EQ(edge("leftEdge")->width(), 1);
    EXPECT_EQ(edge("topEdge")->height(), 1);
    EXPECT_EQ(edge("rightEdge")->x(), 99);
    EXPECT_EQ(edge("rightEdge")->width(), 1);
}

TEST_F(Bevel, backgroundIsWhiteWhenShownWithoutAColour)
{
    ASSERT_NE(host("BasicBevel { objectName: \"bevel\"; bgvisible: true }"), nullptr);
    QObject* bevel = root->findChild<QObject*>("bevel");
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(rgb(bevel->property("bgcolor")), "#ffffff");
    EXPECT_TRUE(bevel->property("bgvisible").toBool());
}

TEST_F(Bevel, recessedFlagsHideTheEdgesTheyName)
{
    ASSERT_NE(host("RecessedBevel { hide_left: true; hide_bottom: true }"), nullptr);
    // The light edge on the right and the dark edge at the top are hidden.
    EXPECT_FALSE(edge("rightEdge")->isVisible());
    EXPECT_FALSE(edge("topEdge")->isVisible());
    EXPECT_TRUE(edge("leftEdge")->isVisible());
    EXPECT_TRUE(edge("bottomEdge")->isVisible());
    // Recessed edges lie just outside the 100-wide host, at -1 and 100, and their shades are
    // swapped: dark at the left, light at the bottom.
    EXPECT_EQ(edge("leftEdge")->x(), -1);
    EXPECT_EQ(rgb(edge("leftEdge")->property("color")), "#1d1d1d");
    EXPECT_EQ(rgb(edge("bottomEdge")->property("color")), "#2a2a2a");
    EXPECT_EQ(edge("rightEdge")->x(), 100);
}

}  // namespace
