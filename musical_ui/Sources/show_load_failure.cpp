/*
 * Turns the exception of a failed start-up into a title and plain text, shows them in a dialog and
 * ends the program when the dialog closes. The constructor collects the product's name, version
 * and data folder, so Report no longer needs the factory. Report writes the error log and standard
 * error before it tries the dialog, so the cause is on record even if no window appears.
 */
#include "show_load_failure.h"

#include <QCoreApplication>
#include <QWindow>

#include <cctype>
#include <filesystem>
#include <iostream>

#include "cl/change_log.h"
#include "dialog_controller.h"
#include "error_log_writer.h"
#include "player_factory.h"
#include "rich_text.h"
#include "vell/file_content_error.h"

namespace vell::qt {

namespace {

// Makes a bare cause readable after another sentence: "disk full" becomes "Disk full.". The cast
// to unsigned char is needed because toupper is undefined for negative values, which non-ASCII
// bytes have where char is signed.
std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string FileLine(const std::string& file, const std::string& showFolder) {
  if (file.empty()) return {};
  return "\n\nFile: " + NameInShowFolder(file, showFolder);
}

}  // namespace

std::string NameInShowFolder(const std::string& file, const std::string& showFolder) {
  namespace fs = std::filesystem;
  if (showFolder.empty()) return file;
  // Works on the text of the paths alone, so the file need not exist and links are not followed.
  // "/shows/a/cues/x" in "/shows/a" gives "cues/x", while "/shows/b/x" gives "../b/x" and is
  // returned as it came.
  const fs::path relative = fs::path(file).lexically_normal().lexically_relative(fs::path(showFolder).lexically_normal());
  const std::string text = relative.generic_string();
  if (text.empty() || text == "." || text.rfind("..", 0) == 0) return file;
  return text;
}

ShowLoadFailureMessage DescribeShowLoadFailure(const std::exception& cause,
                                               const std::string& showFolder) {
  const auto* fileError = dynamic_cast<const vell::FileContentError*>(&cause);
  const std::string reason = fileError ? fileError->Reason() : std::string(cause.what());
  const std::string file = fileError ? FileLine(fileError->File(), showFolder) : std::string();
  // Tested before the format error, so a cause that is of both types gets the advice to update.
  if (dynamic_cast<const CL::ChangeLogVersionError*>(&cause)) {
    return {"Loading Edits Failed",
            "Loading show edits failed with the following error: " + reason + ". \n\n" +
                "Because the error is related to log versioning, you may be able to fix this "
                "issue by downloading the latest version of the application from the VELL "
                "website." + file};
  }
  if (dynamic_cast<const CL::ChangeLogFormatError*>(&cause)) {
    return {"Loading Edits Failed",
            "Loading show edits failed with the following error: " + reason + "." + file};
  }
  return {"Loading Show Failed", "The show could not be opened. " + Sentence(reason) + file};
}

ShowLoadFailure::ShowLoadFailure(QQmlEngine* engine, const vell::PlayerFactory& factory)
    : QObject(nullptr),
      engine_(engine),
      application_(factory.displayName.toStdString()),
      version_((factory.GetVersionText() + " - " + factory.GetBuildTag()).toLocal8Bit().toStdString()) {
  try {
    dataFolder_ = factory.GetDataFolder();
  } catch (const std::exception&) {
    // The log then goes to the working directory, as for any run that ends by an error.
  }
}

ShowLoadFailure::~ShowLoadFailure() = default;

void ShowLoadFailure::Report(const std::exception& cause, const std::string& showFolder) {
  Report(DescribeShowLoadFailure(cause, showFolder), &cause);
}

void ShowLoadFailure::Report(const ShowLoadFailureMessage& message, const std::exception* cause) {
  reported_ = true;
  try {
    if (cause) ErrorLogWriter::WriteFile(dataFolder_, application_, version_, *cause);
  } catch (const std::exception& e) {
    std::cerr << "Writing the error log failed: " << e.what() << std::endl;
  }
  std::cerr << message.title << ": " << message.text << std::endl;
  // The message can hold file names and exception texts, so it is escaped before it becomes rich
  // text; otherwise characters such as "<" could be read as markup.
  dialog_ = std::make_unique<DialogController>(RichMessage(EscapeOutsideText(message.text)),
                                               message.title, 0, nullptr, engine_);
  auto* window = qobject_cast<QWindow*>(dialog_->GetQmlObject());
  if (!window || !window->isVisible()) {
    // Without a window to close nothing would ever end the program.
    EndProgram_();
    return;
  }
  // Hiding the window counts as closing it. With this object as the connection's context, the
  // handler is disconnected when the object is destroyed.
  connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) EndProgram_();
  });
}

QObject* ShowLoadFailure::DialogWindow() const { return dialog_ ? dialog_->GetQmlObject() : nullptr; }

// The posted call belongs to the application object and captures nothing, so it still works if
// this object is gone by the time it runs.
void ShowLoadFailure::EndProgram_() {
  // Queued: the report may come from inside the launcher's constructor, before the event
  // loop runs; exit() only ends a loop that is running.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(kExitStatus); }, Qt::QueuedConnection);
}

}  // namespace vell::qt
