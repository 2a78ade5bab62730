// A window's page hydrates before it shows its layer.
#include "ui/bootstrap.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "ui/settings/settings_window.h"
#include "tests/support/qt_wait.h"

namespace tibbly::ui {
namespace {

bridge::PageContext settingsPage(const QTemporaryDir& dir) {
  bridge::PageContext context;
  context.route = "/settings";
  context.appDataDir = dir.path().toStdString();
  return context;
}

TEST(BootstrapPage, TheSettingsLayerAppearsInTheStoredLanguage) {
  QTemporaryDir dir;
  QFile entry(dir.filePath("kipper-settings.json"));
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write(R"({"languagePreference":"en"})");
  entry.close();

  std::unique_ptr<QWidget> page(bootstrapPage(settingsPage(dir)));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->findChild<SettingsWindow*>()) << "nothing is shown before hydration";
  ASSERT_TRUE(test::processEventsUntil([&] { return page->findChild<SettingsWindow*>() != nullptr; }));
  QStringList labels;
  for (auto* label : page->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Tibbly Settings")) << labels.join(" | ").toStdString();
  auto* language = page->findChild<QComboBox*>("language-select");
  ASSERT_TRUE(language);
  EXPECT_EQ(language->currentData().toString(), "en");
  EXPECT_EQ(language->itemText(1), "简体中文");
}

TEST(BootstrapPage, ChoosingALanguageRedrawsTheSettingsLayerAtOnce) {
  QTemporaryDir dir;
  std::unique_ptr<QWidget> page(bootstrapPage(settingsPage(dir)));
  ASSERT_TRUE(test::processEventsUntil([&] { return page->findChild<SettingsWindow*>() != nullptr; }));
  auto* language = page->findChild<QComboBox*>("language-select");
  ASSERT_TRUE(language);
  for (const auto& [index, title] : std::vector<std::pair<int, QString>>{{1, "Tibbly 设置"}, {2, "Tibbly Settings"}}) {
    language->setCurrentIndex(index);
    emit language->activated(index);
    QStringList labels;
    for (auto* label : page->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(title)) << labels.join(" | ").toStdString();
  }
  QFile saved(dir.filePath("kipper-settings.json"));
  ASSERT_TRUE(test::processEventsUntil([&] { return saved.exists(); }));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), R"({"languagePreference":"en"})");
}

TEST(BootstrapPage, TheSettingsLayerWaitsForThePetUnlessItsWindowIsShown) {
  QTemporaryDir dir;
  std::unique_ptr<QWidget> page(bootstrapPage(settingsPage(dir)));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(page->findChild<SettingsWindow*>()) << "built before the pet had a chance to be drawn";
  // The first start opens the settings window at once: it fills without waiting.
  page->show();
  EXPECT_TRUE(test::processEventsUntil([&] { return page->findChild<SettingsWindow*>() != nullptr; }, 1000));
}

}  // namespace
}  // namespace tibbly::ui
