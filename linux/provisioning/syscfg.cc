#include "linux/provisioning/syscfg.h"

#include <array>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "linux/provisioning/base64.h"
#include "linux/system/text.h"

namespace dorvane {
namespace {

using Json = nlohmann::json;

// The record's fields in their declared order. `text` is null for IsMount, the one integer.
struct Field {
  std::string_view name;
  std::string Syscfg::*text;
};

constexpr Field kFields[] = {
    {"Username", &Syscfg::Username}, {"Passwd", &Syscfg::Passwd},     {"HostName", &Syscfg::HostName},
    {"Ip", &Syscfg::Ip},             {"Gateway", &Syscfg::Gateway},   {"NetMask", &Syscfg::NetMask},
    {"Mac", &Syscfg::Mac},           {"Ip1", &Syscfg::Ip1},           {"Gateway1", &Syscfg::Gateway1},
    {"NetMask1", &Syscfg::NetMask1}, {"Mac1", &Syscfg::Mac1},         {"Dns1", &Syscfg::Dns1},
    {"Dns2", &Syscfg::Dns2},         {"Token", &Syscfg::Token},       {"IsMount", nullptr},
    {"DiskPartStr", &Syscfg::DiskPartStr}, {"DiskPartCmd", &Syscfg::DiskPartCmd},
};
constexpr const Field* kNoField = nullptr;


constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kReplacementEscape = "\\ufffd";
// Numbers that the JSON library reads as finite fractions, standing in for numbers it cannot hold. Each
// starts as the number it replaces starts (a minus or a digit) and ends in an exponent, which nothing
// can extend: the library splits the text into the same tokens as before.
constexpr std::string_view kStandInFraction = "0e0";
constexpr std::string_view kNegativeStandInFraction = "-0e0";
// Integer literals beyond 64 bits that the library reads as finite fractions: still integers, still out
// of range. A literal without fraction or exponent ends before a byte that cannot extend these either.
constexpr std::string_view kStandInInteger = "100000000000000000000";
constexpr std::string_view kNegativeStandInInteger = "-100000000000000000000";
// Integer literals longer than this fit no 64-bit integer (nor, much longer, a double).
constexpr size_t kMaxIntegerDigits = 20;

// Exact name first, then letter case ignored as case folding ignores it.
const Field* SelectField(std::string_view key) {
  for (const Field& field : kFields) {
    if (key == field.name) return &field;
  }
  const std::string folded = FoldCase(key);
  for (const Field& field : kFields) {
    if (FoldCase(field.name) == folded) return &field;
  }
  return kNoField;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that the pre-pass only steps over: outside strings all but the starts of strings and numbers
// and NUL; inside strings the printable ASCII characters but the quote and the backslash.
constexpr std::array<bool, 256> MakePlainTable(bool inString) {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) {
    if (inString) {
      plain[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    } else {
      plain[c] = c != '"' && c != '-' && !(c >= '0' && c <= '9') && c != '\0';
    }
  }
  return plain;
}
constexpr std::array<bool, 256> kPlainOutside = MakePlainTable(false);
constexpr std::array<bool, 256> kPlainInString = MakePlainTable(true);

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the four hex digits at `at`, or -1.
int Hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int unit = 0;
  for (size_t i = at; i < at + 4; ++i) {
    int digit = HexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit << 4 | digit;
  }
  return unit;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Length of the well-formed UTF-8 sequence (Unicode table 3-7) that starts at `at`, or 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
  unsigned lead = byte(at);
  unsigned second = byte(at + 1);
  if (in(lead, 0xC2, 0xDF)) return in(second, 0x80, 0xBF) ? 2 : 0;
  size_t length;
  if (lead == 0xE0) {
    length = in(second, 0xA0, 0xBF) ? 3 : 0;
  } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
    length = in(second, 0x80, 0xBF) ? 3 : 0;
  } else if (lead == 0xED) {
    length = in(second, 0x80, 0x9F) ? 3 : 0;  // not an encoded surrogate
  } else if (lead == 0xF0) {
    length = in(second, 0x90, 0xBF) ? 4 : 0;
  } else if (in(lead, 0xF1, 0xF3)) {
    length = in(second, 0x80, 0xBF) ? 4 : 0;
  } else if (lead == 0xF4) {
    length = in(second, 0x80, 0x8F) ? 4 : 0;
  } else {
    return 0;
  }
  for (size_t i = at + 2; i < at + length; ++i) {
    if (!in(byte(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

// Takes the JSON library's quirks out of a decoded text, so that the library accepts exactly the texts
// that the record's format calls one well-formed JSON value, and reads strings as the format says:
// - it skips a leading byte-order mark, and it takes a NUL byte for the end of the text: such texts are
//   rejected here (a NUL is never valid JSON: outside a string it is no token, inside an unescaped
//   control character);
// - it rejects invalid UTF-8 and lone surrogate escapes inside strings, where the format wants U+FFFD:
//   each byte outside a valid sequence becomes EF BF BD, each lone surrogate escape \ufffd;
// - it rejects numbers too large for a double ("1e999"), which are valid JSON: numbers with an
//   exponent, or with more than 20 integer digits and a fraction, become a zero with an exponent, which
//   no field takes either; integers of more than 20 digits become one of 21, beyond 64 bits as well.
// Everything else, malformed escapes and numbers included, is left for the library to judge. The text
// is copied only when something changes.
class JsonPrepass {
 public:
  JsonPrepass(std::string_view text, std::string& scratch) : text_(text), out_(scratch) {}

  // The text to parse, or nothing when the text cannot be one well-formed JSON value.
  std::optional<std::string_view> Run() {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) return std::nullopt;
    size_t i = 0;
    while (i < text_.size() && !rejected_) {
      char c = text_[i];
      if (kPlainOutside[static_cast<unsigned char>(c)]) {
        ++i;
      } else if (c == '"') {
        i = ScanString(i + 1);
      } else if (c == '-' || IsDigit(c)) {
        i = ScanNumber(i);
      } else {
        return std::nullopt;  // NUL
      }
    }
    if (rejected_) return std::nullopt;
    if (!changed_) return text_;
    out_.append(text_, copied_);
    return std::string_view(out_);
  }

 private:
  void Replace(size_t from, size_t to, std::string_view with) {
    if (!changed_) {
      out_.clear();
      out_.reserve(text_.size() + text_.size() / 8);
      changed_ = true;
    }
    out_.append(text_, copied_, from - copied_);
    out_.append(with);
    copied_ = to;
  }

  // From just after an opening quote to just after the closing one (or the end of the text).
  size_t ScanString(size_t i) {
    while (i < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[i]);
      if (kPlainInString[c]) {
        ++i;
        continue;
      }
      if (c == '"') return i + 1;
      if (c == '\\') {
        i = ScanEscape(i);
      } else if (c == '\0') {
        rejected_ = true;
        return text_.size();
      } else if (c < 0x80) {
        ++i;  // other control characters are left for the library to reject
      } else if (size_t length = Utf8SequenceLength(text_, i); length != 0) {
        i += length;
      } else {
        Replace(i, i + 1, kReplacementChar);
        ++i;
      }
    }
    return i;
  }

  // From a backslash to just after its escape.
  size_t ScanEscape(size_t i) {
    if (i + 1 >= text_.size()) return i + 1;
    if (text_[i + 1] != 'u') return i + 2;  // the library checks the escape character
    int unit = Hex4(text_, i + 2);
    if (unit < 0) return i + 2;  // malformed: the library rejects it
    if (IsHighSurrogate(unit) && text_.substr(i + 6, 2) == "\\u" && IsLowSurrogate(Hex4(text_, i + 8))) {
      return i + 12;  // a valid pair
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) Replace(i, i + 6, kReplacementEscape);
    return i + 6;
  }

  // From the first character of a number (a minus or a digit) to just after it.
  size_t ScanNumber(size_t i) {
    size_t start = i;
    if (text_[i] == '-') ++i;
    if (i >= text_.size() || !IsDigit(text_[i])) return i;  // malformed: the library rejects it
    size_t integerStart = i;
    if (text_[i] == '0') {
      ++i;
    } else {
      while (i < text_.size() && IsDigit(text_[i])) ++i;
    }
    size_t integerDigits = i - integerStart;
    bool fraction = false;
    if (i < text_.size() && text_[i] == '.') {
      fraction = true;
      ++i;
      if (i >= text_.size() || !IsDigit(text_[i])) return i;
      while (i < text_.size() && IsDigit(text_[i])) ++i;
    }
    bool exponent = false;
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (i >= text_.size() || !IsDigit(text_[i])) return i;
      while (i < text_.size() && IsDigit(text_[i])) ++i;
      exponent = true;
    }
    bool negative = text_[start] == '-';
    if (exponent || (fraction && integerDigits > kMaxIntegerDigits)) {
      Replace(start, i, negative ? kNegativeStandInFraction : kStandInFraction);
    } else if (integerDigits > kMaxIntegerDigits) {
      Replace(start, i, negative ? kNegativeStandInInteger : kStandInInteger);
    }
    return i;
  }

  std::string_view text_;
  std::string& out_;
  size_t copied_ = 0;  // text_ before this is in out_ (once changed_)
  bool changed_ = false;
  bool rejected_ = false;
};

// Fills a record from the members of the top-level object, in order, by the record's rules, and notes
// what became of each member. Values nested deeper, and every value when the top level is no object, set
// nothing. Keeps only a depth count: the library's SAX parser is iterative, so deep nesting costs no
// stack.
class RecordHandler {
 public:
  explicit RecordHandler(SyscfgDecoding& decoding) : decoding_(decoding) {}

  bool null() { return Value("null", MemberFate::kNull); }  // null leaves any field as it was
  bool boolean(bool value) { return Value(value ? "true" : "false", MemberFate::kWrongKind); }
  bool number_integer(Json::number_integer_t value) { return TakeInteger(value); }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return OutOfRange();
    }
    return TakeInteger(static_cast<int64_t>(value));
  }
  bool number_float(Json::number_float_t, const std::string& lexeme) {
    // An integer literal the library could only hold as a fraction lies beyond 64 bits.
    if (lexeme.find_first_of(".eE") == std::string::npos) return OutOfRange();
    return Value("number", MemberFate::kWrongKind);  // 1.0, 1e0, -0.0
  }
  bool string(std::string& value) {
    if (InTopObject() && selected_ != kNoField && selected_->text != nullptr) {
      decoding_.record.*(selected_->text) = std::move(value);
      return Value("string", MemberFate::kSet);
    }
    return Value("string", MemberFate::kWrongKind);
  }
  bool binary(Json::binary_t&) { return true; }  // never produced by the JSON reader
  bool key(std::string& name) {
    if (InTopObject()) {
      selected_ = SelectField(name);
      decoding_.members.push_back({.key = name,
                                   .field = selected_ == kNoField ? "" : std::string(selected_->name),
                                   .kind = "",
                                   .fate = MemberFate::kNoField});
    }
    return true;
  }
  bool start_object(std::size_t) {
    if (depth_ == 0) topIsObject_ = true;
    Value("object", MemberFate::kWrongKind);  // an object is no field's kind
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    Value("array", MemberFate::kWrongKind);  // an array is no field's kind
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool TopIsObject() const { return topIsObject_; }

 private:
  bool InTopObject() const { return depth_ == 1 && topIsObject_; }

  // A member's value of `kind`; `fate` is what becomes of it when its key selected a field.
  bool Value(std::string_view kind, MemberFate fate) {
    if (!InTopObject()) return true;
    RecordMember& member = decoding_.members.back();
    member.kind = kind;
    if (selected_ != kNoField) member.fate = fate;
    selected_ = kNoField;
    return true;
  }

  bool SelectedIsMount() const { return selected_ != kNoField && selected_->text == nullptr; }

  // An integer literal beyond 64 bits: too large for IsMount, and no text for a text field.
  bool OutOfRange() {
    return Value("integer", SelectedIsMount() ? MemberFate::kOutOfRange : MemberFate::kWrongKind);
  }

  bool TakeInteger(int64_t value) {
    if (InTopObject() && SelectedIsMount()) {
      decoding_.record.IsMount = value;
      return Value("integer", MemberFate::kSet);
    }
    return Value("integer", MemberFate::kWrongKind);
  }

  SyscfgDecoding& decoding_;
  size_t depth_ = 0;
  bool topIsObject_ = false;
  const Field* selected_ = kNoField;
};

// An inner layer that sets no field and reports no member.
SyscfgDecoding Rejected(InnerLayer inner) {
  SyscfgDecoding decoding;
  decoding.inner = inner;
  return decoding;
}

}  // namespace

SyscfgDecoding DecodeRecordJson(std::string_view json) {
  std::string scratch;
  std::optional<std::string_view> text = JsonPrepass(json, scratch).Run();
  if (!text) return Rejected(InnerLayer::kNotJson);
  SyscfgDecoding decoding;
  RecordHandler handler(decoding);
  const char* begin = text->data();
  if (!Json::sax_parse(begin, begin + text->size(), &handler, Json::input_format_t::json, /*strict=*/true,
                       /*ignore_comments=*/false)) {
    return Rejected(InnerLayer::kNotJson);  // not exactly one well-formed value: no field is set
  }
  if (!handler.TopIsObject()) return Rejected(InnerLayer::kNotObject);
  return decoding;
}

std::optional<SyscfgDecoding> DecodeSyscfg(std::string_view fileBytes) {
  std::optional<std::string> text = DecodeBase64(fileBytes);
  if (!text) return std::nullopt;  // only the outer layer can make the file undecodable
  return DecodeRecordJson(*text);
}

std::optional<Syscfg> ParseSyscfg(std::string_view bytes) {
  std::optional<SyscfgDecoding> decoding = DecodeSyscfg(bytes);
  if (!decoding) return std::nullopt;
  return std::move(decoding->record);
}
IpInfo BuildIpInfo(const Syscfg& record) {
  return {
      {"ip", record.Ip},       {"gateway", record.Gateway},   {"mask", record.NetMask},
      {"dns1", record.Dns1},   {"dns2", record.Dns2},         {"mac", record.Mac},
      {"ip1", record.Ip1},     {"gateway1", record.Gateway1}, {"mask1", record.NetMask1},
      {"mac1", record.Mac1},
  };
}

}  // namespace dorvane
