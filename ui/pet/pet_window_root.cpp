#include "ui/pet/pet_window_root.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>

#include "ui/pet/pet_scene_game.h"
#include "ui/shared/preferences.h"

Q_LOGGING_CATEGORY(lcPetRoot, "tibbly.pet-window.root")

namespace tibbly::ui {

namespace {

void warn(const std::string& line) { qCWarning(lcPetRoot).noquote() << QString::fromStdString(line); }

AssetFetcher fetcherFor(const AtlasSources& sources) {
  return [sources](const std::string& url) { return sources.read(url); };
}

}  // namespace

Expected<PreparedPetPackage> preparePetPackage(const BridgeClient& client, const InstalledPetPackage& package) {
  const std::string base = "/pets/cat-demo/runtime/";
  if (package.builtIn) {
    return PreparedPetPackage{package.manifest, base + package.manifest.assets.atlas,
                              base + package.manifest.assets.atlasJson};
  }
  const std::string revision =
      QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(package.revision), "!~*'()")).toStdString();
  auto atlas = client.toAssetUrl(package.atlasPath);
  auto atlasJson = client.toAssetUrl(package.atlasJsonPath);
  if (!atlas || !atlasJson) return fail("package files are outside the asset scope: " + package.id);
  return PreparedPetPackage{package.manifest, *atlas + "?revision=" + revision, *atlasJson + "?revision=" + revision};
}

PetWindowRoot::PetWindowRoot(BridgeClient client, std::shared_ptr<SharedUiState> uiState, std::string shippedRoot,
                             QWidget* parent)
    : QWidget(parent),
      client_(std::move(client)),
      uiState_(std::move(uiState)),
      shippedRoot_(std::move(shippedRoot)),
      guard_(client_.inShell() ? client_.context().appDataDir : std::string()) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName("pet-window-root");

  qCDebug(lcPetRoot) << "pet window loads";
  if (auto id = guard_.takeOverLeftover()) {
    warn("[pet-package] the last start stopped while loading " + *id);
  }
  controller_ = std::make_unique<PetPackageReloadController>(operations());
  controller_->reload([](Expected<bool> r) {
    if (!r) warn("[PetWindow] unable to load pet package: " + r.error());
  });
  unlistenPackageChanged_ = client_.listenEvent("pet-package-changed", [this](const Json&) {
    controller_->reload([](Expected<bool> r) {
      if (!r) warn("[PetWindow] unable to switch pet package: " + r.error());
    });
  });
  isOnboardingSeen(client_, [this](Expected<bool> seen) {
    if (!seen) return warn("[PetWindow] unable to read the first-run notice: " + seen.error());
    if (!*seen) client_.invokeCommand("show_settings", Json::object(), [](const Expected<Json>& r) {
      if (!r) warn("[PetWindow] show_settings failed: " + r.error());
    });
  });
}

PetWindowRoot::~PetWindowRoot() {
  if (unlistenPackageChanged_) unlistenPackageChanged_();
  controller_->dispose();
  guard_.loaded();  // a quit while loading is not a failure
}

PetSceneGame* PetWindowRoot::game() const { return static_cast<PetSceneGame*>(controller_->game()); }

void PetWindowRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every pet's canvas fills the window, also one whose game is still starting: starting, a pet
  // resizes the window to its size before the controller knows it as the running one.
  for (auto* canvas : findChildren<PetCanvas*>(Qt::FindDirectChildrenOnly)) canvas->resize(event->size());
}

PetPackageReloadController::Operations PetWindowRoot::operations() {
  PetPackageReloadController::Operations ops;
  const AtlasSources sources(shippedRoot_, client_.context().appDataDir);
  ops.listPackages = [this, sources](auto done) {
    if (!client_.inShell()) {
      // No core: the shipped package alone, from the program's own files.
      auto prepared = loadShippedPetPackage(fetcherFor(sources));
      InstalledPetPackage shipped;
      shipped.id = prepared.manifest.id;
      shipped.name = prepared.manifest.name;
      shipped.author = prepared.manifest.author;
      shipped.license = prepared.manifest.license;
      shipped.builtIn = true;
      shipped.manifest = prepared.manifest;
      shipped.revision = "bundled";
      return done(std::vector<InstalledPetPackage>{shipped});
    }
    client_.invokeCommand("list_pet_packages", Json::object(), [done](const Expected<Json>& r) {
      if (!r) return done(Error{r.error()});
      std::vector<InstalledPetPackage> list;
      if (!r->is_array()) return done(Error{"unexpected package list"});
      for (const Json& entry : *r) {
        auto p = installedPetPackageFromJson(entry);
        if (!p) return done(Error{p.error()});
        list.push_back(std::move(*p));
      }
      done(std::move(list));
    });
  };
  ops.getSelectedId = [this](auto done) { readSelectedPetId(client_, std::move(done)); };
  ops.repairSelectedId = [this](const std::string& id, auto done) {
    writeSelectedPetId(client_, id, [done](Expected<void> r) { done(r ? Expected<bool>(true) : Expected<bool>(Error{r.error()})); });
  };
  ops.prepare = [this](const InstalledPetPackage& p, auto done) { done(preparePetPackage(client_, p)); };
  ops.loadFallback = [sources] { return loadShippedPetPackage(fetcherFor(sources)); };
  ops.createGame = [this, sources](const PreparedPetPackage& prepared) -> Expected<std::unique_ptr<PetGame>> {
    auto game = std::make_unique<PetSceneGame>(this, client_, uiState_, prepared, sources, FrameCache::standard());
    game->onLoaded = [guard = guard_] { guard.loaded(); };
    game->onDrawable = [this] {
      if (onDrawable) onDrawable();
    };
    // Later, from the event loop: the controller replaces the game that reports it.
    game->onFailed = [this, token = game->token(), g = game.get()](const std::string& error) {
      QTimer::singleShot(0, this, [this, token, g, error] {
        if (!token.expired()) controller_->gameFailed(g, error);
      });
    };
    if (auto r = game->start(); !r) return fail(r.error());
    return std::unique_ptr<PetGame>(std::move(game));
  };
  ops.warn = warn;
  ops.failedLastTime = [guard = guard_](const std::string& id) { return guard.failedLastTime() == id; };
  ops.loadingPackage = [guard = guard_](const std::string& id) { id.empty() ? guard.loaded() : guard.loading(id); };
  return ops;
}

}  // namespace tibbly::ui
