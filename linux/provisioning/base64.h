// The outer layer of the provisioning file: strict standard Base64.
#ifndef DORVANE_LINUX_PROVISIONING_BASE64_H_
#define DORVANE_LINUX_PROVISIONING_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Decodes RFC 4648 Base64 in the standard alphabet with "=" pads. Carriage returns and line feeds are
// skipped wherever they stand, also between and after the pads; any other byte outside the alphabet,
// a last group without its pads, a pad anywhere else or a byte after the pads gives nothing. Leftover
// low bits of a padded group are ignored. An empty text, or one of line ends only, decodes to "".
std::optional<std::string> DecodeBase64(std::string_view text);

// The standard Base64 of `bytes` in one line, padded. Used to build provisioning files in tests and
// benchmarks.
std::string EncodeBase64(std::string_view bytes);

}  // namespace dorvane

#endif  // DORVANE_LINUX_PROVISIONING_BASE64_H_
