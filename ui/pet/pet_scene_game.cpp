#include "ui/pet/pet_scene_game.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QThreadPool>
#include <cmath>
#include <new>

#include "format/bounded_json.h"
#include "shell/memory/freed_memory.h"

Q_LOGGING_CATEGORY(lcPetWindow, "tibbly.pet-window")
Q_DECLARE_LOGGING_CATEGORY(lcPetTiming)

namespace tibbly::ui {

namespace {

// Everything the cut frames depend on, so a changed package or scale never reuses old frames.
std::string cacheKey(const PreparedPetPackage& p, const std::string& pngPath, double scale) {
  const QFileInfo png(QString::fromStdString(pngPath));
  char scaleText[32];
  std::snprintf(scaleText, sizeof scaleText, "%.4f", scale);
  return "v1|" + p.manifest.id + "|" + p.atlasUrl + "|" + std::to_string(png.size()) + "|" +
         std::to_string(png.lastModified().toMSecsSinceEpoch()) + "|" + scaleText;
}

}  // namespace

PetSceneGame::PetSceneGame(QWidget* root, BridgeClient& client, std::shared_ptr<SharedUiState> uiState,
                           PreparedPetPackage package, AtlasSources sources, FrameCache cache)
    : canvas_(new PetCanvas(root)),
      ports_(client, std::move(uiState), [this] { present(); }),
      scene_(std::move(package), ports_),
      screens_([this] {
        scene_.onScreensChanged();
        present();
      }),
      sources_(std::move(sources)),
      cache_(std::move(cache)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { drive(); });
  canvas_->resize(root->size());
  canvas_->setImageSurface(client.context().imageSurface);
  // The core keeps a replaced version until the new one has shown its pet.
  canvas_->onFirstCat = [&client] { client.emitEvent("pet-shown", Json::object()); };
  auto then = [this](auto&& f) {
    return [this, f](auto&&... args) {
      auto taken = f(std::forward<decltype(args)>(args)...);
      present();
      return taken;
    };
  };
  canvas_->onPress = then([this](QPointF p, Qt::MouseButton b) {
    return scene_.onCanvasMouseDown(p.x(), p.y(), b == Qt::LeftButton ? 0 : b == Qt::RightButton ? 2 : 1);
  });
  canvas_->onMove = then([this](QPointF p, bool pressed) {
    if (pressed && scene_.wantsDocumentPointer()) scene_.onDocumentMouseMove(p.x(), p.y());
    scene_.onCanvasMouseMove(p.x(), p.y());
    return true;
  });
  canvas_->onRelease = then([this] {
    if (scene_.wantsDocumentPointer() || scene_.play().isDragging) scene_.onDocumentMouseUp();
    return true;
  });
  canvas_->onContextMenu = then([this](QPointF p) { return scene_.onCanvasContextMenu(p.x(), p.y()); });
  ports_.setAlphaSource([this](const std::string& frame, int x, int y) { return canvas_ ? canvas_->frameAlphaAt(frame, x, y) : 0; });
  canvas_->onScreenChanged = [this] { ensureFrames(); };
  canvas_->show();
}

PetSceneGame::~PetSceneGame() {
  timer_.stop();
  scene_.cleanup();
  delete canvas_.data();
}

Expected<void> PetSceneGame::start() {
  if (!canvas_) return fail("Pet canvas is unavailable");
  if (auto r = scene_.create(); !r) return r;
  present();
  if (scene_.package().isCodeDrawn()) {
    tellDrawable();
    if (onLoaded) onLoaded();
  }
  return {};
}

void PetSceneGame::tellDrawable() {
  if (drawableTold_) return;
  drawableTold_ = true;
  if (onDrawable) onDrawable();
}

void PetSceneGame::drive() {
  scene_.advance();
  present(true);
}

void PetSceneGame::present(bool now) {
  if (!canvas_) return;
  ensureFrames();
  canvas_->present(scene_.view(), scene_.hoverArea(), now);
  const auto wake = scene_.msUntilNextWake();
  if (!wake) {
    timer_.stop();
    return;
  }
  timer_.start(static_cast<int>(std::ceil(*wake)));
}

void PetSceneGame::ensureFrames() {
  const PreparedPetPackage& p = scene_.package();
  if (p.isCodeDrawn() || !canvas_ || loading_) return;
  const double scale = scene_.spriteScale() * canvas_->devicePixelRatioF();
  if (std::abs(scale - framesScale_) < 1e-6) return;
  framesScale_ = scale;
  loading_ = true;
  const uint64_t request = ++request_;
  std::weak_ptr<bool> alive = alive_;
  auto deliver = [this, alive, request](std::shared_ptr<const LoadedAtlas> frames, bool complete, std::string error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, request, frames = std::move(frames), complete, error = std::move(error)]() mutable {
          if (!alive.expired()) framesArrived(request, std::move(frames), complete, std::move(error));
        },
        Qt::QueuedConnection);
  };
  QThreadPool::globalInstance()->start(
      [p, scale, sources = sources_, cache = cache_, deliver] { loadFrames(p, scale, sources, cache, deliver); });
}

void PetSceneGame::loadFrames(const PreparedPetPackage& p, double scale, const AtlasSources& sources,
                              const FrameCache& cache, const Deliver& deliver) noexcept {
  // Nothing a package holds may end the process: allocation failure included, it is an error.
  auto failed = [&](const char* error) {
    try {
      deliver(nullptr, true, error);
    } catch (...) {
      qCWarning(lcPetWindow) << "[PetWindow] unable to load the atlas:" << error;
    }
  };
  try {
    loadFramesUnguarded(p, scale, sources, cache, deliver);
  } catch (const std::bad_alloc&) {
    failed("not enough memory to load the atlas");
  } catch (const std::exception& e) {
    failed(e.what());
  } catch (...) {
    failed("unexpected error while loading the atlas");
  }
}

void PetSceneGame::loadFramesUnguarded(const PreparedPetPackage& p, double scale, const AtlasSources& sources,
                                       const FrameCache& cache, const Deliver& deliver) {
  auto pngPath = sources.resolve(p.atlasUrl);
  if (!pngPath) return deliver(nullptr, true, pngPath.error());
  const std::string key = cacheKey(p, *pngPath, scale);
  // The resting loop first, so a start shows the pet before the whole atlas is read or cut.
  std::vector<std::string> early;
  if (auto idle = p.manifest.states.find("idle"); idle != p.manifest.states.end()) early = idle->second.frames;
  auto cached = cache.read(key, [&](const LoadedAtlas& first) {
    qCDebug(lcPetTiming) << "idle frames read from the cache";
    deliver(std::make_shared<const LoadedAtlas>(first), false, {});
  });
  if (cached) {
    qCDebug(lcPetTiming) << "frames read from the cache";
    cache.prune(key);
    return deliver(std::make_shared<const LoadedAtlas>(std::move(*cached)), true, {});
  }
  // The atlas description is only needed to cut: a warm start never reads it.
  auto atlasText = sources.read(p.atlasJsonUrl);
  if (!atlasText) return deliver(nullptr, true, atlasText.error());
  auto parsed = parseBoundedJson(*atlasText, atlasShape());
  if (!parsed) return deliver(nullptr, true, "invalid atlas.json: " + parsed.error());
  auto atlas = atlasFromJson(*parsed);
  if (!atlas) return deliver(nullptr, true, atlas.error());
  auto loaded = loadAtlas(*pngPath, p.manifest, *atlas, scale, "idle", [&](const LoadedAtlas& first) {
    qCDebug(lcPetTiming) << "idle frames cut";
    deliver(std::make_shared<const LoadedAtlas>(first), false, {});
  });
  qCDebug(lcPetTiming) << "all frames cut";
  if (!loaded) return deliver(nullptr, true, loaded.error());
  const bool stored = cache.write(key, *loaded, early);
  cache.prune(key);
  if (stored) {
    // The stored frames are read back as a warm start reads them, once the cut ones and what
    // cutting left scattered in the heap are gone: the two sets are never held together, and a
    // cold start keeps what a warm one keeps.
    *loaded = LoadedAtlas{};
    memory::returnFreedMemory();
    if (auto back = cache.read(key)) {
      *loaded = std::move(*back);
    } else {
      qCWarning(lcPetWindow) << "[PetWindow] the stored frames do not read back; cutting them again";
      loaded = loadAtlas(*pngPath, p.manifest, *atlas, scale);
      if (!loaded) return deliver(nullptr, true, loaded.error());
    }
  }
  // What is left to give back goes as the frames arrive, with the early frames they replace.
  deliver(std::make_shared<const LoadedAtlas>(std::move(*loaded)), true, {});
}

void PetSceneGame::framesArrived(uint64_t request, std::shared_ptr<const LoadedAtlas> frames, bool complete,
                                 std::string error) {
  if (request != request_ || !canvas_) return;
  if (complete) loading_ = false;
  if (!error.empty()) {
    qCWarning(lcPetWindow).noquote() << "[PetWindow] unable to load the atlas, drawing the cat instead:"
                                     << QString::fromStdString(error);
    canvas_->setAtlasUnavailable();
    if (onFailed) onFailed(error);
  } else if (frames && (complete || !canvas_->hasFrames())) {
    canvas_->setFrames(std::move(frames));
    if (complete && onLoaded) onLoaded();
  }
  tellDrawable();  // the frames, or the code-drawn cat in their place
  if (complete) {
    memory::returnFreedMemory();  // the loader's buffers and the early frames are gone by now
    present();  // the scale may have changed meanwhile
  }
}

}  // namespace tibbly::ui
