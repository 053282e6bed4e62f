// What every fuzz target shares: a failed property ends the run with the input's offending values, so
// libFuzzer keeps the input as a crash and the report says which rule broke.
#ifndef DORVANE_TESTS_FUZZ_CHECK_H_
#define DORVANE_TESTS_FUZZ_CHECK_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace dorvane::fuzz {

// Non-printable bytes as \xNN, so a report stays on one line.
inline std::string Show(std::string_view text) {
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown + "\"";
}

[[noreturn]] inline void Fail(const char* property, const std::string& details) {
  std::fprintf(stderr, "property broken: %s\n%s\n", property, details.c_str());
  std::fflush(stderr);
  std::abort();
}

// Splits a fuzz input into texts at a separator byte, so one input can fill several arguments.
class Pieces {
 public:
  Pieces(const uint8_t* data, size_t size, char separator = '\x1f')
      : rest_(reinterpret_cast<const char*>(data), size), separator_(separator) {}

  // The next piece; the last one takes everything left, and then only empty pieces follow.
  std::string_view Next() {
    size_t end = rest_.find(separator_);
    std::string_view piece = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return piece;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
  char separator_;
};

}  // namespace dorvane::fuzz

#define FUZZ_CHECK(condition, details)                 \
  do {                                                 \
    if (!(condition)) ::dorvane::fuzz::Fail(#condition, (details)); \
  } while (false)

#endif  // DORVANE_TESTS_FUZZ_CHECK_H_
