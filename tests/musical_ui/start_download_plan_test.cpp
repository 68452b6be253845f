// The launcher's start-up against the local fake web service: the files that are
// missing or outdated here are reported on standard error, and the main window
// opens on the show with the files that are present.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTest>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arbor_deck_player_factory.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "qml_window.h"
#include "shell_environment.h"

using namespace shell_test;

namespace {

// Standard error of one scope, as text.
class CapturedStandardError {
 public:
  CapturedStandardError() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedStandardError() { std::cerr.rdbuf(previous_); }
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

const char* const kScore = "Arbor Players-Demo Musical.score";

struct PlanCase {
  const char* name;
  QJsonObject filePatches;
  // Texts the summary holds; no summary at all when empty.
  std::vector<std::string> expectedLines;
  // A file the start-up must not have written.
  const char* absentFile;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(StartDownloadPlan, isReportedAndTheShowOpensWithTheFilesPresent) {
  const PlanCase& c = GetParam();
  Installation installation;
  if (!installation.HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  const qint64 scoreSize = QFileInfo(installation.ShowFolder() + "/" + kScore).size();
  ASSERT_GT(scoreSize, 0);

  // The service names the show as the demo does, so only the patched entries differ.
  QJsonObject patches = c.filePatches;
  if (patches.contains(kScore)) patches[kScore] = QJsonObject{{"size", scoreSize + 1}};
  const QJsonObject reply =
      HttpJson("POST",
               QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL")) + "/sessions/" +
                   installation.SessionId() + "/config",
               {{"customer_name", "Arbor Players"}, {"show_name", "Demo Musical"}, {"file_patches", patches}});
  ASSERT_FALSE(reply.contains("error")) << reply["error"].toString().toStdString();

  QQmlApplicationEngine engine;
  PrepareEngine(engine);
  std::unique_ptr<vell::qt::Launcher> launcher;
  std::string standardError;
  {
    CapturedStandardError captured;
    launcher = std::make_unique<vell::qt::Launcher>(
        &engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
    standardError = captured.Text();
  }

  if (c.expectedLines.empty()) {
    EXPECT_EQ(standardError.find("Download plan:"), std::string::npos) << standardError;
  }
  for (const std::string& text : c.expectedLines)
    EXPECT_NE(standardError.find(text), std::string::npos) << "missing \"" << text << "\" in:\n"
                                                           << standardError;
  EXPECT_EQ(standardError.find("Getting file list failed"), std::string::npos) << standardError;

  // The main window opens on the show as it is here; nothing was fetched or changed.
  vell::qt::MusicalMainController* main = launcher->GetMainController();
  ASSERT_NE(main, nullptr);
  auto* window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WaitFor([&] { return !window->property("songTitle").toString().isEmpty(); }, 10000));
  EXPECT_EQ(window->property("songTitle").toString(), "Overture");
  QObject* editPanel = window->property("editPanelControl").value<QObject*>();
  ASSERT_NE(editPanel, nullptr);
  EXPECT_EQ(editPanel->property("logVersionText").toString(), "Log v1.0");
  EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
  EXPECT_EQ(QFileInfo(installation.ShowFolder() + "/" + kScore).size(), scoreSize);
  if (c.absentFile) EXPECT_FALSE(QFileInfo::exists(installation.ShowFolder() + "/" + c.absentFile));

  launcher.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadPlan,
    ::testing::Values(
        PlanCase{"everyFileCurrent", {}, {}, nullptr},
        PlanCase{"outdatedMissingAndRefusedFiles",
                 {{kScore, QJsonObject{}},  // its size is set to one byte more above
                  {"data/01-overture.ogg", QJsonObject{{"recommended_filename", "99-encore.ogg"}}},
                  {"data/02-opening_number.ogg", QJsonObject{{"recommended_filename", "../escape.ogg"}}}},
                 {"Download plan: 3 files of the show are missing or outdated here",
                  "\n  outdated SCORE Arbor Players-Demo Musical.score (",
                  "\n  missing SONG data/99-encore.ogg (",
                  "\n  refused SONG: Refused the file name \"../escape.ogg\""},
                 "data/99-encore.ogg"}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

}  // namespace
