#pragma once
// Client of version 2 of the maker's web API: bearer-token REST calls with paged JSON
// listings (files the account may download, and secure links to them).
//
// Each call sends one GET and blocks the calling thread in a local event loop (it
// keeps handling its other events) until the reply has finished, the API time-out of
// the settings has passed or the reply grew past the API reply cap; those last two,
// like a failed connection, leave code 0 and an empty body. Results are filled from
// any JSON body (also for error statuses); Success() is the only test of success.
// FileList and SecureLinks throw std::runtime_error when the body is a JSON array
// instead of an object.
//
// Ownership and threads: a client is copyable, has no lock and is used from one
// thread at a time; each call has its own network objects.

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <string>

namespace vell::networking {

class Result {
 public:
  Result() = default;
  Result(const Result&) = default;
  Result& operator=(const Result&) = default;
  virtual ~Result() = default;

  void Code(int code) { code_ = code; }
  int Code() const { return code_; }
  // Stores the body and, when it is a JSON object or array, parses it and lets the
  // derived result read its fields.
  void Response(const QByteArray& body);
  const QByteArray& Response() const { return response_; }
  const QJsonDocument& ResponseJson() const { return responseJson_; }
  bool Success() const { return code_ == 200; }

 protected:
  virtual void ExtractResponseJson_() {}

 private:
  int code_ = 0;
  QByteArray response_;
  QJsonDocument responseJson_;
};

class FileResult {
 public:
  void FileUuid(const QString& value) { fileUuid_ = value; }
  QString FileUuid() const { return fileUuid_; }
  void FileName(const QString& value) { fileName_ = value; }
  QString FileName() const { return fileName_; }
  void VersionMajor(int value) { versionMajor_ = value; }
  int VersionMajor() const { return versionMajor_; }
  void VersionMinor(int value) { versionMinor_ = value; }
  int VersionMinor() const { return versionMinor_; }
  void Active(bool value) { active_ = value; }
  bool Active() const { return active_; }
  void FileType(const QString& value) { fileType_ = value; }
  QString FileType() const { return fileType_; }
  void FileSize(std::int64_t value) { fileSize_ = value; }
  std::int64_t FileSize() const { return fileSize_; }
  void FileDate(const QDateTime& value) { fileDate_ = value; }
  QDateTime FileDate() const { return fileDate_; }
  void CreatedDate(const QDateTime& value) { createdDate_ = value; }
  QDateTime CreatedDate() const { return createdDate_; }

  void ParseFromJson(const QJsonObject& object);

 private:
  QString fileUuid_;
  QString fileName_;
  int versionMajor_ = 0;
  int versionMinor_ = 0;
  bool active_ = false;
  QString fileType_;
  std::int64_t fileSize_ = 0;
  QDateTime fileDate_;
  QDateTime createdDate_;
};

class FileLink {
 public:
  void FileUuid(const QString& value) { fileUuid_ = value; }
  QString FileUuid() const { return fileUuid_; }
  void FileName(const QString& value) { fileName_ = value; }
  QString FileName() const { return fileName_; }
  void UploadedFile(const QString& value) { uploadedFile_ = value; }
  QString UploadedFile() const { return uploadedFile_; }
  void VersionMajor(int value) { versionMajor_ = value; }
  int VersionMajor() const { return versionMajor_; }
  void VersionMinor(int value) { versionMinor_ = value; }
  int VersionMinor() const { return versionMinor_; }
  void FileType(const QString& value) { fileType_ = value; }
  QString FileType() const { return fileType_; }
  void FileSize(std::int64_t value) { fileSize_ = value; }
  std::int64_t FileSize() const { return fileSize_; }
  void FileDate(const QDateTime& value) { fileDate_ = value; }
  QDateTime FileDate() const { return fileDate_; }
  void CreatedDate(const QDateTime& value) { createdDate_ = value; }
  QDateTime CreatedDate() const { return createdDate_; }
  void Checksum(const QString& value) { checksum_ = value; }
  QString Checksum() const { return checksum_; }
  void ChecksumType(const QString& value) { checksumType_ = value; }
  QString ChecksumType() const { return checksumType_; }

  void ParseFromJson(const QJsonObject& object);

 private:
  QString fileUuid_;
  QString fileName_;
  QString uploadedFile_;
  int versionMajor_ = 0;
  int versionMinor_ = 0;
  QString fileType_;
  std::int64_t fileSize_ = 0;
  QDateTime fileDate_;
  QDateTime createdDate_;
  QString checksum_;
  QString checksumType_;
};

class FileListResult : public Result {
 public:
  void TotalFiles(int value) { total_ = value; }
  int TotalFiles() const { return total_; }
  void Next(const QString& value) { next_ = value; }
  QString Next() const { return next_; }
  void Previous(const QString& value) { previous_ = value; }
  QString Previous() const { return previous_; }
  void Files(const QList<FileResult>& value) { files_ = value; }
  const QList<FileResult>& Files() const { return files_; }

 protected:
  void ExtractResponseJson_() override;

 private:
  int total_ = 0;
  QString next_;
  QString previous_;
  QList<FileResult> files_;
};

class SecureLinksResult : public Result {
 public:
  void TotalLinks(int value) { total_ = value; }
  int TotalLinks() const { return total_; }
  void Next(const QString& value) { next_ = value; }
  QString Next() const { return next_; }
  void Previous(const QString& value) { previous_ = value; }
  QString Previous() const { return previous_; }
  void Links(const QList<FileLink>& value) { links_ = value; }
  const QList<FileLink>& Links() const { return links_; }

 protected:
  void ExtractResponseJson_() override;

 private:
  int total_ = 0;
  QString next_;
  QString previous_;
  QList<FileLink> links_;
};

class NetworkApiInterface2 {
 public:
  enum RequestMethod { GET = 0, POST = 1 };
  enum ListingType { Show = 0, Package = 1 };

  // `baseUrl` is the API root and should end with "/" (endpoint paths resolve
  // against it); parsed leniently.
  NetworkApiInterface2(const QString& clientType, const QString& baseUrl);

  void BaseUrl(const QUrl& url) { baseUrl_ = url; }
  void ClientType(const QString& clientType) { clientType_ = clientType; }
  void Token(const QString& token) { token_ = token; }

  FileListResult FileList(int page, int size, ListingType type, const std::string& package);
  SecureLinksResult SecureLinks(const QList<QString>& fileUuids, int page, int size);

 private:
  QUrl ConstructUrl_(const QUrl& relative) const;
  void PerformRequest_(const QUrl& url, Result& result, RequestMethod method,
                       const QMap<QString, QString>& headers, const QByteArray& body);

  QUrl baseUrl_;
  QString clientType_;
  QString token_;
};

}  // namespace vell::networking
