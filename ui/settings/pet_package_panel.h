#pragma once
// The settings window's package section: the pets with a preview of each, which one is in use,
// import of a package archive and deletion of imported ones, with a notice for every outcome.
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/pet_manifest.h"
#include "format/expected.h"
#include "ui/shared/pet_package_client.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tibbly::ui {

struct PackageActionResult {
  // Declined: the user said no to importing a file the program was asked to open.
  enum class Kind { Busy, Imported, Cancelled, Deleted, Declined };
  Kind kind = Kind::Busy;
  InstalledPetPackage petPackage;  // Imported
  std::string id;                  // Deleted
};

// Import and delete, guarded so that only one runs at a time (a second answers "busy" at once).
class PackageActions {
 public:
  template <typename T>
  using Done = std::function<void(Expected<T>)>;
  struct Ports {
    std::function<void(Done<std::optional<InstalledPetPackage>>)> importPackage;
    std::function<void(Done<std::optional<OpenedPackageInfo>>)> inspectOpened;
    std::function<bool(const OpenedPackageInfo&)> confirmOpened;
    std::function<void(uint32_t ticket, Done<std::optional<InstalledPetPackage>>)> importOpened;
    std::function<void(uint32_t ticket, Done<void>)> dismissOpened;
    std::function<void(const std::string& id, Done<void>)> deletePackage;
    std::function<void(Done<std::string>)> getSelected;
    std::function<void(const std::string& id, Done<void>)> select;
    std::function<void(bool)> setBusy;
  };
  explicit PackageActions(Ports ports) : ports_(std::move(ports)) {}

  void importPackage(Done<PackageActionResult> done);
  // The next file the program was asked to open, once the user confirmed it: the same guard,
  // selection and answers; "cancelled" when none is waiting, "declined" when the user said no.
  void importOpened(Done<PackageActionResult> done);
  void deletePackage(const InstalledPetPackage& package, Done<PackageActionResult> done);
  bool running() const { return running_; }

 private:
  // Runs `work` unless another operation runs; `finish` clears the guard before answering.
  void guarded(Done<PackageActionResult> done,
               const std::function<void(Done<PackageActionResult> finish)>& work);
  // Selects what was installed and answers "imported" (or "cancelled" for nothing).
  void selectInstalled(Expected<std::optional<InstalledPetPackage>> r, Done<PackageActionResult> finish);
  Ports ports_;
  bool running_ = false;
};

class PetPackagePanel final : public QWidget {
  Q_OBJECT
 public:
  struct Notice {
    std::string colour;  // "green" or "red"
    std::string text;
  };
  using Confirm = std::function<bool(QWidget* parent, const QString& text)>;

  PetPackagePanel(bridge::PageContext context, std::string shippedRoot, QWidget* parent = nullptr);
  ~PetPackagePanel() override;

  void retranslate(const std::string& language);
  // The user's answer to the delete question and to importing an opened file; a message box
  // unless replaced (tests).
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

  void refresh(std::function<void(Expected<void>)> done = {});
  void importPackage();
  // Imports every file the program was asked to open, one after the other; waits for a running
  // operation to end first.
  void importOpened();
  void use(const InstalledPetPackage& package);
  void deletePackage(const InstalledPetPackage& package);

  const std::vector<InstalledPetPackage>& packages() const { return packages_; }
  const std::string& selectedId() const { return selectedId_; }
  bool busy() const { return busy_; }
  const std::optional<Notice>& notice() const { return notice_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setNotice(std::optional<Notice> notice);
  void runImport(bool opened);
  void render();
  void rebuildCards();
  void setImportLoading(bool loading);
  void loadPreview(const InstalledPetPackage& package);

  PetPackageClient client_;
  PetSelection selection_;
  bridge::PageContext context_;
  std::string shippedRoot_;
  std::unique_ptr<PackageActions> actions_;
  Confirm confirm_;
  std::string language_ = "en";
  std::vector<InstalledPetPackage> packages_;
  std::string selectedId_;
  std::string failedId_;  // the package that did not finish loading last time, if any
  bool busy_ = false;
  bool refreshedOnce_ = false;
  bool openedWaiting_ = false;
  std::vector<std::string> openedErrors_;  // of the opened files imported so far in this run
  bool refocusImport_ = false;
  std::string cardsSignature_;  // what the cards on screen show
  std::optional<Notice> notice_;
  std::map<std::string, QPixmap> previews_;  // by id and revision
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QLabel* title_ = nullptr;
  QLabel* desc_ = nullptr;
  QFrame* noticeBox_ = nullptr;
  QLabel* noticeTitle_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QPushButton* import_ = nullptr;
  QTimer* spinner_ = nullptr;
  int spinnerStep_ = 0;
};

}  // namespace tibbly::ui
