// Exec to the first cat pixels on screen, at millisecond resolution: starts the program itself and
// watches the screen, not the program's log. Every window mapped on the root after the start is a
// candidate; its rectangle of the root's picture (what the compositor shows) is read again and
// again until it holds a pixel as dark as the cat's outline. A look reads one column in every 16 of
// the rectangle, all asked at once: any part of the cat crosses several, and reading the whole
// rectangle over and over (5 ms a look at scale 2) kept the X server too busy to serve the program
// being watched.
//
//   first_pixels DARKER_THAN TIMEOUT_MS program [arguments...]
//
// Prints "<ms from exec> <pid> <looks> <ms per look>" and leaves the program running; exits 1 when
// no such pixel shows up in time.
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
struct Reply {
  T* p = nullptr;
  ~Reply() { std::free(p); }
};

// Whether the sampled columns of the window's rectangle on the root, as far as it is on screen,
// hold a pixel darker than `limit` (luma, 0-255).
bool darkPixelIn(xcb_connection_t* c, const xcb_screen_t& screen, xcb_window_t window, int limit) {
  constexpr int kColumnStep = 16;
  Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)};
  Reply<xcb_translate_coordinates_reply_t> at{
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen.root, 0, 0), nullptr)};
  if (!g.p || !at.p) return false;
  // The root refuses a rectangle reaching past its edges.
  const int left = std::max<int>(at.p->dst_x, 0), top = std::max<int>(at.p->dst_y, 0);
  const int right = std::min<int>(at.p->dst_x + g.p->width, screen.width_in_pixels);
  const int bottom = std::min<int>(at.p->dst_y + g.p->height, screen.height_in_pixels);
  if (right <= left || bottom <= top) return false;
  std::vector<xcb_get_image_cookie_t> asked;
  for (int x = left + kColumnStep / 2; x < right; x += kColumnStep) {
    asked.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, static_cast<int16_t>(x),
                                  static_cast<int16_t>(top), 1, static_cast<uint16_t>(bottom - top), ~0u));
  }
  bool found = false;
  for (const xcb_get_image_cookie_t& cookie : asked) {  // every reply taken, also after a find
    Reply<xcb_get_image_reply_t> image{xcb_get_image_reply(c, cookie, nullptr)};
    if (found || !image.p || image.p->depth < 24) continue;  // off screen, or a depth this does not read
    const uint8_t* data = xcb_get_image_data(image.p);
    const int length = xcb_get_image_data_length(image.p);
    for (int i = 0; i + 3 < length && !found; i += 4) {  // 32 bits per pixel: blue, green, red, unused
      found = (data[i + 2] * 299 + data[i + 1] * 587 + data[i] * 114) / 1000 < limit;
    }
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: first_pixels DARKER_THAN TIMEOUT_MS program [arguments...]\n");
    return 2;
  }
  const int limit = std::atoi(argv[1]);
  const auto timeout = std::chrono::milliseconds(std::atoi(argv[2]));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "first_pixels: no X display\n");
    return 2;
  }
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen.root, XCB_CW_EVENT_MASK, &mask);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the mask is in place

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  if (pid < 0) return 2;

  std::set<xcb_window_t> mapped;
  long looks = 0;
  Clock::duration looking{};
  while (Clock::now() - start < timeout) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & ~0x80) == XCB_MAP_NOTIFY) mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
      std::free(e);
    }
    for (xcb_window_t w : mapped) {
      const Clock::time_point before = Clock::now();
      const bool found = darkPixelIn(c, screen, w, limit);
      looking += Clock::now() - before;
      ++looks;
      if (found) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double perLook = std::chrono::duration<double, std::milli>(looking).count() / looks;
        std::printf("%.0f %d %ld %.2f\n", ms, static_cast<int>(pid), looks, perLook);
        return 0;
      }
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "first_pixels: the program ended before showing anything\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "first_pixels: nothing dark on screen after %lld ms\n", static_cast<long long>(timeout.count()));
  std::printf("- %d 0 0\n", static_cast<int>(pid));
  return 1;
}
