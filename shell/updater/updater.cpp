#include "shell/updater/updater.h"

#include <QTemporaryFile>
#include <QUrl>

#include "shell/updater/https_get.h"
#include "shell/updater/install.h"
#include "shell/updater/minisign.h"

namespace tibbly::updater {

namespace {

Expected<std::string> httpsUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return fail("not an HTTPS URL: " + text);
  return text;
}

HttpsRequest request(const UpdaterConfig& config, const std::string& url, const char* accept) {
  return {url, accept, config.userAgent, config.timeoutMs, config.extraCaFile, config.extraCaCertificates};
}

std::string replyError(const HttpsResponse& answer) {
  if (answer.status != 0) return "HTTP status " + std::to_string(answer.status);
  return answer.error;
}

bool succeeded(int status) { return status >= 200 && status < 300; }

}  // namespace

Expected<std::optional<Release>> Updater::check() {
  auto url = httpsUrl(config_.endpoint);
  if (!url) return fail(url.error());
  auto current = parseVersion(config_.currentVersion);
  if (!current) return fail(current.error());
  // Read as it arrives, so that an endless answer is cut off at the limit.
  std::string body;
  bool tooLarge = false;
  const HttpsResponse answer =
      httpsGet(request(config_, *url, "application/json"), [&](const HttpsResponse& sofar, const char* data, size_t size) {
        body.append(data, size);
        tooLarge = body.size() > config_.maxDescriptionBytes ||
                   (sofar.contentLength && *sofar.contentLength > config_.maxDescriptionBytes);
        return !tooLarge;
      });
  if (tooLarge) {
    return fail("release description is larger than " + std::to_string(config_.maxDescriptionBytes) + " bytes");
  }
  const int status = answer.status;
  if (answer.failed && !succeeded(status)) {
    return fail("unable to fetch the release description: " + replyError(answer));
  }
  if (status == 204) return std::optional<Release>();
  if (status < 200 || status >= 300) return fail("unable to fetch the release description: HTTP status " + std::to_string(status));
  auto release = parseRelease(body, config_.platformKeys);
  if (!release) return fail(release.error());
  auto offered = parseVersion(release->version);
  if (!offered) return fail(offered.error());
  // No downgrades: only a newer release is an update.
  if (compareVersions(*offered, *current) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(*release));
}

Expected<void> Updater::downloadAndInstall(const Release& release,
                                           const std::function<void(const ProgressEvent&)>& progress) {
  if (config_.installKind != InstallKind::SelfContained) {
    return fail("this copy does not update itself: " + config_.installReason);
  }
  auto url = httpsUrl(release.url);
  if (!url) return fail(url.error());
  auto key = parsePublicKeyBase64(config_.publicKeyBase64);
  if (!key) return fail("update public key: " + key.error());
  auto signature = parseSignature(release.signature);
  if (!signature) return fail(signature.error());
  if (signature->keyId != key->keyId) return fail("signature was made with a different key");
  if (!trustedCommentNames(signature->trustedComment, release.version, config_.platform)) {
    return fail("the signature is not for version " + release.version + " on " + config_.platform + ": " +
                signature->trustedComment);
  }

  // The download goes beside the program folder, never into it.
  QTemporaryFile file(QString::fromStdString(scratchPattern(config_.installFolder, "download")));
  if (!file.open()) return fail("unable to store the update: " + file.errorString().toStdString());

  bool started = false;
  bool tooLarge = false;
  uint64_t received = 0;
  std::string writeError;
  auto start = [&](const HttpsResponse& sofar) {
    if (started) return;
    started = true;
    progress(ProgressEvent{ProgressEvent::Kind::Started, sofar.contentLength, 0});
  };
  const HttpsResponse answer = httpsGet(
      request(config_, *url, "application/octet-stream"), [&](const HttpsResponse& sofar, const char* data, size_t size) {
        if (!succeeded(sofar.status) || sofar.failed) return true;
        if (sofar.contentLength && *sofar.contentLength > config_.maxArchiveBytes) {
          tooLarge = true;
          return false;
        }
        start(sofar);
        if (size == 0) return true;
        received += size;
        if (received > config_.maxArchiveBytes) {
          tooLarge = true;
          return false;
        }
        if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
          writeError = file.errorString().toStdString();
        }
        progress(ProgressEvent{ProgressEvent::Kind::Progress, std::nullopt, size});
        return true;
      });
  if (tooLarge) return fail("update archive is larger than " + std::to_string(config_.maxArchiveBytes) + " bytes");
  if (answer.failed || !succeeded(answer.status)) {
    return fail("unable to download the update: " + replyError(answer));
  }
  start(answer);
  progress(ProgressEvent{ProgressEvent::Kind::Finished, std::nullopt, 0});
  if (!writeError.empty()) return fail("unable to store the update: " + writeError);
  if (!file.flush()) return fail("unable to store the update: " + file.errorString().toStdString());
  if (auto v = verifyFile(file.fileName().toStdString(), *signature, *key); !v) return fail(v.error());
  return installArchive(file.fileName().toStdString(), config_.installFolder, {release.version, config_.platform});
}

}  // namespace tibbly::updater
