#pragma once
// An icon from a PNG among the program's own resources, decoded directly: Qt's image reader first
// looks through every image and icon plugin installed, which a start would otherwise not need
// before the pet is on screen.
#include <QByteArray>
#include <QIcon>
#include <QString>

namespace tibbly::platform::qt {

// Null when the bytes are not a PNG that decodes whole, or not one an icon would be.
QIcon iconFromPng(const QByteArray& png);
// Null when the resource is missing or does not decode.
QIcon iconFromPngResource(const QString& path);

}  // namespace tibbly::platform::qt
