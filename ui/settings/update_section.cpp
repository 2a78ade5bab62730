#include "ui/settings/update_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/settings/settings_style.h"
#include "ui/shared/messages.h"

Q_LOGGING_CATEGORY(lcUpdate, "tibbly.settings.update")

namespace tibbly::ui {

namespace {

std::optional<std::string> optionalText(const Json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  return j[key].get<std::string>();
}

class BridgeUpdater final : public UpdaterPort {
 public:
  explicit BridgeUpdater(bridge::PageContext context) : context_(std::move(context)) {}

  void checkForUpdate(std::function<void(Expected<std::optional<UpdateDescriptor>>)> done) override {
    BridgeClient client(context_);
    client.invokeCommand("check_for_update", Json::object(), [done](const Expected<Json>& r) {
      if (!r) return done(fail(r.error()));
      if (r->is_null()) return done(std::optional<UpdateDescriptor>());
      if (!r->is_object() || !(*r)["version"].is_string()) return done(fail("unexpected update description"));
      UpdateDescriptor d;
      d.version = (*r)["version"].get<std::string>();
      d.currentVersion = optionalText(*r, "currentVersion").value_or("");
      d.date = optionalText(*r, "date");
      d.body = optionalText(*r, "body");
      d.install = optionalText(*r, "install").value_or("self");
      d.handle = r->value("handle", Json(nullptr));
      done(std::optional<UpdateDescriptor>(std::move(d)));
    });
  }

  void installUpdate(const UpdateDescriptor& update, std::function<void(const UpdateProgressEvent&)> progress,
                     std::function<void(Expected<void>)> done) override {
    // The client owns the subscription; it is dropped with the client once the install answered.
    auto client = std::make_shared<BridgeClient>(context_);
    const Json handle = update.handle;
    client->listenEvent("update-progress", [handle, progress](const Json& e) {
      if (!e.is_object() || e.value("handle", Json(nullptr)) != handle) return;
      UpdateProgressEvent event;
      const std::string kind = e.value("event", "");
      if (kind == "Started") {
        event.kind = UpdateProgressEvent::Kind::Started;
        if (e.contains("contentLength") && e["contentLength"].is_number_unsigned())
          event.contentLength = e["contentLength"].get<uint64_t>();
      } else if (kind == "Progress") {
        event.kind = UpdateProgressEvent::Kind::Progress;
        event.chunkLength = e.value("chunkLength", uint64_t{0});
      } else if (kind == "Finished") {
        event.kind = UpdateProgressEvent::Kind::Finished;
      } else {
        return;
      }
      progress(event);
    });
    client->invokeCommand("install_update", Json{{"handle", handle}}, [client, done](const Expected<Json>& r) mutable {
      // Progress events were queued before the answer; let them through before dropping them.
      client->context().bridge->executor().postToMain([client, done, r]() mutable {
        client.reset();
        if (!r) return done(fail(r.error()));
        done({});
      });
    });
  }

 private:
  bridge::PageContext context_;
};

class DetachedUpdater final : public UpdaterPort {
 public:
  explicit DetachedUpdater(bridge::PageContext context) : client_(std::move(context)) {}
  void checkForUpdate(std::function<void(Expected<std::optional<UpdateDescriptor>>)> done) override {
    client_.invokeCommand("check_for_update", Json::object(),
                          [done](const Expected<Json>&) { done(std::optional<UpdateDescriptor>()); });
  }
  void installUpdate(const UpdateDescriptor&, std::function<void(const UpdateProgressEvent&)>,
                     std::function<void(Expected<void>)> done) override {
    client_.invokeCommand("install_update", Json::object(),
                          [done](const Expected<Json>&) { done(fail("no updater outside the application")); });
  }

 private:
  BridgeClient client_;
};

}  // namespace

std::shared_ptr<UpdaterPort> bridgeUpdater(const bridge::PageContext& context) {
  if (!context.bridge) return std::make_shared<DetachedUpdater>(context);
  return std::make_shared<BridgeUpdater>(context);
}

int downloadPercent(uint64_t downloaded, uint64_t expected) {
  if (expected == 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(downloaded) / static_cast<double>(expected) * 100.0));
}

UpdateSection::UpdateSection(bridge::PageContext context, std::shared_ptr<UpdaterPort> updater, QWidget* parent)
    : QWidget(parent), client_(std::move(context)), updater_(std::move(updater)) {
  setObjectName("update-section");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  title_ = new QLabel(this);
  title_->setObjectName("update-title");
  title_->setProperty("role", "section");
  title_->setTextFormat(Qt::PlainText);
  layout->addWidget(title_);
  text_ = new QLabel(this);
  text_->setObjectName("update-text");
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);  // the offered version comes from the release server
  layout->addWidget(text_);
  notes_ = new QLabel(this);
  notes_->setObjectName("update-notes");
  notes_->setProperty("role", "small-dim");
  notes_->setWordWrap(true);
  notes_->setTextFormat(Qt::PlainText);
  layout->addWidget(notes_);
  installNote_ = new QLabel(this);
  installNote_->setObjectName("update-install-note");
  installNote_->setProperty("role", "dim");
  installNote_->setWordWrap(true);
  installNote_->setTextFormat(Qt::PlainText);
  layout->addWidget(installNote_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto button = [&](const char* name, const char* role) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setProperty("role", role);
    row->addWidget(b);
    return b;
  };
  check_ = button("update-check", "small");
  install_ = button("update-install", "primary");
  later_ = button("update-later", "subtle");
  relaunch_ = button("update-relaunch", "primary");
  row->addStretch(1);
  layout->addLayout(row);

  connect(check_, &QPushButton::clicked, this, [this] {
    // Outside "idle" this button only returns to idle; the idle one starts a check.
    if (kind_ == Kind::Idle) return check();
    setKind(Kind::Idle);
  });
  connect(later_, &QPushButton::clicked, this, [this] { setKind(Kind::Idle); });
  connect(install_, &QPushButton::clicked, this, [this] { install(); });
  connect(relaunch_, &QPushButton::clicked, this, [this] {
    client_.invokeCommand("restart_app", Json::object(), [](const Expected<Json>& r) {
      if (!r) qCWarning(lcUpdate).noquote() << "[settings] restart failed:" << QString::fromStdString(r.error());
    });
  });
  render();
}

void UpdateSection::check() {
  setKind(Kind::Checking);
  std::weak_ptr<bool> alive = alive_;
  updater_->checkForUpdate([this, alive](Expected<std::optional<UpdateDescriptor>> r) {
    if (!alive.lock()) return;
    if (!r) {
      qCWarning(lcUpdate).noquote() << "[settings] update check failed:" << QString::fromStdString(r.error());
      error_ = r.error();
      return setKind(Kind::Error);
    }
    if (!*r) return setKind(Kind::UpToDate);
    offered_ = std::move(**r);
    setKind(Kind::Available);
  });
}

void UpdateSection::install() {
  if (kind_ != Kind::Available || !offered_ || installing_ || offered_->install != "self") return;
  installing_ = true;
  render();
  downloaded_ = 0;
  expected_ = 0;
  std::weak_ptr<bool> alive = alive_;
  updater_->installUpdate(
      *offered_,
      [this, alive](const UpdateProgressEvent& e) {
        if (!alive.lock()) return;
        switch (e.kind) {
          case UpdateProgressEvent::Kind::Started:
            expected_ = e.contentLength.value_or(0);
            break;
          case UpdateProgressEvent::Kind::Progress:
            downloaded_ += e.chunkLength;
            percent_ = downloadPercent(downloaded_, expected_);
            setKind(Kind::Downloading);
            break;
          case UpdateProgressEvent::Kind::Finished:
            break;
        }
      },
      [this, alive](Expected<void> r) {
        if (!alive.lock()) return;
        installing_ = false;
        if (!r) {
          qCWarning(lcUpdate).noquote() << "[settings] update install failed:" << QString::fromStdString(r.error());
          error_ = r.error();
          return setKind(Kind::Error);
        }
        setKind(Kind::Done);
      });
}

void UpdateSection::setKind(Kind kind) {
  kind_ = kind;
  render();
}

void UpdateSection::retranslate(const std::string& language) {
  language_ = language;
  render();
}

void UpdateSection::render() {
  auto t = [&](const char* key, const Placeholders& values = {}) {
    return QString::fromStdString(translate(language_, key, values));
  };
  title_->setText(t("update_title"));
  check_->setText(t("check_update"));
  install_->setText(t("update_install"));
  later_->setText(t("update_later"));
  relaunch_->setText(t("update_relaunch"));
  const char* textRole = "dim";
  QString text;
  switch (kind_) {
    case Kind::Idle: break;
    case Kind::Checking: text = t("update_checking"); break;
    case Kind::Available: text = t("update_available", {{"{v}", offered_ ? offered_->version : ""}}); textRole = "text"; break;
    case Kind::UpToDate: text = t("update_up_to_date"); break;
    case Kind::Downloading: text = t("update_downloading", {{"{p}", std::to_string(percent_)}}); break;
    case Kind::Done: text = t("update_done"); textRole = "text"; break;
    case Kind::Error: text = t("update_failed"); textRole = "error"; break;
  }
  text_->setText(text);
  text_->setVisible(kind_ != Kind::Idle);
  setRole(text_, textRole);
  const std::string body = kind_ == Kind::Available && offered_ && offered_->body ? *offered_->body : "";
  notes_->setText(QString::fromStdString(body));
  notes_->setVisible(!body.empty());
  check_->setVisible(kind_ == Kind::Idle || kind_ == Kind::UpToDate || kind_ == Kind::Error);
  setRole(check_, kind_ == Kind::Idle ? "small" : "subtle");
  const std::string installer = kind_ == Kind::Available && offered_ ? offered_->install : "self";
  installNote_->setText(installer == "system" ? t("update_by_system")
                        : installer == "self" ? QString()
                                              : t("update_not_self_updating"));
  installNote_->setVisible(installer != "self");
  install_->setVisible(kind_ == Kind::Available && !installing_ && installer == "self");
  later_->setVisible(kind_ == Kind::Available && !installing_);
  relaunch_->setVisible(kind_ == Kind::Done);
}

}  // namespace tibbly::ui
