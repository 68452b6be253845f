// Sharing an event-log version through the local fake web service.
#include "cl/change_log.h"
#include "fake_web_service.h"
#include "upload_changelog.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

using namespace vell::networking;
using vell::core::DataVector;
using vell::testing::CoutCapture;
using vell::testing::FakeWebService;
using vell::testing::ParseRecords;

namespace {

class UploadTest : public ::testing::Test {
 protected:
  // The fake service is given the same hash and director code that the accepted upload passes, so
  // a test provokes a refusal by changing just one argument.
  void SetUp() override {
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"hash", "0102"}, {"director_code", "d1"}});
    fake_->Install();
    CL::ChangeLog log;
    // The file on disk says 3.5 while the tests upload as 4.0, so a version left unstamped would
    // show up as "3.5".
    log.version = cmn::VELLVersion(3, 5);
    const std::vector<unsigned char> bytes = log.SaveToVector();
    path_ = folder_.filePath("Hamlet-3.5.logdata").toStdString();
    // The unnamed stream closes at the end of this statement, so the whole log is on disk before a
    // test reads it.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  QTemporaryDir folder_;
  std::unique_ptr<FakeWebService> fake_;
  std::string path_;
};

TEST_F(UploadTest, theLogGoesOutAsTheGivenVersionWithItsVersionStampedInside) {
  EXPECT_TRUE(UploadChangelog(DataVector::FromHex("d1"), path_, 4, 0, DataVector::FromHex("0102"), 1));
  const auto records = ParseRecords(fake_->Records());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, "api/sendchangelogbyversion");
  // Position 0 makes this a prefix check; the query is matched in two pieces because the
  // timestamp's value between them varies.
  EXPECT_EQ(records[0].rawQuery.find("director_code=d1&hash=0102&timestamp="), 0u) << records[0].rawQuery;
  EXPECT_NE(records[0].rawQuery.find("&type=1&version_major=4&version_minor=0"), std::string::npos);
  const std::vector<unsigned char> sent(records[0].body.begin(), records[0].body.end());
  const CL::ChangeLog received(sent, "sent log");
  EXPECT_EQ(received.version.GetAsString(), "4.0");
}

TEST_F(UploadTest, aRefusedUploadReturnsFalseAndPrintsTheStatusAndMessage) {
  CoutCapture out;
  // "ee" is not the "d1" given to the fake service; this refusal comes back as false, not as an
  // exception.
  EXPECT_FALSE(UploadChangelog(DataVector::FromHex("ee"), path_, 4, 0, DataVector::FromHex("0102"), 1));
  EXPECT_NE(out.Text().find("result.code = 401\nresult.message = Invalid editor code.\n"), std::string::npos) << out.Text();
}

TEST_F(UploadTest, anEmptyEditorCodeThrowsBeforeAnythingIsSent) {
  // The log file exists here, so the empty code is the only thing wrong.
  EXPECT_THROW(UploadChangelog(DataVector(), path_, 4, 0, DataVector::FromHex("0102"), 1), std::runtime_error);
  EXPECT_EQ(fake_->Records().size(), 0);
}

TEST_F(UploadTest, aMissingLogFileIsRefusedByTheLogModelAndNothingIsSent) {
  EXPECT_THROW(UploadChangelog(DataVector::FromHex("d1"), folder_.filePath("none.logdata").toStdString(), 4, 0,
                               DataVector::FromHex("0102"), 1),
               std::exception);
  EXPECT_EQ(fake_->Records().size(), 0);
}

}  // namespace
