#pragma once

// vell::qt::OutputPathsManagerController: the Output Paths window. It lists the
// show's output paths (named stage locations) with the device each uses on this
// machine, creates, renames, re-routes and deletes them on the window's
// requests, passes every change on through its signals and keeps this machine's
// routing in the show folder's device file ("outputpathdevices.json").
//
// Ownership: owns its window (created hidden, the given parent its transient
// parent) and its model; reads the player's path map in the constructor only.
// The main controller makes one per loaded show and connects to its signals
// after construction, so the routing read from the file reaches the rows, not
// the player.
//
// Threads: GUI thread; every signal is delivered inside the call that emits it.
//
// Failures: a missing or malformed device file leaves the rows as the player's
// map gave them (one line on standard error). A device file that cannot be
// written is reported through error(message, "Error Saving Output Paths") and the
// previous file stays whole. A change that the receiver refuses (see
// RefusePendingChange) leaves the rows and the file as they were. The file
// reader throws std::runtime_error with the texts listed in its source.

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cl/records.h"
#include "output_paths_model.h"
#include "qml_controller.h"
#include "vell_player/device_control.h"

class QQmlEngine;

namespace vell::qt {

class OutputPathsManagerController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;
  static const char* const kDeviceFileName;

  OutputPathsManagerController(const std::map<std::string, CL::OutputPath>& outputPaths,
                               QQmlEngine* engine, QObject* parent);
  ~OutputPathsManagerController() override;

  std::shared_ptr<OutputPathsModel> GetModel() const { return model_; }

  // Called by a receiver of AddOutputPathSignal or RemoveOutputPathSignal that
  // cannot take the change; the row goes back and the file is not written.
  void RefusePendingChange() { model_->RefusePendingChange(); }

  // The name a new path gets among the rows: the requested name, or the
  // requested name, a space and one more than the highest number in use.
  QString UniquePathName(const QString& requested) const;
  std::string DeviceIdForName(const QString& name) const;
  std::string DeviceNameForId(const std::string& id) const;

  // The device file: path id -> path with the device id (name empty).
  static std::map<std::string, CL::OutputPath> ReadOutputPathDevices(const std::string& fileName);
  // Writes the whole file atomically; throws std::runtime_error when it cannot.
  static bool WriteOutputPathDevices(const std::string& fileName,
                                     std::map<std::string, CL::OutputPath> paths);
  // The device file's bytes for these paths (compact, ids in byte order).
  static std::string OutputPathDevicesText(const std::map<std::string, CL::OutputPath>& paths);

 signals:
  void Closing();
  void AddOutputPathSignal(const CL::OutputPath& path);
  void RemoveOutputPathSignal(const CL::OutputPath& path);

 public slots:
  void onPathCreationRequest(QString pathName, QString pathDevice);
  void onPathChangeRequest(QString pathName, QString pathDeviceName);
  void onDeleteOutputPath();
  void onCloseWindow();

 private:
  void ConnectSignals();
  void ApplySavedDevices_(const std::map<std::string, CL::OutputPath>& outputPaths);
  void SaveOutputPathDevices();
  std::string DeviceFilePath_() const;

  std::shared_ptr<OutputPathsModel> model_;
  std::vector<vell::audio::AudioDevice> devices_;
  std::string deviceFile_;
};

}  // namespace vell::qt
