#pragma once
// CurrentShow: the show this installation plays, and its storage.
//
// The record holds the show name, the customer name, the absolute show folder,
// the account credentials (sent to the web service as "hash") and the editor
// code (sent as "director_code"). It travels by value (a Qt metatype). A
// default record is empty (IsEmpty()).
//
// The installation keeps it in "current_show.json" in the product data folder
// (vell::paths::ProductDataPath()), a small JSON file described in
// platform/core/FORMATS.md, readable and writable by its owner only (0600)
// because it holds the credentials; the credentials are never printed by this
// library. ReadCurrentShow refuses broken files with vell::CurrentShowError
// naming the file and the fault. Thread safe (no shared state).
#include <optional>
#include <stdexcept>
#include <string>

#include <QMetaType>

#include "vell/file_content_error.h"

#include "vell/core/data_vector.h"

struct CurrentShow {
    std::string show_name;
    std::string customer_name;
    std::string show_folder;
    vell::core::DataVector credentials;
    vell::core::DataVector editor_code;

    bool IsEmpty() const { return show_name.empty() && customer_name.empty() && show_folder.empty(); }
    bool operator==(const CurrentShow&) const = default;
};

Q_DECLARE_METATYPE(CurrentShow)

namespace vell {

inline constexpr const char* kCurrentShowFileName = "current_show.json";

class CurrentShowError : public FileContentError {
public:
    using FileContentError::FileContentError;
};

// ProductDataPath() + "/current_show.json".
std::string CurrentShowFilePath();
// The record in `path`; std::nullopt when the file does not exist. A file
// readable by others is tightened to 0600 (with a warning on standard error).
std::optional<CurrentShow> ReadCurrentShow(const std::string& path);
std::optional<CurrentShow> ReadCurrentShow();
// Writes atomically with mode 0600, creating the folder when missing.
void WriteCurrentShow(const CurrentShow& show, const std::string& path);
void WriteCurrentShow(const CurrentShow& show);

}  // namespace vell
