// A show update taken to its place as one, and finished by the next start when the
// program was killed half way: on a real folder, with the record as a killed run
// leaves it.
#include "show_update_journal.h"

#include "vell/file_helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vell_download::AdoptShowUpdate;
using vell_download::FinishInterruptedShowUpdate;
using vell_download::ShowUpdate;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class ShowUpdateJournal : public ::testing::Test {
 protected:
  // An update of two songs, the score and the show data, waiting in their temporaries;
  // the folder holds the old files.
  void SetUp() override {
    update.moves.clear();
    for (const char* file : {"data/01.ogg", "data/02.ogg", "Acme-Hamlet.score", "Acme-Hamlet.showdata"}) {
      WriteText(folder / file, std::string("old ") + file);
      WriteText(folder / (std::string(file) + ".download-Ab12Cd.tmp"), std::string("new ") + file);
      update.moves.push_back({std::string(file) + ".download-Ab12Cd.tmp", file});
    }
  }
  std::string Record() const { return ReadText(folder / ".show-update.json"); }
  bool HasRecord() const { return fs::exists(folder / ".show-update.json"); }
  vell_download::KeepShowNames Keeper() {
    return [this](const std::string& customer, const std::string& show) { kept.push_back(customer + "/" + show); };
  }
  // The state a program killed before its `done`-th rename leaves: the record and the
  // renames before it.
  void KilledBeforeRename(std::size_t done) {
    // Adopt with a keeper that stops the run after the record and every rename; the
    // renames from the `done`-th on are then undone by hand.
    struct Stop {};
    try {
      AdoptShowUpdate(folder, update, [](const std::string&, const std::string&) { throw Stop(); });
    } catch (const Stop&) {
    }
    ASSERT_TRUE(HasRecord());
    for (std::size_t i = update.moves.size(); i-- > done;)
      fs::rename(folder / update.moves[i].to, folder / update.moves[i].from);
    for (std::size_t i = done; i < update.moves.size(); ++i)
      WriteText(folder / update.moves[i].to, "old " + update.moves[i].to);
  }

  QTemporaryDir temporary;
  fs::path folder = temporary.path().toStdString();
  ShowUpdate update{"Acme", "Hamlet", {}};
  std::vector<std::string> kept;
};

TEST_F(ShowUpdateJournal, anAdoptionTakesEveryFileAndTheNamesThenLeavesNoRecord) {
  AdoptShowUpdate(folder, update, Keeper());
  for (const auto& move : update.moves) {
    EXPECT_EQ(ReadText(folder / move.to), "new " + move.to);
    EXPECT_FALSE(fs::exists(folder / move.from));
  }
  EXPECT_EQ(kept, std::vector<std::string>{"Acme/Hamlet"});
  EXPECT_FALSE(HasRecord());
  EXPECT_FALSE(FinishInterruptedShowUpdate(folder, Keeper()).found);
}

TEST_F(ShowUpdateJournal, theNamesAreKeptOnlyWhenTheirShowDataIsThere) {
  update.showName = "Hamlet Revised";
  AdoptShowUpdate(folder, update, Keeper());
  EXPECT_TRUE(kept.empty()) << "\"Acme-Hamlet Revised.showdata\" is not in the folder";
  EXPECT_FALSE(HasRecord());
}

// Killed before each rename in turn, and after the last: the next start finishes the
// update whole, keeps its names and removes the record.
TEST_F(ShowUpdateJournal, aStartFinishesAnUpdateKilledBeforeAnyOfItsRenames) {
  for (std::size_t done = 0; done <= update.moves.size(); ++done) {
    SCOPED_TRACE(done);
    SetUp();
    KilledBeforeRename(done);
    if (HasFatalFailure()) return;
    EXPECT_NE(Record().find("\"format\": \"vell-show-update\""), std::string::npos) << Record();
    kept.clear();
    const auto found = FinishInterruptedShowUpdate(folder, Keeper());
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.failure, "");
    EXPECT_TRUE(found.lost.empty());
    EXPECT_EQ(found.completed.size(), update.moves.size() - done);
    for (const auto& move : update.moves) EXPECT_EQ(ReadText(folder / move.to), "new " + move.to);
    EXPECT_EQ(kept, std::vector<std::string>{"Acme/Hamlet"});
    EXPECT_FALSE(HasRecord());
  }
}

// A temporary gone before its rename (removed by hand): the start finishes the rest and
// names the file whose place still holds the old version.
TEST_F(ShowUpdateJournal, aTemporaryThatWentMissingIsNamed) {
  KilledBeforeRename(1);
  fs::remove(folder / update.moves[2].from);
  const auto found = FinishInterruptedShowUpdate(folder, Keeper());
  EXPECT_EQ(found.lost, std::vector<std::string>{update.moves[2].to});
  EXPECT_EQ(found.completed, (std::vector<std::string>{update.moves[1].to, update.moves[3].to}));
  EXPECT_EQ(ReadText(folder / update.moves[2].to), "old " + update.moves[2].to);
  EXPECT_FALSE(HasRecord());
}

// A record that cannot be used is left as it is, and nothing is renamed on its word.
TEST_F(ShowUpdateJournal, aRecordThatCannotBeUsedMovesNothing) {
  struct Case {
    const char* what;
    std::function<std::string(std::string)> edit;
    const char* says;
  };
  const auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? std::string("<unchanged>") : text.replace(at, from.size(), to);
  };
  const std::vector<Case> cases = {
      {"cut short", [](std::string text) { return text.substr(0, text.size() / 2); }, "not a JSON object"},
      {"a newer major version", [&](std::string text) { return replace(text, "\"formatVersion\": [\n        1,", "\"formatVersion\": [\n        2,"); },
       "format version 2.0 is not one this program reads"},
      {"a path outside the folder",
       [&](std::string text) { return replace(text, "\"to\": \"data/01.ogg\"", "\"to\": \"../../etc/passwd\""); },
       "does not lie inside the show folder"},
      {"a move of something that is not its temporary",
       [&](std::string text) { return replace(text, "\"from\": \"data/01.ogg.download-Ab12Cd.tmp\"", "\"from\": \"data/02.ogg\""); },
       "is not a download temporary of \"data/01.ogg\""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SetUp();
    KilledBeforeRename(0);
    if (HasFatalFailure()) return;
    const std::string edited = test.edit(Record());
    ASSERT_NE(edited, "<unchanged>") << Record();
    WriteText(folder / ".show-update.json", edited);
    kept.clear();
    const auto found = FinishInterruptedShowUpdate(folder, Keeper());
    EXPECT_TRUE(found.found);
    EXPECT_NE(found.failure.find(test.says), std::string::npos) << found.failure;
    for (const auto& move : update.moves) {
      EXPECT_EQ(ReadText(folder / move.to), "old " + move.to);
      EXPECT_EQ(ReadText(folder / move.from), "new " + move.to);
    }
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(Record(), edited) << "left as it is";
  }
}

// A sound record whose update cannot be finished now (the current-show record cannot be
// written on a full disk) is not called unusable: it stays, and a later start finishes it.
TEST_F(ShowUpdateJournal, aSoundRecordThatCannotBeFinishedNowStaysForTheNextStart) {
  KilledBeforeRename(2);
  if (HasFatalFailure()) return;
  const auto fullDisk = [](const std::string&, const std::string&) {
    throw vell::FileError("Cannot write \"current_show.json\": No space left on device");
  };
  const auto first = FinishInterruptedShowUpdate(folder, fullDisk);
  EXPECT_TRUE(first.found);
  EXPECT_EQ(first.failure, "") << "the record itself is sound";
  EXPECT_NE(first.unfinished.find("No space left on device"), std::string::npos) << first.unfinished;
  EXPECT_TRUE(HasRecord());

  const auto second = FinishInterruptedShowUpdate(folder, Keeper());
  EXPECT_EQ(second.failure, "");
  EXPECT_EQ(second.unfinished, "");
  EXPECT_EQ(kept, std::vector<std::string>{"Acme/Hamlet"});
  for (const auto& move : update.moves) EXPECT_EQ(ReadText(folder / move.to), "new " + move.to);
  EXPECT_FALSE(HasRecord());
}

// Names whose show data file name the file system cannot hold are refused before the
// record: nothing moves and no record is left for every later start to trip over.
TEST_F(ShowUpdateJournal, namesThatGiveNoValidFileNameAreRefusedBeforeAnythingMoves) {
  update.showName = std::string(300, 'h');
  try {
    AdoptShowUpdate(folder, update, Keeper());
    FAIL() << "adopted";
  } catch (const vell::FileError& refused) {
    EXPECT_NE(std::string(refused.what()).find("bytes long, more than the 255 bytes a file name may have"),
              std::string::npos)
        << refused.what();
  }
  EXPECT_FALSE(HasRecord());
  for (const auto& move : update.moves) {
    EXPECT_EQ(ReadText(folder / move.to), "old " + move.to);
    EXPECT_EQ(ReadText(folder / move.from), "new " + move.to);
  }
  EXPECT_TRUE(kept.empty());
}

// A start tidies away only the program's own leftovers: its download temporaries
// ("<name>.download-XXXXXX.tmp") and the record's temporary of a write that was killed;
// an operator's files that merely end alike stay.
TEST_F(ShowUpdateJournal, aStartRemovesOnlyTheProgramsOwnLeftovers) {
  const std::vector<std::string> operators = {"cues.backup.tmp", "lights.cue123.tmp", "data/audio.final1.tmp",
                                              "notes.tmp", ".show-update.json.tmp-notes", "data/01.ogg.Ab12Cd.tmp"};
  for (const std::string& name : operators) WriteText(folder / name, "the operator's");
  WriteText(folder / ".show-update.json.tmp-Qx81Tz", "{\"format\": \"vell-show-up");
  EXPECT_FALSE(FinishInterruptedShowUpdate(folder, Keeper()).found);
  for (const auto& move : update.moves) EXPECT_FALSE(fs::exists(folder / move.from)) << move.from;
  EXPECT_FALSE(fs::exists(folder / ".show-update.json.tmp-Qx81Tz"));
  for (const std::string& name : operators) EXPECT_EQ(ReadText(folder / name), "the operator's") << name;
}

}  // namespace
