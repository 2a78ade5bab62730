#include "core/opened_packages.h"

#include <QDir>
#include <QUrl>

namespace tibbly::core {

void OpenedPackages::push(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  for (const std::string& path : paths) files_.push_back(File{nextTicket_++, path});
}

std::optional<OpenedPackages::File> OpenedPackages::peek() {
  std::lock_guard lock(mutex_);
  if (files_.empty()) return std::nullopt;
  return files_.front();
}

std::optional<std::string> OpenedPackages::take(uint32_t ticket) {
  std::lock_guard lock(mutex_);
  if (files_.empty() || files_.front().ticket != ticket) return std::nullopt;
  std::string path = std::move(files_.front().path);
  files_.pop_front();
  return path;
}

std::vector<std::string> openedFilesFromArguments(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && arg[0] == '-') continue;
    QString path = QString::fromStdString(arg);
    if (path.startsWith("file:", Qt::CaseInsensitive)) {
      const QUrl url(path, QUrl::StrictMode);
      if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) continue;  // another machine's file
      path = url.toLocalFile();
    } else if (path.contains("://")) {
      continue;  // a remote address: nothing to open here
    }
    files.push_back(QDir::cleanPath(QDir(QString::fromStdString(cwd)).absoluteFilePath(path)).toStdString());
  }
  return files;
}

}  // namespace tibbly::core
