#pragma once
// Which file of a kind (the show data, the score) a show folder gives the show: the one
// the current-show record's names give, else the folder's only file of that kind. With
// several and none of them named, none is chosen by its place in the alphabet: a file
// another show left or a service planted would win as often as the show's own.
//
// Plain functions, any thread; file-system errors count as "not there".
#include <functional>
#include <string>
#include <vector>

namespace vell {

struct ShowFileChoice {
    std::string path;                 // the chosen file; empty when none is
    std::vector<std::string> several; // names of the files of the kind, sorted, when none was chosen among them
};

// `namedFile` (a plain name in `showFolder`) when it is a regular file there; else the
// folder's only regular file whose name `isOfKind` accepts.
ShowFileChoice ChooseShowFile(const std::string& showFolder, const std::string& namedFile,
                              const std::function<bool(const std::string& name)>& isOfKind);

// Why none was chosen among several, for the operator: "the show folder holds 2 score
// files ("A.score", "B.score") and the show's record names "C.score", which is not
// among them. Keep the show's own score file and move the others out of the folder".
std::string SeveralShowFilesText(const ShowFileChoice& choice, const std::string& namedFile,
                                 const std::string& kind);

}  // namespace vell
