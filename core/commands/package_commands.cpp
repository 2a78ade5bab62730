#include "core/commands/package_commands.h"

#include <QUrl>
#include <algorithm>
#include <exception>

namespace tibbly::core {

Expected<void> validate_package_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string component = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = component.find_last_of('.');
  std::string extension;
  if (dot != std::string::npos && dot != 0) extension = component.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  if (extension != "tibbly") return fail("role package must use .tibbly extension: " + path);
  return {};
}

namespace {

Expected<Json> install_chosen(const std::string& path, packages::PetPackageStore& store) {
  if (auto r = validate_package_extension(path); !r) return fail(r.error());
  auto installed = store.install_archive(path);
  if (!installed) return fail(installed.error());
  return toJson(*installed);
}

}  // namespace

Expected<Json> import_pet_package(platform::Dialogs& dialogs, packages::PetPackageStore& store) {
  auto chosen = dialogs.openFile("Tibbly Character", {"tibbly"});
  if (!chosen) return fail(chosen.error());
  if (!*chosen) return Json(nullptr);
  const QUrl url(QString::fromStdString(**chosen));
  if (!url.isLocalFile()) return fail("selected role package is not a local file");
  return install_chosen(url.toLocalFile().toStdString(), store);
}

Expected<Json> inspect_opened_pet_package(OpenedPackages& opened, packages::PetPackageStore& store) {
  const std::optional<OpenedPackages::File> next = opened.peek();
  if (!next) return Json(nullptr);
  // Whatever goes wrong, the file leaves the queue with its error: left at the front, it would be
  // asked about again and again.
  auto preview = [&]() -> Expected<packages::PetPackageStore::ArchivePreview> {
    try {
      if (auto r = validate_package_extension(next->path); !r) return fail(r.error());
      return store.preview_archive(next->path);
    } catch (const std::exception& e) {
      return fail(e.what());
    } catch (...) {
      return fail("unable to read the opened role package");
    }
  }();
  if (!preview) {
    (void)opened.take(next->ticket);  // nothing to ask about: the error is the answer
    return fail(preview.error());
  }
  const PetManifest& m = preview->manifest;
  return Json{{"ticket", next->ticket},
              {"id", m.id},
              {"name", m.name},
              {"author", m.author},
              {"license", m.license},
              {"installedName", preview->installedName ? Json(*preview->installedName) : Json(nullptr)}};
}

Expected<Json> import_opened_pet_package(OpenedPackages& opened, packages::PetPackageStore& store, uint32_t ticket) {
  const std::optional<std::string> path = opened.take(ticket);
  if (!path) return fail("the opened role package is no longer waiting");
  return install_chosen(*path, store);
}

void registerPackageCommands(bridge::Bridge& bridge, platform::Platform& platform, packages::PetPackageStore& store,
                             OpenedPackages& opened) {
  // Listing validates every atlas in full: on the pool, so the pet and the menus never wait for it.
  bridge.registerCommand({"list_pet_packages", {}, bridge::RunsOn::TaskPool,
                          [&store](const bridge::Arguments&) -> Expected<Json> {
                            auto list = store.list();
                            if (!list) return fail(list.error());
                            Json out = Json::array();
                            for (const auto& p : *list) out.push_back(toJson(p));
                            return out;
                          }});
  bridge.registerCommand({"delete_pet_package",
                          {{"id", bridge::ArgType::String}},
                          bridge::RunsOn::MainThread,
                          [&store](const bridge::Arguments& a) -> Expected<Json> {
                            auto r = store.delete_installed(a.string("id"));
                            if (!r) return fail(r.error());
                            return Json(nullptr);
                          }});
  bridge.registerCommand({"import_pet_package", {}, bridge::RunsOn::TaskPool,
                          [&platform, &store](const bridge::Arguments&) -> Expected<Json> {
                            if (!platform.dialogs) return fail("no file dialog on this platform");
                            return import_pet_package(*platform.dialogs, store);
                          }});
  // Unpacks the archive to read its pet.json: on the pool.
  bridge.registerCommand({"inspect_opened_pet_package", {}, bridge::RunsOn::TaskPool,
                          [&opened, &store](const bridge::Arguments&) -> Expected<Json> {
                            return inspect_opened_pet_package(opened, store);
                          }});
  bridge.registerCommand({"import_opened_pet_package",
                          {{"ticket", bridge::ArgType::U32}},
                          bridge::RunsOn::TaskPool,
                          [&opened, &store](const bridge::Arguments& a) -> Expected<Json> {
                            return import_opened_pet_package(opened, store, a.u32("ticket"));
                          }});
  bridge.registerCommand({"dismiss_opened_pet_package",
                          {{"ticket", bridge::ArgType::U32}},
                          bridge::RunsOn::MainThread,
                          [&opened](const bridge::Arguments& a) -> Expected<Json> {
                            (void)opened.take(a.u32("ticket"));
                            return Json(nullptr);
                          }});
}

}  // namespace tibbly::core
