// The version 2 client against the local fake web service: the exact requests it
// sends, the records it reads from the listings, and every way a call can fail.
#include "fake_web_service.h"
#include "network_api_interface2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

using namespace vell::networking;
using vell::testing::CoutCapture;
using vell::testing::FakeWebService;
using vell::testing::ParseRecords;
using vell::testing::RecordedRequest;

namespace {

const char* const kToken = "tok-9f2c";

// The parent folder is made first, because "data/01.ogg" goes into a folder that a new temporary
// directory lacks. A failed ASSERT leaves only this helper: the test is marked as failed, but
// SetUp carries on with its next line.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Sets a file's modification time, which the fake reports as its dates.
void Touch(const QString& path, const QDateTime& when) {
  QFile file(path);
  // ReadWrite keeps the contents. WriteOnly would cut the file to zero bytes on opening, and the
  // size of 1000 expected for the song would be lost.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Gives each test its own show folder, fake service and client. Members are destroyed in reverse
// order of declaration, so the client goes first, then the fake, and last the folder the fake was
// given; keep that order when adding members.
class ApiClient2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(show_.filePath("Acme-Hamlet.showdata"), "show data");
    WriteFile(show_.filePath("data/01.ogg"), QByteArray(1000, 'a'));
    WriteFile(show_.filePath("Hamlet-3.2.logdata"), "log 3.2");
    Touch(show_.filePath("data/01.ogg"), fileTime_);
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"show_folder", show_.path()}, {"token", kToken}});
    fake_->Install();
    client_.BaseUrl(QUrl(QString::fromStdString(fake_->V2())));
    client_.Token(kToken);
  }

  std::vector<RecordedRequest> Requests() const { return ParseRecords(fake_->Records()); }

  // Uses EXPECT because the fatal ASSERT form cannot be used in a function that returns a value.
  // With no record it returns an empty request, so the caller's comparisons fail without reading
  // past the vector; with several it returns the last.
  RecordedRequest OnlyRequest() const {
    const auto records = Requests();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? RecordedRequest{} : records.back();
  }

  // The raw target of a request, relative to the session's v2 root.
  std::string RelativeTarget(const RecordedRequest& request) const {
    const std::string prefix = "/s/" + fake_->Id() + "/v2/";
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // The min below keeps substr from throwing std::out_of_range when the target is shorter than
    // the prefix.
    EXPECT_EQ(request.target.rfind(prefix, 0), 0u) << request.target;
    return request.target.substr(std::min(prefix.size(), request.target.size()));
  }

  // The fake's uuid (cloud id) of a file of the show folder.
  std::string UuidOf(const std::string& relativePath) const {
    // Rebuilds each file's relative path from its two parts. For the song, location "data" and
    // name "01.ogg" give "data/01.ogg"; a file at the top of the folder has an empty location, and
    // its name alone is compared so that no leading slash appears.
    for (const QJsonValue& file : fake_->Files()) {
      const QJsonObject entry = file.toObject();
      const std::string location = entry.value("recommended_location").toString().toStdString();
      const std::string name = entry.value("recommended_filename").toString().toStdString();
      if ((location.empty() ? name : location + "/" + name) == relativePath) {
        return entry.value("cloud_id").toString().toStdString();
      }
    }
    ADD_FAILURE() << "no file " << relativePath;
    return {};
  }

  // Whole seconds, so that a date sent with milliseconds and one sent without them read back as
  // the same value.
  const QDateTime fileTime_ = QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15), Qt::UTC);
  QTemporaryDir show_;
  std::unique_ptr<FakeWebService> fake_;
  NetworkApiInterface2 client_{"station-client", ""};
};

// Runs one table over both listing calls. Each row is checked as the raw target and as the decoded
// query: the first fixes the escaping, the second shows that the original values come back.
TEST_F(ApiClient2Test, listingsSendTheirExactRequests) {
  struct Case {
    const char* what;
    std::function<int(NetworkApiInterface2&)> call;
    std::string target;  // relative to the v2 root, as it goes over the wire
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in wire order
  };
  // Page and size go out unchanged, even -1 and 0. A package name is added only for package
  // listings and only if it is not empty. Escaping works on UTF-8 bytes: a space becomes %20, a
  // plus %2B, and the two bytes of the accented letter %C3%A9. The uuids repeat one key,
  // file_uuids[], in the order the caller gave, here u-1, u-3, u-2.
  const std::vector<Case> cases = {
      {"shows",
       [](auto& c) { return c.FileList(1, 20, NetworkApiInterface2::Show, "").Code(); },
       "license-files/filelist/?page=1&size=20&ordering=-upload_date&type=show",
       {{"page", "1"}, {"size", "20"}, {"ordering", "-upload_date"}, {"type", "show"}}},
      {"shows ignore a package name",
       [](auto& c) { return c.FileList(2, 5, NetworkApiInterface2::Show, "Pit Band").Code(); },
       "license-files/filelist/?page=2&size=5&ordering=-upload_date&type=show",
       {{"page", "2"}, {"size", "5"}, {"ordering", "-upload_date"}, {"type", "show"}}},
      {"package",
       [](auto& c) { return c.FileList(1, 20, NetworkApiInterface2::Package, "Pit Band").Code(); },
       "license-files/filelist/?page=1&size=20&ordering=-upload_date&type=package&package=Pit%20Band",
       {{"page", "1"}, {"size", "20"}, {"ordering", "-upload_date"}, {"type", "package"}, {"package", "Pit Band"}}},
      {"any other listing type is a package",
       [](auto& c) { return c.FileList(-1, 0, NetworkApiInterface2::ListingType(7), "").Code(); },
       "license-files/filelist/?page=-1&size=0&ordering=-upload_date&type=package",
       {{"page", "-1"}, {"size", "0"}, {"ordering", "-upload_date"}, {"type", "package"}}},
      {"package name with reserved and non-ASCII characters",
       [](auto& c) { return c.FileList(1, 20, NetworkApiInterface2::Package, "R&B +1=2 #3/4 \xc3\xa9").Code(); },
       "license-files/filelist/?page=1&size=20&ordering=-upload_date&type=package&package="
       "R%26B%20%2B1%3D2%20%233%2F4%20%C3%A9",
       {{"page", "1"}, {"size", "20"}, {"ordering", "-upload_date"}, {"type", "package"},
        {"package", "R&B +1=2 #3/4 \xc3\xa9"}}},
      {"secure links",
       [](auto& c) { return c.SecureLinks({"u-1", "u-3", "u-2"}, 3, 50).Code(); },
       "license-files/securelinks/?page=3&size=50&ordering=-upload_date"
       "&file_uuids%5B%5D=u-1&file_uuids%5B%5D=u-3&file_uuids%5B%5D=u-2",
       {{"page", "3"}, {"size", "50"}, {"ordering", "-upload_date"},
        {"file_uuids[]", "u-1"}, {"file_uuids[]", "u-3"}, {"file_uuids[]", "u-2"}}},
      {"secure links without uuids",
       [](auto& c) { return c.SecureLinks({}, 1, 10).Code(); },
       "license-files/securelinks/?page=1&size=10&ordering=-upload_date",
       {{"page", "1"}, {"size", "10"}, {"ordering", "-upload_date"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // A new fake per row leaves a record list holding just this row's request, as OnlyRequest
    // demands. The new object is built before the old one is destroyed, and the client must then
    // be pointed at the new session's address.
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"show_folder", show_.path()}, {"token", kToken}});
    client_.BaseUrl(QUrl(QString::fromStdString(fake_->V2())));
    EXPECT_EQ(test.call(client_), 200);
    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(RelativeTarget(request), test.target);
    EXPECT_EQ(request.query, test.query);
    EXPECT_EQ(request.Header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("Content-Length"), "");
    EXPECT_TRUE(request.body.empty());
    // The client type travels with no listing request.
    EXPECT_EQ(request.target.find("station-client"), std::string::npos);
    for (const QJsonValue& header : request.headers) {
      EXPECT_FALSE(header.toArray().at(1).toString().contains("station-client"));
    }
  }
}

// An empty token does not drop the header; the service sees it and answers 401. Only the start of
// the value is compared, so it does not matter whether the space after "Bearer" survives the trip.
TEST_F(ApiClient2Test, anEmptyTokenStillSendsTheBearerHeaderAndIsRefused) {
  client_.Token("");
  const FileListResult result = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(result.Code(), 401);
  EXPECT_FALSE(result.Success());
  EXPECT_EQ(OnlyRequest().Header("Authorization").rfind("Bearer", 0), 0u);
  EXPECT_EQ(OnlyRequest().Header("Authorization").find(kToken), std::string::npos);
}

// Resolving a relative path replaces everything after the last slash of the base. From ".../v2"
// the segment "v2" is lost, so the request goes to "license-files/filelist/" directly under the
// session and gets 404. Base URLs for this client must therefore end with a slash.
TEST_F(ApiClient2Test, aBaseUrlWithoutTrailingSlashLosesItsLastSegment) {
  std::string root = fake_->V2();
  root.pop_back();  // ".../v2"
  NetworkApiInterface2 client("station-client", QString::fromStdString(root));
  client.Token(kToken);
  const FileListResult result = client.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(result.Code(), 404);
  EXPECT_FALSE(result.Success());
  EXPECT_EQ(OnlyRequest().path, "license-files/filelist/");
}

TEST_F(ApiClient2Test, traceShowsTheFullUrlAndTheTimeTaken) {
  CoutCapture out;
  client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  const std::string text = out.Text();
  const std::string first = "Performing request " + fake_->V2() +
                            "license-files/filelist/?page=1&size=20&ordering=-upload_date&type=show\n";
  // The time varies from run to run, so the trace is checked in pieces: the first line whole, then
  // the fixed start of the second and its last five characters. The size guards keep substr from
  // throwing on a short trace.
  EXPECT_EQ(text.substr(0, first.size()), first);
  const std::string second = text.substr(std::min(first.size(), text.size()));
  EXPECT_EQ(second.rfind("Request completed in ", 0), 0u) << second;
  EXPECT_EQ(second.substr(second.size() >= 5 ? second.size() - 5 : 0), " ms.\n");
  EXPECT_EQ(second.find(kToken), std::string::npos);
}

// All three files of the show folder fit on a page of 20, so there is neither a next nor a
// previous page. The order of the list is relied on below: the log is at index 1 and the song at
// index 2.
TEST_F(ApiClient2Test, theFileListIsReadIntoFileRecords) {
  const FileListResult result = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  ASSERT_TRUE(result.Success());
  EXPECT_EQ(result.TotalFiles(), 3);
  EXPECT_EQ(result.Next(), "");
  EXPECT_EQ(result.Previous(), "");
  EXPECT_TRUE(result.ResponseJson().isObject());
  ASSERT_EQ(result.Files().size(), 3);
  const FileResult& song = result.Files().at(2);
  EXPECT_EQ(song.FileUuid().toStdString(), UuidOf("data/01.ogg"));
  EXPECT_EQ(song.FileName(), "01.ogg");
  EXPECT_EQ(song.FileType(), "SONG");
  EXPECT_EQ(song.FileSize(), 1000);
  EXPECT_TRUE(song.Active());
  EXPECT_EQ(song.VersionMajor(), 0);
  // "file_date" arrives with milliseconds, "created_date" without; both read as UTC.
  EXPECT_EQ(song.FileDate(), fileTime_);
  // QDateTime equality compares moments, so a local time for the same moment would pass the check
  // above; the time spec has to be tested on its own.
  EXPECT_EQ(song.FileDate().timeSpec(), Qt::UTC);
  EXPECT_EQ(song.CreatedDate(), fileTime_);
  const FileResult& log = result.Files().at(1);
  EXPECT_EQ(log.FileName(), "Hamlet-3.2.logdata");
  EXPECT_EQ(log.VersionMajor(), 3);
  EXPECT_EQ(log.VersionMinor(), 2);
}

TEST_F(ApiClient2Test, secureLinksAreReadIntoLinkRecords) {
  const std::string uuid = UuidOf("data/01.ogg");
  const SecureLinksResult result = client_.SecureLinks({QString::fromStdString(uuid)}, 1, 20);
  ASSERT_TRUE(result.Success());
  EXPECT_EQ(result.TotalLinks(), 1);
  ASSERT_EQ(result.Links().size(), 1);
  const FileLink& link = result.Links().at(0);
  EXPECT_EQ(link.FileUuid().toStdString(), uuid);
  EXPECT_EQ(link.FileName(), "01.ogg");
  EXPECT_EQ(link.UploadedFile().toStdString(), fake_->Root() + "/files/" + uuid);
  EXPECT_EQ(link.FileType(), "SONG");
  EXPECT_EQ(link.FileSize(), 1000);
  EXPECT_EQ(link.FileDate(), fileTime_);
  EXPECT_EQ(link.CreatedDate(), fileTime_);
  EXPECT_EQ(link.ChecksumType(), "sha1-of-name-size-time");
  // Forty characters is the length of a SHA-1 digest written in hexadecimal. The digest itself is
  // not compared.
  EXPECT_EQ(link.Checksum().size(), 40);
}

// Reads one well-formed record and one with every value of the wrong kind. A wrong value leaves
// its field at the default and neither stops the other fields nor drops the record.
TEST_F(ApiClient2Test, eachRecordReadsOnlyValuesOfItsOwnType) {
  // The size 5000000000 does not fit in 32 bits, whose largest unsigned value is 4294967295, so it
  // shows that sizes are kept in a wider type. The created date of 14:30:15 at +02:00 must come
  // out as 12:30:15 UTC, and the file date must keep its 250 milliseconds.
  const QJsonObject good{
      {"file_uuid", "u-1"}, {"file_name", "a.ogg"}, {"uploaded_file", "https://x/a"},
      {"version_major", 4}, {"version_minor", 7}, {"active", true}, {"file_type", "SONG"},
      {"file_size", 5000000000.0}, {"file_date", "2024-03-01T12:30:15.250Z"},
      {"created_date", "2024-03-01T14:30:15+02:00"}, {"checksum", "abc"}, {"checksum_type", "md5"},
  };
  // Several values look easy to convert, such as "4" for a version, "1000" for a size or 1 for a
  // flag. None is converted: the results are 0, 0 and false.
  const QJsonObject mistyped{
      {"file_uuid", 1}, {"file_name", QJsonValue()}, {"uploaded_file", QJsonArray{"https://x"}},
      {"version_major", "4"}, {"version_minor", true}, {"active", 1}, {"file_type", QJsonObject{}},
      {"file_size", "1000"}, {"file_date", "yesterday"}, {"created_date", 1709296215},
      {"checksum", 5}, {"checksum_type", false},
  };
  // Of the five entries in results, 17, "text" and null are not objects and give no record, so two
  // links remain. The mistyped object still counts as a record. A null previous link reads as an
  // empty string.
  fake_->SetFault("v2/license-files/securelinks/",
                  {{"status", 200},
                   {"json", QJsonObject{{"count", 2}, {"next", "https://x/page2"}, {"previous", QJsonValue()},
                                        {"results", QJsonArray{good, 17, mistyped, "text", QJsonValue()}}}}});
  const SecureLinksResult links = client_.SecureLinks({"u-1"}, 1, 20);
  ASSERT_EQ(links.Links().size(), 2);
  EXPECT_EQ(links.TotalLinks(), 2);
  EXPECT_EQ(links.Next(), "https://x/page2");
  EXPECT_EQ(links.Previous(), "");
  const FileLink& read = links.Links().at(0);
  EXPECT_EQ(read.FileUuid(), "u-1");
  EXPECT_EQ(read.FileName(), "a.ogg");
  EXPECT_EQ(read.UploadedFile(), "https://x/a");
  EXPECT_EQ(read.VersionMajor(), 4);
  EXPECT_EQ(read.VersionMinor(), 7);
  EXPECT_EQ(read.FileType(), "SONG");
  EXPECT_EQ(read.FileSize(), 5000000000LL);
  EXPECT_EQ(read.FileDate(), QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15, 250), Qt::UTC));
  EXPECT_EQ(read.CreatedDate(), QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15), Qt::UTC));
  EXPECT_EQ(read.CreatedDate().timeSpec(), Qt::UTC);
  EXPECT_EQ(read.Checksum(), "abc");
  EXPECT_EQ(read.ChecksumType(), "md5");
  const FileLink& kept = links.Links().at(1);
  EXPECT_EQ(kept.FileUuid(), "");
  EXPECT_EQ(kept.FileName(), "");
  EXPECT_EQ(kept.UploadedFile(), "");
  EXPECT_EQ(kept.VersionMajor(), 0);
  EXPECT_EQ(kept.VersionMinor(), 0);
  EXPECT_EQ(kept.FileType(), "");
  EXPECT_EQ(kept.FileSize(), 0);
  EXPECT_FALSE(kept.FileDate().isValid());
  EXPECT_FALSE(kept.CreatedDate().isValid());
  EXPECT_EQ(kept.Checksum(), "");
  EXPECT_EQ(kept.ChecksumType(), "");

  // Here count is the string "2", so the total reads as 0 although two records follow: the total
  // comes from the count key and is not worked out from the array.
  fake_->SetFault("v2/license-files/filelist/",
                  {{"status", 200},
                   {"json", QJsonObject{{"count", "2"}, {"next", 3}, {"results", QJsonArray{good, mistyped}}}}});
  const FileListResult files = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(files.TotalFiles(), 0);
  EXPECT_EQ(files.Next(), "");
  ASSERT_EQ(files.Files().size(), 2);
  EXPECT_TRUE(files.Files().at(0).Active());
  EXPECT_EQ(files.Files().at(0).FileSize(), 5000000000LL);
  EXPECT_FALSE(files.Files().at(1).Active());
  EXPECT_EQ(files.Files().at(1).FileSize(), 0);
}

TEST_F(ApiClient2Test, repliesWithoutListingsLeaveEveryFieldEmpty) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool json;  // the body is kept as parsed JSON
    QJsonObject headers = {};
  };
  // The 503 row has a usable count beside an unusable results value, so the total is 9 with no
  // files, which shows that a failed reply's body is read too. The cut-off JSON and the lone JSON
  // string end as empty listings with no exception. Success is expected for 200 alone, so 201 and
  // 204 do not count.
  const std::vector<Case> cases = {
      {"unauthorised with a JSON detail", 401, R"({"detail": "Invalid token."})", true},
      {"unauthorised with a bearer challenge", 401, R"({"detail": "Expired."})", true,
       {{"WWW-Authenticate", "Bearer realm=\"api\", error=\"invalid_token\""}}},
      {"forbidden as HTML", 403, "<html>Forbidden</html>", false},
      {"server error as text", 500, "Internal error", false},
      {"unavailable with listing keys of the wrong kind", 503, R"({"count": 9, "results": "none"})", true},
      {"no content", 204, "", false},
      {"created", 201, "{}", true},
      {"empty 200", 200, "", false},
      {"200 that is not JSON", 200, R"({"count": 3,)", false},
      {"200 holding a JSON string", 200, R"("results")", false},
      {"200 with results that are no array", 200, R"({"results": {"a": 1}})", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fake_->SetFault("v2/license-files/filelist/", {{"status", test.status},
                                                   {"body", QString::fromStdString(test.body)},
                                                   {"content_type", "application/json"},
                                                   {"headers", test.headers}});
    const FileListResult result = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
    EXPECT_EQ(result.Code(), test.status);
    EXPECT_EQ(result.Success(), test.status == 200);
    EXPECT_EQ(result.Response().toStdString(), test.body);
    EXPECT_EQ(result.ResponseJson().isObject(), test.json);
    EXPECT_EQ(result.TotalFiles(), test.status == 503 ? 9 : 0);
    EXPECT_TRUE(result.Files().isEmpty());
    EXPECT_EQ(result.Next(), "");
  }
}

// Unlike the broken bodies in the test above, a well-formed array makes the call throw
// std::runtime_error, with status 200 and with 500. The message names the call it came from.
TEST_F(ApiClient2Test, aTopLevelArrayIsRefusedWithAClearError) {
  struct Case {
    QJsonObject fault;
    std::function<void()> call;
    const char* text;
  };
  const QJsonObject array{{"status", 200}, {"json", QJsonArray{QJsonObject{{"file_uuid", "u"}}}}};
  const QJsonObject failedArray{{"status", 500}, {"json", QJsonArray{1, 2}}};
  const std::vector<Case> cases = {
      {array, [this] { client_.FileList(1, 20, NetworkApiInterface2::Show, ""); },
       "FileList Response is not a valid JSON object."},
      {failedArray, [this] { client_.FileList(1, 20, NetworkApiInterface2::Show, ""); },
       "FileList Response is not a valid JSON object."},
      {array, [this] { client_.SecureLinks({"u"}, 1, 20); }, "SecureLinks Response is not a valid JSON object."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    fake_->SetFault("v2/license-files/filelist/", test.fault);
    fake_->SetFault("v2/license-files/securelinks/", test.fault);
    try {
      test.call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), test.text);
    }
  }
}

TEST_F(ApiClient2Test, callsWithoutAWholeReplyEndAsNoResponseWithinTheDeadline) {
  struct Case {
    const char* what;
    QJsonObject fault;
  };
  // The trickle row keeps sending small pieces, so a limit on idle time alone would not end it;
  // the deadline has to cover the whole reply. The oversized reply is 3 MiB against a cap of 1
  // MiB. The reset comes only after 40 bytes, yet the caller is given none of them.
  const std::vector<Case> cases = {
      {"reply never comes", {{"mode", "hang"}, {"seconds", 20}}},
      {"reply trickles past the deadline", {{"mode", "trickle"}, {"chunk", 16}, {"interval", 0.3}}},
      {"reply over the cap", {{"mode", "oversize"}, {"size", 3 * 1024 * 1024}}},
      {"reply cut short by a reset", {{"mode", "reset"}, {"after_bytes", 40}}},
      {"redirect to http", {{"mode", "redirect"}, {"location", "{http}/ping"}}},
      {"redirect to a local file", {{"mode", "redirect"}, {"location", "file:///etc/hostname"}}},
  };
  // Starts from the fake's own settings and changes two, because the others, such as the CA
  // certificate file, are still needed to reach it. The client is not rebuilt: new settings reach
  // one that already exists.
  WebServiceSettings settings = fake_->Settings();
  settings.apiTimeout = std::chrono::milliseconds(1500);
  settings.apiReplyMaxBytes = 1024 * 1024;
  InstallWebServiceSettings(settings);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fake_->SetFault("v2/license-files/filelist/", test.fault);
    const auto start = std::chrono::steady_clock::now();
    const FileListResult result = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.Code(), 0);
    EXPECT_FALSE(result.Success());
    EXPECT_TRUE(result.Response().isEmpty());
    EXPECT_TRUE(result.ResponseJson().isEmpty());
    EXPECT_TRUE(result.Files().isEmpty());
    // Five seconds leaves a slow machine ample room above the 1.5 second deadline, yet is far
    // below the 20 seconds of the hanging reply.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
  }
}

TEST_F(ApiClient2Test, repliesWithoutContentLengthOrAfterHttpsRedirectsAreRead) {
  fake_->SetFault("v2/license-files/filelist/", {{"mode", "no_content_length"}, {"times", 1}});
  const FileListResult unsized = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(unsized.Code(), 200);
  EXPECT_EQ(unsized.Files().size(), 3);

  // With times set to 1 the fault is spent on the first request. The redirect chain ends at this
  // same endpoint, which must then answer normally or it would redirect again. The {query} part
  // carries the page and filter parameters along.
  fake_->SetFault("v2/license-files/filelist/",
                  {{"mode", "redirect"}, {"location", "{session}/hop/2/v2/license-files/filelist/?{query}"},
                   {"status", 307}, {"times", 1}});
  const FileListResult moved = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(moved.Code(), 200);
  EXPECT_EQ(moved.Files().size(), 3);
  // The token went along on every hop (same host).
  for (const RecordedRequest& request : Requests()) {
    EXPECT_EQ(request.Header("Authorization"), std::string("Bearer ") + kToken) << request.target;
  }
}

// The client gives up with code 0 rather than going on without the token. In the loop, each
// recorded Host must begin with the numeric address and a colon, so a request made under the other
// name would show up as a failure.
TEST_F(ApiClient2Test, theTokenNeverFollowsARedirectToAnotherHost) {
  // The same server reached by another name is another host to the client.
  fake_->Configure({{"token", QJsonValue()}});
  fake_->SetFault("v2/license-files/filelist/",
                  {{"mode", "redirect"}, {"location", "{session_by_name}/v2/license-files/filelist/?{query}"},
                   {"status", 307}, {"times", 1}});
  const FileListResult result = client_.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(result.Code(), 0);
  EXPECT_TRUE(result.Files().isEmpty());
  for (const RecordedRequest& request : Requests()) {
    EXPECT_EQ(request.Header("Host").rfind("127.0.0.1:", 0), 0u) << request.Header("Host");
  }
}

TEST_F(ApiClient2Test, refusedConnectionAndUntrustedCertificateGiveCodeZero) {
  NetworkApiInterface2 closed("station-client", "https://127.0.0.1:1/v2/");
  const FileListResult refused = closed.FileList(1, 20, NetworkApiInterface2::Show, "");
  EXPECT_EQ(refused.Code(), 0);
  EXPECT_TRUE(refused.Response().isEmpty());

  WebServiceSettings untrusting = fake_->Settings();
  // Without its CA file the client has no ground to accept the fake's certificate, so the TLS
  // handshake fails. That happens before any HTTP is sent, which is why the fake has recorded
  // nothing.
  untrusting.caCertificateFile.clear();
  InstallWebServiceSettings(untrusting);
  const SecureLinksResult untrusted = client_.SecureLinks({"u"}, 1, 20);
  EXPECT_EQ(untrusted.Code(), 0);
  EXPECT_TRUE(untrusted.Links().isEmpty());
  EXPECT_EQ(fake_->Records().size(), 0);
}

}  // namespace
