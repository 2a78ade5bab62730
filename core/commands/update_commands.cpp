#include "core/commands/update_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <map>
#include <memory>
#include <mutex>

namespace tibbly::core {

namespace {

// Releases found by checks, by handle: the UI names one, it never hands back a URL.
struct Offers {
  std::mutex mutex;
  uint32_t next = 1;
  std::map<uint32_t, updater::Release> releases;
};

const char* kindName(updater::ProgressEvent::Kind kind) {
  switch (kind) {
    case updater::ProgressEvent::Kind::Started: return "Started";
    case updater::ProgressEvent::Kind::Progress: return "Progress";
    case updater::ProgressEvent::Kind::Finished: return "Finished";
  }
  return "";
}

}  // namespace

updater::Installation currentProgramInstallation() {
#ifdef Q_OS_MACOS
  QDir dir(QCoreApplication::applicationDirPath());
  dir.cdUp();  // Contents
  dir.cdUp();  // Tibbly.app
  return {updater::InstallKind::SelfContained, dir.absolutePath().toStdString(), ""};
#else
  return updater::currentInstallation(QCoreApplication::applicationFilePath().toStdString());
#endif
}

void registerUpdateCommands(bridge::Bridge& bridge, updater::UpdaterConfig config, std::function<void()> installed) {
  auto offers = std::make_shared<Offers>();
  bridge.registerCommand({"check_for_update", {}, bridge::RunsOn::TaskPool,
                          [config, offers](const bridge::Arguments&) -> Expected<Json> {
                            updater::Updater updater(config);
                            auto found = updater.check();
                            if (!found) return fail(found.error());
                            if (!*found) return Json(nullptr);
                            const updater::Release& r = **found;
                            uint32_t handle;
                            {
                              std::lock_guard lock(offers->mutex);
                              handle = offers->next++;
                              offers->releases[handle] = r;
                            }
                            Json out{{"version", r.version}, {"currentVersion", config.currentVersion}};
                            out["date"] = r.pubDate ? Json(*r.pubDate) : Json(nullptr);
                            out["body"] = r.notes ? Json(*r.notes) : Json(nullptr);
                            out["handle"] = handle;
                            // Whether this copy installs it itself, or the system's package manager does.
                            out["install"] = updater::installKindName(config.installKind);
                            return out;
                          }});
  bridge.registerCommand({"install_update",
                          {{"handle", bridge::ArgType::U32}},
                          bridge::RunsOn::TaskPool,
                          [config, offers, &bridge, installed](const bridge::Arguments& a) -> Expected<Json> {
                            const uint32_t handle = a.u32("handle");
                            updater::Release release;
                            {
                              std::lock_guard lock(offers->mutex);
                              auto found = offers->releases.find(handle);
                              if (found == offers->releases.end()) return fail("unknown update");
                              release = found->second;
                            }
                            updater::Updater updater(config);
                            auto r = updater.downloadAndInstall(release, [&](const updater::ProgressEvent& e) {
                              Json payload{{"handle", handle}, {"event", kindName(e.kind)}};
                              if (e.kind == updater::ProgressEvent::Kind::Started)
                                payload["contentLength"] = e.contentLength ? Json(*e.contentLength) : Json(nullptr);
                              if (e.kind == updater::ProgressEvent::Kind::Progress) payload["chunkLength"] = e.chunkLength;
                              bridge.events().broadcast("update-progress", payload);
                            });
                            if (!r) return fail(r.error());
                            if (installed) installed();
                            return Json(nullptr);
                          }});
}

}  // namespace tibbly::core
