#include "ui/shared/preferences.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>

#include "shell/files/atomic_file.h"

namespace tibbly::ui {

namespace {

// What every step needs, copied so that no step depends on the caller's client staying alive.
struct Port {
  bridge::PageContext context;

  explicit Port(const BridgeClient& client) : context(client.context()) {}
  bool inShell() const { return context.bridge != nullptr; }

  void later(std::function<void()> fn) const {
    if (context.bridge) {
      context.bridge->executor().postToMain(std::move(fn));
    } else {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    }
  }

  std::string detachedFile() const { return context.appDataDir + "/kipper-settings.json"; }

  // Detached without a data folder there is no file: the entry lives as long as the process.
  static std::string& detachedMemory() {
    static std::string text;
    return text;
  }

  // The stored object, or an empty one.
  Expected<Json> load() const {
    if (inShell()) {
      if (!context.preferences) return fail("preferences store is unavailable");
      auto store = context.preferences->store();
      if (!store) return fail(store.error());
      return (*store)->entries();
    }
    std::string text;
    if (context.appDataDir.empty()) {
      text = detachedMemory();
    } else {
      auto bytes = files::readFileIfExists(detachedFile(), preferences::kSettingsFileLimit);
      if (!bytes) return fail(bytes.error());
      if (*bytes) text = **bytes;
    }
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    return parsed.is_object() ? parsed : Json::object();
  }

  Expected<void> store(const std::string& key, const Json& value) const {
    if (inShell()) {
      if (!context.preferences) return fail("preferences store is unavailable");
      auto store = context.preferences->store();
      if (!store) return fail(store.error());
      (*store)->set(key, value);
      return {};
    }
    auto object = load();
    if (!object) return fail(object.error());
    (*object)[key] = value;
    const std::string text = object->dump(-1, ' ', false, Json::error_handler_t::replace);
    if (context.appDataDir.empty()) {
      detachedMemory() = text;
      return {};
    }
    if (auto r = files::createDirectories(context.appDataDir, 0700); !r) return r;
    return files::writeFileAtomically(detachedFile(), text, 0600);
  }

  void invoke(const std::string& name, const Json& args, std::function<void(Expected<void>)> done) const {
    BridgeClient(context).invokeCommand(name, args, [done = std::move(done)](const Expected<Json>& r) {
      if (r) {
        done({});
      } else {
        done(fail(r.error()));
      }
    });
  }

  void broadcast(const std::string& name, const Json& payload) const { BridgeClient(context).emitEvent(name, payload); }
};

template <typename T>
void finish(const Port& port, std::function<void(Expected<T>)> done, Expected<T> result) {
  if (!done) return;
  port.later([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

template <typename T>
std::function<void(Expected<T>)> orNothing(std::function<void(Expected<T>)> done) {
  return done ? std::move(done) : [](Expected<T>) {};
}

bool oneOf(const Json& v, std::initializer_list<const char*> allowed) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  for (const char* a : allowed) {
    if (s == a) return true;
  }
  return false;
}

}  // namespace

const Preferences& preferenceDefaults() {
  static const Preferences defaults;
  return defaults;
}

Preferences decodePreferences(const Json& stored) {
  Preferences p = preferenceDefaults();
  if (!stored.is_object()) return p;
  auto member = [&](const char* key) -> const Json* {
    auto it = stored.find(key);
    return it == stored.end() ? nullptr : &*it;
  };
  if (auto* v = member("sizePreset"); v && oneOf(*v, {"S", "M", "L"})) p.sizePreset = v->get<std::string>();
  if (auto* v = member("autoStart"); v && v->is_boolean()) p.autoStart = v->get<bool>();
  if (auto* v = member("selectedPetId"); v && v->is_string()) p.selectedPetId = v->get<std::string>();
  if (auto* v = member("position"); v && v->is_object()) {
    auto x = v->find("x");
    auto y = v->find("y");
    if (x != v->end() && y != v->end() && x->is_number() && y->is_number()) {
      const double px = x->get<double>(), py = y->get<double>();
      if (std::isfinite(px) && std::isfinite(py)) p.position = PetWindowPosition{px, py};
    }
  }
  if (auto* v = member("onboardingSeen"); v && v->is_boolean()) p.onboardingSeen = v->get<bool>();
  if (auto* v = member("languagePreference"); v && oneOf(*v, {"system", "zh", "en"})) {
    p.languagePreference = v->get<std::string>();
  }
  if (auto* v = member("walkOnWindows"); v && v->is_boolean()) p.walkOnWindows = v->get<bool>();
  return p;
}

void readPreferences(BridgeClient& client, std::function<void(Expected<Preferences>)> done) {
  const Port port(client);
  auto stored = port.load();
  finish<Preferences>(port, std::move(done), stored ? Expected<Preferences>(decodePreferences(*stored))
                                                    : Expected<Preferences>(fail(stored.error())));
}

void writePreference(BridgeClient& client, const std::string& key, const Json& value,
                     std::function<void(Expected<void>)> done) {
  const Port port(client);
  finish<void>(port, std::move(done), port.store(key, value));
}

void savePetWindowPosition(BridgeClient& client, PetWindowPosition position, std::function<void(Expected<void>)> done) {
  // Window positions are whole pixels: keep them as 1520, not 1520.0, in the file.
  auto coordinate = [](double v) -> Json {
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9.0e15) return static_cast<int64_t>(v);
    return v;
  };
  writePreference(client, "position", Json{{"x", coordinate(position.x)}, {"y", coordinate(position.y)}},
                  std::move(done));
}

void loadPetWindowPosition(BridgeClient& client, std::function<void(Expected<std::optional<PetWindowPosition>>)> done) {
  readPreferences(client, [done = orNothing(std::move(done))](Expected<Preferences> p) {
    if (!p) return done(fail(p.error()));
    done(p->position);
  });
}

void isOnboardingSeen(BridgeClient& client, std::function<void(Expected<bool>)> done) {
  readPreferences(client, [done = orNothing(std::move(done))](Expected<Preferences> p) {
    if (!p) return done(fail(p.error()));
    done(p->onboardingSeen);
  });
}

void markOnboardingSeen(BridgeClient& client, std::function<void(Expected<void>)> done) {
  writePreference(client, "onboardingSeen", true, std::move(done));
}

void readSelectedPetId(BridgeClient& client, std::function<void(Expected<std::string>)> done) {
  readPreferences(client, [done = orNothing(std::move(done))](Expected<Preferences> p) {
    if (!p) return done(fail(p.error()));
    done(p->selectedPetId);
  });
}

void writeSelectedPetId(BridgeClient& client, const std::string& id, std::function<void(Expected<void>)> done) {
  writePreference(client, "selectedPetId", id, std::move(done));
}

void hydrateFromPreferences(BridgeClient& client, const std::shared_ptr<SharedUiState>& state,
                            std::function<void(Expected<void>)> done) {
  const Port port(client);
  std::weak_ptr<SharedUiState> weak = state;
  readPreferences(client, [port, weak, done = orNothing(std::move(done))](Expected<Preferences> p) {
    if (!p) return done(fail(p.error()));
    bool autoStart = p->autoStart;
    // The system's registration is the truth; the stored flag only stands in when it cannot say.
    if (port.inShell() && port.context.autostart) {
      if (auto enabled = port.context.autostart->isEnabled()) autoStart = *enabled;
    }
    if (auto s = weak.lock()) s->hydrate({p->sizePreset, autoStart, p->languagePreference});
    port.invoke("set_app_language", Json{{"preference", p->languagePreference}}, done);
  });
}

void changeSizePreset(BridgeClient& client, const std::shared_ptr<SharedUiState>& state, const std::string& preset,
                      std::function<void(Expected<void>)> done) {
  const Port port(client);
  state->setSizePreset(preset);
  writePreference(client, "sizePreset", preset, [port, preset, done = orNothing(std::move(done))](Expected<void> r) {
    if (!r) return done(r);
    port.broadcast("settings-changed", Json{{"sizePreset", preset}});
    done({});
  });
}

void changeWalkOnWindows(BridgeClient& client, bool flag, std::function<void(Expected<void>)> done) {
  const Port port(client);
  writePreference(client, "walkOnWindows", flag, [port, flag, done = orNothing(std::move(done))](Expected<void> r) {
    if (!r) return done(r);
    port.broadcast("settings-changed", Json{{"walkOnWindows", flag}});
    done({});
  });
}

void changeAutoStart(BridgeClient& client, const std::shared_ptr<SharedUiState>& state, bool flag,
                     std::function<void(Expected<void>)> done) {
  const Port port(client);
  Expected<void> registered;
  if (port.inShell()) {
    if (!port.context.autostart) {
      registered = fail("start at login is unavailable");
    } else {
      registered = flag ? port.context.autostart->enable() : port.context.autostart->disable();
    }
  }
  std::weak_ptr<SharedUiState> weak = state;
  port.later([port, weak, flag, registered, done = orNothing(std::move(done))]() mutable {
    if (!registered) return done(registered);
    if (auto s = weak.lock()) s->setAutoStart(flag);
    finish<void>(port, std::move(done), port.store("autoStart", flag));
  });
}

void changeLanguagePreference(BridgeClient& client, const std::shared_ptr<SharedUiState>& state,
                              const std::string& choice, std::function<void(Expected<void>)> done) {
  const Port port(client);
  state->setLanguagePreference(choice);
  writePreference(client, "languagePreference", choice,
                  [port, choice, done = orNothing(std::move(done))](Expected<void> r) {
                    if (!r) return done(r);
                    port.broadcast("settings-changed", Json{{"languagePreference", choice}});
                    port.invoke("set_app_language", Json{{"preference", choice}}, done);
                  });
}

}  // namespace tibbly::ui
