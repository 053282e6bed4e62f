// The record's JSON layer on any text (wrapped in valid Base64, so only the JSON layer judges it):
//   - a record always comes out, and writing its fields back as a JSON object and decoding that gives
//     the same record;
//   - where the JSON library itself takes the text as one well-formed value (no byte-order mark, no
//     NUL) and no two top-level keys fold to the same name, the record holds exactly the members whose
//     keys fold to a field's name and whose values are of the field's kind;
//   - where the library refuses a plain ASCII text with none of the values the record's format reads
//     more widely than the library (escaped surrogates, exponents, long integers), the record is empty.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "linux/provisioning/base64.h"
#include "linux/provisioning/syscfg.h"
#include "linux/text/text.h"
#include "tests/fuzz/check.h"

namespace {

using dorvane::Syscfg;
using dorvane::fuzz::Show;
using Json = nlohmann::json;

constexpr size_t kMaxPlainDigits = 15;

using Field = dorvane::SyscfgField;

std::string Describe(const Syscfg& record) {
  std::string text;
  for (const Field& field : dorvane::kSyscfgFields) {
    text += " " + std::string(field.name) + "=" +
            (field.text ? Show(record.*(field.text)) : std::to_string(record.IsMount));
  }
  return text;
}

std::optional<Syscfg> Decode(std::string_view json) { return dorvane::ParseSyscfg(dorvane::EncodeBase64(json)); }

// A top-level member as the library reads it.
struct Member {
  std::string key;
  enum Kind { kString, kInteger, kOther } kind = kOther;
  std::string text;
  int64_t integer = 0;
};

// Collects the top-level members with the library's own SAX reader.
class Collector : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return Value({}); }
  bool boolean(bool) override { return Value({}); }
  bool number_integer(number_integer_t value) override { return Value({.kind = Member::kInteger, .integer = value}); }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Value({});
    return Value({.kind = Member::kInteger, .integer = static_cast<int64_t>(value)});
  }
  bool number_float(number_float_t, const string_t&) override { return Value({}); }
  bool string(string_t& value) override { return Value({.kind = Member::kString, .text = value}); }
  bool binary(binary_t&) override { return Value({}); }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) topIsObject = true;
    Value({});
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    Value({});
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool topIsObject = false;
  std::vector<Member> members;

 private:
  bool Value(Member member) {
    if (depth_ == 1 && topIsObject) {
      member.key = key_;
      members.push_back(std::move(member));
    }
    return true;
  }
  size_t depth_ = 0;
  std::string key_;
};

bool FoldsTwice(const std::vector<Member>& members) {
  for (size_t i = 0; i < members.size(); ++i) {
    for (size_t j = i + 1; j < members.size(); ++j) {
      if (dorvane::FoldCase(members[i].key) == dorvane::FoldCase(members[j].key)) return true;
    }
  }
  return false;
}

Syscfg Expected(const Collector& collected) {
  Syscfg record;
  for (const Member& member : collected.members) {
    for (const Field& field : dorvane::kSyscfgFields) {
      if (dorvane::FoldCase(member.key) != dorvane::FoldCase(field.name)) continue;
      if (field.text && member.kind == Member::kString) record.*(field.text) = member.text;
      if (!field.text && member.kind == Member::kInteger) record.IsMount = member.integer;
    }
  }
  return record;
}

// Texts whose values the record's format reads where the library gives up, or bytes it treats apart.
bool ReadWider(std::string_view text) {
  size_t digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c >= 0x80) return true;
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') return true;
    if ((c == 'e' || c == 'E') && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') return true;
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > kMaxPlainDigits) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Syscfg> record = Decode(text);
  FUZZ_CHECK(record.has_value(), "valid Base64 of " + Show(text) + " refused");

  // Written back by the library, which refuses strings that are not UTF-8.
  Json object = Json::object();
  for (const Field& field : dorvane::kSyscfgFields) {
    if (field.text) {
      object[std::string(field.name)] = (*record).*(field.text);
    } else {
      object[std::string(field.name)] = record->IsMount;
    }
  }
  std::string written;
  try {
    written = object.dump();
  } catch (const Json::exception& e) {
    dorvane::fuzz::Fail("record texts are UTF-8", Show(text) + " gave" + Describe(*record) + ": " + e.what());
  }
  const std::optional<Syscfg> again = Decode(written);
  FUZZ_CHECK(again && *again == *record, Show(text) + " gave" + Describe(*record) + "; written back as " +
                                             Show(written) + " it gave" + (again ? Describe(*again) : " nothing"));

  const bool byteOrderMark = text.substr(0, 3) == "\xEF\xBB\xBF";
  const bool nul = text.find('\0') != std::string_view::npos;
  Collector collected;
  bool accepted = Json::sax_parse(text.begin(), text.end(), &collected, Json::input_format_t::json, true, false);
  if (accepted && !byteOrderMark && !nul && !FoldsTwice(collected.members)) {
    const Syscfg expected = collected.topIsObject ? Expected(collected) : Syscfg{};
    FUZZ_CHECK(*record == expected, Show(text) + " gave" + Describe(*record) + ", the library's members" +
                                        Describe(expected));
  }
  if (!accepted && !ReadWider(text)) {
    FUZZ_CHECK(*record == Syscfg{}, "not JSON to the library: " + Show(text) + " gave" + Describe(*record));
  }
  return 0;
}
