// The download plan: destinations by file type, names from the server that are
// refused, and which local copies count as current.
#include "download_plan.h"
#include "vell/file_helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using vell::networking::FileInfoList;
using vell::networking::ShowFileRecord;

namespace {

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

TEST(DownloadPlanTest, destinationsFollowTheFileType) {
  FileInfoList list;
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
  EXPECT_EQ(plan.items[3].relative_path.find('/'), std::string::npos);
  EXPECT_EQ(plan.items[3].relative_path.find('?'), std::string::npos);
}

TEST(DownloadPlanTest, namesThatAreNotPlainFileNamesAreRefusedButKept) {
  FileInfoList list;
  for (const std::string& name : std::vector<std::string>{"../x", "/abs", "..", ".", "", "a/../../b", std::string("nul\0l", 5)}) {
    list.files.push_back(Record("SONG", name));
    list.files.push_back(Record("LOG", name));
  }
  const DownloadPlan plan = GetDownloadPlan(list);
  ASSERT_EQ(plan.items.size(), list.files.size());
  for (const DownloadPlanItem& item : plan.items) {
    SCOPED_TRACE(item.relative_path);
    EXPECT_NE(item.refused, "");
    EXPECT_NE(item.refused.find("Refused the file name"), std::string::npos);
  }

  QTemporaryDir show;
  const DownloadPlan checked = ValidateDownloadPlan(plan, show.path().toStdString());
  EXPECT_EQ(checked.items.size(), plan.items.size());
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
      created = vell::GetFileLastModifiedTime(path) + test.secondsAfterLocal;
    }
    list.files.push_back(Record("SONG", test.name, test.listedSize, created));
  }
  const DownloadPlan checked = ValidateDownloadPlan(GetDownloadPlan(list), dir);
  std::vector<std::string> planned;
  for (const auto& item : checked.items) planned.push_back(item.cloud_id);
  for (const Case& test : cases) {
    const bool found = std::find(planned.begin(), planned.end(), "id-" + test.name) != planned.end();
    EXPECT_EQ(found, test.planned) << test.what;
  }
  EXPECT_TRUE(ValidateDownloadPlan(DownloadPlan{}, dir).items.empty());
}

}  // namespace
