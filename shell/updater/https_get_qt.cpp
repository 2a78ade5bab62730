// The updater's HTTPS client on QtNetwork: built into the libtibbly-https.so module on Linux,
// linked into the program elsewhere.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>

#include "shell/updater/https_get.h"

namespace tibbly::updater {

namespace {

QNetworkRequest requestFor(const HttpsRequest& r) {
  QNetworkRequest request(QUrl(QString::fromStdString(r.url), QUrl::StrictMode));
  request.setRawHeader("Accept", QByteArray::fromStdString(r.accept));
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(r.userAgent));
  request.setTransferTimeout(r.timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  if (!r.extraCaFile.empty()) ssl.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(r.extraCaFile)));
  if (!r.extraCaCertificates.empty()) {
    ssl.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(r.extraCaCertificates)));
  }
  request.setSslConfiguration(ssl);
  return request;
}

}  // namespace

HttpsResponse httpsGetWithQt(const HttpsRequest& request, const HttpsData& onData) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(requestFor(request)));
  HttpsResponse answer;
  auto headers = [&] {
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) answer.contentLength = length.toULongLong();
  };
  bool stopped = false;
  // Read as it arrives, so that an endless answer is cut off at the caller's limit.
  auto take = [&] {
    if (stopped) return;
    headers();
    const QByteArray piece = reply->readAll();
    if (!onData(answer, piece.constData(), static_cast<size_t>(piece.size()))) {
      stopped = true;
      reply->abort();
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, take);
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  // What is left comes with the outcome known: a failed transfer starts nothing.
  auto outcome = [&] {
    answer.failed = stopped || reply->error() != QNetworkReply::NoError;
    if (answer.failed) answer.error = reply->errorString().toStdString();
  };
  outcome();
  take();
  headers();
  outcome();  // the last piece may have stopped it
  return answer;
}

}  // namespace tibbly::updater
