#include "ui/settings/pet_package_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "format/bounded_json.h"
#include "ui/pet/atlas_loader.h"
#include "ui/pet/load_guard.h"
#include "ui/pet/pet_window_root.h"
#include "ui/settings/plain_text.h"
#include "ui/settings/settings_style.h"
#include "ui/shared/messages.h"

Q_LOGGING_CATEGORY(lcPackages, "tibbly.settings.packages")

namespace tibbly::ui {

namespace {

constexpr int kPreviewSize = 40;
constexpr int kSpinnerSteps = 12;

// One frame of the import button's busy spinner: an open ring turned by `step` twelfths.
QIcon spinnerIcon(int step, int size, qreal dpr) {
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor("#1c7ed6"), std::max(1.5, size / 8.0));
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const qreal inset = pen.widthF();
  const QRectF ring(inset, inset, size - 2 * inset, size - 2 * inset);
  painter.drawArc(ring, -step * 360 * 16 / kSpinnerSteps, 270 * 16);
  return QIcon(pixmap);
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// The package's first idle frame, fitted into a square of `pixels`; null when it cannot be cut.
QImage idlePreview(const std::string& atlasPath, const std::string& atlasJson, PetManifest manifest, int pixels) {
  auto idle = manifest.states.find("idle");
  if (idle == manifest.states.end() || idle->second.frames.empty() || manifest.frame.height == 0) return {};
  const auto parsed = parseBoundedJson(atlasJson, atlasShape());
  if (!parsed) return {};
  auto atlas = atlasFromJson(*parsed);
  if (!atlas) return {};
  const std::string frameName = idle->second.frames.front();
  PetAnimation only = idle->second;
  only.frames = {frameName};
  manifest.states = {{"idle", only}};
  const double scale = static_cast<double>(pixels) / std::max(manifest.frame.width, manifest.frame.height);
  auto loaded = loadAtlas(atlasPath, manifest, *atlas, scale);
  if (!loaded) return {};
  auto frame = loaded->frames.find(frameName);
  if (frame == loaded->frames.end() || frame->second.image.isNull()) return {};
  QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  const int w = static_cast<int>(manifest.frame.width * scale), h = static_cast<int>(manifest.frame.height * scale);
  painter.drawImage(QPoint((pixels - w) / 2, (pixels - h) / 2) + frame->second.offset, frame->second.image);
  return out;
}

}  // namespace

// ---- guarded actions ----

void PackageActions::guarded(Done<PackageActionResult> done,
                             const std::function<void(Done<PackageActionResult> finish)>& work) {
  if (running_) {
    return done(PackageActionResult{});  // busy
  }
  running_ = true;
  if (ports_.setBusy) ports_.setBusy(true);
  work([this, done](Expected<PackageActionResult> r) {
    running_ = false;
    if (ports_.setBusy) ports_.setBusy(false);
    done(std::move(r));
  });
}

void PackageActions::importPackage(Done<PackageActionResult> done) {
  guarded(std::move(done), [this](Done<PackageActionResult> finish) {
    ports_.importPackage([this, finish](Expected<std::optional<InstalledPetPackage>> r) { selectInstalled(std::move(r), finish); });
  });
}

void PackageActions::importOpened(Done<PackageActionResult> done) {
  guarded(std::move(done), [this](Done<PackageActionResult> finish) {
    ports_.inspectOpened([this, finish](Expected<std::optional<OpenedPackageInfo>> r) {
      if (!r) return finish(fail(r.error()));
      if (!*r) return finish(PackageActionResult{PackageActionResult::Kind::Cancelled, {}, {}});
      const OpenedPackageInfo info = **r;
      // Someone else's file reached us by a double click or another start: install it only when
      // the user, told what it is, says so.
      if (!ports_.confirmOpened(info)) {
        return ports_.dismissOpened(info.ticket, [finish](Expected<void> d) {
          if (!d) return finish(fail(d.error()));
          finish(PackageActionResult{PackageActionResult::Kind::Declined, {}, {}});
        });
      }
      ports_.importOpened(info.ticket, [this, finish](Expected<std::optional<InstalledPetPackage>> installed) {
        selectInstalled(std::move(installed), finish);
      });
    });
  });
}

void PackageActions::selectInstalled(Expected<std::optional<InstalledPetPackage>> r, Done<PackageActionResult> finish) {
  if (!r) return finish(fail(r.error()));
  if (!*r) return finish(PackageActionResult{PackageActionResult::Kind::Cancelled, {}, {}});
  InstalledPetPackage installed = **r;
  ports_.select(installed.id, [finish, installed](Expected<void> s) {
    if (!s) return finish(fail(s.error()));
    finish(PackageActionResult{PackageActionResult::Kind::Imported, installed, {}});
  });
}

void PackageActions::deletePackage(const InstalledPetPackage& package, Done<PackageActionResult> done) {
  if (package.builtIn) return done(fail("Built-in pet package cannot be deleted: " + package.id));
  const std::string id = package.id;
  guarded(std::move(done), [this, id](Done<PackageActionResult> finish) {
    auto remove = [this, id, finish] {
      ports_.deletePackage(id, [id, finish](Expected<void> r) {
        if (!r) return finish(fail(r.error()));
        finish(PackageActionResult{PackageActionResult::Kind::Deleted, {}, id});
      });
    };
    ports_.getSelected([this, id, finish, remove](Expected<std::string> selected) {
      if (!selected) return finish(fail(selected.error()));
      if (*selected != id) return remove();
      // Move the pet off the package first, so the pet window never shows a deleted one.
      ports_.select("zizer-izuzari", [finish, remove](Expected<void> s) {
        if (!s) return finish(fail(s.error()));
        remove();
      });
    });
  });
}

// ---- panel ----

PetPackagePanel::PetPackagePanel(bridge::PageContext context, std::string shippedRoot, QWidget* parent)
    : QWidget(parent), client_(context, shippedRoot), selection_(context), context_(context),
      shippedRoot_(std::move(shippedRoot)) {
  setObjectName("pet-package-panel");
  confirm_ = [](QWidget* parent, const QString& text) { return askPlainQuestion(parent, text); };
  PackageActions::Ports ports;
  ports.importPackage = [this](auto done) { client_.importPackage(std::move(done)); };
  ports.inspectOpened = [this](auto done) { client_.inspectOpenedPackage(std::move(done)); };
  ports.confirmOpened = [this](const OpenedPackageInfo& info) {
    const std::string key = info.installedName ? "pkg_open_confirm_replace" : "pkg_open_confirm";
    const std::string question = translate(
        language_, key, {{"{name}", info.name}, {"{author}", info.author}, {"{installed}", info.installedName.value_or("")}});
    return confirm_(this, qs(question));
  };
  ports.importOpened = [this](uint32_t ticket, auto done) { client_.importOpenedPackage(ticket, std::move(done)); };
  ports.dismissOpened = [this](uint32_t ticket, auto done) { client_.dismissOpenedPackage(ticket, std::move(done)); };
  ports.deletePackage = [this](const std::string& id, auto done) { client_.deletePackage(id, std::move(done)); };
  ports.getSelected = [this](auto done) { selection_.get(std::move(done)); };
  ports.select = [this](const std::string& id, auto done) { selection_.select(id, std::move(done)); };
  ports.setBusy = [this](bool busy) {
    // A disabled button hands the keyboard focus on; give it back to the import button afterwards.
    if (busy) refocusImport_ = import_->hasFocus();
    busy_ = busy;
    render();
    if (!busy && refocusImport_) import_->setFocus(Qt::OtherFocusReason);
    if (!busy && openedWaiting_) QMetaObject::invokeMethod(this, [this] { importOpened(); }, Qt::QueuedConnection);
  };
  actions_ = std::make_unique<PackageActions>(std::move(ports));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  title_ = new QLabel(this);
  title_->setObjectName("pkg-title");
  title_->setProperty("role", "section");
  layout->addWidget(title_);
  desc_ = new QLabel(this);
  desc_->setObjectName("pkg-desc");
  desc_->setProperty("role", "small-dim");
  desc_->setWordWrap(true);
  layout->addWidget(desc_);

  noticeBox_ = new QFrame(this);
  noticeBox_->setObjectName("pkg-notice");
  auto* noticeLayout = new QVBoxLayout(noticeBox_);
  noticeLayout->setContentsMargins(12, 8, 12, 8);
  noticeTitle_ = new QLabel(noticeBox_);
  noticeTitle_->setObjectName("pkg-notice-title");
  noticeTitle_->setProperty("role", "section");
  noticeText_ = new QLabel(noticeBox_);
  noticeText_->setObjectName("pkg-notice-text");
  noticeText_->setWordWrap(true);
  noticeText_->setTextFormat(Qt::PlainText);
  noticeLayout->addWidget(noticeTitle_);
  noticeLayout->addWidget(noticeText_);
  layout->addWidget(noticeBox_);

  cards_ = new QWidget(this);
  cardsLayout_ = new QVBoxLayout(cards_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(6);
  layout->addWidget(cards_);

  auto* row = new QHBoxLayout;
  import_ = new QPushButton(this);
  import_->setObjectName("pkg-import");
  import_->setProperty("role", "xs");
  connect(import_, &QPushButton::clicked, this, [this] { importPackage(); });
  // While an import or deletion runs the button turns a spinner beside its label.
  spinner_ = new QTimer(this);
  spinner_->setInterval(80);
  connect(spinner_, &QTimer::timeout, this, [this] {
    spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSteps;
    import_->setIcon(spinnerIcon(spinnerStep_, import_->iconSize().height(), devicePixelRatioF()));
  });
  row->addWidget(import_);
  row->addStretch(1);
  layout->addLayout(row);
  render();
}

PetPackagePanel::~PetPackagePanel() { *alive_ = false; }

void PetPackagePanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (refreshedOnce_) return;
  refreshedOnce_ = true;
  refresh([this, alive = std::weak_ptr<bool>(alive_)](Expected<void> r) {
    if (alive.lock() && !r) setNotice(Notice{"red", r.error()});
  });
}

void PetPackagePanel::refresh(std::function<void(Expected<void>)> done) {
  // Both reads start together; the answer comes when both are in.
  struct Join {
    std::optional<Expected<std::vector<InstalledPetPackage>>> list;
    std::optional<Expected<std::string>> selected;
  };
  auto join = std::make_shared<Join>();
  std::weak_ptr<bool> alive = alive_;
  auto finish = [this, alive, join, done] {
    if (!join->list || !join->selected || !alive.lock()) return;
    Expected<void> result;
    if (!*join->list) {
      result = fail(join->list->error());
    } else if (!*join->selected) {
      result = fail(join->selected->error());
    } else {
      packages_ = std::move(**join->list);
      selectedId_ = **join->selected;
      failedId_ = PetLoadGuard(context_.appDataDir).failedLastTime().value_or("");
      render();
    }
    if (done) done(result);
  };
  client_.list([join, finish](auto r) {
    join->list = std::move(r);
    finish();
  });
  selection_.get([join, finish](auto r) {
    join->selected = std::move(r);
    finish();
  });
}

void PetPackagePanel::importPackage() { runImport(false); }

void PetPackagePanel::importOpened() {
  openedWaiting_ = actions_->running();
  if (!openedWaiting_) runImport(true);
}

void PetPackagePanel::runImport(bool opened) {
  if (!opened) setNotice(std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  auto done = [this, alive, opened](Expected<PackageActionResult> r) {
    if (!alive.lock()) return;
    if (!r) {
      if (!opened) return setNotice(Notice{"red", r.error()});
      // Several opened files: a failure stays on screen while the others are imported.
      openedErrors_.push_back(r.error());
      setNotice(Notice{"red", joinLines(openedErrors_)});
      return importOpened();  // the next file, if any
    }
    if (r->kind == PackageActionResult::Kind::Declined) return importOpened();  // the next file, if any
    if (r->kind != PackageActionResult::Kind::Imported) {
      if (opened && r->kind == PackageActionResult::Kind::Cancelled) openedErrors_.clear();  // all done
      return;
    }
    const std::string name = r->petPackage.name;
    refresh([this, alive, name, opened](Expected<void> refreshed) {
      if (!alive.lock()) return;
      const std::string imported = translate(language_, "pkg_imported", {{"{name}", name}});
      if (!refreshed) {
        setNotice(Notice{"red", refreshed.error()});
      } else if (opened && !openedErrors_.empty()) {
        setNotice(Notice{"red", joinLines(openedErrors_) + "\n" + imported});
      } else {
        setNotice(Notice{"green", imported});
      }
      if (opened) importOpened();
    });
  };
  if (opened) {
    actions_->importOpened(std::move(done));
  } else {
    actions_->importPackage(std::move(done));
  }
}

void PetPackagePanel::use(const InstalledPetPackage& package) {
  const bool retry = package.id == failedId_;
  if (package.id == selectedId_ && !retry) return;
  setNotice(std::nullopt);
  if (retry) {
    // The next load is a normal attempt again (the selection's broadcast starts it).
    PetLoadGuard(context_.appDataDir).clearFailed();
    failedId_.clear();
  }
  std::weak_ptr<bool> alive = alive_;
  const std::string id = package.id;
  selection_.select(id, [this, alive, id](Expected<void> r) {
    if (!alive.lock()) return;
    if (!r) return setNotice(Notice{"red", r.error()});
    selectedId_ = id;
    render();
  });
}

void PetPackagePanel::deletePackage(const InstalledPetPackage& package) {
  const QString question = qs(translate(language_, "pkg_delete_confirm", {{"{name}", package.name}}));
  if (!confirm_(this, question)) return;
  setNotice(std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  const std::string name = package.name;
  actions_->deletePackage(package, [this, alive, name](Expected<PackageActionResult> r) {
    if (!alive.lock()) return;
    if (r && r->kind != PackageActionResult::Kind::Deleted) return;
    // A failure (of the deletion, or of the refresh after it) is shown after one more refresh; when
    // that one fails too, its error is added to the message.
    auto failed = [this, alive](std::string message) {
      refresh([this, alive, message](Expected<void> again) {
        if (!alive.lock()) return;
        setNotice(Notice{"red", again ? message : message + "; failed to refresh list: " + again.error()});
      });
    };
    if (!r) return failed(r.error());
    refresh([this, alive, name, failed](Expected<void> refreshed) {
      if (!alive.lock()) return;
      if (!refreshed) return failed(refreshed.error());
      setNotice(Notice{"green", translate(language_, "pkg_deleted", {{"{name}", name}})});
    });
  });
}

void PetPackagePanel::setNotice(std::optional<Notice> notice) {
  notice_ = std::move(notice);
  render();
}

void PetPackagePanel::retranslate(const std::string& language) {
  language_ = language;
  render();
}

void PetPackagePanel::render() {
  auto t = [&](const char* key) { return qs(translate(language_, key)); };
  title_->setText(t("pet_title"));
  desc_->setText(t("pet_desc"));
  noticeBox_->setVisible(notice_.has_value());
  if (notice_) {
    noticeBox_->setProperty("tone", qs(notice_->colour));
    noticeBox_->style()->unpolish(noticeBox_);
    noticeBox_->style()->polish(noticeBox_);
    noticeTitle_->setText(t(notice_->colour == "red" ? "pkg_op_failed" : "pkg_op_updated"));
    noticeText_->setText(breakableText(qs(notice_->text)));
  }
  import_->setText(t("pkg_import"));
  import_->setEnabled(!busy_);
  setImportLoading(busy_);
  rebuildCards();
}

void PetPackagePanel::setImportLoading(bool loading) {
  if (import_->property("loading").toBool() == loading) return;
  import_->setProperty("loading", loading);
  if (loading) {
    spinnerStep_ = 0;
    spinner_->start();
    import_->setIcon(spinnerIcon(spinnerStep_, import_->iconSize().height(), devicePixelRatioF()));
  } else {
    spinner_->stop();
    import_->setIcon(QIcon());
  }
}

void PetPackagePanel::rebuildCards() {
  // The window renders for many reasons (language, shared state, busy); rebuilding unchanged cards
  // then could swap a button between its press and its release and lose the click.
  std::string signature = language_ + (busy_ ? "\nbusy\n" : "\nidle\n") + selectedId_ + "\nfailed:" + failedId_;
  for (const InstalledPetPackage& p : packages_) {
    signature += "\n" + p.id + "@" + p.revision + "\t" + p.name + "\t" + p.author + (p.builtIn ? "\tb" : "");
  }
  if (signature == cardsSignature_) return;
  cardsSignature_ = std::move(signature);
  // Old cards go later: this may run inside one of their buttons' click handlers. Taking a card
  // out of the tree changes the child list, so the list is copied first.
  const QObjectList oldCards = cards_->children();
  for (QObject* child : oldCards) {
    if (auto* w = qobject_cast<QWidget*>(child)) {
      w->hide();
      w->setParent(nullptr);  // out of the tree at once, so no lookup finds a stale button
      w->deleteLater();
    }
  }
  std::vector<QWidget*> buttons;
  for (const InstalledPetPackage& p : packages_) {
    auto* card = new QFrame(cards_);
    card->setObjectName(qs("pkg-card-" + p.id));
    card->setProperty("role", "card");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);

    auto* preview = new QLabel(card);
    preview->setObjectName(qs("pkg-preview-" + p.id));
    preview->setFixedSize(kPreviewSize, kPreviewSize);
    const std::string key = p.id + "@" + p.revision;
    if (auto found = previews_.find(key); found != previews_.end()) {
      preview->setPixmap(found->second);
    } else {
      loadPreview(p);
    }
    row->addWidget(preview, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // Names and authors come from the package: plain text, elided to the room there is.
    auto* name = new ElidedLabel(qs(p.name), card);
    name->setObjectName(qs("pkg-name-" + p.id));
    name->setProperty("role", "pkg-name");
    auto* badge = new QLabel(qs(translate(language_, p.builtIn ? "pkg_badge_builtin" : "pkg_badge_imported")), card);
    badge->setObjectName(qs("pkg-badge-" + p.id));
    badge->setProperty("role", "badge");
    badge->setTextFormat(Qt::PlainText);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameRow->addWidget(name);
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    auto* author = new ElidedLabel(qs(p.author), card);
    author->setObjectName(qs("pkg-author-" + p.id));
    author->setProperty("role", "xs-dim");
    text->addLayout(nameRow);
    text->addWidget(author);
    const bool failed = p.id == failedId_;
    if (failed) {
      auto* note = new QLabel(qs(translate(language_, "pkg_failed_last_time")), card);
      note->setObjectName(qs("pkg-failed-" + p.id));
      note->setProperty("role", "xs-dim");
      note->setWordWrap(true);
      text->addWidget(note);
    }
    row->addLayout(text, 1);

    const bool selected = p.id == selectedId_ && !failed;
    auto* use = new QPushButton(qs(translate(language_, selected ? "pkg_using" : "pkg_use")), card);
    use->setObjectName(qs("pkg-use-" + p.id));
    use->setProperty("role", selected ? "xs-filled" : "xs-light");
    use->setEnabled(!busy_ && !selected);
    use->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(use, &QPushButton::clicked, this, [this, p] { this->use(p); });
    row->addWidget(use, 0, Qt::AlignVCenter);
    buttons.push_back(use);
    if (!p.builtIn) {
      auto* remove = new QPushButton(qs(translate(language_, "pkg_delete")), card);
      remove->setObjectName(qs("pkg-delete-" + p.id));
      remove->setProperty("role", "xs-danger");
      remove->setEnabled(!busy_);
      remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      connect(remove, &QPushButton::clicked, this, [this, p] { deletePackage(p); });
      row->addWidget(remove, 0, Qt::AlignVCenter);
      buttons.push_back(remove);
    }
    cardsLayout_->addWidget(card);
  }
  // New widgets join the end of the tab chain; the keyboard should meet them where they are drawn,
  // just before the import button.
  // (setTabOrder ignores widgets that take no focus, so the anchor is the nearest one that does.)
  QWidget* previous = import_->previousInFocusChain();
  while (previous != import_ && previous->focusPolicy() == Qt::NoFocus) previous = previous->previousInFocusChain();
  if (previous == import_) return;
  for (QWidget* button : buttons) {
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
}

void PetPackagePanel::loadPreview(const InstalledPetPackage& package) {
  const std::string key = package.id + "@" + package.revision;
  previews_.emplace(key, QPixmap());  // asked for once; stays empty if it cannot be cut
  auto prepared = preparePetPackage(BridgeClient(context_), package);
  if (!prepared) return;
  const AtlasSources sources(shippedRoot_, context_.appDataDir);
  auto atlasPath = sources.resolve(prepared->atlasUrl);
  if (!atlasPath) return;
  const qreal dpr = devicePixelRatioF();
  const int pixels = static_cast<int>(kPreviewSize * dpr);
  QPointer<PetPackagePanel> self(this);
  const std::string jsonUrl = prepared->atlasJsonUrl;
  const PetManifest manifest = prepared->manifest;
  const std::string path = *atlasPath;
  // Decoding an atlas takes a while: never on the GUI thread.
  QThreadPool::globalInstance()->start([self, sources, jsonUrl, manifest, path, pixels, dpr, key] {
    QImage image;
    try {
      auto json = sources.read(jsonUrl);
      image = json ? idlePreview(path, *json, manifest, pixels) : QImage();
    } catch (const std::exception& e) {  // allocation failure included: no preview, nothing more
      qCDebug(lcPackages) << "preview failed:" << e.what();
    }
    if (image.isNull()) {
      qCDebug(lcPackages) << "no preview for" << key.c_str();
      return;
    }
    image.setDevicePixelRatio(dpr);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, key, image] {
          if (!self) return;
          self->previews_[key] = QPixmap::fromImage(image);
          if (auto* label = self->findChild<QLabel*>(qs("pkg-preview-" + key.substr(0, key.find('@')))))
            label->setPixmap(self->previews_[key]);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tibbly::ui
