// Parse rules of the version 1 records: number widths, optional and mistyped keys,
// missing or misshapen objects.
#include "network_api_interface.h"
#include "network_api_records.h"

#include <gtest/gtest.h>

using namespace vell::networking;

namespace {

// Feeds literal JSON bodies to the record parsers and compares the fields that come out, so the
// handling of odd input is pinned without a server. A parser takes a whole response body and
// returns a filled record, with zeros, empty strings or empty lists where a value can't be used.
// The last two tests turn to the result wrapper, which keeps the raw body beside the parsed
// record; SetMessage has to run before its message, display text or data is read.
TEST(ApiRecords, numbersKeepTheirLowBitsAndOtherTypesReadAsZero) {
  // A version past 8 bits keeps its low bits in the record, and is detected beside them.
  const ChangelogInfo info = ParseChangelogInfo(R"({"major": 258, "minor": -1, "update_time": 8589934597})");
  // 258 is 256 + 2 and leaves 2 in eight bits, -1 leaves 255, and 8589934597 is 2 * 2^32 + 5,
  // which leaves 5 in 32 bits. The version text is built from the numbers as sent, because the
  // stored 2.255 would pass for an ordinary version.
  EXPECT_EQ(info.major, 2);
  EXPECT_EQ(info.minor, 255);
  EXPECT_EQ(info.update_time, 5);
  EXPECT_EQ(info.unsupportedVersion, "258.-1");
  EXPECT_EQ(ParseChangelogInfo(R"({"major": 255, "minor": 0})").unsupportedVersion, "");
  // One part out of range is enough: 3 fits and 256 doesn't, yet the text carries both.
  EXPECT_EQ(ParseChangelogFullInfo(R"({"result": {"major": 3, "minor": 256}})").unsupportedVersion, "3.256");
  EXPECT_EQ(ParseChangelogInfoList(R"({"result": {"available_logs": [{"major": 256, "minor": 0}]}})")
                .available_logs.at(0)
                .unsupportedVersion,
            "256.0");

  // Nothing is converted or rounded: "3" doesn't become 3, and 1.5 doesn't become 1.
  const ChangelogInfo mistyped = ParseChangelogInfo(R"({"major": "3", "minor": 1.5, "update_time": null})");
  EXPECT_EQ(mistyped.major, 0);
  EXPECT_EQ(mistyped.minor, 0);
  EXPECT_EQ(mistyped.update_time, 0);

  const FileInfoList list = ParseFileInfoList(
      R"({"files": [{"size": 5000000000, "original_file_created": -2, "major_version": 4294967297}]})");
  ASSERT_EQ(list.files.size(), 1u);
  // The size is past 2^32 and must survive whole, while major_version keeps 32 bits: 4294967297 is
  // 2^32 + 1 and reads as 1.
  EXPECT_EQ(list.files[0].size, 5000000000LL);
  EXPECT_EQ(list.files[0].original_file_created, -2);
  EXPECT_EQ(list.files[0].major_version, 1);
}

TEST(ApiRecords, stringsNeedJsonStringsAndOptionalNamesMayBeNullOrAbsent) {
  const FileInfoList list = ParseFileInfoList(R"({
      "customer_name": "Acme", "show_name": 12,
      "files": [
        {"cloud_id": "a", "link": "https://x/a", "recommended_filename": null},
        {"cloud_id": 7, "recommended_filename": ""},
        {"recommended_filename": "song.ogg", "recommended_location": "data"},
        3, "text", null
      ]})");
  EXPECT_EQ(list.customer_name, "Acme");
  EXPECT_EQ(list.show_name, "");
  // Of the six entries, the number, the string and the null are dropped without ending the parse;
  // the three objects keep their order, mistyped fields and all.
  ASSERT_EQ(list.files.size(), 3u);
  EXPECT_EQ(list.files[0].cloud_id, "a");
  EXPECT_EQ(list.files[0].recommended_filename, "");
  EXPECT_EQ(list.files[1].cloud_id, "");
  EXPECT_EQ(list.files[1].recommended_filename, "");
  EXPECT_EQ(list.files[2].recommended_filename, "song.ogg");
  EXPECT_EQ(list.files[2].recommended_location, "data");
}

TEST(ApiRecords, namedObjectsThatAreMissingOrMisshapenReadAsEmpty) {
  // Every body goes through all four parsers, so a body that is well formed for one still lacks
  // the object another looks for. Text that isn't JSON must give the same empty records, not an
  // exception.
  const std::vector<std::string> bodies = {
      "", "null", "[1, 2]", R"({"result": []})", R"({"result": {"available_logs": {}}})",
      R"({"result": {}})", "{not json",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_TRUE(ParseChangelogInfoList(body).available_logs.empty());
    const ChangelogFullInfo full = ParseChangelogFullInfo(body);
    EXPECT_EQ(full.major, 0);
    EXPECT_EQ(full.download_link, "");
    EXPECT_TRUE(ParseFileInfoList(body).files.empty());
    EXPECT_EQ(ParseShowInfo(body).show_name, "");
  }
}

TEST(ApiRecords, eachEndpointReadsItsOwnObject) {
  const ChangelogInfoList logs = ParseChangelogInfoList(
      R"({"result": {"available_logs": [{"major": 1, "minor": 0, "update_time": 10}, {"major": 1, "minor": 1}]}})");
  ASSERT_EQ(logs.available_logs.size(), 2u);
  EXPECT_EQ(logs.available_logs[1].minor, 1);
  EXPECT_EQ(logs.available_logs[1].update_time, 0);

  // This endpoint spells the key recommendedFilename, unlike the file list. The second spelling is
  // there to show that it isn't taken as a fallback.
  const ChangelogFullInfo full = ParseChangelogFullInfo(
      R"({"result": {"major": 3, "minor": 12, "download_link": "https://x/l", "recommendedFilename": "S-3.12.logdata",
          "recommended_filename": "wrong"}})");
  EXPECT_EQ(full.minor, 12);
  EXPECT_EQ(full.download_link, "https://x/l");
  EXPECT_EQ(full.recommendedFilename, "S-3.12.logdata");

  const ShowInfo info = ParseShowInfo(R"({"show_info": {"customer_name": "C", "show_name": "S", "product_type": 2}})");
  EXPECT_EQ(info.customer_name, "C");
  // product_type accepts a number as well as a string and stores its text, whereas a numeric
  // show_name in the file list reads as empty.
  EXPECT_EQ(info.product_type, "2");
  EXPECT_EQ(ParseShowInfo(R"({"show_info": {"product_type": "1"}})").product_type, "1");
}

TEST(ApiRecords, displayMessageIsTheMessageStringOrTheWholeBody) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"message": "Nope"})", "Nope"},
      {R"({"message": 5})", R"({"message": 5})"},
      {R"(["message"])", R"(["message"])"},
      {"plain text", "plain text"},
      {"", ""},
  };
  for (const auto& [body, shown] : cases) {
    NetworkApiInterface::RequestResultBase result;
    result.SetMessage(body, false);
    EXPECT_EQ(result.GetDisplayMessage(), shown);
  }
}

TEST(ApiRecords, movingAResultLeavesTheSourceBodyEmpty) {
  NetworkApiInterface::RequestResult<ChangelogInfo> result;
  result.code = 200;
  result.SetMessage(R"({"major": 2})", true);
  ASSERT_NE(result.data, nullptr);
  EXPECT_EQ(result.data->major, 2);
  // The standard leaves a moved-from std::string unspecified, so the empty source body checked
  // below is a promise of the result type itself.
  NetworkApiInterface::RequestResult<ChangelogInfo> moved(std::move(result));
  EXPECT_EQ(moved.message, R"({"major": 2})");
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(moved.data->major, 2);
}

}  // namespace
