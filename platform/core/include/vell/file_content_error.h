#pragma once
// vell::FileContentError: a file that cannot be used, with the file and the
// reason kept apart. what() reads "<file>: <reason>" as before; a message to
// the operator can name the file as they know it (relative to the show folder)
// and give the reason in plain words. The errors of the file readers (show
// data, edit log, current-show record) derive from it. Copying never throws.
#include <memory>
#include <stdexcept>
#include <string>

namespace vell {

class FileContentError : public std::runtime_error {
public:
    FileContentError(const std::string& file, const std::string& reason)
        : std::runtime_error(file.empty() ? reason : file + ": " + reason),
          parts_(std::make_shared<const Parts>(Parts{file, reason})) {}
    // A fault whose file is not known: the message is the reason.
    explicit FileContentError(const std::string& message) : FileContentError(std::string(), message) {}

    const std::string& File() const noexcept { return parts_->file; }
    const std::string& Reason() const noexcept { return parts_->reason; }

private:
    struct Parts {
        std::string file;
        std::string reason;
    };
    std::shared_ptr<const Parts> parts_;
};

}  // namespace vell
