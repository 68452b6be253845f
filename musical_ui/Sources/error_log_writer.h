#pragma once

// ErrorLogWriter writes the error log: a header describing the program and the machine
// (application, version, time, system information, mounted volumes), then time-stamped lines.
// It writes to any std::ostream it is given (not owned; must outlive the writer) and, when
// echo is set (the constructor sets it), also to the console: the header to standard error,
// the lines to standard output.
//
// Lines may be written from any thread; a mutex makes each line one unit. The header is
// written by the constructor. A failing stream is not checked: its text is lost silently.

#include <QList>
#include <QStorageInfo>

#include <exception>
#include <mutex>
#include <ostream>
#include <string>

class ErrorLogWriter {
 public:
  static constexpr const char* kFileName = "vell_ad_error_log.txt";

  ErrorLogWriter(std::ostream& out, const std::string& application, const std::string& version);

  void WriteLine(const std::string& text);
  // The entry names the exception's type as written in the source
  // ("vell_audio::VELLAudioError"), not as the compiler encodes it.
  void WriteException(const std::exception& e);

  // Writes a fresh error log with the exception's entry to kFileName in `folder` (the
  // working directory when empty).
  static void WriteFile(const std::string& folder, const std::string& application,
                        const std::string& version, const std::exception& e);
  // The readable name of a type as typeid gives it.
  static std::string DemangledTypeName(const char* mangled);

  // The machine's host name bytes as 64-bit FNV-1a, in lower-case hexadecimal.
  static std::string HashedMachineId(const std::string& hostName);
  // The "Mounted Volumes:" section for these volumes (without the closing dash line).
  static std::string MountedVolumesSection(const QList<QStorageInfo>& volumes);

 private:
  std::string Header_() const;

  bool echo_ = true;
  std::ostream* out_;
  std::mutex lock_;
  std::string application_;
  std::string version_;
};
