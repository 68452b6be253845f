/*
 * Runs the window in which a show's output paths are created, renamed, routed to a device and
 * deleted, with one model behind it. The constructor fills the model, lists the machine's devices
 * and then lays the routing saved in the show directory over the rows. After that the window's
 * requests change the model, and the model's add and remove signals are passed on through this
 * object. A creation or change that the model reports as made also rewrites the device file from
 * all rows.
 */
#include "output_paths_manager_controller.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QUuid>

#include <cctype>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>

#include "vell/directories.h"

namespace vell::qt {

const char* const OutputPathsManagerController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/OutputPathsWindow.qml";
const char* const OutputPathsManagerController::kDeviceFileName = "outputpathdevices.json";

namespace {

// The number of "name N" (one white-space character, then decimal digits) when
// the text is the requested name so numbered; -1 when it is not, or when the
// number (or its successor) does not fit 64 bits.
long long NumberAfter(const std::string& text, const std::string& requested) {
  // Room is needed for the separator and at least one digit. With "Main" requested, "Main 12"
  // gives 12, while "Main", "Main 1b" and "Mainly 2" all give -1.
  if (text.size() < requested.size() + 2 || text.compare(0, requested.size(), requested) != 0) return -1;
  // std::isspace is defined only for unsigned char values and EOF, so a byte of a UTF-8 character
  // must be converted before the call.
  const unsigned char separator = static_cast<unsigned char>(text[requested.size()]);
  if (!std::isspace(separator)) return -1;
  unsigned long long number = 0;
  constexpr auto kLargest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  for (std::size_t i = requested.size() + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    const auto digit = static_cast<unsigned long long>(c - '0');
    // The number and its successor must both fit: number * 10 + digit < kLargest.
    if (number > (kLargest - 1 - digit) / 10) return -1;
    number = number * 10 + digit;
  }
  return static_cast<long long>(number);
}

}  // namespace

OutputPathsManagerController::OutputPathsManagerController(
    const std::map<std::string, CL::OutputPath>& outputPaths, QQmlEngine* engine, QObject* parent)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parent, true),
      model_(std::make_shared<OutputPathsModel>()) {
  // The window gets a bare pointer; model_ keeps the ownership.
  SetQmlProperty("model", QVariant::fromValue(static_cast<QObject*>(model_.get())));
  ConnectSignals();
  for (const auto& [id, path] : outputPaths) model_->AddOrReplacePath(path);

  // The list must be filled before ApplySavedDevices_ runs, since that looks up device names in
  // it.
  devices_ = vell::audio::DeviceControl().GetOutputDevices();
  QStringList names{QStringLiteral("(default)")};
  for (const auto& device : devices_) names << QString::fromStdString(device.GetDisplayName());
  SetQmlProperty("deviceList", names);

  // Must be set before the next call, which reads this file; later saves go to the same path.
  deviceFile_ = DeviceFilePath_();
  ApplySavedDevices_(outputPaths);
  if (model_->Count() > 0) SetQmlProperty("currentIndex", 0);
}

OutputPathsManagerController::~OutputPathsManagerController() {
  if (auto* window = qobject_cast<QQuickWindow*>(GetQmlObject())) window->close();
}

std::string OutputPathsManagerController::DeviceFilePath_() const {
  return directories.GetShowDirectory() + "/" + kDeviceFileName;
}

void OutputPathsManagerController::ConnectSignals() {
  ConnectQmlSignal(SIGNAL(createPathRequest(QString, QString)), this,
                   SLOT(onPathCreationRequest(QString, QString)));
  ConnectQmlSignal(SIGNAL(changePathRequest(QString, QString)), this,
                   SLOT(onPathChangeRequest(QString, QString)));
  ConnectQmlSignal(SIGNAL(deleteOutputPath()), this, SLOT(onDeleteOutputPath()));
  ConnectQmlSignal(SIGNAL(closeWindow()), this, SLOT(onCloseWindow()));
  connect(model_.get(), &OutputPathsModel::AddOutputPathSignal, this,
          &OutputPathsManagerController::AddOutputPathSignal);
  connect(model_.get(), &OutputPathsModel::RemoveOutputPathSignal, this,
          &OutputPathsManagerController::RemoveOutputPathSignal);
}

// This machine's routing: the file's device for each path the player lists. The
// rows change before anyone listens, so the player and the log keep theirs.
void OutputPathsManagerController::ApplySavedDevices_(
    const std::map<std::string, CL::OutputPath>& outputPaths) {
  // An unreadable or malformed file throws before any row is touched, so the rows keep the devices
  // they came with.
  try {
    const auto saved = ReadOutputPathDevices(deviceFile_);
    int row = 0;
    // Rows are counted in step with the map, the same order in which the constructor added the
    // paths. The model must keep that order, or devices would land on the wrong paths.
    for (const auto& [id, path] : outputPaths) {
      const auto found = saved.find(id);
      // A path that a readable file does not list gets an empty device id, not the one from the
      // show.
      const std::string deviceId = found == saved.end() ? std::string() : found->second.GetDeviceId();
      // The device name stays empty when no device of this machine has the saved id, but the id
      // itself is kept, so the next save writes it again.
      const CL::OutputPath routed(path.GetId(), path.GetName(), deviceId, DeviceNameForId(deviceId));
      model_->setData(model_->index(row, 0), QVariant::fromValue(routed), Qt::EditRole);
      ++row;
    }
  } catch (const std::exception& e) {
    std::cerr << "Output paths keep the show's devices: " << e.what() << std::endl;
  }
}

// The first device with the display name wins. A name that no device has, as "(default)" normally
// is, gives an empty id.
std::string OutputPathsManagerController::DeviceIdForName(const QString& name) const {
  const std::string wanted = name.toStdString();
  for (const auto& device : devices_)
    if (device.GetDisplayName() == wanted) return device.GetUniqueId();
  return {};
}

std::string OutputPathsManagerController::DeviceNameForId(const std::string& id) const {
  for (const auto& device : devices_)
    if (device.GetUniqueId() == id) return device.GetDisplayName();
  return {};
}

// Finds the highest number in use and returns the next. With "Main" and "Main 3" present, a
// request for "Main" gives "Main 4"; with "Main" alone it gives "Main 2". Gaps are not filled:
// "Main 7" alone leads to "Main 8".
QString OutputPathsManagerController::UniquePathName(const QString& requested) const {
  const std::string wanted = requested.toStdString();
  long long counter = 0;
  for (int row = 0; row < model_->Count(); ++row) {
    const std::string name = model_->GetPath(row).GetName();
    if (name == wanted) {
      // The bare name counts as number 1, so the first duplicate is numbered 2.
      counter = std::max(counter, 1LL);
      continue;
    }
    // Unrelated names give -1 and leave the counter alone; if it is still 0 at the end, the name
    // is free and returned unchanged.
    counter = std::max(counter, NumberAfter(name, wanted));
  }
  if (counter == 0) return requested;
  return requested + " " + QString::number(counter + 1);
}

void OutputPathsManagerController::onPathCreationRequest(QString pathName, QString pathDevice) {
  const std::string deviceId = DeviceIdForName(pathDevice);
  // A fresh UUID identifies the path, so renaming it later does not break the link to its entry in
  // the device file.
  const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const CL::OutputPath path(id, UniquePathName(pathName).toStdString(), deviceId,
                            pathDevice.toStdString());
  if (model_->AddOrReplacePath(path)) SaveOutputPathDevices();
}

void OutputPathsManagerController::onPathChangeRequest(QString pathName, QString pathDeviceName) {
  const int row = CurrentIndex();
  if (row < 0 || row >= model_->Count()) return;
  // The row's id is kept while name and device are replaced. The name is taken as typed, without
  // the numbering that creation applies.
  const CL::OutputPath path(model_->GetPathId(row), pathName.toStdString(),
                            DeviceIdForName(pathDeviceName), pathDeviceName.toStdString());
  const QModelIndex index = model_->index(row, 0);
  const bool changed = model_->setData(index, QVariant::fromValue(path), Qt::EditRole);
  // Sent even when setData reports no change, so that views read the row again; the empty role
  // list means all roles.
  emit model_->dataChanged(index, index, {});
  if (changed) SaveOutputPathDevices();
}

void OutputPathsManagerController::onDeleteOutputPath() {
  const int row = CurrentIndex();
  // A negative index means that no row is current.
  if (row < 0) return;
  model_->RemovePath(row);
}

void OutputPathsManagerController::onCloseWindow() {
  std::cout << "CloseWindow_" << std::endl;
  if (auto* window = qobject_cast<QQuickWindow*>(GetQmlObject())) window->close();
}

void OutputPathsManagerController::SaveOutputPathDevices() {
  std::map<std::string, CL::OutputPath> paths;
  for (int row = 0; row < model_->Count(); ++row) {
    CL::OutputPath path = model_->GetPath(row);
    // std::move is only a cast here: the id is read for the key before the assignment moves the
    // path's contents.
    paths[path.GetId()] = std::move(path);
  }
  try {
    // The whole file is replaced by the current rows, so entries for paths no longer in the model
    // disappear. A failure becomes an error signal and does not leave the calling slot; the model
    // keeps its change.
    WriteOutputPathDevices(deviceFile_, std::move(paths));
  } catch (const std::exception& e) {
    emit error(e.what(), "Error Saving Output Paths");
  }
}

}  // namespace vell::qt
