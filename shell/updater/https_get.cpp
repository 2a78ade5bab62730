#include "shell/updater/https_get.h"

#ifdef TIBBLY_HTTPS_MODULE
#include <QCoreApplication>
#include <QDir>

#include "shell/platform/linux/on_demand_library.h"
#endif

namespace tibbly::updater {

#ifdef TIBBLY_HTTPS_MODULE
HttpsResponse httpsGet(const HttpsRequest& request, const HttpsData& onData) {
  // lib/tibbly/ beside the program's bin/: the same in the build tree, the package and a
  // self-contained folder.
  static const std::string path =
      QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/tibbly/" TIBBLY_HTTPS_MODULE).toStdString();
  static platform::linux_desktop::OnDemandLibrary module(path.c_str());
  static const auto get = reinterpret_cast<HttpsGetFunction>(module.function("tibbly_https_get"));
  if (!get) {
    HttpsResponse none;
    none.failed = true;
    none.error = "the HTTPS client " + path + " cannot be loaded";
    return none;
  }
  return get(request, onData);
}
#else
HttpsResponse httpsGet(const HttpsRequest& request, const HttpsData& onData) { return httpsGetWithQt(request, onData); }
#endif

}  // namespace tibbly::updater
