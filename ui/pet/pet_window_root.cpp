#include "ui/pet/pet_window_root.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include "ui/pet/code_drawn_cat.h"

Q_LOGGING_CATEGORY(lcPetWindow, "tibbly.pet-window")

namespace tibbly::ui {

namespace {
constexpr int kTypeLingerMs = 700;       // back to idle this long after the last key press
constexpr int kCodeDrawnFrameMs = 100;   // the vector cat's gentle tail sway
}  // namespace

PetWindowRoot::PetWindowRoot(BridgeClient client, std::shared_ptr<SharedUiState> uiState, std::string shippedRoot,
                             QWidget* parent)
    : QWidget(parent), client_(std::move(client)), uiState_(std::move(uiState)), shippedRoot_(std::move(shippedRoot)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName("pet-window-root");
  stateClock_.start();
  connect(&frameTimer_, &QTimer::timeout, this, &PetWindowRoot::advance);
  typeTimer_.setSingleShot(true);
  typeTimer_.setInterval(kTypeLingerMs);
  connect(&typeTimer_, &QTimer::timeout, this, [this] { setAnim("idle"); });
  blinkTimer_.setSingleShot(true);
  connect(&blinkTimer_, &QTimer::timeout, this, [this] {
    if (state_ == "idle") setAnim("idle_blink");
    scheduleBlink();
  });

  loadPackage();
  client_.listenEvent("device-changed", [this](const Json& event) {
    if (event.value("kind", "") == "keyboardPress") {
      if (state_ != resolveState(package_.manifest, "type")) setAnim("type");
      typeTimer_.start();
    }
  });
  client_.invokeCommand("start_device_listening", Json::object(), nullptr);
  setAnim("idle");
  scheduleBlink();
}

void PetWindowRoot::loadPackage() {
  AtlasSources sources(shippedRoot_, client_.context().appDataDir);
  package_ = loadShippedPetPackage([&](const std::string& url) { return sources.read(url); });
  if (package_.isCodeDrawn()) return;
  auto atlasJson = sources.read(package_.atlasJsonUrl);
  auto pngPath = sources.resolve(package_.atlasUrl);
  Expected<Atlas> atlas = atlasJson ? atlasFromJson(nlohmann::json::parse(*atlasJson, nullptr, false))
                                    : Expected<Atlas>(fail(atlasJson.error()));
  Expected<LoadedAtlas> loaded = atlas && pngPath ? loadAtlas(*pngPath, package_.manifest, *atlas, scale())
                                                  : Expected<LoadedAtlas>(fail(atlas ? pngPath.error() : atlas.error()));
  if (!loaded) {
    qCWarning(lcPetWindow).noquote() << "[PetWindow] unable to load the atlas, drawing the cat instead:"
                                     << QString::fromStdString(loaded.error());
    package_ = fallbackPetDefinition();
    return;
  }
  atlas_ = std::move(*loaded);
}

double PetWindowRoot::scale() const {
  const PetDisplay& d = package_.manifest.display;
  const auto preset = d.sizePresets.find("M");
  const double visible = preset != d.sizePresets.end() ? preset->second : d.defaultVisibleHeight;
  return visible / d.contentBox.height * devicePixelRatioF();
}

void PetWindowRoot::setAnim(const std::string& requested) {
  state_ = resolveState(package_.manifest, requested);
  frameIndex_ = 0;
  stateClock_.restart();
  const PetAnimation& a = package_.manifest.states.at(state_);
  frameTimer_.start(atlas_ ? static_cast<int>(1000 / a.fps) : kCodeDrawnFrameMs);
  update();
}

void PetWindowRoot::advance() {
  if (!atlas_) {
    update();
    return;
  }
  const PetAnimation& a = package_.manifest.states.at(state_);
  const int count = static_cast<int>(a.frames.size());
  if (frameIndex_ + 1 < count) {
    ++frameIndex_;
  } else if (a.loop) {
    frameIndex_ = 0;
  } else if (stateClock_.elapsed() >= playbackDuration(package_.manifest, state_)) {
    setAnim("idle");  // a one-shot has played out: back to resting
    return;
  } else {
    return;  // hold the last frame
  }
  update();
}

void PetWindowRoot::scheduleBlink() {
  std::uniform_int_distribution<int> pause(3000, 7000);
  blinkTimer_.start(pause(random_));
}

void PetWindowRoot::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(rect(), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!atlas_) {
    CodeDrawnCatPose pose;
    pose.state = state_;
    pose.elapsedMs = static_cast<double>(stateClock_.elapsed());
    pose.scale = scale() / devicePixelRatioF();
    pose.anchorX = width() / 2.0;
    pose.anchorY = height() - (package_.manifest.frame.height - package_.manifest.display.anchor.y) * pose.scale;
    drawCodeDrawnCat(g, pose);
    return;
  }
  const PetAnimation& a = package_.manifest.states.at(state_);
  const LoadedFrame& frame = atlas_->frames.at(a.frames[static_cast<size_t>(frameIndex_)]);
  if (frame.image.isNull()) return;
  // The frame centred horizontally, its anchor row on the window's bottom edge area.
  const double dpr = devicePixelRatioF();
  const double s = atlas_->scale / dpr;
  const double left = width() / 2.0 - frame.width * s / 2;
  const double top = height() - frame.height * s;
  g.drawImage(QRectF(left + frame.offset.x() / dpr, top + frame.offset.y() / dpr, frame.image.width() / dpr,
                     frame.image.height() / dpr),
              frame.image);
}

void PetWindowRoot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) client_.startWindowDrag();
}

}  // namespace tibbly::ui
