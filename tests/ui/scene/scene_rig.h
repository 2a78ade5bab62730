#pragma once
// A pet scene on fake ports: two clocks the test moves by exact milliseconds, scripted random
// numbers, and a small stand-in core that owns a window on a monitor and answers commands on the
// next turn, as the real bridge does.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "format/pet_manifest.h"
#include "format/window_bounds.h"
#include "tibbly/shipped_pet_json.h"
#include "ui/pet/scene/pet_scene.h"
#include "ui/pet/scene/ports.h"

namespace tibbly::ui::scene::testing {

inline PetManifest shippedManifest() {
  const std::string text(reinterpret_cast<const char*>(kShippedPetJson), kShippedPetJson_size);
  return *petManifestFromJson(nlohmann::json::parse(text));
}

inline PreparedPetPackage shippedPackage() {
  return {shippedManifest(), "/pets/cat-demo/runtime/atlas.png", "/pets/cat-demo/runtime/atlas.json"};
}

struct Invocation {
  std::string name;
  Json args;
  double atScene;
};

class FakePorts final : public ScenePorts {
 public:
  double scene = 0;
  double wall = 1'700'000'000'000.0;
  std::deque<double> randoms;
  double defaultRandom = 0.7;  // no climb, rightwards walk, a mid-table behaviour
  std::function<double()> source;  // when set, used once `randoms` is empty
  bool shell = true;
  WindowBounds window{1064, 544, 176, 176, 0, 0, 1280, 800, 1};
  // When set, the stand-in core works as the real one across monitors: the window's monitor is the
  // one holding its centre (else the primary one), a free placement keeps the whole window on the
  // monitor of its target, and `list_monitors` answers them.
  struct Monitor {
    MonitorBounds frame;
    bool primary = false;
  };
  std::vector<Monitor> monitors;
  std::map<std::string, std::string> failing;  // command -> error it answers
  bool boundsAnswerNull = false;
  std::vector<Invocation> invocations;
  std::optional<RememberedPosition> stored;
  std::string loadError;  // when set, reading the remembered position fails with it
  int positionWrites = 0;
  std::string preset = "M", uiState = "idle", deviceAccess = "unknown";
  std::vector<std::string> states;  // every setUiState, in order
  std::vector<std::string> warnings;
  std::vector<std::string> traces;
  std::deque<std::function<void()>> pending;  // answers not yet delivered
  std::map<std::string, std::vector<std::pair<int, std::function<void(const Json&)>>>> listeners;
  std::vector<std::pair<int, std::function<void(const UiStateChange&)>>> stateSubscribers;
  int nextHandle = 1;
  // The loaded art's opacity; by default every pixel is transparent.
  std::function<int(const std::string& frame, int x, int y)> alpha;
  int drags = 0;
  std::string dragError;

  double sceneNow() const override { return scene; }
  double wallNow() const override { return wall; }
  double random() override {
    if (randoms.empty()) return source ? source() : defaultRandom;
    const double r = randoms.front();
    randoms.pop_front();
    return r;
  }
  bool inShell() const override { return shell; }

  void invoke(const std::string& command, const Json& args, CommandDone done) override {
    invocations.push_back({command, args, scene});
    Expected<Json> answer = shell ? answerFor(command, args) : Expected<Json>(Json(nullptr));
    pending.push_back([done, answer] {
      if (done) done(answer);
    });
  }

  void send(const std::string& command, const Json& args, CommandFailed failed) override {
    invocations.push_back({command, args, scene});
    Expected<Json> answer = shell ? answerFor(command, args) : Expected<Json>(Json(nullptr));
    if (answer) return;  // a success is not answered
    pending.push_back([failed, error = answer.error()] {
      if (failed) failed(error);
    });
  }

  Unsubscribe listen(const std::string& event, std::function<void(const Json&)> handler) override {
    if (!shell) return [] {};
    const int id = nextHandle++;
    listeners[event].emplace_back(id, std::move(handler));
    return [this, event, id] { std::erase_if(listeners[event], [id](const auto& l) { return l.first == id; }); };
  }

  void emit(const std::string& event, const Json& payload) {
    auto copy = listeners[event];
    for (auto& [id, handler] : copy) handler(payload);
  }

  void loadPosition(std::function<void(const Expected<std::optional<RememberedPosition>>&)> done) override {
    auto value = stored;
    if (!loadError.empty()) {
      pending.push_back([done, error = loadError] { done(fail(error)); });
      return;
    }
    pending.push_back([done, value] { done(value); });
  }
  void savePosition(RememberedPosition p, std::function<void(const Expected<void>&)> done) override {
    stored = p;
    ++positionWrites;
    pending.push_back([done] { done(Expected<void>()); });
  }

  std::string sizePreset() const override { return preset; }
  void setUiState(const std::string& s) override {
    uiState = s;
    states.push_back(s);
  }
  void setSizePreset(const std::string& p) override {
    UiStateChange c{p, preset, deviceAccess, deviceAccess};
    preset = p;
    notify(c);
  }
  void setDeviceAccess(const std::string& a) override {
    UiStateChange c{preset, preset, a, deviceAccess};
    deviceAccess = a;
    notify(c);
  }
  Unsubscribe subscribeUiState(std::function<void(const UiStateChange&)> handler) override {
    const int id = nextHandle++;
    stateSubscribers.emplace_back(id, std::move(handler));
    return [this, id] { std::erase_if(stateSubscribers, [id](const auto& s) { return s.first == id; }); };
  }
  int frameAlphaAt(const std::string& frame, int x, int y) const override {
    return alpha ? alpha(frame, x, y) : 0;
  }
  Expected<void> startWindowDrag() override {
    ++drags;
    if (!dragError.empty()) return fail(dragError);
    return {};
  }
  // Walking on windows: the scene's handler, and a way to hand it the windows' tops.
  GroundsHandler groundsHandler;
  Unsubscribe watchGrounds(GroundsHandler changed) override {
    groundsHandler = std::move(changed);
    return [this] { groundsHandler = nullptr; };
  }
  void setGrounds(const std::optional<std::vector<GroundSegment>>& grounds) {
    if (groundsHandler) groundsHandler(grounds);
  }
  std::string translate(const std::string& key) const override { return "[" + key + "]"; }
  void warn(const std::string& line) override { warnings.push_back(line); }
  void trace(const std::string& line) override { traces.push_back(line); }

  // Delivers every answer that is waiting (answers may queue more).
  void settle() {
    for (int guard = 0; !pending.empty() && guard < 10000; ++guard) {
      auto next = std::move(pending.front());
      pending.pop_front();
      next();
    }
  }

  std::vector<Invocation> named(const std::string& name) const {
    std::vector<Invocation> out;
    for (const auto& i : invocations)
      if (i.name == name) out.push_back(i);
    return out;
  }

 private:
  const Monitor* monitorFor(int64_t x, int64_t y) const {
    const int64_t cx = x + static_cast<int32_t>(window.w) / 2, cy = y + static_cast<int32_t>(window.h) / 2;
    for (const Monitor& m : monitors) {
      const MonitorBounds& f = m.frame;
      if (f.x <= cx && cx < f.x + int64_t{f.width} && f.y <= cy && cy < f.y + int64_t{f.height}) return &m;
    }
    for (const Monitor& m : monitors) {
      if (m.primary) return &m;
    }
    return nullptr;
  }

  void notify(const UiStateChange& c) {
    auto copy = stateSubscribers;
    for (auto& [id, handler] : copy) handler(c);
  }

  Expected<Json> answerFor(const std::string& command, const Json& args) {
    if (auto f = failing.find(command); f != failing.end()) return fail(f->second);
    if (command == "get_window_bounds") {
      if (boundsAnswerNull) return Json(nullptr);
      if (const Monitor* m = monitorFor(window.x, window.y)) {
        window.screenX = m->frame.x;
        window.screenY = m->frame.y;
        window.screenW = m->frame.width;
        window.screenH = m->frame.height;
      }
      return toJson(window);
    }
    if (command == "list_monitors") {
      Json list = Json::array();
      for (const Monitor& m : monitors) {
        list.push_back({{"x", m.frame.x}, {"y", m.frame.y}, {"width", m.frame.width}, {"height", m.frame.height},
                        {"primary", m.primary}});
      }
      return list;
    }
    if (command == "move_pet_window") window.x = args.at("x").get<int>();
    if (command == "set_pet_window_position") {
      int64_t x = args.at("x").get<int>(), y = args.at("y").get<int>();
      if (const Monitor* m = monitorFor(x, y)) {
        x = std::clamp<int64_t>(x, m->frame.x, m->frame.x + std::max<int64_t>(int64_t{m->frame.width} - window.w, 0));
        y = std::clamp<int64_t>(y, m->frame.y, m->frame.y + std::max<int64_t>(int64_t{m->frame.height} - window.h, 0));
      }
      window.x = static_cast<int32_t>(x);
      window.y = static_cast<int32_t>(y);
    }
    if (command == "resize_pet_window") {
      window.w = static_cast<uint32_t>(args.at("width").get<int>() * window.scaleFactor);
      window.h = static_cast<uint32_t>(args.at("height").get<int>() * window.scaleFactor);
    }
    return Json(nullptr);
  }
};

// Owns the ports and one created scene; moves time the way the frame driver does.
struct SceneRig {
  FakePorts ports;
  std::unique_ptr<PetScene> scene;
  int wakes = 0;  // times run() woke the scene

  explicit SceneRig(PreparedPetPackage package = shippedPackage(), bool create = true) {
    scene = std::make_unique<PetScene>(std::move(package), ports);
    if (create) {
      auto r = scene->create();
      EXPECT_TRUE(r.ok()) << r.error();
      ports.settle();
    }
  }

  // Moves both clocks forward by `ms`, waking the scene exactly when it asks to be woken.
  // withFrames=false skips pure animation frames (long simulations).
  void run(double ms, bool withFrames = true) {
    const double end = ports.scene + ms;
    for (int guard = 0; guard < 50'000'000; ++guard) {
      ports.settle();
      auto wake = scene->msUntilNextWake(withFrames);
      double step = wake ? std::max(*wake, 0.0) : end - ports.scene;
      if (ports.scene + step > end) step = end - ports.scene;
      ports.scene += step;
      ports.wall += step;
      if (step > 0 || (wake && *wake <= 0)) {
        ++wakes;
        scene->advance();
      }
      ports.settle();
      if (ports.scene >= end) return;
    }
    ADD_FAILURE() << "the scene kept asking to be woken at the same time";
  }

  void deviceEvent(const std::string& kind, const Json& value) {
    ports.emit("device-changed", Json{{"kind", kind}, {"value", value}});
    ports.settle();
  }
  void key() { deviceEvent("keyboardPress", "KeyA"); }
  void click(const std::string& button = "Left") { deviceEvent("mousePress", button); }
  void move(double x, double y) { deviceEvent("mouseMove", Json{{"x", x}, {"y", y}}); }

  const std::string& state() const { return scene->currentState(); }
};

}  // namespace tibbly::ui::scene::testing
