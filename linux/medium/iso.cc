#include "linux/medium/iso.h"

#include <cstdlib>
#include <cstring>

// The library's copy of the burn_source structure: nothing else of the burning library is needed.
#define LIBISOFS_WITHOUT_LIBBURN 1
#include <libisofs/libisofs.h>

namespace dorvane {
namespace {

constexpr const char* kVolumeId = "DORVANE";
constexpr const char* kFileName = "syscfg";
constexpr mode_t kFileMode = 0444;
constexpr int kBlockSize = 2048;
// Plain ISO 9660 level 1 names, which every kernel reads, with Rock Ridge added for the real name.
constexpr int kBasicProfile = 0;

std::string LibraryError(const char* what, int code) {
  std::string text = std::string(what) + ": ";
  const char* message = iso_error_to_msg(code);
  return text + (message ? message : "unknown error");
}

// Owns what the library hands out, so every way out releases it.
struct Session {
  IsoImage* image = nullptr;
  IsoWriteOpts* options = nullptr;
  burn_source* source = nullptr;
  bool initialised = false;
  ~Session() {
    if (source) {
      source->free_data(source);
      std::free(source);
    }
    if (options) iso_write_opts_free(options);
    if (image) iso_image_unref(image);
    if (initialised) iso_finish();
  }
};

}  // namespace

std::optional<std::string> BuildMediumImage(const std::string& syscfg, std::string* error) {
  Session session;
  int code = iso_init();
  if (code < 0) {
    *error = LibraryError("starting the ISO library", code);
    return std::nullopt;
  }
  session.initialised = true;
  if ((code = iso_image_new(kVolumeId, &session.image)) < 0) {
    *error = LibraryError("creating the image", code);
    return std::nullopt;
  }
  // The memory stream takes the buffer and frees it with free().
  unsigned char* data = static_cast<unsigned char*>(std::malloc(syscfg.empty() ? 1 : syscfg.size()));
  if (!data) {
    *error = "out of memory";
    return std::nullopt;
  }
  std::memcpy(data, syscfg.data(), syscfg.size());
  IsoStream* stream = nullptr;
  if ((code = iso_memory_stream_new(data, syscfg.size(), &stream)) < 0) {
    std::free(data);
    *error = LibraryError("holding the file", code);
    return std::nullopt;
  }
  IsoFile* file = nullptr;
  // The new file takes over the stream's reference; only a failure leaves it to us.
  code = iso_tree_add_new_file(iso_image_get_root(session.image), kFileName, stream, &file);
  if (code < 0) {
    iso_stream_unref(stream);
    *error = LibraryError("adding syscfg", code);
    return std::nullopt;
  }
  iso_node_set_permissions(reinterpret_cast<IsoNode*>(file), kFileMode);
  if ((code = iso_write_opts_new(&session.options, kBasicProfile)) < 0) {
    *error = LibraryError("choosing the format", code);
    return std::nullopt;
  }
  iso_write_opts_set_rockridge(session.options, 1);
  if ((code = iso_image_create_burn_source(session.image, session.options, &session.source)) < 0) {
    *error = LibraryError("writing the image", code);
    return std::nullopt;
  }
  std::string image;
  unsigned char block[kBlockSize];
  for (;;) {
    int got = session.source->read_xt(session.source, block, kBlockSize);
    if (got < 0) {
      *error = "writing the image: the ISO library failed";
      return std::nullopt;
    }
    if (got == 0) break;
    image.append(reinterpret_cast<const char*>(block), static_cast<size_t>(got));
    if (got < kBlockSize) break;
  }
  return image;
}

}  // namespace dorvane
