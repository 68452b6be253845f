#pragma once

// vell::qt::ShowLoadFailure: the one way a start-up that cannot open the show ends.
// Report writes the error log (as an exception that ends the run does), shows a message
// dialog that says in plain words what is wrong and names the file relative to the show
// folder, and when the user closes the dialog ends the event loop with exit status 1.
// The launcher reports through it, both from its own start-up and when the main window
// opens later from the event loop (after the download window).
//
// DescribeShowLoadFailure turns the exception of a failed load into the dialog's title and
// text: "Loading Edits Failed" for the edit log (with the advice to update the program when
// the log's version is the reason), "Loading Show Failed" for everything else.
//
// Ownership: the launcher owns one; the dialog is its child. GUI thread only; nothing here
// throws.

#include <QObject>

#include <exception>
#include <memory>
#include <string>

class QQmlEngine;

namespace vell {
class PlayerFactory;
}

namespace vell::qt {

class DialogController;

struct ShowLoadFailureMessage {
  std::string title;
  std::string text;  // plain text; escaped for the dialog by Report
};

ShowLoadFailureMessage DescribeShowLoadFailure(const std::exception& cause,
                                               const std::string& showFolder);

// A file named as the operator knows it: relative to the show folder when it lies inside,
// else as given.
std::string NameInShowFolder(const std::string& file, const std::string& showFolder);

class ShowLoadFailure : public QObject {
  Q_OBJECT

 public:
  static constexpr int kExitStatus = 1;

  ShowLoadFailure(QQmlEngine* engine, const vell::PlayerFactory& factory);
  ~ShowLoadFailure() override;

  // Describes the cause with DescribeShowLoadFailure, then reports it.
  void Report(const std::exception& cause, const std::string& showFolder);
  // Reports the message; the error log gets the cause, and is not written without one
  // (an installation without a show is no fault of the program).
  void Report(const ShowLoadFailureMessage& message, const std::exception* cause);

  bool Reported() const { return reported_; }
  QObject* DialogWindow() const;

 private:
  void EndProgram_();

  QQmlEngine* engine_ = nullptr;
  std::string dataFolder_;
  std::string application_;
  std::string version_;
  bool reported_ = false;
  std::unique_ptr<DialogController> dialog_;
};

}  // namespace vell::qt
