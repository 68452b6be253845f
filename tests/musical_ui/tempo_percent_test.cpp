// The tempo scale a stored factor opens with: every whole percent the window
// offers opens as itself, and halves round away from zero.
#include <gtest/gtest.h>

#include "range_tool_controller.h"

using vell::qt::RangeToolController;

namespace {

TEST(TempoPercent, everyPercentFromFiftyToTwoHundredOpensAsItself) {
  for (int percent = 50; percent <= 200; ++percent) {
    // Stored in single precision, as the change sends it.
    const float factor = static_cast<float>(percent / 100.0);
    EXPECT_EQ(RangeToolController::PercentOf(factor), percent) << percent;
  }
  EXPECT_EQ(RangeToolController::PercentOf(1.05f), 105) << "1.05f is 104.99... and must not be cut to 104";
  EXPECT_EQ(RangeToolController::PercentOf(0.535f), 54);
  EXPECT_EQ(RangeToolController::PercentOf(0.3f), 30);
}

}  // namespace
