// The pet window's layer keeps every pet's canvas the size of the window.
#include "ui/pet/pet_window_root.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QTemporaryDir>
#include <memory>

#include "ui/pet/pet_canvas.h"

namespace tibbly::ui {
namespace {

// A pet sized from the stored preset resizes the window while it is still starting, before the
// controller has it as the running pet: its canvas must follow all the same, or the cat is cut
// off at the old size.
TEST(PetWindowRoot, APetStillStartingFillsTheResizedWindow) {
  QTemporaryDir cache;
  const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
  const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  {
    PetWindowRoot root(BridgeClient::detached(), std::make_shared<SharedUiState>("en"));
    root.resize(176, 176);
    root.show();
    auto* starting = new PetCanvas(&root);  // as a starting pet makes it: the window's size then
    starting->resize(root.size());
    root.resize(208, 208);
    for (auto* canvas : root.findChildren<PetCanvas*>()) EXPECT_EQ(canvas->size(), QSize(208, 208));
  }
  QThreadPool::globalInstance()->waitForDone();
  if (hadCache) {
    qputenv("XDG_CACHE_HOME", oldCache);
  } else {
    qunsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace tibbly::ui
