#include "shell/platform/linux/on_demand_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstring>

namespace {

using tibbly::platform::linux_desktop::OnDemandLibrary;

QStringList* warnings = nullptr;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && warnings) warnings->append(message);
}

struct Warnings {
  QStringList list;
  QtMessageHandler previous;
  Warnings() : previous(qInstallMessageHandler(collect)) { warnings = &list; }
  ~Warnings() {
    warnings = nullptr;
    qInstallMessageHandler(previous);
  }
};

TEST(OnDemandLibrary, AMissingLibraryGivesNoFunctionsAndIsLoggedOnce) {
  Warnings logged;
  OnDemandLibrary library("libtibbly-not-installed.so.7");
  EXPECT_FALSE(library.available());
  EXPECT_EQ(library.function("anything"), nullptr);
  EXPECT_EQ(library.function("anything_else"), nullptr);
  ASSERT_EQ(logged.list.size(), 1) << logged.list.join('\n').toStdString();
  EXPECT_TRUE(logged.list[0].contains("unable to load libtibbly-not-installed.so.7")) << logged.list[0].toStdString();
}

TEST(OnDemandLibrary, GivesTheLibrarysOwnFunctionsAndNoneItLacks) {
  Warnings logged;
  OnDemandLibrary library("libz.so.1");
  auto version = reinterpret_cast<decltype(&zlibVersion)>(library.function("zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), zlibVersion());
  EXPECT_TRUE(logged.list.isEmpty());
  EXPECT_EQ(library.function("zlibNoSuchFunction"), nullptr);
  ASSERT_EQ(logged.list.size(), 1);
  EXPECT_TRUE(logged.list[0].contains("libz.so.1 has no zlibNoSuchFunction")) << logged.list[0].toStdString();
}

}  // namespace
