// ParseSyscfg on any file: it gives a record exactly when the text, line ends aside, is canonical
// padded Base64 by a regular-expression reference, and then the decoded bytes encode back to the same
// text but for the leftover low bits that padding lets a last group carry.
#include <regex>
#include <string>
#include <string_view>

#include "linux/provisioning/base64.h"
#include "linux/provisioning/syscfg.h"
#include "tests/fuzz/check.h"

namespace {

using dorvane::fuzz::Show;

// Longer texts could overflow the stack of the recursive std::regex matcher.
constexpr size_t kMaxReferenceText = 4096;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string WithoutLineEnds(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != '\r' && c != '\n') kept += c;
  }
  return kept;
}

bool IsBase64(const std::string& text) {
  static const std::regex base64("(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?");
  return std::regex_match(text, base64);
}

// Two Base64 texts of the same length that differ at most in the bits the decoder drops: those after
// the last whole byte in a padded last group (four bits before "==", two before "=").
bool SameButLeftoverBits(const std::string& encoded, const std::string& text) {
  if (encoded.size() != text.size()) return false;
  size_t pads = text.size() - (text.find_last_not_of('=') + 1);
  if (pads == 0 || text.size() == pads) return encoded == text;
  size_t last = text.size() - pads - 1;
  unsigned dropped = pads == 2 ? 0xf : 0x3;
  return encoded.compare(0, last, text, 0, last) == 0 && encoded.compare(last + 1, pads, text, last + 1, pads) == 0 &&
         (kAlphabet.find(encoded[last]) & ~dropped) == (kAlphabet.find(text[last]) & ~dropped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::optional<dorvane::Syscfg> record = dorvane::ParseSyscfg(file);
  const std::optional<std::string> bytes = dorvane::DecodeBase64(file);
  FUZZ_CHECK(record.has_value() == bytes.has_value(), "file " + Show(file));

  const std::string text = WithoutLineEnds(file);
  if (text.size() <= kMaxReferenceText) {
    FUZZ_CHECK(bytes.has_value() == IsBase64(text), "file " + Show(file) + (bytes ? " decoded, the reference refuses it"
                                                                                    : " refused, the reference takes it"));
  }
  if (bytes) {
    const std::string encoded = dorvane::EncodeBase64(*bytes);
    FUZZ_CHECK(SameButLeftoverBits(encoded, text), "file " + Show(file) + " decoded to " + Show(*bytes) +
                                                       ", which encodes as " + Show(encoded));
  }
  return 0;
}
