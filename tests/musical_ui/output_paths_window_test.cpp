// The Output Paths window with its controller and model in a real engine: the
// rows, the naming of new paths, the dialog's requests, the buttons' states and
// the refusal of a change by the receiver.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output_paths_manager_controller.h"
#include "qml_window.h"
#include "quick_item_helpers.h"
#include "vell/directories.h"

using namespace shell_test;

namespace {

using vell::qt::OutputPathsManagerController;
using vell::qt::OutputPathsModel;
using PathMap = std::map<std::string, CL::OutputPath>;

// Drives the output paths window as an operator would and checks the results in three places: the
// model's rows, the signals the controller emits and the device file in a temporary show folder.
// Open builds the controller from a map of paths, and the controller supplies the window and the
// model. Those two are borrowed pointers that each Open replaces. A device file meant to be read
// has to be on disk before Open, and Show has to come before any click.
class OutputPathsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareEngine(engine);
    // The controller looks for the device file in the show directory, so this has to be set before
    // Open, or the tests would read and write somewhere else.
    directories.SetShowDirectory(show.path().toStdString());
  }

  // The windows go (deleted later) while their engine is still there.
  void TearDown() override {
    controller.reset();
    // No event loop runs at this point, so the posted deletions are delivered by hand. The null
    // receiver takes in those of every object, the window's included.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void Open(const PathMap& paths) {
    // On a second Open the new controller is built before the assignment destroys the old one, so
    // for a moment both exist on the same engine.
    controller = std::make_unique<OutputPathsManagerController>(paths, &engine, nullptr);
    window = qobject_cast<QQuickWindow*>(controller->GetQmlObject());
    ASSERT_NE(window, nullptr);
    model = controller->GetModel().get();
  }
  void Show() {
    controller->SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int row = 0; row < model->Count(); ++row) names.push_back(model->GetPath(row).GetName());
    return names;
  }
  std::string DeviceFile() const {
    QFile file(QDir(show.path()).filePath("outputpathdevices.json"));
    // The placeholder keeps a file that is absent apart from one that is there but empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<none>";
  }
  QObject* Tool() { return Child(window, "outputPathTool"); }
  QQuickWindow* ToolWindow() { return qobject_cast<QQuickWindow*>(Tool()); }
  void ClickButton(QObject* root, const char* name) {
    auto* item = qobject_cast<QQuickItem*>(Child(root, name));
    ASSERT_NE(item, nullptr);
    // A click on a disabled button does nothing, so without this check the failure would surface
    // only at some later step.
    ASSERT_TRUE(item->isEnabled()) << name;
    vell_test::Click(item);
  }
  // The dialog as the operator fills it: New Path, the name typed, OK.
  void CreateThroughTheDialog(const QString& name) {
    ClickButton(window, "newPathButton");
    ASSERT_TRUE(WaitFor([&] { return ToolWindow()->isExposed(); }));
    // Key events go to the active window, and being exposed does not yet mean being active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ToolWindow()));
    vell_test::Click(vell_test::Child(ToolWindow(), "pathNameInput"));
    vell_test::TypeText(ToolWindow(), name);
    // Checked before OK, so that lost keystrokes are not mistaken for a wrong choice of name.
    ASSERT_EQ(Tool()->property("pathName").toString(), name);
    ClickButton(Tool(), "okButton");
    ASSERT_TRUE(WaitFor([&] { return !ToolWindow()->isVisible(); }));
  }

  // Members are destroyed last to first, so the engine goes before the folder its controller's
  // files lie in.
  QTemporaryDir show;
  QQmlApplicationEngine engine;
  std::unique_ptr<OutputPathsManagerController> controller;
  QQuickWindow* window = nullptr;
  OutputPathsModel* model = nullptr;
};

TEST_F(OutputPathsWindow, newPathNamesCountOnlyTheRequestedNameAndItsNumberedForms) {
  // A free name is given as requested; otherwise the highest number in use plus one is added, the
  // bare name counting as 1. So "Balcony 4" and "Balcony" give "Balcony 5", and "Pit 007" gives
  // "Pit 8". Zero does not count, nor does a row that differs in case or has no blank or two
  // blanks before the number, though a single tab does. Dots, brackets and plus signs in a name
  // match only themselves: "AxB" leaves "A.B" free.
  const struct {
    std::vector<std::string> rows;
    std::string requested;
    std::string given;
  } cases[] = {
      {{}, "Balcony", "Balcony"},
      {{"Balcony"}, "Balcony", "Balcony 2"},
      {{"Balcony 4", "Balcony"}, "Balcony", "Balcony 5"},
      {{"Balcony 0"}, "Balcony", "Balcony"},
      {{"balcony", "Balcony2", "Balcony  2"}, "Balcony", "Balcony"},
      {{"Pit", "Pit 3"}, "Pit", "Pit 4"},
      {{"Pit\t7"}, "Pit", "Pit 8"},
      {{"Pit 007"}, "Pit", "Pit 8"},
      {{"AxB"}, "A.B", "A.B"},
      {{"Mix (L)"}, "Mix (L)", "Mix (L) 2"},
      {{"Sub+"}, "Sub+", "Sub+ 2"},
      {{""}, "", " 2"},
      // Numbers past 64 bits, and the largest whose successor would not fit, do not count.
      {{"Pit 9223372036854775806"}, "Pit", "Pit 9223372036854775807"},
      {{"Pit 9223372036854775807", "Pit"}, "Pit", "Pit 2"},
      {{"Pit 99999999999999999999"}, "Pit", "Pit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested + " among " + std::to_string(c.rows.size()) + " rows");
    PathMap paths;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::string id = "id" + std::to_string(i);
      paths[id] = CL::OutputPath(id, c.rows[i], "", "");
    }
    Open(paths);
    EXPECT_EQ(controller->UniquePathName(QString::fromStdString(c.requested)).toStdString(), c.given);
  }
}

TEST_F(OutputPathsWindow, listsThePlayersPathsInKeyOrderWithTheFirstCurrent) {
  Open({{"b", CL::OutputPath("b", "Stage Left", "", "")}, {"a", CL::OutputPath("a", "Balcony", "", "")}});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Balcony", "Stage Left"}));
  EXPECT_EQ(window->property("currentIndex").toInt(), 0);
  // value(0) gives an empty string for an empty list, where indexing would be out of range.
  EXPECT_EQ(window->property("deviceList").toStringList().value(0), "(default)");
  EXPECT_EQ(DeviceFile(), "<none>") << "opening writes nothing";

  // Rows outside the list read as empty, QML's -1 among them.
  for (int row : {-1, 2, 1 << 30}) {
    EXPECT_EQ(model->PathName(row), "") << row;
    EXPECT_EQ(model->PathDeviceId(row), "") << row;
  }
  EXPECT_EQ(model->PathName(1), "Stage Left");

  // Edit and delete act on the current row, so without one they are disabled, while new and close
  // need no row.
  Open({});
  EXPECT_EQ(model->Count(), 0);
  EXPECT_EQ(window->property("currentIndex").toInt(), -1) << "an empty list has no current row";
  Show();
  EXPECT_FALSE(qobject_cast<QQuickItem*>(Child(window, "editPathButton"))->isEnabled());
  EXPECT_FALSE(qobject_cast<QQuickItem*>(Child(window, "deletePathButton"))->isEnabled());
  EXPECT_TRUE(qobject_cast<QQuickItem*>(Child(window, "newPathButton"))->isEnabled());
  EXPECT_TRUE(qobject_cast<QQuickItem*>(Child(window, "closeButton"))->isEnabled());
}

TEST_F(OutputPathsWindow, theDialogCreatesRenamesAndDeletesAndEachGoesOutFirst) {
  Open({{"a", CL::OutputPath("a", "Pit", "", "")}});
  Show();
  QSignalSpy added(controller.get(), &OutputPathsManagerController::AddOutputPathSignal);
  QSignalSpy removed(controller.get(), &OutputPathsManagerController::RemoveOutputPathSignal);

  CreateThroughTheDialog("Pit");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pit", "Pit 2"}));
  ASSERT_EQ(added.count(), 1);
  const auto created = added[0][0].value<CL::OutputPath>();
  EXPECT_EQ(created.GetName(), "Pit 2");
  EXPECT_EQ(created.GetDeviceId(), "") << "(default) has no device id";
  EXPECT_EQ(created.GetDeviceName(), "(default)");
  EXPECT_EQ(created.GetId().size(), 36u);
  EXPECT_EQ(QString::fromStdString(created.GetId()), QString::fromStdString(created.GetId()).toLower());
  // The expected text comes from the controller's own formatter. Path "a" can be given without its
  // name here because names are not part of the file.
  EXPECT_EQ(DeviceFile(), OutputPathsManagerController::OutputPathDevicesText(
                              {{"a", CL::OutputPath("a", "", "")}, {created.GetId(), created}}));

  // Edit: the dialog opens on the current row's name; the change keeps its id.
  window->setProperty("currentIndex", 1);
  ClickButton(window, "editPathButton");
  ASSERT_TRUE(WaitFor([&] { return ToolWindow()->isExposed(); }));
  EXPECT_EQ(Tool()->property("pathName").toString(), "Pit 2");
  EXPECT_EQ(Tool()->property("title").toString(), "Edit Output Path");
  Tool()->setProperty("pathName", "Pit");
  ClickButton(Tool(), "okButton");
  ASSERT_EQ(added.count(), 2);
  // An edit goes out through the same signal as a new path, so the kept id is what tells a
  // receiver that this is a change.
  EXPECT_EQ(added[1][0].value<CL::OutputPath>().GetId(), created.GetId());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pit", "Pit"})) << "a rename may repeat a name";

  // Cancel sends nothing.
  ClickButton(window, "newPathButton");
  ASSERT_TRUE(WaitFor([&] { return ToolWindow()->isExposed(); }));
  EXPECT_EQ(Tool()->property("title").toString(), "Create Output Path");
  ClickButton(Tool(), "cancelButton");
  ASSERT_TRUE(WaitFor([&] { return !ToolWindow()->isVisible(); }));
  EXPECT_EQ(added.count(), 2);

  const std::string fileBefore = DeviceFile();
  // The current row is still 1 from the edit, so the created path is the one deleted. Its entry
  // stays in the file, which can therefore hold ids that no row has.
  ClickButton(window, "deletePathButton");
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][0].value<CL::OutputPath>().GetId(), created.GetId());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pit"}));
  EXPECT_EQ(DeviceFile(), fileBefore) << "a deletion leaves the file";

  ClickButton(window, "closeButton");
  EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }));
}

TEST_F(OutputPathsWindow, aRefusedChangePutsTheRowBackAndWritesNothing) {
  Open({{"a", CL::OutputPath("a", "Pit", "", "")}});
  Show();
  // Sender and context live in the same thread, so the lambda runs inside the emit and the refusal
  // arrives while the change is still pending. This works only if the controller signals first and
  // writes the file afterwards.
  QObject::connect(controller.get(), &OutputPathsManagerController::AddOutputPathSignal, controller.get(),
          [this](const CL::OutputPath&) { controller->RefusePendingChange(); });
  QObject::connect(controller.get(), &OutputPathsManagerController::RemoveOutputPathSignal, controller.get(),
          [this](const CL::OutputPath&) { controller->RefusePendingChange(); });

  CreateThroughTheDialog("Wings");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pit"}));
  controller->onPathChangeRequest("Renamed", "(default)");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pit"}));
  controller->onDeleteOutputPath();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pit"}));
  EXPECT_EQ(DeviceFile(), "<none>");
}

TEST_F(OutputPathsWindow, savedDevicesReachTheRowsAndNoBadFileStopsTheList) {
  const PathMap paths{{"a", CL::OutputPath("a", "Balcony", "show-device", "Show Device")},
                      {"b", CL::OutputPath("b", "Pit", "", "")}};
  const QString file = QDir(show.path()).filePath("outputpathdevices.json");
  const auto write = [&](const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  };

  write("{\"outputpaths\":[{\"id\":\"b\",\"hwid\":\"gone-device\"}]}");
  Open(paths);
  // A readable file overrides the show's own devices for all paths: "a" loses show-device because
  // the file does not list it.
  EXPECT_EQ(model->GetPath(0), CL::OutputPath("a", "Balcony", "", "")) << "a path the file lacks has no device";
  EXPECT_EQ(model->GetPath(1), CL::OutputPath("b", "Pit", "gone-device", "")) << "an unknown device keeps its id";

  // Each of these makes the reader fail, and then the show's devices stay whole: "a" keeps
  // show-device, unlike above where a good file cleared it.
  for (const QByteArray& bad : {QByteArray(), QByteArray("\xEF\xBB\xBF{}"), QByteArray("{\"outputpaths\":7}"),
                                QByteArray("{\"outputpaths\":[{\"id\":[]}]}")}) {
    write(bad);
    Open(paths);
    EXPECT_EQ(model->GetPath(0), paths.at("a")) << bad.toStdString();
    EXPECT_EQ(model->GetPath(1), paths.at("b")) << bad.toStdString();
  }
}

}  // namespace
