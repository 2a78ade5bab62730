#include "shell/preferences/service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPreferences, "tibbly.preferences")

namespace tibbly::preferences {

PreferencesService::PreferencesService(std::string path, std::chrono::milliseconds saveDelay) : path_(std::move(path)) {
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(saveDelay);
  QObject::connect(&saveTimer_, &QTimer::timeout, [this] { (void)flush(); });
}

PreferencesService::~PreferencesService() { (void)flush(); }

Expected<PreferencesStore*> PreferencesService::store() {
  if (!store_) {
    auto opened = PreferencesStore::open(path_);
    if (!opened) {
      qCWarning(lcPreferences) << "unable to open the preferences:" << opened.error().c_str();
      return fail(opened.error());
    }
    store_ = std::move(*opened);
    if (store_->movedAside()) {
      qCWarning(lcPreferences).noquote() << "settings file was not a JSON object; moved it aside as"
                                         << QString::fromStdString(*store_->movedAside()) << "and started from the defaults";
    }
    // Not restarted by later changes, so a steady stream of writes still gets saved.
    store_->setOnChange([this] {
      if (!saveTimer_.isActive()) saveTimer_.start();
    });
  }
  return store_.get();
}

Expected<void> PreferencesService::flush() {
  saveTimer_.stop();
  if (!store_) return {};
  auto saved = store_->save();
  if (!saved) qCWarning(lcPreferences) << "unable to save the preferences:" << saved.error().c_str();
  return saved;
}

}  // namespace tibbly::preferences
