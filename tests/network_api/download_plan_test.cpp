// The download plan: destinations by file type, names from the server that are
// refused, and which local copies count as current.
#include "download_plan.h"
#include "fetch_record.h"
#include "show_file_names.h"
#include "vell/file_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utime.h>

using vell::networking::FileInfoList;
using vell::networking::ShowFileRecord;

namespace {

// Builds listings of show files, turns them into a plan with GetDownloadPlan, and checks that plan
// against a temporary show folder with ValidateDownloadPlan. The first step judges names alone and
// sorts files into items and refused; the second looks at the disk, drops items whose local copy
// is current and moves blocked ones to refused. The cloud id made here from the name lets a test
// recognise a file in either list. The second step can also write the fetch record into the
// folder, so in the last test the order of calls matters.
ShowFileRecord Record(const std::string& type, const std::string& name, std::int64_t size = 10,
                      std::int64_t created = 1000) {
  ShowFileRecord record;
  record.cloud_id = "id-" + name;
  record.file_type = type;
  record.recommended_filename = name;
  record.size = size;
  record.original_file_created = created;
  record.link = "https://127.0.0.1/x";
  record.major_version = 3;
  record.minor_version = 7;
  return record;
}

// The type is compared with its case: "SONG" goes below data/, while "song" is treated like an
// unknown type and stays at the top of the folder. Artwork has a fixed name, and show data and
// score are named after customer and show, so the listed name is ignored for these three.
TEST(DownloadPlanTest, destinationsFollowTheFileType) {
  FileInfoList list;
  // Both names hold characters that can't stay in the file name; left alone, the slash would turn
  // one file into a folder and a file.
  list.customer_name = "Acme/Theatre";
  list.show_name = "What?";
  struct Case {
    std::string type, name, path;
  };
  const std::vector<Case> cases = {
      {"SONG", "01.ogg", "data/01.ogg"},
      {"song", "01.ogg", "01.ogg"},
      {"ARTWORK", "cover.png", "AlbumArtwork.jpg"},
      {"SHOWDATA", "ignored", vell::ForceAllowed("Acme/Theatre") + "-" + vell::ForceAllowed("What?") + ".showdata"},
      {"SCORE", "ignored", vell::ForceAllowed("Acme/Theatre") + "-" + vell::ForceAllowed("What?") + ".score"},
      {"LOG", "Show-3.7.logdata", "Show-3.7.logdata"},
      {"OTHER", "back\\slash.txt", "back\\slash.txt"},
  };
  for (const Case& test : cases) list.files.push_back(Record(test.type, test.name));
  const DownloadPlan plan = GetDownloadPlan(list);
  // Items keep the order of the listing, which is what lets the loop compare them by index.
  ASSERT_EQ(plan.items.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    EXPECT_EQ(plan.items[i].relative_path, cases[i].path);
    EXPECT_EQ(plan.items[i].refused, "");
    EXPECT_EQ(plan.items[i].cloud_id, "id-" + cases[i].name);
    EXPECT_EQ(plan.items[i].size, 10u);
    EXPECT_EQ(plan.items[i].major_version, 3);
    EXPECT_EQ(plan.items[i].minor_version, 7);
    EXPECT_EQ(plan.items[i].link, "https://127.0.0.1/x");
  }
  // The expected paths above come from ForceAllowed as well, so they would agree even if it
  // changed nothing. These two checks don't depend on it.
  EXPECT_EQ(plan.items[3].relative_path.find('/'), std::string::npos);
  EXPECT_EQ(plan.items[3].relative_path.find('?'), std::string::npos);
}

// One listed file and what should become of it. The versions are those the listing gives, not
// those in the name, and name is a std::string because one row has a zero byte inside it.
struct NameCase {
  const char* type;
  std::string name;
  int major, minor;
  const char* refusal;  // a part of the reason; "" : stored
};

// The one naming rule of every path that stores the service's files.
TEST(DownloadPlanTest, unsafeTooLongOrOwnedNamesAreLeftOutOfThePlanWithTheirReason) {
  // A log's version is compared as text, so 03.7 doesn't match 3.7, and it follows the last dash,
  // so the show's own name may hold dashes. Names with a role of their own in the folder are
  // refused whatever type claims them, and the show-data and score endings match in any case.
  // Length counts in bytes: 224 passes and 225 doesn't. The last row is a well-formed log with the
  // right version, refused for its 5000 + 12 bytes alone.
  const std::vector<NameCase> cases = {
      {"SONG", "01.ogg", 0, 0, ""},
      {"SONG", "../x", 0, 0, "not a plain file name"},
      {"SONG", "/abs", 0, 0, "not a plain file name"},
      {"LOG", "..", 3, 7, "not a plain file name"},
      {"LOG", std::string("nul\0l", 5), 3, 7, "not a plain file name"},
      {"LOG", "Show-3.7.logdata", 3, 7, ""},
      {"LOG", "Show-Name-With-Dashes-3.7.logdata", 3, 7, ""},
      {"LOG", "Show-1.0.logdata", 3, 7, "carries version 1.0, but the service gave it as version 3.7"},
      {"LOG", "Show-03.7.logdata", 3, 7, "carries version 03.7"},
      {"LOG", "Show.logdata", 3, 7, "is not of the form"},
      {"LOG", "-3.7.logdata", 3, 7, "is not of the form"},
      {"LOG", "notalog", 3, 7, "is not of the form"},
      {"LOG", "Acme-Hamlet.showdata", 3, 7, "the show data"},
      {"LOG", "outputpathdevices.json", 3, 7, "the output-path device file"},
      {"OTHER", "outputpathdevices.json", 0, 0, "the output-path device file"},
      {"OTHER", "Acme-Hamlet.showdata", 0, 0, "the show data"},
      {"OTHER", "Acme-Hamlet.score", 0, 0, "the score"},
      {"OTHER", "AAA.Score", 0, 0, "the score"},
      {"SONG", "b.SCORE", 0, 0, "the score"},
      {"OTHER", "AAA.ShowData", 0, 0, "the show data"},
      {"LOG", "x.SHOWDATA", 3, 7, "the show data"},
      {"OTHER", ".show-update.json", 0, 0, "the record of a show update"},
      {"OTHER", "AlbumArtwork.jpg", 0, 0, "the album artwork"},
      {"OTHER", "Show-3.7.logdata", 3, 7, "an edit log"},
      {"SONG", "Show-3.7.logdata", 3, 7, "an edit log"},
      {"OTHER", ".show-folder.lock", 0, 0, "lock file"},
      {"OTHER", ".unshared-logs.json", 0, 0, "the record of unshared edit logs"},
      {"OTHER", "notes.tmp", 0, 0, "a temporary file"},
      {"OTHER", "Show-3.7.logdata.tmp-Ab12Cd", 0, 0, "a temporary file"},
      {"OTHER", "x.part", 0, 0, "a temporary file"},
      {"OTHER", "Show-3.7.logdata.kept-20240101-120000", 0, 0, "a kept-aside edit log"},
      {"OTHER", std::string(224, 'n'), 0, 0, ""},
      {"OTHER", std::string(225, 'n'), 0, 0, "225 bytes long"},
      {"LOG", std::string(5000, 'n') + "-3.7.logdata", 3, 7, "5012 bytes long"},
  };
  FileInfoList list;
  for (const NameCase& c : cases) {
    ShowFileRecord record = Record(c.type, c.name);
    record.major_version = c.major;
    record.minor_version = c.minor;
    list.files.push_back(record);
  }
  const DownloadPlan plan = GetDownloadPlan(list);
  // The plan splits the cases over two lists, each in listing order, so one counter walks each
  // list while the loop goes through the cases.
  std::size_t planned = 0, refused = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 60));
    if (!*c.refusal) {
      ASSERT_LT(planned, plan.items.size());
      EXPECT_EQ(plan.items[planned++].cloud_id, "id-" + c.name);
      continue;
    }
    // Stops the test before the index below could run past the end of the list.
    ASSERT_LT(refused, plan.refused.size());
    const DownloadPlanItem& item = plan.refused[refused++];
    EXPECT_EQ(item.cloud_id, "id-" + c.name);
    EXPECT_NE(item.refused.find(c.refusal), std::string::npos) << item.refused;
    // Just the prefix is searched for, since the id contains the name and a long one is cut short
    // in the reason.
    EXPECT_NE(item.refused.find("id-"), std::string::npos) << "the item is named: " << item.refused;
    EXPECT_LT(item.refused.size(), 400u) << "a long name is not repeated whole";
  }
  // Together these catch surplus entries, which the loop would not notice.
  EXPECT_EQ(planned, plan.items.size());
  EXPECT_EQ(refused, plan.refused.size());

  // A show whose names make a show-data file name too long for the file system.
  FileInfoList longShow;
  longShow.customer_name = "Acme";
  // The listed name is short and harmless here; the length comes from the show name, so the limit
  // must be applied to the finished file name.
  longShow.show_name = std::string(5000, 's');
  longShow.files.push_back(Record("SHOWDATA", "ignored"));
  const DownloadPlan longPlan = GetDownloadPlan(longShow);
  EXPECT_TRUE(longPlan.items.empty());
  ASSERT_EQ(longPlan.refused.size(), 1u);
  EXPECT_NE(longPlan.refused[0].refused.find("bytes long"), std::string::npos);

  // Checking the plan touches nothing for the refused items and carries them over.
  QTemporaryDir show;
  const DownloadPlan checked = ValidateDownloadPlan(plan, show.path().toStdString());
  EXPECT_EQ(checked.refused.size(), plan.refused.size());
  // Hidden entries are counted too, so a dot file or an early data folder left by the check would
  // fail this.
  EXPECT_EQ(QDir(show.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 0);
}

// What stands at an item's place and is not a regular file is never replaced: the
// item is left out, and the check of the others goes on.
TEST(DownloadPlanTest, aFolderOrFifoInAFilesPlaceIsLeftAsItIs) {
  QTemporaryDir show;
  const std::string dir = show.path().toStdString();
  // A folder stands where the song b.ogg belongs, and a FIFO where the log does. Opening a FIFO
  // for reading can block until a writer appears, so the kind of file has to be found out without
  // opening it.
  std::filesystem::create_directories(dir + "/data/b.ogg");
  ASSERT_EQ(::mkfifo((dir + "/Show-3.7.logdata").c_str(), 0644), 0);
  FileInfoList list;
  list.files = {Record("SONG", "a.ogg"), Record("SONG", "b.ogg"), Record("LOG", "Show-3.7.logdata")};
  // The names are all acceptable, so the two refusals can come only from looking at the disk.
  const DownloadPlan checked = ValidateDownloadPlan(GetDownloadPlan(list), dir);
  ASSERT_EQ(checked.items.size(), 1u);
  EXPECT_EQ(checked.items[0].cloud_id, "id-a.ogg");
  ASSERT_EQ(checked.refused.size(), 2u);
  for (const DownloadPlanItem& item : checked.refused)
    EXPECT_NE(item.refused.find("not a regular file"), std::string::npos) << item.refused;
  EXPECT_TRUE(std::filesystem::is_fifo(dir + "/Show-3.7.logdata"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/data/b.ogg"));
}

TEST(DownloadPlanTest, onlyMissingEmptyResizedOrOlderLocalCopiesArePlanned) {
  QTemporaryDir show;
  const std::string dir = show.path().toStdString();
  std::filesystem::create_directories(dir + "/data");
  struct Case {
    const char* what;
    std::string name;
    int localSize;  // -1: no local file
    std::int64_t listedSize;
    std::int64_t secondsAfterLocal;  // the server's creation time relative to the local file's
    bool planned;
  };
  // A missing or empty local file is planned, even when the listing says zero bytes too. Otherwise
  // a different size in either direction is enough, and at equal size the listed time must be
  // later than the local one: +1 second is planned, 0 and -100 are not.
  const std::vector<Case> cases = {
      {"missing", "a.ogg", -1, 10, 0, true},
      {"empty", "b.ogg", 0, 10, 0, true},
      {"empty and listed empty", "c.ogg", 0, 0, 0, true},
      {"larger", "d.ogg", 12, 10, 0, true},
      {"smaller", "e.ogg", 8, 10, 0, true},
      {"same size and second", "f.ogg", 10, 10, 0, false},
      {"one second older", "g.ogg", 10, 10, 1, true},
      {"newer than the server's", "h.ogg", 10, 10, -100, false},
  };
  FileInfoList list;
  for (const Case& test : cases) {
    std::int64_t created = 0;
    if (test.localSize >= 0) {
      const std::string path = dir + "/data/" + test.name;
      std::ofstream(path, std::ios::binary) << std::string(test.localSize, 'x');
      // The temporary stream is closed at the end of the statement above, so the time read here is
      // final. Reading it back from the file, instead of asking the clock, keeps the one-second
      // cases exact.
      created = vell::GetFileLastModifiedTime(path) + test.secondsAfterLocal;
    }
    list.files.push_back(Record("SONG", test.name, test.listedSize, created));
  }
  const DownloadPlan checked = ValidateDownloadPlan(GetDownloadPlan(list), dir);
  std::vector<std::string> planned;
  for (const auto& item : checked.items) planned.push_back(item.cloud_id);
  for (const Case& test : cases) {
    // Looked up by id because files that are current drop out and shift the positions of the rest.
    const bool found = std::find(planned.begin(), planned.end(), "id-" + test.name) != planned.end();
    EXPECT_EQ(found, test.planned) << test.what;
  }
  EXPECT_TRUE(ValidateDownloadPlan(DownloadPlan{}, dir).items.empty());
}

// A file the record of fetches holds is judged by it, never by the two clocks: it is
// planned again when the service lists it otherwise (at any time stamp, ahead or behind)
// or the file here is no longer the one the fetch left, and only then. A record that
// cannot be used counts as none; a file judged current without one is recorded.
TEST(DownloadPlanTest, theRecordOfFetchesDecidesWhateverEitherClockSays) {
  QTemporaryDir show;
  const std::string dir = show.path().toStdString();
  const std::string path = dir + "/data/a.ogg";
  std::filesystem::create_directories(dir + "/data");
  std::ofstream(path, std::ios::binary) << std::string(10, 'x');
  const std::int64_t local = vell::GetFileLastModifiedTime(path);
  // Tells whether the file would be fetched again for a listing with this time, after an optional
  // change to one field. It isn't a pure question: when the file is judged current without a
  // usable record, the check writes one, and later calls are judged by that.
  const auto planned = [&](std::int64_t created, const std::function<void(ShowFileRecord&)>& change = {}) {
    FileInfoList list;
    list.files.push_back(Record("SONG", "a.ogg", 10, created));
    list.files.back().checksum = "c1";
    if (change) change(list.files.back());
    return !ValidateDownloadPlan(GetDownloadPlan(list), dir).items.empty();
  };
  // Stands in for a finished fetch: it stores the listing together with the stamp of the file as
  // it is now, and leaves the file alone. The file must exist, since the stamp is dereferenced
  // unchecked, and the record is read first so that an update builds on what it holds.
  const auto fetched = [&](std::int64_t created) {
    FileInfoList list;
    list.files.push_back(Record("SONG", "a.ogg", 10, created));
    list.files.back().checksum = "c1";
    vell_download::FetchRecord record = vell_download::FetchRecord::Read(dir);
    record.Set("data/a.ogg", {vell_download::ListingOf(GetDownloadPlan(list).items[0]), *vell_download::StampOf(path)});
    record.Write(dir);
  };
  const std::string recordPath = dir + "/" + vell::networking::kFetchRecordFileName;

  // No record: the times, this once.
  EXPECT_TRUE(planned(local + 3600)) << "a service an hour ahead, no record";
  fetched(local + 3600);
  EXPECT_FALSE(planned(local + 3600)) << "as fetched, though the service's time is later";
  EXPECT_TRUE(planned(local + 3601)) << "a time one second later there";
  // By the times this copy would be current, being newer than the listing. It is planned because
  // the listed time differs from the recorded one.
  EXPECT_TRUE(planned(local - 3600)) << "a time an hour earlier there";
  EXPECT_TRUE(planned(local + 3600, [](ShowFileRecord& r) { r.checksum = "c2"; })) << "another checksum";
  EXPECT_TRUE(planned(local + 3600, [](ShowFileRecord& r) { r.file_uploaded = 5; })) << "uploaded anew";
  EXPECT_TRUE(planned(local + 3600, [](ShowFileRecord& r) { r.cloud_id = "other"; })) << "another file there";
  // The link is not part of the comparison, so a listing that merely hands out a new link causes
  // no second download.
  EXPECT_FALSE(planned(local + 3600, [](ShowFileRecord& r) { r.link = "https://127.0.0.1/y"; })) << "a new link only";
  // Changed here by hand since, at the same size and a later time.
  std::ofstream(path, std::ios::binary) << std::string(10, 'y');
  // Set by hand because the rewrite may fall within the same second as the first write. From here
  // on the file's time is local + 10, which the damaged-record cases below also rely on.
  struct utimbuf later {static_cast<time_t>(local + 10), static_cast<time_t>(local + 10)};
  ASSERT_EQ(::utime(path.c_str(), &later), 0);
  EXPECT_TRUE(planned(local + 3600)) << "a file changed here";
  // With the size equal and the file's time later, the times alone would call this copy current,
  // so the answer has to come from the record.
  EXPECT_TRUE(planned(local - 3600)) << "a file changed here, the service's time earlier";

  // Damaged records: none of them is trusted; each counts as no record.
  for (const std::string& damaged :
       {std::string("{\"format\": \"vell-fetched-files\", \"formatVersion\": [1, 0], \"files\": {\"data/a.ogg\": "
                    "{\"cloudId\": \"id-a.ogg\", \"size\": 10}}}"),
        std::string("{\"format\": \"vell-fetched-files\", \"formatVersion\": [2, 0], \"files\": {}}"),
        std::string("{\"format\": \"something else\"}"), std::string("[1, 2"), std::string()}) {
    SCOPED_TRACE(damaged);
    // Each pass must overwrite the record, because the pass before it ended with a usable one.
    std::ofstream(recordPath, std::ios::binary | std::ios::trunc) << damaged;
    // Has to come before the next call. local + 3600 is later than the file's local + 10, so the
    // file is planned; once a record exists, the times no longer decide.
    EXPECT_TRUE(planned(local + 3600)) << "judged by the times";
    EXPECT_FALSE(planned(local)) << "judged by the times, and recorded";
    EXPECT_FALSE(planned(local)) << "now by the record";
    // Proof that a record was written: local - 1 is earlier than the file's time, so the times
    // would leave the file out, but it differs from the recorded local.
    EXPECT_TRUE(planned(local - 1)) << "now by the record: the service's time changed";
  }
}

}  // namespace
