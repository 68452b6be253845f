// The version 1 client against the local fake web service: exact wire forms, reply
// shapes and every way a call can fail.
#include "fake_web_service.h"
#include "network_api_interface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <iostream>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

using namespace vell::networking;
using vell::testing::CoutCapture;
using vell::testing::FakeWebService;
using vell::testing::ParseRecords;
using vell::testing::RecordedRequest;

namespace {

// Sent as lowercase hex, "0aff10", which is the hash the fake is given in SetUp. The bytes cover
// two pitfalls: 0a must keep its leading zero, and ff must not be widened as a negative char. The
// explicit length keeps the string at three bytes.
const std::string kCredentials("\x0a\xff\x10", 3);
const std::string kEditorCode("\xc0\xde", 2);

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Keeps the order and any repeats found in the request, so comparing the result with a list also
// fixes the order of the parameters.
std::vector<std::string> Keys(const RecordedRequest& request) {
  std::vector<std::string> keys;
  for (const auto& item : request.query) keys.push_back(item.first);
  return keys;
}

// Returns the first match. The marker "<absent>" tells a missing key from an empty value; for the
// timestamp it makes std::stoll throw, which fails the test.
std::string Value(const RecordedRequest& request, const std::string& key) {
  for (const auto& item : request.query)
    if (item.first == key) return item.second;
  return "<absent>";
}

class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(show_.filePath("Acme-Hamlet.showdata"), "show data");
    WriteFile(show_.filePath("data/01.ogg"), QByteArray(1000, 'a'));
    WriteFile(show_.filePath("Hamlet-3.2.logdata"), "log 3.2");
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"show_folder", show_.path()},
                                                         {"hash", "0aff10"},
                                                         {"director_code", "c0de"},
                                                         {"customer_name", "Acme"},
                                                         {"show_name", "Hamlet"}});
    fake_->Install();
    // The fake's address is known only once it exists, so the client built with an empty address
    // is replaced here. Credentials come after this line because the assignment replaces the whole
    // object.
    client_ = NetworkApiInterface(fake_->Api());
    client_.SetAccountCredentials(kCredentials, 1);
  }

  RecordedRequest OnlyRequest() {
    const auto records = ParseRecords(fake_->Records());
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? RecordedRequest{} : records.back();
  }

  QTemporaryDir show_;
  std::unique_ptr<FakeWebService> fake_;
  NetworkApiInterface client_{""};
};

// Sends each call to a fresh fake and checks that the parameters travel in the query of a POST
// with an empty body, in alphabetical order of their keys. The changelog row must stay last: the
// checks after the loop read the records of the fake left over from the final row.
TEST_F(ApiClientTest, everyCallSendsItsExactRequestForm) {
  struct Case {
    std::function<int(NetworkApiInterface&)> call;
    std::string endpoint;
    std::vector<std::string> keys;
  };
  const std::vector<std::string> standard = {"hash", "timestamp", "type"};
  const std::vector<Case> cases = {
      {[](auto& c) { return c.GetAllShowFiles().code; }, "getallshowfiles", standard},
      {[](auto& c) { return c.GetAllArborDeckFiles().code; }, "getarbordeckfiles", standard},
      {[](auto& c) { return c.GetAvailableLogs().code; }, "getavailablelogs", standard},
      {[](auto& c) { return c.GetLatestLog().code; }, "getlatestlog", standard},
      {[](auto& c) { return c.GetShowInfo().code; }, "getshowinfo", standard},
      {[](auto& c) { return c.GetChangelogLinkByVersion(3, 12).code; }, "getchangeloglinkbyversion",
       {"hash", "major_version", "minor_version", "timestamp", "type"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.endpoint);
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"show_folder", show_.path()}, {"hash", "0aff10"}});
    client_ = NetworkApiInterface(fake_->Api());
    client_.SetAccountCredentials(kCredentials, 1);
    // Taken before the call and cut to whole seconds, as the lower bound. If it is 100.9 and the
    // client reads its clock at 101.1, now is 100 and the timestamp 101, inside the allowed range
    // of 100 to 105.
    const auto before = std::chrono::system_clock::now();
    const int code = test.call(client_);
    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "api/" + test.endpoint);
    EXPECT_EQ(Keys(request), test.keys);
    EXPECT_EQ(Value(request, "hash"), "0aff10");
    EXPECT_EQ(Value(request, "type"), "1");
    const long long seconds = std::stoll(Value(request, "timestamp"));
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
    EXPECT_GE(seconds, now);
    EXPECT_LE(seconds, now + 5);
    EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(request.body.empty());
    // The folder holds a log for 3.2 but none for 3.12, so the changelog call is answered with 404
    // while its request form is still checked.
    EXPECT_EQ(code, test.endpoint == "getchangeloglinkbyversion" ? 404 : 200);
  }
  const auto records = ParseRecords(fake_->Records());
  EXPECT_EQ(Value(records.back(), "major_version"), "3");
  EXPECT_EQ(Value(records.back(), "minor_version"), "12");
}

TEST_F(ApiClientTest, uploadIsAnEditorCallCarryingTheVersionAndTheBytes) {
  client_.SetAccountCredentials(kCredentials, kEditorCode, 1);
  // Ten bytes with the length given, because the constructor without it would stop at the zero
  // byte after "log". The zero and the ff byte show that the body is carried as raw bytes, not as
  // text.
  const std::string body("log\0bytes\xff", 10);
  const auto result = client_.SendChangelogByVersion(body, 4, 0);
  EXPECT_EQ(result.code, 200);
  EXPECT_NE(result.data, nullptr);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.path, "api/sendchangelogbyversion");
  EXPECT_EQ(Keys(request), (std::vector<std::string>{"director_code", "hash", "timestamp", "type",
                                                      "version_major", "version_minor"}));
  EXPECT_EQ(Value(request, "director_code"), "c0de");
  EXPECT_EQ(Value(request, "version_major"), "4");
  EXPECT_EQ(Value(request, "version_minor"), "0");
  EXPECT_EQ(request.body, body);
  const QJsonArray logs = fake_->Logs();
  // The log written in SetUp comes first and the upload second.
  ASSERT_EQ(logs.size(), 2);
  EXPECT_EQ(logs.at(1).toObject().value("major").toInt(), 4);
  EXPECT_EQ(QByteArray::fromBase64(logs.at(1).toObject().value("data_b64").toString().toLatin1()).toStdString(), body);
}

// SetUp gave no editor code. The check comes before the trace line as well as before the request,
// so the output stays empty too.
TEST_F(ApiClientTest, editorCallWithoutEditorCodeThrowsBeforeSendingAnything) {
  CoutCapture out;
  try {
    client_.SendChangelogByVersion(std::string("x"), 1, 0);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Editor call made without including Editor Code.");
  }
  EXPECT_EQ(fake_->Records().size(), 0);
  EXPECT_EQ(out.Text(), "");
}

// The short form of SetAccountCredentials replaces the type, here 2 by 1, but leaves the editor
// code alone, so editor calls keep working after it.
TEST_F(ApiClientTest, credentialsWithoutEditorCodeKeepTheEditorCodeSetBefore) {
  client_.SetAccountCredentials(kCredentials, kEditorCode, 2);
  client_.SetAccountCredentials(kCredentials, 1);
  EXPECT_EQ(client_.SendChangelogByVersion(std::string("x"), 1, 0).code, 200);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(Value(request, "director_code"), "c0de");
  EXPECT_EQ(Value(request, "type"), "1");
}

// A single byte of value 1 is sent as a hash that differs from the one the fake was given. The
// display message is the bare text from the service's reply, not the JSON around it.
TEST_F(ApiClientTest, wrongCredentialsAreAnsweredUnauthorizedWithTheServersMessage) {
  client_.SetAccountCredentials(std::string("\x01", 1), 1);
  const auto result = client_.GetShowInfo();
  EXPECT_EQ(result.code, NetworkApiInterface::API_UNAUTHORIZED);
  EXPECT_EQ(result.data, nullptr);
  EXPECT_EQ(result.GetDisplayMessage(), "Invalid credentials.");
}

// Escaping goes byte by byte, so the two UTF-8 bytes of the accented letter give %C3%A9, and a
// zero byte gives %00. A percent sign is escaped too, so text must be escaped exactly once.
TEST_F(ApiClientTest, escapeKeepsOnlyUnreservedCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b", "a%20b"},         {"1+1=2", "1%2B1%3D2"}, {"x/y", "x%2Fy"},
      {"AZaz09-._~", "AZaz09-._~"}, {"\xc3\xa9", "%C3%A9"}, {std::string("\0", 1), "%00"},
      {"?&#%", "%3F%26%23%25"},  {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(client_.Escape(text), escaped) << text;
}

// The client joins base, slash and endpoint as plain text and does not tidy the result, so its
// base URL should end without a slash, unlike that of the version 2 client.
TEST_F(ApiClientTest, baseUrlEndingWithSlashGivesADoubleSlash) {
  NetworkApiInterface client(fake_->Api() + "/");
  client.SetAccountCredentials(kCredentials, 1);
  client.GetShowInfo();
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.target.substr(0, request.target.find('?')), "/s/" + fake_->Id() + "/api//getshowinfo");
}

TEST_F(ApiClientTest, successfulRepliesAreParsedIntoTheirRecords) {
  const auto files = client_.GetAllShowFiles();
  ASSERT_EQ(files.code, 200);
  ASSERT_NE(files.data, nullptr);
  EXPECT_EQ(files.data->customer_name, "Acme");
  EXPECT_EQ(files.data->show_name, "Hamlet");
  ASSERT_EQ(files.data->files.size(), 3u);
  const ShowFileRecord& song = files.data->files[2];
  EXPECT_EQ(song.file_type, "SONG");
  EXPECT_EQ(song.size, 1000);
  EXPECT_EQ(song.recommended_filename, "01.ogg");
  EXPECT_EQ(song.link, fake_->Root() + "/files/" + song.cloud_id);

  const auto info = client_.GetShowInfo();
  ASSERT_NE(info.data, nullptr);
  EXPECT_EQ(info.data->product_type, "1");
  EXPECT_EQ(info.data->show_name, "Hamlet");

  const auto logs = client_.GetAvailableLogs();
  ASSERT_NE(logs.data, nullptr);
  ASSERT_EQ(logs.data->available_logs.size(), 1u);
  EXPECT_EQ(logs.data->available_logs[0].major, 3);
  EXPECT_EQ(logs.data->available_logs[0].minor, 2);

  const auto latest = client_.GetLatestLog();
  ASSERT_NE(latest.data, nullptr);
  EXPECT_EQ(latest.data->minor, 2);

  const auto link = client_.GetChangelogLinkByVersion(3, 2);
  ASSERT_NE(link.data, nullptr);
  EXPECT_EQ(link.data->download_link, fake_->Root() + "/logs/3.2");
  EXPECT_EQ(link.data->recommendedFilename, "Hamlet-3.2.logdata");
}

TEST_F(ApiClientTest, onlyStatus200GivesARecord) {
  struct Case {
    QJsonObject fault;
    int code;
    std::string display;
  };
  // The display text is the reply's message if that is a string; otherwise it is the raw body, as
  // for the number 42, the HTML page and the array. The 201 row carries a show_info object and
  // still gives no record.
  const std::vector<Case> cases = {
      {{{"status", 201}, {"json", QJsonObject{{"show_info", QJsonObject{}}}}}, 201, "{\"show_info\": {}}"},
      {{{"status", 203}, {"body", "partial"}}, 203, "partial"},
      {{{"status", 204}}, 204, ""},
      {{{"status", 400}, {"json", QJsonObject{{"message", "Bad request, friend."}}}}, 400, "Bad request, friend."},
      {{{"status", 404}, {"json", QJsonObject{{"message", 42}}}}, 404, "{\"message\": 42}"},
      {{{"status", 500}, {"body", "<html>Internal error</html>"}}, 500, "<html>Internal error</html>"},
      {{{"status", 503}, {"json", QJsonArray{1, 2}}}, 503, "[1, 2]"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    fake_->SetFault("api/getshowinfo", test.fault);
    const auto result = client_.GetShowInfo();
    EXPECT_EQ(result.code, test.code);
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(result.GetDisplayMessage(), test.display);
  }
}

// For each of these bodies the data pointer is set and the fields are empty. Code 200 together
// with a record thus does not show that the body was usable.
TEST_F(ApiClientTest, oddSuccessfulBodiesStillGiveAnEmptyRecord) {
  const std::vector<QJsonObject> faults = {
      {{"status", 200}, {"body", ""}},
      {{"status", 200}, {"body", "not json"}},
      {{"status", 200}, {"json", QJsonArray{QJsonObject{{"show_info", 1}}}}},
      {{"status", 200}, {"json", QJsonObject{{"show_info", "text"}}}},
      {{"status", 200}, {"json", QJsonObject{{"show_info", QJsonObject{{"show_name", 7}, {"customer_name", QJsonValue()}}}}}},
  };
  for (const QJsonObject& fault : faults) {
    fake_->SetFault("api/getshowinfo", fault);
    const auto result = client_.GetShowInfo();
    EXPECT_EQ(result.code, 200);
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(result.data->show_name, "");
    EXPECT_EQ(result.data->customer_name, "");
    EXPECT_EQ(result.data->product_type, "");
  }
}

// A reply of 200,000 nested arrays (400 KB, under the reply cap) once overflowed
// the stack in the parser. Success gives empty records; a failure a short message.
TEST_F(ApiClientTest, repliesNestedTwoHundredThousandDeepGiveEmptyRecordsOrAShortMessage) {
  const std::string body = std::string(200000, '[') + std::string(200000, ']');
  struct Case {
    const char* path;
    // The calls return different result types. Converting each to the common base lets one table
    // hold them all, but drops the data pointer, so records are checked separately after the
    // loops.
    std::function<NetworkApiInterface::RequestResultBase(NetworkApiInterface&)> call;
  };
  const std::vector<Case> calls = {
      {"api/getallshowfiles", [](NetworkApiInterface& c) { return NetworkApiInterface::RequestResultBase(c.GetAllShowFiles()); }},
      {"api/getavailablelogs", [](NetworkApiInterface& c) { return NetworkApiInterface::RequestResultBase(c.GetAvailableLogs()); }},
      {"api/getlatestlog", [](NetworkApiInterface& c) { return NetworkApiInterface::RequestResultBase(c.GetLatestLog()); }},
      {"api/getshowinfo", [](NetworkApiInterface& c) { return NetworkApiInterface::RequestResultBase(c.GetShowInfo()); }},
  };
  for (int status : {200, 500}) {
    for (const Case& call : calls) {
      SCOPED_TRACE(std::string(call.path) + " " + std::to_string(status));
      fake_->SetFault(call.path, {{"mode", "deep_json"}, {"depth", 200000}, {"status", status}});
      const auto result = call.call(client_);
      EXPECT_EQ(result.code, status);
      EXPECT_EQ(result.message, body);
      // The message keeps all 400000 bytes, 200000 of each bracket, but the display text is cut to
      // the first 300 with the full size added.
      EXPECT_EQ(result.GetDisplayMessage(), body.substr(0, 300) + "... (400000 bytes)");
    }
  }
  fake_->SetFault("api/getallshowfiles", {{"mode", "deep_json"}, {"depth", 200000}});
  const auto files = client_.GetAllShowFiles();
  ASSERT_NE(files.data, nullptr);
  EXPECT_TRUE(files.data->files.empty());
  fake_->SetFault("api/getavailablelogs", {{"mode", "deep_json"}, {"depth", 200000}});
  const auto logs = client_.GetAvailableLogs();
  ASSERT_NE(logs.data, nullptr);
  EXPECT_TRUE(logs.data->available_logs.empty());
}

// Each of these failures gives the same result: code 0, no record and an empty display text, so a
// caller cannot learn the cause from those three.
TEST_F(ApiClientTest, callsWithoutAUsableReplyEndAsNoResponse) {
  struct Case {
    const char* what;
    QJsonObject fault;
  };
  const std::vector<Case> cases = {
      {"reply never comes", {{"mode", "hang"}, {"seconds", 20}}},
      {"reply trickles past the deadline", {{"mode", "trickle"}, {"chunk", 4}, {"interval", 0.3}}},
      {"reply over the cap", {{"mode", "oversize"}, {"size", 3 * 1024 * 1024}}},
      {"redirect to http", {{"mode", "redirect"}, {"location", "{http}/ping"}}},
      {"redirect to a local file", {{"mode", "redirect"}, {"location", "file:///etc/hostname"}}},
      {"connection reset", {{"mode", "reset"}, {"after_bytes", 10}}},
  };
  // The fake's own settings are the starting point and only the two limits change. With 1.5
  // seconds and 1 MiB, the 20 second hang and the 3 MiB reply both go over, and the five second
  // check still leaves room for a slow machine.
  WebServiceSettings settings = fake_->Settings();
  settings.apiTimeout = std::chrono::milliseconds(1500);
  settings.apiReplyMaxBytes = 1024 * 1024;
  InstallWebServiceSettings(settings);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fake_->SetFault("api/getshowinfo", test.fault);
    const auto start = std::chrono::steady_clock::now();
    const auto result = client_.GetShowInfo();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(result.GetDisplayMessage(), "");
    EXPECT_LT(elapsed, std::chrono::seconds(5));
  }
}

TEST_F(ApiClientTest, refusedConnectionAndUntrustedCertificateGiveCodeZero) {
  NetworkApiInterface closed("https://127.0.0.1:1/api");
  EXPECT_EQ(closed.GetShowInfo().code, 0);

  // A session agreed while the CA was trusted is not resumed once it no longer is.
  ASSERT_EQ(client_.GetShowInfo().code, 200);
  WebServiceSettings untrusting = fake_->Settings();
  untrusting.caCertificateFile.clear();
  InstallWebServiceSettings(untrusting);
  const auto result = client_.GetShowInfo();
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.data, nullptr);
  EXPECT_EQ(fake_->Records().size(), 1);
}

TEST_F(ApiClientTest, httpsRedirectsAreFollowedUpToFiveHops) {
  // The first redirect counts as a hop, so hop/4 makes five in all and is followed, while hop/5
  // below makes six and ends with code 0. With times at 1 the endpoint answers normally when the
  // chain comes back to it.
  fake_->SetFault("api/getshowinfo", {{"mode", "redirect"}, {"location", "{session}/hop/4/api/getshowinfo?{query}"}, {"status", 307}, {"times", 1}});
  const auto followed = client_.GetShowInfo();
  EXPECT_EQ(followed.code, 200);
  ASSERT_NE(followed.data, nullptr);
  EXPECT_EQ(followed.data->show_name, "Hamlet");

  fake_->SetFault("api/getshowinfo", {{"mode", "redirect"}, {"location", "{session}/hop/5/api/getshowinfo?{query}"}, {"status", 307}, {"times", 1}});
  EXPECT_EQ(client_.GetShowInfo().code, 0);
}

TEST_F(ApiClientTest, traceNamesSchemeHostAndPathButNeverTheCredentials) {
  CoutCapture out;
  client_.GetShowInfo();
  // The whole output is compared, so nothing else may be printed. The URL is shown with neither
  // port nor query, and the query is where the hash travels.
  EXPECT_EQ(out.Text(), "Performing Network Request https://127.0.0.1/s/" + fake_->Id() + "/api/getshowinfo (POST)\n");
  EXPECT_EQ(out.Text().find("0aff10"), std::string::npos);
}

// Differs from the calls in the request table above: a GET in place of a POST, and no timestamp or
// type beside the hash.
TEST_F(ApiClientTest, testCallGoesToTheTestHostWithTheHashAlone) {
  const auto result = client_.Test();
  EXPECT_EQ(result.code, 200);
  const RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "api/test");
  EXPECT_EQ(Keys(request), std::vector<std::string>{"hash"});
}

}  // namespace
