// The list rows that travel by value in signals: equality as the lists and the
// timeline match rows, and the short names the signature strings spell.
#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include "info_item_meta_types.h"

using vell::qt::EventInfoItem;
using vell::qt::MarkerInfoItem;

namespace {

// One row to compare with the reference row, and whether the two must be equal.
struct EventRowCase {
  const char* name;
  EventInfoItem other;
  bool equal;
};

// After the identical row, each case changes a single field, so a comparison that skips a field
// fails under that field's name. The text case differs only in the letter's case, 2x against 2X.
TEST(InfoItems, eventRowsAreEqualOnlyWhenAllFiveFieldsAre) {
  const EventInfoItem row{480, 1920, '@', QStringLiteral("2x"), true};
  const EventRowCase cases[] = {
      {"same", {480, 1920, '@', QStringLiteral("2x"), true}, true},
      {"start", {481, 1920, '@', QStringLiteral("2x"), true}, false},
      {"end", {480, 1921, '@', QStringLiteral("2x"), true}, false},
      {"code", {480, 1920, 'A', QStringLiteral("2x"), true}, false},
      {"text", {480, 1920, '@', QStringLiteral("2X"), true}, false},
      {"paired", {480, 1920, '@', QStringLiteral("2x"), false}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(row == c.other, c.equal) << c.name;
    // Inequality is checked separately, so that the two operators cannot drift apart.
    EXPECT_EQ(row != c.other, !c.equal) << c.name;
  }
  EXPECT_EQ(EventInfoItem{}, (EventInfoItem{0, 0, 0, QString(), false}));
}

// The bar text may differ or be empty without making another marker, while a change of letter case
// in the name or of one tick does.
TEST(InfoItems, markerRowsDenoteTheSameMarkerByNameAndTickNotByBarText) {
  const MarkerInfoItem row{"Verse 2", "12", 4800};
  EXPECT_EQ(row, (MarkerInfoItem{"Verse 2", "", 4800}));
  EXPECT_NE(row, (MarkerInfoItem{"verse 2", "12", 4800}));
  EXPECT_NE(row, (MarkerInfoItem{"Verse 2", "12", 4801}));
  EXPECT_TRUE(MarkerInfoItem{}.name.empty());
  EXPECT_EQ(MarkerInfoItem{}.position, 0u);
}

TEST(InfoItems, shortNamesOfTheSignaturesResolveToTheRowTypes) {
  vell::qt::RegisterInfoItemMetaTypes();
  vell::qt::RegisterInfoItemMetaTypes();  // twice is harmless
  // An unregistered name yields an invalid type, which would not equal the row's type. The short
  // and the qualified spelling must therefore both be known after registration.
  EXPECT_EQ(QMetaType::fromName("EventInfoItem"), QMetaType::fromType<EventInfoItem>());
  EXPECT_EQ(QMetaType::fromName("MarkerInfoItem"), QMetaType::fromType<MarkerInfoItem>());
  EXPECT_EQ(QMetaType::fromName("vell::qt::EventInfoItem"), QMetaType::fromType<EventInfoItem>());

  const EventInfoItem row{10, 20, 'C', QStringLiteral("-3"), true};
  // The row must come out of the variant equal in all its fields, as a signal argument stored by
  // value needs.
  const QVariant carried = QVariant::fromValue(row);
  EXPECT_EQ(carried.value<EventInfoItem>(), row);
  const MarkerInfoItem marker{"Bows", "88", 99};
  EXPECT_EQ(QVariant::fromValue(marker).value<MarkerInfoItem>(), marker);
}

}  // namespace
