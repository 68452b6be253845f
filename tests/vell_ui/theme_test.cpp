// The theme's palette: the given colours, the derived ones and their agreement
// between instances.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QMetaProperty>

using namespace vell_ui_test;

namespace {

// A fresh harness is built for each test, and createTheme() may be called several times on it,
// which the comparison of two instances relies on. It passes on whatever the harness returns, so
// every test checks the result for null before reading a property.
class Theme : public ::testing::Test {
protected:
    QObject* createTheme() { return harness.createFromUrl(documentUrl("VellTheme")); }
    QmlHarness harness;
};

struct ThemeColour {
    const char* property;
    const char* expected;
};

TEST_F(Theme, holdsTheGivenAndDerivedColours)
{
    QObject* theme = createTheme();
    ASSERT_NE(theme, nullptr);
    // Literal values, written as lower-case #rrggbb. default_bg_color and dark_background_color
    // appear here and again among the derived colours, so a change to either must satisfy both
    // tables.
    const ThemeColour colours[] = {
        {"default_text_color", "#a4a4a4"},
        {"default_text_header_color", "#808080"},
        {"light_text_color", "#e8e8e8"},
        {"tab_selected_text_color", "#ffffff"},
        {"hyperlink_text_color", "#00a8e4"},
        {"default_bg_color", "#202020"},
        {"light_background_color", "#1b1b1b"},
        {"dark_background_color", "#1b1b1b"},
        {"high_vis_popup_unselected", "#666666"},
        {"high_vis_blue_background", "#00a8e4"},
        {"light_border_color", "#3c3c3c"},
        {"default_selected_color", "#363636"},
        {"default_selected_color_intense_opaque", "#26a5de"},
        {"bevel_dark_color", "#191919"},
        {"bevel_light_color", "#3c3c3c"},
        {"checkbox_color", "#1e7c46"},
        {"on_indicator_color", "#7cfc00"},
        {"off_indicator_color", "#696969"},
        {"flowControlDefaultColor", "#333333"},
        {"fermataColor", "#6e3493"},
        {"caesuraColor", "#dc143c"},
    };
    for (const auto& colour : colours)
        EXPECT_EQ(rgb(theme->property(colour.property)), QString::fromLatin1(colour.expected))
            << colour.property;
    // Derived colours: Qt's lighter and darker of the colours they are defined by.
    const QColor background = QColor(40, 40, 40).lighter(80);
    const QColor popup = background.lighter(120);
    const struct {
        const char* property;
        QColor expected;
    } derived[] = {
        {"dim_text_color", QColor(164, 164, 164).darker(130)},
        {"default_bg_color", background},
        {"default_bg_color_popup", popup},
        {"lighter_bg_color_popup", popup.lighter(120)},
        {"default_bg_unselected_color", background.darker(130)},
        {"default_bg_hover_color", background.lighter(130)},
        {"dark_background_color", background.darker(120)},
        {"lighter_background_color", background.lighter(110)},
        {"high_vis_popup_selected", QColor(102, 102, 102).lighter(120)},
        {"default_selected_color_intense", QColor(38, 165, 222).lighter(40)},
    };
    for (const auto& colour : derived)
        EXPECT_EQ(theme->property(colour.property).value<QColor>(), colour.expected) << colour.property;
    EXPECT_EQ(theme->property("bevel_width").toInt(), 1);
}

TEST_F(Theme, fontsHaveTheirPixelSizes)
{
    QObject* theme = createTheme();
    ASSERT_NE(theme, nullptr);
    // pixelSize() is -1 for a font sized in points, so these checks also fail if a font stops
    // being given in pixels.
    EXPECT_EQ(theme->property("default_font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(theme->property("small_font").value<QFont>().pixelSize(), 11);
    EXPECT_EQ(theme->property("heavy_label").value<QFont>().pixelSize(), 14);
    EXPECT_TRUE(theme->property("heavy_label").value<QFont>().bold());
    EXPECT_FALSE(theme->property("default_font").value<QFont>().bold());
    EXPECT_EQ(theme->property("heavy_mobile_font").value<QFont>().pixelSize(), 19);
    EXPECT_EQ(theme->property("mobile_label_font").value<QFont>().pixelSize(), 25);
}

TEST_F(Theme, twoInstancesAgreeOnEveryPropertyAndNoneIsWritable)
{
    QObject* first = createTheme();
    QObject* second = createTheme();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const QMetaObject* meta = first->metaObject();
    int own = 0;
    // Starting at propertyOffset() skips inherited properties such as objectName, which is
    // writable and would fail the check below.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        ++own;
        EXPECT_EQ(property.read(first), property.read(second)) << property.name();
        EXPECT_FALSE(property.isWritable()) << property.name();
    }
    // The count keeps the loop from passing on an empty range, and it must be raised or lowered
    // whenever the theme gains or loses a property.
    EXPECT_EQ(own, 40);
}

}  // namespace
