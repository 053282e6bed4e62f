#include "linux/provisioning/syscfg.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "linux/provisioning/base64.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

using Field = SyscfgField;
constexpr const Field* kNoField = nullptr;

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Exact name first, then letter case ignored as case folding ignores it.
const Field* SelectField(std::string_view key) {
  for (const Field& field : kSyscfgFields) {
    if (key == field.name) return &field;
  }
  const std::string folded = FoldCase(key);
  for (const Field& field : kSyscfgFields) {
    if (FoldCase(field.name) == folded) return &field;
  }
  return kNoField;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that stand for themselves inside a string: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainInString = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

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

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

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

// Reads the inner layer by the record's rules, in one pass and without recursion:
// - the grammar of RFC 8259, nothing more: no byte-order mark, comments or NUL, and only blanks, tabs,
//   carriage returns and line feeds between tokens;
// - strings with their escapes resolved, where each byte outside a valid UTF-8 sequence and each lone
//   surrogate escape becomes U+FFFD;
// - numbers of any size and precision, of which only integer literals within 64 bits have a value;
// - members of the top-level object only, in order, each noted with what became of it.
// Open objects and arrays cost one bit each, so a million nested levels cost neither stack nor much
// memory.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  SyscfgDecoding Read() {
    if (!ReadText()) return Rejected(InnerLayer::kNotJson);  // not exactly one well-formed value
    if (!topIsObject_) return Rejected(InnerLayer::kNotObject);
    return std::move(decoding_);
  }

 private:
  enum class Step { kError, kValueDone, kValueExpected };

  static SyscfgDecoding Rejected(InnerLayer inner) {
    SyscfgDecoding decoding;
    decoding.inner = inner;
    return decoding;
  }

  bool ReadText() {
    SkipBlanks();
    topIsObject_ = at_ < text_.size() && text_[at_] == '{';
    for (;;) {
      Step step;
      while ((step = ReadValue()) == Step::kValueExpected) {
      }
      if (step == Step::kError) return false;
      // After a value: close what ends here, then a separator leads to the next value.
      for (;;) {
        SkipBlanks();
        if (open_.empty()) return at_ == text_.size();
        if (at_ == text_.size()) return false;
        char c = text_[at_++];
        bool inObject = open_.back();
        if (c == (inObject ? '}' : ']')) {
          open_.pop_back();
          continue;
        }
        if (c != ',') return false;
        if (inObject && !ReadKey()) return false;
        break;
      }
    }
  }

  // One value, or the opening of an object or array whose first value comes next.
  Step ReadValue() {
    SkipBlanks();
    if (at_ == text_.size()) return Step::kError;
    char c = text_[at_];
    if (c == '{' || c == '[') {
      Note(c == '{' ? "object" : "array", MemberFate::kWrongKind);  // no field takes either
      ++at_;
      open_.push_back(c == '{');
      SkipBlanks();
      if (at_ < text_.size() && text_[at_] == (c == '{' ? '}' : ']')) {
        ++at_;
        open_.pop_back();
        return Step::kValueDone;
      }
      if (c == '{' && !ReadKey()) return Step::kError;
      return Step::kValueExpected;
    }
    if (c == '"') return ReadStringValue() ? Step::kValueDone : Step::kError;
    if (c == '-' || IsDigit(c)) return ReadNumber() ? Step::kValueDone : Step::kError;
    for (std::string_view literal : {"true", "false", "null"}) {
      if (text_.substr(at_, literal.size()) == literal) {
        at_ += literal.size();
        // null leaves any field as it was; true and false are no field's kind
        Note(literal, literal == "null" ? MemberFate::kNull : MemberFate::kWrongKind);
        return Step::kValueDone;
      }
    }
    return Step::kError;
  }

  // A member's key and its colon. Keys of the top-level object select fields.
  bool ReadKey() {
    SkipBlanks();
    if (at_ == text_.size() || text_[at_] != '"') return false;
    std::string key;
    if (!ReadString(key)) return false;
    SkipBlanks();
    if (at_ == text_.size() || text_[at_] != ':') return false;
    ++at_;
    if (InTopObject()) {
      selected_ = SelectField(key);
      std::string field = selected_ == kNoField ? "" : std::string(selected_->name);
      decoding_.members.push_back(
          {.key = std::move(key), .field = std::move(field), .kind = "", .fate = MemberFate::kNoField});
    }
    return true;
  }

  bool ReadStringValue() {
    if (InTopObject() && selected_ != kNoField && selected_->text != nullptr) {
      std::string& text = decoding_.record.*(selected_->text);
      text.clear();  // a later member replaces an earlier one
      if (!ReadString(text)) return false;
      Note("string", MemberFate::kSet);
      return true;
    }
    scratch_.clear();
    if (!ReadString(scratch_)) return false;
    Note("string", MemberFate::kWrongKind);
    return true;
  }

  // From an opening quote to just after the closing one, resolved into `out`.
  bool ReadString(std::string& out) {
    ++at_;
    for (;;) {
      size_t plain = at_;
      while (plain < text_.size() && kPlainInString[static_cast<unsigned char>(text_[plain])]) ++plain;
      out.append(text_, at_, plain - at_);
      at_ = plain;
      if (at_ == text_.size()) return false;  // unclosed
      unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (!ReadEscape(out)) return false;
      } else if (c < 0x20) {
        return false;  // a control character must be escaped
      } else if (size_t length = Utf8SequenceLength(text_, at_); length != 0) {
        out.append(text_, at_, length);
        at_ += length;
      } else {
        out += kReplacementChar;
        ++at_;
      }
    }
  }

  // From a backslash to just after its escape.
  bool ReadEscape(std::string& out) {
    if (at_ + 1 >= text_.size()) return false;
    char c = text_[at_ + 1];
    at_ += 2;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    int unit = Hex4(text_, at_);
    if (unit < 0) return false;
    at_ += 4;
    if (IsHighSurrogate(unit) && text_.substr(at_, 2) == "\\u") {
      if (int low = Hex4(text_, at_ + 2); IsLowSurrogate(low)) {
        at_ += 6;
        AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                            (static_cast<uint32_t>(low) - 0xDC00));
        return true;
      }
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      out += kReplacementChar;  // a lone surrogate; what follows is read on its own
    } else {
      AppendUtf8(out, static_cast<uint32_t>(unit));
    }
    return true;
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?; only an integer literal within 64 bits has a
  // value, and only IsMount takes it.
  bool ReadNumber() {
    bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ == text_.size() || !IsDigit(text_[at_])) return false;
    uint64_t magnitude = 0;
    bool beyond64Bits = false;
    if (text_[at_] == '0') {
      ++at_;
    } else {
      for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_) {
        uint64_t digit = static_cast<uint64_t>(text_[at_] - '0');
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) beyond64Bits = true;
        magnitude = magnitude * 10 + digit;
      }
    }
    bool integer = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      integer = false;
      if (!SkipDigits(++at_)) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      integer = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!SkipDigits(at_)) return false;
    }
    if (!integer) {
      Note("number", MemberFate::kWrongKind);  // 1.0, 1e0, -0.0
      return true;
    }
    constexpr uint64_t kLargest = std::numeric_limits<int64_t>::max();
    if (beyond64Bits || magnitude > kLargest + (negative ? 1 : 0)) {
      // Too large for IsMount, and no text for a text field.
      Note("integer", SelectedIsMount() ? MemberFate::kOutOfRange : MemberFate::kWrongKind);
      return true;
    }
    if (InTopObject() && SelectedIsMount()) {
      // Two's complement wrap-around gives the most negative value its due.
      decoding_.record.IsMount = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
      Note("integer", MemberFate::kSet);
      return true;
    }
    Note("integer", MemberFate::kWrongKind);
    return true;
  }

  // At least one digit from `at` on.
  bool SkipDigits(size_t& at) {
    if (at == text_.size() || !IsDigit(text_[at])) return false;
    while (at < text_.size() && IsDigit(text_[at])) ++at;
    return true;
  }

  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }

  bool InTopObject() const { return topIsObject_ && open_.size() == 1; }
  bool SelectedIsMount() const { return selected_ != kNoField && selected_->text == nullptr; }

  // A value of `kind` is starting; when it is a member's value and the key selected a field, `fate` is
  // what becomes of the member.
  void Note(std::string_view kind, MemberFate fate) {
    if (!InTopObject()) return;
    RecordMember& member = decoding_.members.back();
    member.kind = kind;
    if (selected_ != kNoField) member.fate = fate;
    selected_ = kNoField;
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<bool> open_;  // one bit per open value, from the top: true for an object
  bool topIsObject_ = false;
  const Field* selected_ = kNoField;
  SyscfgDecoding decoding_;
  std::string scratch_;  // strings that set no field
};

}  // namespace

SyscfgDecoding DecodeRecordJson(std::string_view json) { return RecordReader(json).Read(); }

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

const std::string* FieldText(const Syscfg& record, std::string_view name) {
  for (const Field& field : kSyscfgFields) {
    if (field.name == name) return field.text ? &(record.*field.text) : nullptr;
  }
  return nullptr;
}

IpInfo BuildIpInfo(const Syscfg& record) {
  IpInfo ipInfo;
  for (const NetworkValue& value : kNetworkValues) ipInfo[value.key] = *FieldText(record, value.field);
  return ipInfo;
}

}  // namespace dorvane
