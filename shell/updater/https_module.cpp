// libtibbly-https.so: the updater's HTTPS client, loaded only when an update is looked for.
#include "shell/updater/https_get.h"

extern "C" __attribute__((visibility("default"))) tibbly::updater::HttpsResponse tibbly_https_get(
    const tibbly::updater::HttpsRequest& request, const tibbly::updater::HttpsData& onData) {
  return tibbly::updater::httpsGetWithQt(request, onData);
}
