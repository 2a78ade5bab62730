#include "shell/updater/updater.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <memory>

#include "shell/updater/install.h"
#include "shell/updater/minisign.h"

namespace tibbly::updater {

namespace {

Expected<QUrl> httpsUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return fail("not an HTTPS URL: " + text);
  return url;
}

QNetworkRequest request(const UpdaterConfig& config, const QUrl& url, const char* accept) {
  QNetworkRequest r(url);
  r.setRawHeader("Accept", accept);
  r.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(config.userAgent));
  r.setTransferTimeout(config.timeoutMs);
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  if (!config.extraCaFile.empty()) {
    auto extra = QSslCertificate::fromPath(QString::fromStdString(config.extraCaFile));
    ssl.addCaCertificates(extra);
  }
  if (!config.extraCaCertificates.empty()) {
    ssl.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(config.extraCaCertificates)));
  }
  r.setSslConfiguration(ssl);
  return r;
}

int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

std::string replyError(QNetworkReply* reply) {
  const int status = statusOf(reply);
  if (status != 0) return "HTTP status " + std::to_string(status);
  return reply->errorString().toStdString();
}

}  // namespace

Expected<std::optional<Release>> Updater::check() {
  auto url = httpsUrl(config_.endpoint);
  if (!url) return fail(url.error());
  auto current = parseVersion(config_.currentVersion);
  if (!current) return fail(current.error());
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(request(config_, *url, "application/json")));
  // Read as it arrives, so that an endless answer is cut off at the limit.
  QByteArray body;
  bool tooLarge = false;
  auto take = [&] {
    if (tooLarge) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    body += reply->readAll();
    if (static_cast<uint64_t>(body.size()) > config_.maxDescriptionBytes ||
        (length.isValid() && length.toULongLong() > config_.maxDescriptionBytes)) {
      tooLarge = true;
      reply->abort();
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, take);
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  take();
  if (tooLarge) {
    return fail("release description is larger than " + std::to_string(config_.maxDescriptionBytes) + " bytes");
  }
  const int status = statusOf(reply.get());
  if (reply->error() != QNetworkReply::NoError && !(status >= 200 && status < 300)) {
    return fail("unable to fetch the release description: " + replyError(reply.get()));
  }
  if (status == 204) return std::optional<Release>();
  if (status < 200 || status >= 300) return fail("unable to fetch the release description: HTTP status " + std::to_string(status));
  auto release = parseRelease(body.toStdString(), config_.platformKeys);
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

  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(request(config_, *url, "application/octet-stream")));
  bool started = false;
  bool tooLarge = false;
  uint64_t received = 0;
  std::string writeError;
  auto start = [&] {
    if (started) return;
    started = true;
    ProgressEvent e{ProgressEvent::Kind::Started, std::nullopt, 0};
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) e.contentLength = length.toULongLong();
    progress(e);
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
    const int status = statusOf(reply.get());
    if (status < 200 || status >= 300 || tooLarge) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toULongLong() > config_.maxArchiveBytes) {
      tooLarge = true;
      return reply->abort();
    }
    start();
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty()) return;
    received += static_cast<uint64_t>(piece.size());
    if (received > config_.maxArchiveBytes) {
      tooLarge = true;
      return reply->abort();
    }
    if (file.write(piece) != piece.size()) writeError = file.errorString().toStdString();
    progress(ProgressEvent{ProgressEvent::Kind::Progress, std::nullopt, static_cast<uint64_t>(piece.size())});
  });
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  if (tooLarge) return fail("update archive is larger than " + std::to_string(config_.maxArchiveBytes) + " bytes");
  const int status = statusOf(reply.get());
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
    return fail("unable to download the update: " + replyError(reply.get()));
  }
  start();
  progress(ProgressEvent{ProgressEvent::Kind::Finished, std::nullopt, 0});
  if (!writeError.empty()) return fail("unable to store the update: " + writeError);
  if (!file.flush()) return fail("unable to store the update: " + file.errorString().toStdString());
  if (auto v = verifyFile(file.fileName().toStdString(), *signature, *key); !v) return fail(v.error());
  return installArchive(file.fileName().toStdString(), config_.installFolder, {release.version, config_.platform});
}

}  // namespace tibbly::updater
