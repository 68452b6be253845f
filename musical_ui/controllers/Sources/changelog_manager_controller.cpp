#include "changelog_manager_controller.h"

#include <QFile>
#include <QQmlEngine>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>

#include "changelog_header.h"
#include "kit/path.h"
#include "network_api_interface.h"
#include "show_file_names.h"
#include "synchronous_downloader.h"
#include "vell/current_show.h"

namespace fs = std::filesystem;

namespace vell::qt {

namespace {

bool IsLogFile(const fs::path& path) {
  const std::string text = path.string();
  return text.size() >= 8 && text.compare(text.size() - 8, 8, CL::kLogFileExtension) == 0;
}

bool SameBytes(const QString& a, const QString& b) {
  QFile first(a), second(b);
  if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)) return false;
  return first.size() == second.size() && first.readAll() == second.readAll();
}

}  // namespace

// Marks the manager busy while a request waits; a close that came meanwhile is
// carried out once the request has returned.
class ChangelogManagerController::RequestScope {
 public:
  explicit RequestScope(ChangelogManagerController& owner) : owner_(owner) { owner_.SetBusy_(true); }
  ~RequestScope() { owner_.SetBusy_(false); }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  ChangelogManagerController& owner_;
};

const char* const ChangelogManagerController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/ChangelogManagerWindow.qml";

ChangelogManagerController::ChangelogManagerController(QQmlEngine* engine, std::shared_ptr<CurrentShow> show,
                                                       QString productShortName, QObject* parent)
    : QmlController(engine, QUrl(kDocumentUrl), parent, true),
      localList_(std::make_unique<ChangelogListModel>()),
      serverList_(std::make_unique<ChangelogListModel>()),
      show_(std::move(show)),
      showFolder_(show_ ? fs::path(show_->show_folder) : fs::path()),
      productShortName_(std::move(productShortName)) {
  QObject* window = GetQmlObject();
  if (!window) return;
  window->setProperty("localModel", QVariant::fromValue<QObject*>(localList_.get()));
  window->setProperty("serverModel", QVariant::fromValue<QObject*>(serverList_.get()));
  connect(window, SIGNAL(loadSelectedLocal(int)), this, SLOT(LoadSelectedLocal_(int)));
  connect(window, SIGNAL(loadSelectedServer(int)), this, SLOT(LoadSelectedServer_(int)));
  connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(WindowClosing_(QQuickCloseEvent*)));
}

ChangelogManagerController::~ChangelogManagerController() {
  if (QObject* window = GetQmlObject()) {
    window->disconnect(this);
    // The models go with this controller; the window must not read them afterwards.
    window->setProperty("visible", false);
    window->setProperty("localModel", QVariant::fromValue<QObject*>(nullptr));
    window->setProperty("serverModel", QVariant::fromValue<QObject*>(nullptr));
  }
}

void ChangelogManagerController::OpenWindow() {
  ReloadLocalLogs();
  ReloadServerLogs();
  SetVisible(true);
}

void ChangelogManagerController::ReloadLocalLogs() {
  localList_->Clear();
  for (const auto& entry : fs::directory_iterator(showFolder_)) {
    if (!IsLogFile(entry.path())) continue;
    try {
      localList_->AddChangelog(ReadChangeLogHeader(entry.path().string()));
    } catch (const std::exception& e) {
      // One broken file must not hide the others.
      std::cerr << "Skipped an edit log the list cannot read: " << e.what() << std::endl;
    }
  }
  localList_->SortByVersion();
}

void ChangelogManagerController::ReloadServerLogs() {
  serverList_->Clear();
  for (const auto& info : GetAvailableLogs_()) {
    CL::ChangeLog log;
    log.version = cmn::VELLVersion(info.major, info.minor);
    log.update_time = static_cast<std::uint32_t>(info.update_time);
    serverList_->AddChangelog(log);
  }
  serverList_->SortByVersion();
}

void ChangelogManagerController::RefreshLocalLogs() {
  ReloadLocalLogs();
  localList_->RefreshAll();
}

std::vector<networking::ChangelogFullInfo> ChangelogManagerController::GetAvailableLogs_() {
  std::vector<networking::ChangelogFullInfo> result;
  if (!show_) return result;
  RequestScope request(*this);
  networking::NetworkApiInterface api;
  api.SetAccountCredentials(show_->credentials.ToString(), 0);
  const auto logs = api.GetAvailableLogs();
  if (logs.code != networking::NetworkApiInterface::API_SUCCESS) {
    std::cout << "Networking Issue: ";
    if (logs.code == networking::NetworkApiInterface::API_BAD_REQUEST) std::cout << "API_BAD_REQUEST\n";
    if (logs.code == networking::NetworkApiInterface::API_UNAUTHORIZED) std::cout << "API_UNAUTHORIZED\n";
    std::cout << std::flush;
    return result;
  }
  if (!logs.data) return result;
  for (const auto& entry : logs.data->available_logs) {
    networking::ChangelogFullInfo info;
    info.major = entry.major;
    info.minor = entry.minor;
    info.update_time = entry.update_time;
    result.push_back(info);
  }
  return result;
}

std::string ChangelogManagerController::DownloadServerLog(const std::string& versionText) {
  if (!show_) return {};
  RequestScope request(*this);
  networking::NetworkApiInterface api;
  api.SetAccountCredentials(show_->credentials.ToString(), 0);
  cmn::VELLVersion version;
  version.SetWithString(versionText);
  const auto link = api.GetChangelogLinkByVersion(static_cast<std::uint8_t>(version.major),
                                                  static_cast<std::uint8_t>(version.minor));
  if (link.code != networking::NetworkApiInterface::API_SUCCESS || !link.data) {
    std::cout << "Link was not successfully received." << std::endl;
    return {};
  }
  // The service names the file; only its last component counts, and only a plain
  // ".logdata" name, so it always lands directly in the show folder as a log.
  const std::string name = kit::path::split(link.data->recommendedFilename).second;
  if (!networking::IsPlainFileName(name) || !IsLogFile(name)) {
    std::cout << "Refused the server's file name for version " << versionText << "." << std::endl;
    return {};
  }
  const fs::path destination = showFolder_ / name;

  // Fetched beside the logs under a name that is never listed, then compared with
  // a local file of the same name before it may take that name.
  QTemporaryFile incoming(QString::fromStdString((showFolder_ / ".incoming-XXXXXX.part").string()));
  if (!incoming.open()) {
    std::cout << "The server log could not be stored: " << incoming.errorString().toStdString() << std::endl;
    return {};
  }
  incoming.close();
  const QString incomingPath = incoming.fileName();
  if (!networking::VELLDownloader().Download(link.data->download_link, incomingPath.toStdString())) return {};

  const QString target = QString::fromStdString(destination.string());
  if (QFile::exists(target)) {
    if (!SameBytes(incomingPath, target)) {
      throw LocalLogConflict("A different local log of version " + versionText + " exists (\"" + name +
                             "\"); it was kept and nothing was loaded. Share or rename it first.");
    }
    return name;  // the same log is here already
  }
  if (std::rename(incomingPath.toStdString().c_str(), destination.string().c_str()) != 0) {
    std::cout << "The server log could not be stored as \"" << name << "\"." << std::endl;
    return {};
  }
  incoming.setAutoRemove(false);
  return name;
}

void ChangelogManagerController::RemoveOutdatedLocalLogs() {
  struct Kept {
    fs::path path;
    std::filesystem::file_time_type::rep seconds;
  };
  std::map<std::string, Kept> newest;
  for (const auto& entry : fs::directory_iterator(showFolder_)) {
    if (!IsLogFile(entry.path())) continue;
    const std::string fileName = entry.path().filename().string();
    const auto dash = fileName.rfind('-');
    if (dash == std::string::npos) continue;
    const std::string key = kit::path::splitext(fileName.substr(dash + 1)).first;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(entry.path()).time_since_epoch())
            .count();
    auto found = newest.find(key);
    if (found == newest.end()) {
      newest.emplace(key, Kept{entry.path(), seconds});
    } else if (seconds > found->second.seconds) {
      fs::remove(found->second.path);
      found->second = Kept{entry.path(), seconds};
    } else {
      fs::remove(entry.path());
    }
  }
}

void ChangelogManagerController::LoadSelectedLocal_(int index) {
  if (busy_) return;
  std::cout << "LoadSelectedLocal_(), index = " << index << std::endl;
  emit ChangelogLocalSelected(index);
}

void ChangelogManagerController::LoadSelectedServer_(int index) {
  if (busy_) return;
  std::cout << "LoadSelectedServer_(), index = " << index << std::endl;
  emit ChangelogServerSelected(index);
}

void ChangelogManagerController::WindowClosing_(QQuickCloseEvent* event) {
  if (busy_) {
    // Closing now would let the main controller release this manager inside the
    // request's own event loop: the close waits for the request.
    // QQuickCloseEvent is a QObject whose header is private to Qt Quick.
    if (event) reinterpret_cast<QObject*>(event)->setProperty("accepted", false);
    closeAfterRequest_ = true;
    return;
  }
  emit Closing();
}

void ChangelogManagerController::SetBusy_(bool busy) {
  busy_ = busy;
  if (QObject* window = GetQmlObject()) window->setProperty("busy", busy);
  if (!busy && closeAfterRequest_) {
    closeAfterRequest_ = false;
    QMetaObject::invokeMethod(
        this, [this] { emit Closing(); }, Qt::QueuedConnection);
  }
}

}  // namespace vell::qt
