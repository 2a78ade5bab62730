#pragma once
// The one place UI layers may load local files from: <appdata>/pets/ and below.
#include <QString>
#include <optional>
#include <string>

namespace tibbly::ui {

// The path with links resolved when it lies below <appDataDir>/pets/, else nothing. A link
// inside pets/ that points elsewhere is outside.
std::optional<QString> pathInAssetScope(const std::string& appDataDir, const QString& path);

}  // namespace tibbly::ui
