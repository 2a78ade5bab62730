#include "ui/settings/settings_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "tibbly/identity.h"
#include "ui/settings/pet_package_panel.h"
#include "ui/settings/settings_style.h"
#include "ui/settings/update_section.h"
#include "ui/shared/messages.h"
#include "ui/shared/preferences.h"

Q_LOGGING_CATEGORY(lcSettings, "tibbly.settings")

namespace tibbly::ui {

namespace {

const char* const kLanguageChoices[] = {"system", "zh", "en"};
const char* const kLanguageLabels[] = {"language_system", "language_zh", "language_en"};
const char* const kSizeChoices[] = {"S", "M", "L"};
const char* const kSizeLabels[] = {"settings_size_s", "settings_size_m", "settings_size_l"};

QString qs(const std::string& s) { return QString::fromStdString(s); }

void logFailure(const char* what, const std::string& error) {
  qCWarning(lcSettings).noquote() << "[settings]" << what << QString::fromStdString(error);
}

std::function<void(Expected<void>)> logOnFailure(const char* what) {
  return [what](Expected<void> r) {
    if (!r) logFailure(what, r.error());
  };
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setProperty("role", "divider");
  line->setFrameShape(QFrame::NoFrame);
  line->setFixedHeight(1);
  return line;
}

QLabel* label(QWidget* parent, const char* name, const char* role, bool wrap = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setProperty("role", role);
  l->setWordWrap(wrap);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* role) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setProperty("role", role);
  return b;
}

// A drop-down list of `choices` (the item data; the texts come with the language). Its rows are
// drawn as plain list items, which the style sheet colours; the default menu-like rows lose their
// text where the pointer highlights them.
QComboBox* select(QWidget* parent, const char* name, const char* const (&choices)[3]) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setItemDelegate(new QStyledItemDelegate(c));
  for (const char* choice : choices) c->addItem(QString(), QString(choice));
  return c;
}

}  // namespace

std::string detectPlatform() {
#if defined(Q_OS_MACOS)
  return "macos";
#elif defined(Q_OS_WIN)
  return "windows";
#elif defined(Q_OS_LINUX)
  return "linux";
#else
  return "other";
#endif
}

QString SettingsWindow::diagnosticsLine(const std::string& language, const DeviceDiagnostics& d,
                                        uint64_t frontendKeyboard) {
  return qs("Diagnostics: listening " + translate(language, d.isListening ? "diag_listening_yes" : "diag_listening_no") +
            "; native kbd " + std::to_string(d.keyboardPressCount) + "/" + std::to_string(d.keyboardReleaseCount) +
            "; frontend kbd " + std::to_string(frontendKeyboard));
}

QString SettingsWindow::mouseLine(const std::string& language, const DeviceDiagnostics& d, uint64_t frontendMouse,
                                  const std::string& lastKindSeen) {
  const std::string last = !lastKindSeen.empty()      ? lastKindSeen
                           : !d.lastEventKind.empty() ? d.lastEventKind
                                                      : translate(language, "diag_none");
  return qs("Mouse native " + std::to_string(d.mousePressCount) + "/" + std::to_string(d.mouseReleaseCount) + "/" +
            std::to_string(d.mouseMoveCount) + "; frontend " + std::to_string(frontendMouse) + "; last " + last);
}

SettingsWindow::SettingsWindow(BridgeClient client, std::shared_ptr<SharedUiState> uiState, SettingsOptions options,
                               QWidget* parent)
    : QWidget(parent), client_(std::move(client)), uiState_(std::move(uiState)), options_(std::move(options)) {
  setObjectName("settings-window");
  if (options_.websiteUrl.empty()) options_.websiteUrl = identity::kWebsiteUrl;
  if (options_.contactId.empty()) options_.contactId = identity::kContactId;
  if (options_.profileUrl.empty()) options_.profileUrl = identity::kProfileUrl;
  if (!options_.updater) options_.updater = bridgeUpdater(client_.context());
  // Styled here only: the pet window keeps the plain, transparent look.
  setStyleSheet(settingsStyleSheet());
  setAttribute(Qt::WA_StyledBackground);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("settings-scroll");
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);  // keys go to the controls, not the scroll area
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* column = new QWidget;
  column->setObjectName("settings-column");
  column->setAttribute(Qt::WA_StyledBackground);
  scroll->setWidget(column);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(14);

  // 1. Title
  title_ = label(column, "settings-title", "title");
  layout->addWidget(title_);

  // 2. First-run notice
  onboarding_ = new QFrame(column);
  onboarding_->setObjectName("onboarding-notice");
  onboarding_->setProperty("tone", "blue");
  {
    auto* box = new QVBoxLayout(onboarding_);
    box->setContentsMargins(12, 10, 12, 10);
    onboardingTitle_ = label(onboarding_, "onboarding-title", "section");
    onboardingDesc_ = label(onboarding_, "onboarding-desc", "text", true);
    box->addWidget(onboardingTitle_);
    box->addWidget(onboardingDesc_);
    auto* row = new QHBoxLayout;
    gotIt_ = button(onboarding_, "onboarding-got-it", "small");
    later_ = button(onboarding_, "onboarding-later", "subtle");
    row->addWidget(gotIt_);
    row->addWidget(later_);
    row->addStretch(1);
    box->addLayout(row);
  }
  onboarding_->hide();
  layout->addWidget(onboarding_);
  connect(gotIt_, &QPushButton::clicked, this, [this] {
    std::weak_ptr<bool> alive = alive_;
    markOnboardingSeen(client_, [this, alive](Expected<void> r) {
      if (!r) return logFailure("unable to acknowledge the first-run notice:", r.error());
      if (!alive.lock()) return;
      showOnboarding_ = false;
      render();
    });
  });
  connect(later_, &QPushButton::clicked, this, [this] { hideWindow(); });

  // 3. Language
  layout->addWidget(divider(column));
  languageLabel_ = label(column, "language-title", "section");
  layout->addWidget(languageLabel_);
  language_ = select(column, "language-select", kLanguageChoices);
  layout->addWidget(language_);
  connect(language_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kLanguageChoices))) return;
    changeLanguagePreference(client_, uiState_, kLanguageChoices[index], logOnFailure("unable to change the language:"));
  });

  // 4. Pets
  layout->addWidget(divider(column));
  panel_ = new PetPackagePanel(client_.context(), options_.shippedRoot, column);
  layout->addWidget(panel_);

  // 5. Size and start at login
  layout->addWidget(divider(column));
  sizeLabel_ = label(column, "size-title", "section");
  layout->addWidget(sizeLabel_);
  size_ = select(column, "size-select", kSizeChoices);
  layout->addWidget(size_);
  connect(size_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kSizeChoices))) return;
    changeSizePreset(client_, uiState_, kSizeChoices[index], logOnFailure("unable to change the size:"));
  });
  walkOnWindows_ = new QCheckBox(column);
  walkOnWindows_->setObjectName("walk-on-windows-switch");
  layout->addWidget(walkOnWindows_);
  connect(walkOnWindows_, &QCheckBox::clicked, this, [this](bool on) {
    walkOnWindowsOn_ = on;
    changeWalkOnWindows(client_, on, [this, on, alive = std::weak_ptr<bool>(alive_)](Expected<void> r) {
      if (r) return;
      logFailure("unable to change walking on windows:", r.error());
      if (!alive.lock()) return;
      walkOnWindowsOn_ = !on;  // not stored: show what is
      render();
    });
  });
  autostart_ = new QCheckBox(column);
  autostart_->setObjectName("autostart-switch");
  layout->addWidget(autostart_);
  connect(autostart_, &QCheckBox::clicked, this, [this](bool on) {
    std::weak_ptr<bool> alive = alive_;
    changeAutoStart(client_, uiState_, on, [this, alive](Expected<void> r) {
      if (!r) logFailure("unable to change start at login:", r.error());
      // A refusal leaves the state as it was: show that again.
      if (alive.lock()) render();
    });
  });

  // 6. Keyboard and mouse
  layout->addWidget(divider(column));
  keyboardLabel_ = label(column, "keyboard-title", "section");
  layout->addWidget(keyboardLabel_);
  status_ = label(column, "device-status", "dim", true);
  layout->addWidget(status_);
  diagLine_ = label(column, "diag-keyboard", "small-dim", true);
  mouseLine_ = label(column, "diag-mouse", "small-dim", true);
  errorLine_ = label(column, "diag-error", "small-error", true);
  layout->addWidget(diagLine_);
  layout->addWidget(mouseLine_);
  layout->addWidget(errorLine_);
  privacyRow_ = new QWidget(column);
  {
    auto* row = new QHBoxLayout(privacyRow_);
    row->setContentsMargins(0, 0, 0, 0);
    openAccessibility_ = button(privacyRow_, "open-accessibility", "small");
    openInputMonitoring_ = button(privacyRow_, "open-input-monitoring", "small");
    row->addWidget(openAccessibility_);
    row->addWidget(openInputMonitoring_);
    row->addStretch(1);
  }
  layout->addWidget(privacyRow_);
  privacyRow_->setVisible(options_.platform == "macos");
  for (auto [b, pane] : {std::pair{openAccessibility_, "accessibility"}, std::pair{openInputMonitoring_, "input_monitoring"}}) {
    connect(b, &QPushButton::clicked, this, [this, pane = std::string(pane)] {
      client_.invokeCommand("open_macos_privacy_settings", Json{{"pane", pane}}, [](const Expected<Json>& r) {
        if (!r) logFailure("unable to open the privacy settings:", r.error());
      });
    });
  }
  tip_ = label(column, "keyboard-tip", "small-dim", true);
  layout->addWidget(tip_);
  blocked_ = new QFrame(column);
  blocked_->setObjectName("keyboard-blocked");
  blocked_->setProperty("tone", "red");
  {
    auto* box = new QVBoxLayout(blocked_);
    box->setContentsMargins(12, 10, 12, 10);
    blockedTitle_ = label(blocked_, "keyboard-blocked-title", "section");
    blockedText_ = label(blocked_, "keyboard-blocked-text", "text", true);
    box->addWidget(blockedTitle_);
    box->addWidget(blockedText_);
  }
  layout->addWidget(blocked_);

  // 7. Updates
  layout->addWidget(divider(column));
  update_ = new UpdateSection(client_.context(), options_.updater, column);
  layout->addWidget(update_);

  // 8. About
  layout->addWidget(divider(column));
  aboutLabel_ = label(column, "about-title", "section");
  layout->addWidget(aboutLabel_);
  version_ = label(column, "about-version", "text");
  layout->addWidget(version_);
  {
    auto* row = new QHBoxLayout;
    website_ = button(column, "visit-website", "small");
    notices_ = button(column, "third-party-notices", "small");
    row->addWidget(website_);
    row->addWidget(notices_);
    row->addStretch(1);
    layout->addLayout(row);
  }
  {
    auto* row = new QHBoxLayout;
    contact_ = label(column, "contact-id", "text");
    contact_->setText(qs("WeChat: " + options_.contactId));
    copy_ = button(column, "copy-contact", "small");
    follow_ = button(column, "follow-profile", "small");
    row->addWidget(contact_);
    row->addWidget(copy_);
    row->addWidget(follow_);
    row->addStretch(1);
    layout->addLayout(row);
  }
  connect(website_, &QPushButton::clicked, this, [this] { client_.openExternalUrl(options_.websiteUrl); });
  connect(follow_, &QPushButton::clicked, this, [this] { client_.openExternalUrl(options_.profileUrl); });
  connect(notices_, &QPushButton::clicked, this, [this] {
    client_.invokeCommand("open_third_party_notices", Json::object(), [](const Expected<Json>& r) {
      if (!r) logFailure("unable to open the notices:", r.error());
    });
  });
  connect(copy_, &QPushButton::clicked, this, [this] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return logFailure("unable to copy:", "no clipboard");
    clipboard->setText(qs(options_.contactId));
    contactCopied_ = true;
    render();
    // Each press has its own timer; the first to expire clears the confirmation.
    QTimer::singleShot(options_.copiedConfirmationMs, this, [this] {
      contactCopied_ = false;
      render();
    });
  });

  // 9. Close
  layout->addStretch(1);
  close_ = button(column, "settings-close", "primary");
  layout->addWidget(close_, 0, Qt::AlignRight);
  connect(close_, &QPushButton::clicked, this, [this] { hideWindow(); });

  // Mount: version, first-run notice, device events, diagnostics poll, update trigger.
  appVersion_ = client_.getAppVersion();
  if (appVersion_.empty()) appVersion_ = "unknown";
  readPreferences(client_, [this, alive = std::weak_ptr<bool>(alive_)](Expected<Preferences> p) {
    if (!p || !alive.lock()) return;
    walkOnWindowsOn_ = p->walkOnWindows;
    render();
  });
  isOnboardingSeen(client_, [this, alive = std::weak_ptr<bool>(alive_)](Expected<bool> seen) {
    if (!seen) return logFailure("unable to read the first-run notice:", seen.error());
    if (!alive.lock()) return;
    showOnboarding_ = !*seen;
    render();
  });
  client_.listenEvent("device-changed", [this](const Json& event) {
    // Events stream in while the pointer moves: only the diagnostics lines change, so only they are
    // redrawn, and the shared state is told once.
    if (uiState_->get().deviceAccess != "active") uiState_->setDeviceAccess("active");
    const std::string kind = event.is_object() && event.value("kind", Json()).is_string() ? event["kind"].get<std::string>() : "";
    lastKindSeen_ = kind;
    if (kind == "keyboardPress" || kind == "keyboardRelease") {
      ++frontendKeyboard_;
    } else {
      ++frontendMouse_;
    }
    renderDiagnostics();
  });
  client_.listenEvent("device-error", [this](const Json&) { uiState_->setDeviceAccess("unavailable"); });
  client_.listenEvent("trigger-check-update", [this](const Json&) { update_->check(); });
  client_.listenEvent("pet-package-opened", [this](const Json&) { panel_->importOpened(); });
  // Polled while the window is on screen, from its first moment; a hidden window asks for nothing.
  poll_ = new QTimer(this);
  poll_->setInterval(options_.diagnosticsIntervalMs);
  connect(poll_, &QTimer::timeout, this, [this] { pollDiagnostics(); });

  unsubscribeState_ = uiState_->subscribe([this](const UiStateRecord&, const UiStateRecord&) { render(); });
  render();
}

SettingsWindow::~SettingsWindow() {
  *alive_ = false;
  if (unsubscribeState_) unsubscribeState_();
}

void SettingsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  poll_->stop();
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!poll_->isActive()) {
    pollDiagnostics();
    poll_->start();
  }
  // The window opens on its main choice; the notice's buttons are a Tab away.
  if (!focusWidget() || focusWidget() == gotIt_) language_->setFocus();
}

void SettingsWindow::pollDiagnostics() {
  std::weak_ptr<bool> alive = alive_;
  client_.invokeCommand("get_device_diagnostics", Json::object(), [this, alive](const Expected<Json>& r) {
    if (!r) return logFailure("diagnostics poll failed:", r.error());
    if (r->is_null() || !alive.lock()) return;
    auto d = deviceDiagnosticsFromJson(*r);
    if (!d) return logFailure("diagnostics poll failed:", d.error());
    diagnostics_ = *d;
    renderDiagnostics();
  });
}

void SettingsWindow::hideWindow() {
  client_.invokeCommand("hide_settings", Json::object(), [](const Expected<Json>& r) {
    if (!r) logFailure("unable to hide the settings window:", r.error());
  });
}

std::string SettingsWindow::variant(const std::string& key) const {
  if (options_.platform == "macos") return key;
  if (options_.platform == "linux") return key + "_linux";
  return key + "_windows";  // Windows, and any other system
}

void SettingsWindow::render() {
  const UiStateRecord& s = uiState_->get();
  const std::string& lang = s.language;
  auto t = [&](const std::string& key, const Placeholders& values = {}) { return qs(translate(lang, key, values)); };

  title_->setText(t("settings_title"));
  onboarding_->setVisible(showOnboarding_);
  onboardingTitle_->setText(t("onboarding_title"));
  onboardingDesc_->setText(t(variant("onboarding_desc")));
  gotIt_->setText(t("got_it"));
  later_->setText(t("later"));

  languageLabel_->setText(t("language_title"));
  {
    const QSignalBlocker block(language_);
    for (int i = 0; i < language_->count(); ++i) language_->setItemText(i, t(kLanguageLabels[i]));
    language_->setCurrentIndex(language_->findData(qs(s.languagePreference)));
  }
  panel_->retranslate(lang);

  sizeLabel_->setText(t("settings_size"));
  {
    const QSignalBlocker block(size_);
    for (int i = 0; i < size_->count(); ++i) size_->setItemText(i, t(kSizeLabels[i]));
    size_->setCurrentIndex(size_->findData(qs(s.sizePreset)));
  }
  walkOnWindows_->setText(t("settings_walk_on_windows"));
  {
    const QSignalBlocker block(walkOnWindows_);
    walkOnWindows_->setChecked(walkOnWindowsOn_);
  }
  autostart_->setText(t("settings_autostart"));
  {
    const QSignalBlocker block(autostart_);
    autostart_->setChecked(s.autoStart);
  }

  keyboardLabel_->setText(t("settings_keyboard"));
  renderDiagnostics();
  openAccessibility_->setText(t("open_accessibility"));
  openInputMonitoring_->setText(t("open_input_monitoring"));
  tip_->setText(t(variant("keyboard_reinstall_tip")));
  blockedTitle_->setText(t("keyboard_blocked_title"));
  blockedText_->setText(t(variant("keyboard_mouse_ok_kbd_zero")));

  update_->retranslate(lang);

  aboutLabel_->setText(t("about_title"));
  version_->setText(t("version", {{"{v}", appVersion_}}));
  website_->setText(t("visit_website"));
  notices_->setText(t("third_party_notices"));
  copy_->setText(t(contactCopied_ ? "wechat_copied" : "copy_wechat"));
  follow_->setText(t("follow_on_x"));
  close_->setText(t("close"));
}

void SettingsWindow::renderDiagnostics() {
  const UiStateRecord& s = uiState_->get();
  const std::string& lang = s.language;
  if (s.deviceAccess == "active") {
    status_->setText(qs(translate(lang, "device_active")));
  } else if (s.deviceAccess == "unavailable") {
    status_->setText(qs(translate(lang, variant("device_unavailable"))));
  } else {
    status_->setText(qs(translate(lang, variant("keyboard_waiting"))));
  }
  setRole(status_, s.deviceAccess == "unavailable" ? "error" : "dim");
  diagLine_->setText(diagnosticsLine(lang, diagnostics_, frontendKeyboard_));
  mouseLine_->setText(mouseLine(lang, diagnostics_, frontendMouse_, lastKindSeen_));
  errorLine_->setText(qs("hook error: " + diagnostics_.lastError));
  errorLine_->setVisible(!diagnostics_.lastError.empty());
  const bool keyboardBlocked = diagnostics_.mouseMoveCount > 0 && diagnostics_.keyboardPressCount == 0 &&
                               diagnostics_.keyboardReleaseCount == 0;
  blocked_->setVisible(keyboardBlocked);
}

}  // namespace tibbly::ui
