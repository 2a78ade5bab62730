// Load time, peak and resident memory of the shipped atlas in its runtime form, at scale factor
// 1 and 2, each in a fresh process. Targets at scale factor 2: resident under 40 MB, peak while
// loading under 60 MB, load under 0.6 s of CPU. (Whole RGBA frames at 320 px would take 54 MB;
// decoding the atlas whole, 136 MiB.)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "bench/process_cpu.h"
#include "ui/pet/atlas_loader.h"
#include "ui/pet/frame_cache.h"
#include "ui/pet/pet_definition.h"

using namespace tibbly;

namespace {

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1e3;  // kB on Linux
}

int measure(int argc, char** argv, double scaleFactor) {
  QCoreApplication app(argc, argv);
  // The shipped package as the installed program reads it: files in its data folder.
  ui::AtlasSources sources(TIBBLY_SHIPPED_PET_DIR, "");
  const ui::PreparedPetPackage pkg = ui::loadShippedPetPackage([&](const std::string& url) { return sources.read(url); });
  auto atlas = atlasFromJson(nlohmann::json::parse(*sources.read(pkg.atlasJsonUrl)));
  const double before = residentMb();
  const double cpu0 = bench::processCpuSeconds();
  const double scale = pkg.manifest.display.sizePresets.at("M") / pkg.manifest.display.contentBox.height * scaleFactor;
  auto loaded = ui::loadAtlas(*sources.resolve(pkg.atlasUrl), pkg.manifest, *atlas, scale);
  const double cpu = bench::processCpuSeconds() - cpu0;
  if (!loaded) {
    std::fprintf(stderr, "load failed: %s\n", loaded.error().c_str());
    return 1;
  }
  std::printf("scale factor %.0f: frames %zu, kept %.1f MB, load %.3f s CPU, resident %.1f MB (%.1f before loading), "
              "peak %.1f MB\n",
              scaleFactor, loaded->frames.size(), loaded->bytes() / 1e6, cpu, residentMb(), before, peakMb());
  // A warm start reads the frames back from the cache instead.
  QTemporaryDir dir;
  const ui::FrameCache cache(dir.path());
  cache.write("bench", *loaded, pkg.manifest.states.at("idle").frames);
  QElapsedTimer clock;
  clock.start();
  const double readCpu0 = bench::processCpuSeconds();
  double earlyMs = 0;
  const auto cached = cache.read("bench", [&](const ui::LoadedAtlas&) { earlyMs = clock.nsecsElapsed() / 1e6; });
  if (!cached) return 1;
  std::printf("scale factor %.0f: frame cache entry %.1f MB, idle frames after %.1f ms, all read in %.1f ms "
              "(%.1f ms CPU)\n",
              scaleFactor, QFile(cache.pathFor("bench")).size() / 1e6, earlyMs, clock.nsecsElapsed() / 1e6,
              (bench::processCpuSeconds() - readCpu0) * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (double sf : {1.0, 2.0}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int rc = measure(argc, argv, sf);
      std::fflush(stdout);
      _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
