// The libzip functions the program uses, loaded the first time one is called: only an import and
// an update open archives, never a start. Hidden like the rest of the program's own functions.
#define ZIP_EXTERN
#include <zip.h>

#include <string>

#include "shell/platform/linux/on_demand_forward.h"
#include "shell/platform/linux/on_demand_library.h"

namespace {

constinit tibbly::platform::linux_desktop::OnDemandLibrary libzip(TIBBLY_ZIP_SONAME);

const char* unavailable() {
  static const std::string text = std::string(TIBBLY_ZIP_SONAME) + " cannot be loaded";
  return text.c_str();
}

}  // namespace

// Without the library no archive opens, so the functions that take one are never reached; the
// error functions still work on the codes the openers give.
TIBBLY_FORWARD(libzip, zip_t*, zip_open, (const char* path, int flags, int* error), (path, flags, error),
               (error ? *error = ZIP_ER_INTERNAL : 0, nullptr))
TIBBLY_FORWARD(libzip, zip_t*, zip_fdopen, (int fd, int flags, int* error), (fd, flags, error),
               (error ? *error = ZIP_ER_INTERNAL : 0, nullptr))
TIBBLY_FORWARD_VOID(libzip, zip_discard, (zip_t * archive), (archive), (void)archive)
TIBBLY_FORWARD(libzip, zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags), -1)
TIBBLY_FORWARD(libzip, const char*, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
               (archive, index, flags), nullptr)
TIBBLY_FORWARD(libzip, int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
               (archive, index, flags, stat), -1)
TIBBLY_FORWARD_VOID(libzip, zip_stat_init, (zip_stat_t * stat), (stat), (*stat = zip_stat_t{}))
TIBBLY_FORWARD(libzip, int, zip_file_get_external_attributes,
               (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system, zip_uint32_t* attributes),
               (archive, index, flags, system, attributes), -1)
TIBBLY_FORWARD(libzip, zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
               (archive, index, flags), nullptr)
TIBBLY_FORWARD(libzip, zip_int64_t, zip_fread, (zip_file_t * file, void* buffer, zip_uint64_t size), (file, buffer, size),
               -1)
TIBBLY_FORWARD(libzip, int, zip_fclose, (zip_file_t * file), (file), -1)
TIBBLY_FORWARD(libzip, const char*, zip_strerror, (zip_t * archive), (archive), unavailable())
TIBBLY_FORWARD(libzip, const char*, zip_file_strerror, (zip_file_t * file), (file), unavailable())
TIBBLY_FORWARD_VOID(libzip, zip_error_init_with_code, (zip_error_t * error, int code), (error, code),
                    (*error = zip_error_t{code, 0, nullptr}))
TIBBLY_FORWARD_VOID(libzip, zip_error_fini, (zip_error_t * error), (error), (void)error)
TIBBLY_FORWARD(libzip, const char*, zip_error_strerror, (zip_error_t * error), (error), unavailable())
