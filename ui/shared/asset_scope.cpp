#include "ui/shared/asset_scope.h"

#include <QDir>
#include <QFileInfo>

namespace tibbly::ui {

std::optional<QString> pathInAssetScope(const std::string& appDataDir, const QString& path) {
  if (appDataDir.empty()) return std::nullopt;
  const QString scope = QDir::cleanPath(QString::fromStdString(appDataDir) + "/pets");
  const QString canonicalScope = QFileInfo(scope).canonicalFilePath();
  const QFileInfo info(path);
  QString canonical = info.canonicalFilePath();  // empty while the file does not exist
  if (canonical.isEmpty()) canonical = QDir::cleanPath(info.absoluteFilePath());
  if (!canonical.startsWith((canonicalScope.isEmpty() ? scope : canonicalScope) + "/")) return std::nullopt;
  return canonical;
}

}  // namespace tibbly::ui
