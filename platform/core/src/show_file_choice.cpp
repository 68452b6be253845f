/*
 * Picks the file a show folder should be opened with: the one the caller names if it stands
 * directly in the folder, otherwise the sole regular file that isOfKind accepts. With several
 * candidates the path stays empty and their names come back, from which SeveralShowFilesText
 * builds the message; with none, both parts are empty.
 */
#include "vell/show_file_choice.h"

#include <algorithm>
#include <filesystem>

namespace vell {

ShowFileChoice ChooseShowFile(const std::string& showFolder, const std::string& namedFile,
                              const std::function<bool(const std::string& name)>& isOfKind) {
    std::error_code error;
    if (!namedFile.empty()) {
        const std::filesystem::path named = std::filesystem::path(showFolder) / namedFile;
        // The filename comparison turns away names with a folder part: "sub/a" has the filename
        // "a". isOfKind is not asked here.
        if (named.filename() == namedFile && std::filesystem::is_regular_file(named, error)) return {named.string(), {}};
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(showFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && isOfKind(name)) names.push_back(name);
    }
    if (names.size() == 1) return {(std::filesystem::path(showFolder) / names.front()).string(), {}};
    // Directory order is unspecified, so sorting keeps the message stable.
    std::sort(names.begin(), names.end());
    return {std::string(), names.size() > 1 ? names : std::vector<std::string>()};
}

std::string SeveralShowFilesText(const ShowFileChoice& choice, const std::string& namedFile, const std::string& kind) {
    std::string found;
    for (const std::string& name : choice.several) found += (found.empty() ? "\"" : ", \"") + name + "\"";
    return "the show folder holds " + std::to_string(choice.several.size()) + " " + kind + " files (" + found +
           ") and the show's record names " + (namedFile.empty() ? std::string("none") : "\"" + namedFile + "\"") +
           ", which is not among them. Keep the show's own " + kind + " file and move the others out of the folder";
}

}  // namespace vell
