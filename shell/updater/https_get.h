#pragma once
// One HTTPS GET, blocking the calling thread (a worker of the task pool) while it runs its own
// event loop: what the updater needs of an HTTP client. On Linux the client lives in a module of
// its own (libtibbly-https.so beside the program's libraries), loaded the first time an update
// is looked for, so that QtNetwork and what it links are not loaded at every start.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tibbly::updater {

struct HttpsRequest {
  std::string url;     // an https:// URL, checked by the caller
  std::string accept;  // the Accept header
  std::string userAgent;
  int timeoutMs = 30000;           // with no data moving
  std::string extraCaFile;         // PEM certificates trusted besides the system's
  std::string extraCaCertificates;  // the same, as PEM text
};

struct HttpsResponse {
  int status = 0;  // the HTTP status, 0 before (or without) an answer
  std::optional<uint64_t> contentLength;
  bool failed = false;  // the transfer failed or was stopped (known before the last piece)
  std::string error;    // what failed, when it did
};

// Gets the answer so far (status and length known once headers arrived) and the next piece of its
// body, possibly empty; false stops the transfer.
using HttpsData = std::function<bool(const HttpsResponse& answer, const char* data, size_t size)>;

// The whole exchange; an error text (no answer) when the client itself cannot be loaded.
HttpsResponse httpsGet(const HttpsRequest& request, const HttpsData& onData);

// The client on QtNetwork itself; the module exports it as tibbly_https_get.
HttpsResponse httpsGetWithQt(const HttpsRequest& request, const HttpsData& onData);
using HttpsGetFunction = HttpsResponse (*)(const HttpsRequest&, const HttpsData&);

}  // namespace tibbly::updater
