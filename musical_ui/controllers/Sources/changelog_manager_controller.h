#pragma once

// vell::qt::ChangelogManagerController: the "Event Log Manager" window. It lists
// the edit-log versions of the current show that lie in the show folder ("Local
// Logs") and those the web service keeps ("Server Logs"), fetches a chosen server
// version into the show folder and prunes older local copies of a version. The
// main controller makes it, connects its three signals and does the switch of the
// loaded log when a row is chosen.
//
// Ownership: the main controller holds it through a shared pointer and keeps a
// copy while it calls into it, so a release during a request cannot destroy it.
// It owns its window (deleted later) and its two list models.
//
// Threads: GUI thread only. Web requests and the download wait in a local event
// loop, during which the window repaints and takes clicks; while one waits
// ("busy"), "Load Selected" is off and a close of the window waits for its end.
//
// Failures reach the operator through error(message, title), which the main
// controller shows: a failed request for the server list gives the status and the
// service's message (the window keeps its local list and stays open), and a server
// version this program cannot store (beyond 255) is left out of the list with a
// message. DownloadServerLog throws LogFetchFailed naming the version, the file and
// the reason (log_fetch.h). File-system errors of walking or pruning throw
// std::filesystem::filesystem_error. An unreadable ".logdata" is left out of the
// list with a line on standard error; a ".logdata" entry that is not a regular file
// is never opened or deleted.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "changelog_list_model.h"
#include "cl/log_folder.h"
#include "log_fetch.h"
#include "network_api_records.h"
#include "qml_controller.h"

class QQmlEngine;
class QQuickCloseEvent;
struct CurrentShow;

namespace vell::qt {

class ChangelogManagerController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;

  // `productShortName` is kept but not used by the lists.
  ChangelogManagerController(QQmlEngine* engine, std::shared_ptr<CurrentShow> show, QString productShortName,
                             QObject* parent);
  ~ChangelogManagerController() override;

  // Fills both lists, then shows the window.
  void OpenWindow();
  void ReloadLocalLogs();
  void ReloadServerLogs();
  // ReloadLocalLogs, then tells the view that every row changed.
  void RefreshLocalLogs();
  // Among the ".logdata" files that share a version key, keeps the latest written;
  // an older one whose bytes differ is kept aside (renamed), not deleted. Returns
  // what was kept aside.
  std::vector<CL::KeptAside> RemoveOutdatedLocalLogs();
  // Fetches that server version into the show folder (log_fetch.h); `beforeTransfer`
  // runs once the service's link and name are known to be usable, just before the
  // file is fetched. Throws LogFetchFailed.
  FetchedLog DownloadServerLog(const std::string& versionText, const std::function<void()>& beforeTransfer = {});

  // The versions the web service keeps for the show, in its order; empty on failure.
  std::vector<networking::ChangelogFullInfo> GetAvailableLogs_();

  ChangelogListModel* LocalList() const { return localList_.get(); }
  ChangelogListModel* ServerList() const { return serverList_.get(); }
  // True while a web request or download waits in its local event loop.
  bool Busy() const { return busy_; }

 signals:
  void ChangelogLocalSelected(int index);
  void ChangelogServerSelected(int index);
  void Closing();

 public slots:
  void LoadSelectedLocal_(int index);
  void LoadSelectedServer_(int index);

 private slots:
  void WindowClosing_(QQuickCloseEvent* event);

 private:
  class RequestScope;
  void SetBusy_(bool busy);

  std::unique_ptr<ChangelogListModel> localList_;
  std::unique_ptr<ChangelogListModel> serverList_;
  std::shared_ptr<CurrentShow> show_;
  std::filesystem::path showFolder_;
  QString productShortName_;
  bool busy_ = false;
  // A close of the window that came while a request waited.
  bool closeAfterRequest_ = false;
};

}  // namespace vell::qt
