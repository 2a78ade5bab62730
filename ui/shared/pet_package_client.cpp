#include "ui/shared/pet_package_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include "format/bounded_json.h"
#include "ui/shared/preferences.h"

namespace tibbly::ui {

namespace {

void later(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

Expected<std::vector<InstalledPetPackage>> shippedListing(const std::string& root) {
  QFile file(QString::fromStdString(root + "/pet.json"));
  // A missing file is what a page would see as a 404 answer.
  if (!file.open(QIODevice::ReadOnly)) return fail("Unable to load bundled Zodir manifest: 404");
  const auto parsed = parseBoundedJson(file.readAll().toStdString(), manifestShape());
  if (!parsed) return fail("unable to parse the bundled manifest");
  auto manifest = petManifestFromJson(*parsed);
  if (!manifest) return fail(manifest.error());
  InstalledPetPackage shipped;
  shipped.id = manifest->id;
  shipped.name = manifest->name;
  shipped.author = manifest->author;
  shipped.license = manifest->license;
  shipped.builtIn = true;
  shipped.manifest = *manifest;
  shipped.revision = "bundled";
  return std::vector<InstalledPetPackage>{shipped};
}

}  // namespace

Expected<std::vector<InstalledPetPackage>> packageListFromJson(const Json& answer) {
  if (!answer.is_array()) return fail("unexpected package list");
  std::vector<InstalledPetPackage> list;
  for (const Json& entry : answer) {
    auto p = installedPetPackageFromJson(entry);
    if (!p) return fail(p.error());
    list.push_back(std::move(*p));
  }
  return list;
}

PetPackageClient::PetPackageClient(bridge::PageContext context, std::string shippedRoot)
    : client_(std::move(context)), shippedRoot_(std::move(shippedRoot)) {}

void PetPackageClient::list(Done<std::vector<InstalledPetPackage>> done) {
  if (!client_.inShell()) {
    return later([root = shippedRoot_, done] { done(shippedListing(root)); });
  }
  client_.invokeCommand("list_pet_packages", Json::object(), [done](const Expected<Json>& r) {
    if (!r) return done(fail(r.error()));
    done(packageListFromJson(*r));
  });
}

void PetPackageClient::importPackage(Done<std::optional<InstalledPetPackage>> done) {
  importWith("import_pet_package", Json::object(), std::move(done));
}

void PetPackageClient::inspectOpenedPackage(Done<std::optional<OpenedPackageInfo>> done) {
  if (!client_.inShell()) return later([done] { done(std::optional<OpenedPackageInfo>()); });
  client_.invokeCommand("inspect_opened_pet_package", Json::object(), [done](const Expected<Json>& r) {
    if (!r) return done(fail(r.error()));
    if (r->is_null()) return done(std::optional<OpenedPackageInfo>());
    const Json& j = *r;
    auto text = [&j](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string(); };
    if (!j.is_object() || !j.contains("ticket") || !j["ticket"].is_number_unsigned()) {
      return done(fail("unexpected opened package description"));
    }
    OpenedPackageInfo info;
    info.ticket = j["ticket"].get<uint32_t>();
    info.id = text("id");
    info.name = text("name");
    info.author = text("author");
    info.license = text("license");
    if (j.contains("installedName") && j["installedName"].is_string()) info.installedName = text("installedName");
    done(std::optional<OpenedPackageInfo>(std::move(info)));
  });
}

void PetPackageClient::importOpenedPackage(uint32_t ticket, Done<std::optional<InstalledPetPackage>> done) {
  importWith("import_opened_pet_package", Json{{"ticket", ticket}}, std::move(done));
}

void PetPackageClient::dismissOpenedPackage(uint32_t ticket, Done<void> done) {
  if (!client_.inShell()) return later([done] { done({}); });
  client_.invokeCommand("dismiss_opened_pet_package", Json{{"ticket", ticket}}, [done](const Expected<Json>& r) {
    if (!r) return done(fail(r.error()));
    done({});
  });
}

void PetPackageClient::importWith(const char* command, const Json& args, Done<std::optional<InstalledPetPackage>> done) {
  if (!client_.inShell()) return later([done] { done(std::optional<InstalledPetPackage>()); });
  client_.invokeCommand(command, args, [done](const Expected<Json>& r) {
    if (!r) return done(fail(r.error()));
    if (r->is_null()) return done(std::optional<InstalledPetPackage>());
    auto p = installedPetPackageFromJson(*r);
    if (!p) return done(fail(p.error()));
    done(std::optional<InstalledPetPackage>(std::move(*p)));
  });
}

void PetPackageClient::deletePackage(const std::string& id, Done<void> done) {
  if (!client_.inShell()) return later([done] { done({}); });
  client_.invokeCommand("delete_pet_package", Json{{"id", id}}, [done](const Expected<Json>& r) {
    if (!r) return done(fail(r.error()));
    done({});
  });
}

void PetSelection::get(std::function<void(Expected<std::string>)> done) { readSelectedPetId(client_, std::move(done)); }

void PetSelection::select(const std::string& id, std::function<void(Expected<void>)> done) {
  // The client lives in this object; the broadcast goes through a copy of its context.
  bridge::PageContext context = client_.context();
  writeSelectedPetId(client_, id, [context, id, done](Expected<void> r) {
    if (!r) return done(r);
    BridgeClient(context).emitEvent("pet-package-changed", id);
    done({});
  });
}

}  // namespace tibbly::ui
