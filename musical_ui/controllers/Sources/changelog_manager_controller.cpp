/*
 * Fills the two lists of the log window, one by walking the show folder and one by asking the web
 * service, and downloads or prunes log files. Clicks in the window arrive at slots and leave as
 * signals carrying the row, so the loading itself is up to the receiver. Both network methods hold
 * a RequestScope while they wait in a local event loop; the busy flag it sets makes the slots
 * ignore clicks and puts off a close until the request has ended.
 */
#include "changelog_manager_controller.h"

#include <QFile>
#include <QQmlEngine>

#include <chrono>
#include <iostream>
#include <map>

#include "changelog_header.h"
#include "kit/path.h"
#include "network_api_interface.h"
#include "vell/current_show.h"
#include "vell/file_helpers.h"

namespace fs = std::filesystem;

namespace vell::qt {

namespace {

// Compares the last 8 characters, so the extension constant must be 8 long; the size test keeps
// the subtraction from wrapping on shorter names.
bool IsLogFile(const fs::path& path) {
  const std::string text = path.string();
  return text.size() >= 8 && text.compare(text.size() - 8, 8, CL::kLogFileExtension) == 0;
}

// A log entry that may be read or pruned: a FIFO of a log's name would block the
// GUI thread on its open, and a folder of that name is not the program's to remove.
bool IsLogFileEntry(const fs::directory_entry& entry) {
  // With the error code overload, an entry that vanished during the walk counts as no log instead
  // of throwing.
  std::error_code error;
  return IsLogFile(entry.path()) && entry.is_regular_file(error);
}

// Two logs too large to read are not known to be the same: the older is kept aside.
bool SameBytes(const fs::path& a, const fs::path& b) {
  if (CL::ExceedsLogSizeLimit(a.string()) || CL::ExceedsLogSizeLimit(b.string())) return false;
  QFile first(QString::fromStdString(a.string())), second(QString::fromStdString(b.string()));
  // A file that cannot be opened counts as different, so the pruning renames it instead of
  // deleting it.
  if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)) return false;
  return first.size() == second.size() && first.readAll() == second.readAll();
}

}  // namespace

// Marks the manager busy while a request waits; a close that came meanwhile is
// carried out once the request has returned.
class ChangelogManagerController::RequestScope {
 public:
  // The destructor also runs when the request throws, so the flag cannot stay set. Scopes must not
  // nest: the end of an inner one would clear the flag while the outer still waits.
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
    // Cut off first, so that nothing the window emits while it is hidden and emptied reaches this
    // object during its destruction.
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
    if (!IsLogFileEntry(entry)) continue;
    try {
      // Two files with the same version and update time give one row, so the list can be shorter
      // than the folder.
      localList_->AddChangelog(ReadChangeLogHeader(entry.path().string()));
    } catch (const std::exception& e) {
      // One broken file must not hide the others.
      std::cerr << "Skipped an edit log the list cannot read: " << e.what() << std::endl;
    }
  }
  localList_->SortByVersion();
}

void ChangelogManagerController::ReloadServerLogs() {
  // Cleared before the request, so a failed one leaves the list empty and not outdated.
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
  // Sorting sends no notice, so a window already open could otherwise go on showing the rows in
  // folder order.
  localList_->RefreshAll();
}

std::vector<networking::ChangelogFullInfo> ChangelogManagerController::GetAvailableLogs_() {
  std::vector<networking::ChangelogFullInfo> result;
  if (!show_) return result;
  // Lives until the method returns, so the error signals below are sent while the manager is still
  // busy.
  RequestScope request(*this);
  networking::NetworkApiInterface api;
  api.SetAccountCredentials(show_->credentials.ToString(), 0);
  const auto logs = api.GetAvailableLogs();
  if (logs.code != networking::NetworkApiInterface::API_SUCCESS) {
    std::cout << "Networking Issue: ";
    if (logs.code == networking::NetworkApiInterface::API_BAD_REQUEST) std::cout << "API_BAD_REQUEST\n";
    if (logs.code == networking::NetworkApiInterface::API_UNAUTHORIZED) std::cout << "API_UNAUTHORIZED\n";
    std::cout << std::flush;
    // An empty list alone would read as "the service has no logs".
    emit error("The list of the service's edit logs could not be fetched: " + logs.GetFailureReason() +
                   ". The local logs can still be loaded.",
               "Server Logs Unavailable");
    return result;
  }
  if (!logs.data) return result;
  std::string leftOut;
  for (const auto& entry : logs.data->available_logs) {
    // Such entries are gathered into one text, for example "256.1, 300.2", so that several of them
    // raise a single message.
    if (!entry.unsupportedVersion.empty()) {
      leftOut += (leftOut.empty() ? "" : ", ") + entry.unsupportedVersion;
      continue;
    }
    networking::ChangelogFullInfo info;
    info.major = entry.major;
    info.minor = entry.minor;
    info.update_time = entry.update_time;
    result.push_back(info);
  }
  if (!leftOut.empty())
    emit error("The service lists edit log versions this program cannot store (versions go up to 255.255): " +
                   leftOut + ". They are left out of the list.",
               "Server Logs Left Out");
  return result;
}

// Each step must pass before the next: the text parses to a version in range, the service gives a
// link, the name is accepted, then the callback runs and the transfer starts. A failure before
// that point throws without calling beforeTransfer.
FetchedLog ChangelogManagerController::DownloadServerLog(const std::string& versionText,
                                                        const std::function<void()>& beforeTransfer) {
  if (!show_) throw LogFetchFailed("No show is loaded.");
  RequestScope request(*this);
  networking::NetworkApiInterface api;
  api.SetAccountCredentials(show_->credentials.ToString(), 0);
  cmn::VELLVersion version;
  // Rows come from the service's list, which holds no version beyond 8 bits.
  if (!version.SetWithString(versionText) || version.major > 255 || version.minor > 255)
    throw LogFetchFailed("\"" + versionText + "\" is not a version the service can be asked for.");
  // The narrowing relies on the range check above: 256.1 would otherwise be asked for as 0.1.
  const auto link = api.GetChangelogLinkByVersion(static_cast<std::uint8_t>(version.major),
                                                  static_cast<std::uint8_t>(version.minor));
  if (link.code != networking::NetworkApiInterface::API_SUCCESS || !link.data) {
    std::cout << "Link was not successfully received." << std::endl;
    throw LogFetchFailed("The link to log version " + versionText + " was not received: " +
                         link.GetFailureReason() + ".");
  }
  // The version asked for is the one the stored file must carry.
  networking::ChangelogFullInfo record = *link.data;
  if (record.unsupportedVersion.empty()) {
    record.major = static_cast<std::uint8_t>(version.major);
    record.minor = static_cast<std::uint8_t>(version.minor);
  }
  std::string name;
  try {
    name = StoredLogName(record);
  } catch (const LogFetchFailed& refused) {
    std::cout << "Refused the server's file name for version " << versionText << "." << std::endl;
    throw;
  }
  if (beforeTransfer) beforeTransfer();
  return FetchLogVersion(showFolder_.string(), record, name);
}

// Walks the folder once, holding for each key the newest file seen so far; a further file of that
// key either replaces it or is retired itself. Say a-3.7.logdata was written at second 100 and
// b-3.7.logdata at 200, both with the key 3.7: whichever is met first, a is retired and b stays.
std::vector<CL::KeptAside> ChangelogManagerController::RemoveOutdatedLocalLogs() {
  struct Kept {
    fs::path path;
    std::filesystem::file_time_type::rep seconds;
  };
  std::map<std::string, Kept> newest;
  std::vector<CL::KeptAside> keptAside;
  // An older copy goes only when it holds the same bytes as the one kept.
  const auto retire = [&](const fs::path& older, const fs::path& kept) {
    if (SameBytes(older, kept)) {
      fs::remove(older);
      return;
    }
    const std::string keptAs = vell::KeepFileAside(older.string());
    keptAside.push_back({older.filename().string(), fs::path(keptAs).filename().string()});
  };
  for (const auto& entry : fs::directory_iterator(showFolder_)) {
    if (!IsLogFileEntry(entry)) continue;
    const std::string fileName = entry.path().filename().string();
    const auto dash = fileName.rfind('-');
    // A name without a dash has no key and is left alone.
    if (dash == std::string::npos) continue;
    const std::string key = kit::path::splitext(fileName.substr(dash + 1)).first;
    // Whole seconds are compared, so two copies written within the same second tie and the one met
    // first stays.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(entry.path()).time_since_epoch())
            .count();
    auto found = newest.find(key);
    if (found == newest.end()) {
      newest.emplace(key, Kept{entry.path(), seconds});
    } else if (seconds > found->second.seconds) {
      // Must come before the update below, which overwrites the path being retired.
      retire(found->second.path, entry.path());
      found->second = Kept{entry.path(), seconds};
    } else {
      retire(entry.path(), found->second.path);
    }
  }
  return keptAside;
}

void ChangelogManagerController::LoadSelectedLocal_(int index) {
  // A waiting request's local event loop still delivers clicks; one let through here could start a
  // second load inside the first.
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
    // Several closes during one request set the same flag and lead to a single Closing.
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
    // Queued, not emitted directly: this runs inside the RequestScope destructor, and a receiver
    // that releases the manager could destroy it while its own method is still on the stack. With
    // the manager as context, the call is dropped if it is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { emit Closing(); }, Qt::QueuedConnection);
  }
}

}  // namespace vell::qt
