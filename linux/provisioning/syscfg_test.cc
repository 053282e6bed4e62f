/*
 * Checks how a Base64 file holding one JSON object becomes a Syscfg record, layer by layer: the
 * Base64 text, the JSON inside it, and the network map built from the record. Most tests are
 * tables of named inputs that go through EncodeBase64 and ParseSyscfg and are compared with a
 * record naming just the fields that should change. For inputs without a handwritten answer, two
 * slow but simple decoders, ReferenceDecodeBase64 and ReferenceRecordJson, work out the expected
 * result, and the random test at the end compares both layers with them. The tests share constants
 * and helpers but no changing state, so their order does not matter.
 */
#include "linux/provisioning/syscfg.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "linux/provisioning/base64.h"

// Expected records name only the fields they set (designated initializers); the rest stay fresh, which
// is the point, so GCC's warning about them is off here.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace dorvane {

// googletest finds PrintTo through argument-dependent lookup, so it has to stand in namespace
// dorvane and not in the unnamed namespace below, where that lookup would miss it and failures
// would show raw bytes. A field added to Syscfg must be added here too, or two records that differ
// only there print alike.
void PrintTo(const Syscfg& r, std::ostream* os) {
  *os << "{Username=\"" << r.Username << "\" Passwd=\"" << r.Passwd << "\" HostName=\"" << r.HostName
      << "\" Ip=\"" << r.Ip << "\" Gateway=\"" << r.Gateway << "\" NetMask=\"" << r.NetMask
      << "\" Mac=\"" << r.Mac << "\" Ip1=\"" << r.Ip1 << "\" Gateway1=\"" << r.Gateway1
      << "\" NetMask1=\"" << r.NetMask1 << "\" Mac1=\"" << r.Mac1 << "\" Dns1=\"" << r.Dns1
      << "\" Dns2=\"" << r.Dns2 << "\" Token=\"" << r.Token << "\" IsMount=" << r.IsMount
      << " DiskPartStr=\"" << r.DiskPartStr << "\" DiskPartCmd=\"" << r.DiskPartCmd << "\"}";
}

// The fate is printed as its underlying integer, so a failure message has to be read against the
// declaration of MemberFate.
void PrintTo(const RecordMember& m, std::ostream* os) {
  *os << "{key=\"" << m.key << "\" field=\"" << m.field << "\" kind=" << m.kind
      << " fate=" << static_cast<int>(m.fate) << "}";
}

namespace {

using namespace std::string_literals;

// The record that a decoded JSON text gives, through a one-line Base64 file.
Syscfg Decode(std::string_view json) {
  // Encoding here lets the tables state plain JSON while each case still passes through both
  // layers.
  std::optional<Syscfg> record = ParseSyscfg(EncodeBase64(json));
  // This is EXPECT and not ASSERT because the fatal macros return without a value, which a
  // function returning Syscfg cannot do.
  EXPECT_TRUE(record.has_value()) << "a well-formed Base64 file must always give a record";
  // After a failure above, a fresh record stands in for the missing one, so the caller's
  // comparison still runs and no empty optional is dereferenced.
  return record.value_or(Syscfg{});
}

// Being a std::string, it can be joined to literals with +. Keeping it apart from them also stops
// its last hex escape from absorbing a following letter such as "b".
const std::string kFffd = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// In this raw literal each \n inside DiskPartStr is a backslash and an n, so the JSON reader has
// to resolve it. FullRecord spells the same script in an ordinary literal, where \n already is a
// line feed.
constexpr std::string_view kFullRecordJson = R"({
  "Username": "admin", "Passwd": "s3cret!pw", "HostName": "web-01.example.net",
  "Ip": "192.0.2.10", "Gateway": "192.0.2.1", "NetMask": "255.255.255.0", "Mac": "52:54:00:12:34:56",
  "Ip1": "198.51.100.10", "Gateway1": "198.51.100.1", "NetMask1": "255.255.0.0", "Mac1": "52:54:00:ab:cd:ef",
  "Dns1": "192.0.2.53", "Dns2": "198.51.100.53", "Token": "3f8a2c7e-0d4b-4a51-9b8e-6c2f1d0e9a77",
  "IsMount": 1,
  "DiskPartStr": "#!/bin/bash\nparted -s /dev/vdb mklabel gpt\nmkfs.ext4 -F /dev/vdb1\n",
  "DiskPartCmd": "mount /dev/vdb1 /data"
})";

// The expected record for kFullRecordJson; the two must change together. Designated initializers
// have to follow the declaration order of Syscfg, so a new field goes at its declared place and
// not at the end.
Syscfg FullRecord() {
  return Syscfg{
      .Username = "admin",
      .Passwd = "s3cret!pw",
      .HostName = "web-01.example.net",
      .Ip = "192.0.2.10",
      .Gateway = "192.0.2.1",
      .NetMask = "255.255.255.0",
      .Mac = "52:54:00:12:34:56",
      .Ip1 = "198.51.100.10",
      .Gateway1 = "198.51.100.1",
      .NetMask1 = "255.255.0.0",
      .Mac1 = "52:54:00:ab:cd:ef",
      .Dns1 = "192.0.2.53",
      .Dns2 = "198.51.100.53",
      .Token = "3f8a2c7e-0d4b-4a51-9b8e-6c2f1d0e9a77",
      .IsMount = 1,
      .DiskPartStr = "#!/bin/bash\nparted -s /dev/vdb mklabel gpt\nmkfs.ext4 -F /dev/vdb1\n",
      .DiskPartCmd = "mount /dev/vdb1 /data",
  };
}

// Base64 as a mail tool writes it: lines of `width` characters, each ended by `lineEnd`.
std::string Wrap(const std::string& oneLine, size_t width, const std::string& lineEnd) {
  // An empty input gives an empty result without any line end.
  std::string wrapped;
  // The width must be above zero, since the loop advances by it. substr stops at the end of the
  // text, so 100 characters at width 76 give lines of 76 and 24, and the short one is ended as
  // well.
  for (size_t i = 0; i < oneLine.size(); i += width) wrapped += oneLine.substr(i, width) + lineEnd;
  return wrapped;
}

// The Base64 layer's rules restated plainly, to check the decoder against on random files.
std::optional<std::string> ReferenceDecodeBase64(std::string_view text) {
  // The position of a character in this string is its 6-bit value: A is 0, a is 26, 0 is 52, + is
  // 62 and / is 63. The pad is left out on purpose of the search below, so a misplaced one counts
  // as a foreign character.
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string kept;
  // Line ends go first, so they may split a group or stand between pads: "Q\r\nU\nJ\rD" is counted
  // as "QUJD". Blanks and tabs are kept and fail the alphabet search later.
  for (char c : text) {
    if (c != '\r' && c != '\n') kept += c;
  }
  // Missing pads show up here, as "QUI" keeps three characters. An empty text passes with length 0
  // and yields an empty string, which is a success and differs from nullopt.
  if (kept.size() % 4 != 0) return std::nullopt;
  // Only pads at the very end are counted. In "QU=D" the count is 0, so the pad stays among the
  // data characters and is refused there.
  size_t pads = 0;
  while (pads < kept.size() && kept[kept.size() - 1 - pads] == '=') ++pads;
  // A group needs at least two data characters to carry one byte, so "Q===" with three pads and
  // "====" with four are refused.
  if (pads > 2) return std::nullopt;
  std::string out;
  unsigned bits = 0;
  int count = 0;
  // The count of data characters leaves out the trailing pads. It cannot go below zero, because
  // pads never exceeds the length of kept.
  for (size_t i = 0; i < kept.size() - pads; ++i) {
    size_t value = kAlphabet.find(kept[i]);
    if (value == std::string::npos) return std::nullopt;
    // The mask keeps the last four characters, 24 bits. For "QUJD" the values 16, 20, 9 and 3 give
    // 0x414243, which is written below as "ABC".
    bits = (bits << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
    if (++count % 4 == 0) {
      // Each cast keeps the lowest byte of the shifted value, so the three shifts pick the high,
      // middle and low byte without further masks.
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
    }
  }
  // Two data characters bring 12 new bits, of which the upper eight are the byte. "QQ==" gives
  // 010000 010000, and shifting by 4 leaves 0x41, "A". The four bits dropped are not checked, so
  // "QR==" gives "A" too.
  if (pads == 2) out += static_cast<char>(bits >> 4);
  // Three data characters bring 18 new bits, two bytes and two spare bits. "QUI=" gives 010000
  // 010100 001000: shifting by 10 leaves 0x41 and by 2 leaves 0x42 in the low byte, so "AB". Bits
  // of earlier groups still held above are cut off by the cast.
  if (pads == 1) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

// The inner layer's rules restated plainly (recursion, code points, a pattern for numbers), to check the
// reader against on random texts. For shallow texts only.
class ReferenceRecordJson {
 public:
  // Only a view is kept, so the text must outlive the reader. The position moves forward and is
  // not reset, so one object serves for one Decode call.
  explicit ReferenceRecordJson(std::string_view text) : text_(text) {}

  SyscfgDecoding Decode() {
    // Members are written here while the text is still being read, before it is known to be
    // well-formed. It is handed out only once the whole text has passed.
    SyscfgDecoding top;
    Blanks();
    // The kind is judged by the first character after the blanks and has to be read before
    // ReadValue moves the position.
    bool isObject = pos_ < text_.size() && text_[pos_] == '{';
    std::optional<Value> value = ReadValue(&top);
    Blanks();
    // A separate fresh result keeps half-read data from leaking out: in {"Ip":"a",} the Ip has
    // already reached top when the trailing comma fails, yet the answer must hold no record and no
    // members.
    SyscfgDecoding rejected;
    // Anything left after the first value makes the text malformed, as the 1 in {"Ip":"a"} 1. This
    // check comes before the object check, so an unclosed array is kNotJson and not kNotObject.
    if (!value || pos_ != text_.size()) {
      rejected.inner = InnerLayer::kNotJson;
      return rejected;
    }
    if (!isObject) {
      rejected.inner = InnerLayer::kNotObject;
      return rejected;
    }
    // The inner state is not assigned on this path, so the answer for an object rests on the
    // default that SyscfgDecoding gives it.
    return top;
  }

 private:
  struct Value {
    // One of string, number, integer, true, false, null, array or object. Apply copies the word
    // into RecordMember, so the spelling must match what DecodeRecordJson reports.
    std::string kind;
    std::string text;        // of a string
    // Left empty when the literal does not fit, although the kind stays "integer". Apply tells
    // kSet from kOutOfRange by this alone.
    std::optional<int64_t> integer;  // of an integer literal within 64 bits
  };

  // Just these four characters count as blanks. A string_view made from the literal leaves out its
  // ending NUL, so a NUL byte in the text is not skipped, and neither is a form feed.
  void Blanks() {
    while (pos_ < text_.size() && std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos) ++pos_;
  }

  // Skips blanks even when the answer is false, but consumes the character only on a match.
  // Callers can therefore test for one character after another at the same place.
  bool Take(char c) {
    Blanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // `top` receives the members when this value is the top-level object.
  std::optional<Value> ReadValue(SyscfgDecoding* top) {
    // Dispatches on the first character after the blanks. On failure the position is left wherever
    // reading stopped, which is harmless because each caller gives up as well.
    Blanks();
    if (pos_ >= text_.size()) return std::nullopt;
    char c = text_[pos_];
    if (c == '{') return ReadObject(top);
    if (c == '[') {
      ++pos_;
      // The empty array needs its own test, since the loop below demands a value on each turn.
      // That same demand refuses "[1,]", where the value after the comma is missing.
      if (Take(']')) return Value{"array"};
      do {
        // Elements get no target, so an object inside an array cannot set fields of the record.
        if (!ReadValue(nullptr)) return std::nullopt;
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return Value{"array"};
    }
    if (c == '"') {
      std::optional<std::string> text = ReadString();
      if (!text) return std::nullopt;
      return Value{"string", *text};
    }
    // Only the start of the text is compared. In true1e999 the literal is accepted, and the caller
    // then fails because 1e999 is neither a comma nor a closing bracket.
    for (const char* literal : {"true", "false", "null"}) {
      if (text_.substr(pos_).starts_with(literal)) {
        pos_ += std::string_view(literal).size();
        return Value{literal};
      }
    }
    // Takes the longest run of characters that can occur in a number and judges it as a whole.
    // "1.2.3" is therefore refused at once and not read as 1.2 with a rest.
    size_t end = text_.find_first_not_of("-+.0123456789eE", pos_);
    std::string token(text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_));
    // Static, so the pattern is built once for all calls. The first group permits a single 0 or
    // digits without a leading zero, which refuses 01 but takes -0.
    static const std::regex kNumber("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
    // An empty token means that no kind of value starts here, as with True, NaN or a comma.
    if (token.empty() || !std::regex_match(token, kNumber)) return std::nullopt;
    pos_ += token.size();
    // The spelling decides and not the value: 1.0 and 1e0 are whole numbers but count as "number",
    // which IsMount refuses.
    if (token.find_first_of(".eE") != std::string::npos) return Value{"number"};
    int64_t integer = 0;
    // The pattern has already vouched for the digits, so the error left is overflow.
    // 9223372036854775808, one above the largest signed value, becomes an "integer" without a
    // value.
    if (std::from_chars(token.data(), token.data() + token.size(), integer).ec != std::errc()) return Value{"integer"};
    return Value{"integer", "", integer};
  }

  std::optional<Value> ReadObject(SyscfgDecoding* top) {
    // The caller has seen the opening brace, so it is stepped over unchecked.
    ++pos_;
    if (Take('}')) return Value{"object"};
    do {
      Blanks();
      // A key is demanded after each comma, so {"Ip":"a",} stops at the closing brace. ReadString
      // also relies on this test, because it steps over the opening quote without looking.
      if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
      std::optional<std::string> key = ReadString();
      if (!key || !Take(':')) return std::nullopt;
      // Passing no target here keeps nested objects out of the report: in {"x":{"Ip":"b"}} only x
      // reaches Apply.
      std::optional<Value> value = ReadValue(nullptr);
      if (!value) return std::nullopt;
      // Members are applied in text order as soon as each is read, which makes the later of two
      // duplicates win.
      if (top != nullptr) Apply(*key, *value, *top);
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return Value{"object"};
  }

  static std::string Fold(std::string_view text) {
    std::string folded;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.substr(i).starts_with("\u017F")) {
        folded += 's';
        // The long s takes two bytes in UTF-8; this skips the second, and the loop itself steps
        // over the first.
        ++i;
      } else if (text.substr(i).starts_with("\u212A")) {
        folded += 'k';
        // The Kelvin sign takes three bytes, so two are skipped here and one by the loop.
        i += 2;
      } else {
        folded += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]);
      }
    }
    return folded;
  }

  static void Apply(const std::string& key, const Value& value, SyscfgDecoding& top) {
    // Pairs each JSON key with the string field it fills. IsMount has a null pointer because it is
    // not a string, and the branches below use that null as the mark of the integer field.
    static const std::pair<const char*, std::string Syscfg::*> kTexts[] = {
        {"Username", &Syscfg::Username}, {"Passwd", &Syscfg::Passwd}, {"HostName", &Syscfg::HostName},
        {"Ip", &Syscfg::Ip}, {"Gateway", &Syscfg::Gateway}, {"NetMask", &Syscfg::NetMask}, {"Mac", &Syscfg::Mac},
        {"Ip1", &Syscfg::Ip1}, {"Gateway1", &Syscfg::Gateway1}, {"NetMask1", &Syscfg::NetMask1},
        {"Mac1", &Syscfg::Mac1}, {"Dns1", &Syscfg::Dns1}, {"Dns2", &Syscfg::Dns2}, {"Token", &Syscfg::Token},
        {"IsMount", nullptr}, {"DiskPartStr", &Syscfg::DiskPartStr}, {"DiskPartCmd", &Syscfg::DiskPartCmd}};
    const std::pair<const char*, std::string Syscfg::*>* field = nullptr;
    // An exact match is looked for across the whole table first; letter case is ignored only when
    // this finds nothing.
    for (const auto& f : kTexts) {
      if (key == f.first) field = &f;
    }
    for (const auto& f : kTexts) {
      // The null test also ends the search after the first hit, so a later entry cannot replace
      // it.
      if (field == nullptr && Fold(key) == Fold(f.first)) field = &f;
    }
    // The key is reported as decoded, not folded: "ismount" is kept as written while the field
    // reads "IsMount". The fate starts as kNoField, which the empty branch below leaves in place.
    RecordMember member{key, field ? field->first : "", value.kind, MemberFate::kNoField};
    // This test has to come first, because the branches after the null check follow the field
    // pointer.
    if (field == nullptr) {
    } else if (value.kind == "null") {
      // Null is handled before the kinds are compared. Otherwise it would be reported as
      // kWrongKind, though the field would be left alone either way.
      member.fate = MemberFate::kNull;
    } else if (field->second == nullptr && value.integer) {
      // The branch asks whether an integer is present, not whether it is nonzero, so a 0 is stored
      // and reported as kSet.
      top.record.IsMount = *value.integer;
      member.fate = MemberFate::kSet;
    } else if (field->second == nullptr && value.kind == "integer") {
      // Reached only when the branch above found no value, that is, for an integer literal that
      // overflowed.
      member.fate = MemberFate::kOutOfRange;
    } else if (field->second != nullptr && value.kind == "string") {
      top.record.*(field->second) = value.text;
      member.fate = MemberFate::kSet;
    } else {
      // What remains is a mismatch, such as "1" or 1.0 for IsMount, or 123 for Token. The record
      // keeps what an earlier member set.
      member.fate = MemberFate::kWrongKind;
    }
    // Unknown and refused members are recorded as well, so the list has one entry for each
    // top-level member, in text order.
    top.members.push_back(member);
  }

  // Writes one code point as UTF-8. It does not check its argument: callers must pass no surrogate
  // and nothing above U+10FFFF.
  static void Encode(uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
      return;
    }
    int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    // The shift builds the lead byte's marker: 0xC0, 0xE0 or 0xF0 for one, two or three
    // continuation bytes. For U+00E9 the marker 0xC0 joins 0xE9 >> 6, which is 3, and gives 0xC3;
    // the loop then adds 0xA9.
    out += static_cast<char>(((0xFF00 >> (continuations + 1)) & 0xFF) | (code >> (6 * continuations)));
    for (int i = continuations - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
  }

  // Reads exactly four hex digits at an offset and leaves pos_ alone, so ReadString can use it to
  // look ahead.
  std::optional<uint32_t> Hex4At(size_t at) const {
    if (at + 4 > text_.size()) return std::nullopt;
    uint32_t unit = 0;
    auto [end, ec] = std::from_chars(text_.data() + at, text_.data() + at + 4, unit, 16);
    // from_chars succeeds on a partial match, so the end has to be checked too: "12G4" stops after
    // two digits without an error.
    if (ec != std::errc() || end != text_.data() + at + 4) return std::nullopt;
    return unit;
  }

  // Decodes one code point of 2 to 4 bytes at pos_; nothing when the bytes are no valid UTF-8.
  std::optional<uint32_t> CodePoint(size_t& length) const {
    unsigned lead = static_cast<unsigned char>(text_[pos_]);
    // The lead byte alone announces the length. A continuation byte, 0x80 to 0xBF, cannot start a
    // character and gets 0.
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The length check comes before any following byte is read, so a sequence cut off by the end
    // of the text is refused without reading past it.
    if (length == 0 || lead > 0xF4 || pos_ + length > text_.size()) return std::nullopt;
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      unsigned next = static_cast<unsigned char>(text_[pos_ + i]);
      // A closing quote after a broken sequence fails here, since it is no continuation byte. It
      // is therefore still there to end the string.
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    // Indexed by length, the smallest code point that needs that many bytes. The bytes C0 80
    // decode to 0, below 0x80, and are refused as overlong.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Bytes can be well-formed and still name no character: ED A0 80 gives 0xD800, a surrogate,
    // and F4 90 80 80 gives 0x110000, beyond the last code point.
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
    return code;
  }

  std::optional<std::string> ReadString() {
    std::string out;
    // Expects the position on the opening quote. On success it ends just behind the closing one.
    ++pos_;
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Control characters must be escaped in JSON, so a raw tab or NUL rejects the whole text.
      // DEL, 0x7F, is not in this range and passes.
      if (c < 0x20) return std::nullopt;
      if (c == '\\') {
        if (pos_ + 1 >= text_.size()) return std::nullopt;
        char e = text_[pos_ + 1];
        // The position found here indexes the string of results below, so both must keep the same
        // order: n is at 5, where the line feed stands. A NUL byte after the backslash is not
        // found, because the view excludes the terminator.
        size_t simple = std::string_view("\"\\/bfnrt").find(e);
        if (simple != std::string_view::npos) {
          out += "\"\\/\b\f\n\r\t"[simple];
          pos_ += 2;
          continue;
        }
        // Any letter other than u ends up as no unit, so an unknown escape and bad hex digits are
        // refused by the same test.
        std::optional<uint32_t> unit = e == 'u' ? Hex4At(pos_ + 2) : std::nullopt;
        if (!unit) return std::nullopt;
        pos_ += 6;
        std::optional<uint32_t> low = text_.substr(pos_).starts_with("\\u") ? Hex4At(pos_ + 2) : std::nullopt;
        if (*unit >= 0xD800 && *unit < 0xDC00 && low && *low >= 0xDC00 && *low < 0xE000) {
          Encode(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), out);
          // The low half is consumed only once it is known to complete a pair.
          pos_ += 6;
        } else if (*unit >= 0xD800 && *unit < 0xE000) {
          out += "\uFFFD";
        } else {
          Encode(*unit, out);
        }
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else {
        size_t length = 0;
        std::optional<uint32_t> code = CodePoint(length);
        if (code) {
          // Encoding again returns the same bytes, because CodePoint accepts only the shortest
          // form.
          Encode(*code, out);
          pos_ += length;
        } else {
          out += "\uFFFD";
          // Just one byte is passed over, so each bad byte gets its own U+FFFD: E2 82 gives two.
          // The length that CodePoint stored must not be used here.
          ++pos_;
        }
      }
    }
    // The text ended before a closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  // A byte offset, never beyond the size of the text.
  size_t pos_ = 0;
};

// The outer layer: strict standard Base64 where only line ends are skipped.
TEST(DecodeBase64Test, FollowsTheStrictRules) {
  // A missing text means that the file must be refused, while "" means success with nothing in it.
  // Inputs and results that hold a NUL carry the s suffix, because conversion from a plain literal
  // would stop at that byte.
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> text;
  } cases[] = {
      {"empty file", "", ""},
      {"line ends only", "\r\n\n\r", ""},
      {"whole group", "QUJD", "ABC"},
      {"two groups", "QUJDREVG", "ABCDEF"},
      {"one pad", "QUI=", "AB"},
      {"two pads", "QQ==", "A"},
      {"last group after whole ones", "QUJDQQ==", "ABCA"},
      {"line ends inside groups", "Q\r\nU\nJ\rD", "ABC"},
      {"line ends between and after pads", "Q\nQ\r=\n=\r\n", "A"},
      {"line ends before the text", "\n\r\nQUJD", "ABC"},
      {"leftover bits need not be zero (one pad)", "QUJ=", "AB"},
      {"leftover bits need not be zero (two pads)", "QR==", "A"},
      {"all bytes", "AP8Q7w==", "\x00\xff\x10\xef"s},
      {"blank inside", "QU JD", std::nullopt},
      {"blank before", " QUJD", std::nullopt},
      {"blank after", "QUJD ", std::nullopt},
      {"blank after the pads", "QQ== ", std::nullopt},
      {"tab", "QUJD\t", std::nullopt},
      {"URL-safe minus", "PD8-", std::nullopt},
      {"URL-safe underscore", "PD8_", std::nullopt},
      {"standard plus and slash", "PD8+Pz8/", "<?>???"},
      {"byte-order mark", "\xEF\xBB\xBFQUJD", std::nullopt},
      {"NUL byte", "QUJD\0"s, std::nullopt},
      {"form feed", "QUJD\f", std::nullopt},
      {"last group without its pads (3)", "QUI", std::nullopt},
      {"last group without its pads (2)", "QQ", std::nullopt},
      {"last group with one of two pads", "QQ=", std::nullopt},
      {"one lone character", "Q", std::nullopt},
      {"one character and three pads", "Q===", std::nullopt},
      {"pads only", "====", std::nullopt},
      {"a lone pad", "=", std::nullopt},
      {"pad in the middle of a group", "QU=D", std::nullopt},
      {"pad then a group", "QQ==QUJD", std::nullopt},
      {"pad then a data character", "QUI=Q", std::nullopt},
      {"three pads after two data characters", "QQ===", std::nullopt},
      {"two pads after three data characters", "QUI==", std::nullopt},
      {"pad after a whole group", "QUJD=", std::nullopt},
      {"pad after a whole group and a line end", "QUJD\n=", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeBase64(c.file), c.text);
    // ParseSyscfg fails exactly when the outer layer does.
    EXPECT_EQ(ParseSyscfg(c.file).has_value(), c.text.has_value());
  }
}

// Encoding and decoding give back every byte string, whatever its length.
TEST(DecodeBase64Test, RoundTrips) {
  std::string bytes;
  // Round i tests a string of i bytes, so the lengths 0 to 299 cover two pads, one pad and none
  // again and again.
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
    // Since 37 is odd, the cast to a byte runs through all 256 values before repeating.
    bytes += static_cast<char>(i * 37 + 11);
  }
}

// A file wrapped at 76 columns, with LF or CRLF and a final line end, decodes as the file in one line.
TEST(ParseSyscfgTest, LineWrappedFilesDecodeAsOneLine) {
  std::string oneLine = EncodeBase64(kFullRecordJson);
  // Guarantees at least four lines at width 76, so the wrapping really is put to work.
  ASSERT_GT(oneLine.size(), 76u * 3);
  // Held as an optional to compare directly with the parser's answer, so a missing record fails
  // too.
  const std::optional<Syscfg> expected = FullRecord();
  EXPECT_EQ(ParseSyscfg(oneLine), expected);
  for (const char* lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\n' ? "LF" : "CRLF");
    // 76 is a multiple of four, so these breaks fall between groups; breaks inside a group are
    // covered by the table in DecodeBase64Test.
    std::string wrapped = Wrap(oneLine, 76, lineEnd);
    EXPECT_EQ(ParseSyscfg(wrapped), expected);
    EXPECT_EQ(ParseSyscfg(wrapped + lineEnd), expected);  // a further empty line
    EXPECT_EQ(ParseSyscfg(lineEnd + wrapped), expected);  // and one before the text
  }
}

// Blanks, tabs, the URL-safe characters or a missing pad anywhere make a real file undecodable.
TEST(ParseSyscfgTest, ForeignBytesMakeTheFileUndecodable) {
  // 31 and 29 bytes: the last groups carry two and one pads.
  for (const char* json : {R"({"Token":"abcd","Ip":"1.2.3.4"})", R"({"Token":"ab","Ip":"1.2.3.4"})"}) {
    SCOPED_TRACE(json);
    std::string good = EncodeBase64(json);
    // The end of this test strips the pads, which proves something only if there are some.
    ASSERT_EQ(good.back(), '=');
    ASSERT_TRUE(ParseSyscfg(good).has_value());
    // The front, the middle, just before the last character, which is a pad, and behind the end.
    // With two pads the third place lies between them.
    for (size_t at : {size_t{0}, good.size() / 2, good.size() - 1, good.size()}) {
      for (const std::string& foreign : {" "s, "\t"s, "-"s, "_"s, "\xEF\xBB\xBF"s, "\0"s, "*"s, "\x80"s}) {
        // The mask undoes the sign of a char, so 0x80 is shown as 128 and not as a negative
        // number.
        SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(foreign[0] & 0xff) << " at " << at);
        std::string bad = good;
        bad.insert(at, foreign);
        EXPECT_EQ(ParseSyscfg(bad), std::nullopt);
      }
    }
    std::string unpadded = good;
    while (unpadded.back() == '=') unpadded.pop_back();
    EXPECT_EQ(ParseSyscfg(unpadded), std::nullopt);
    // A line end is skipped and does not count towards the group, so it cannot stand in for the
    // missing pad.
    EXPECT_EQ(ParseSyscfg(unpadded + "\n"), std::nullopt);
  }
}

// A typical full record sets all seventeen fields, and the map holds the ten network keys.
TEST(ParseSyscfgTest, FullRecordAndItsMap) {
  Syscfg record = Decode(kFullRecordJson);
  EXPECT_EQ(record, FullRecord());
  IpInfo expected = {
      {"ip", "192.0.2.10"},       {"gateway", "192.0.2.1"},     {"mask", "255.255.255.0"},
      {"dns1", "192.0.2.53"},     {"dns2", "198.51.100.53"},    {"mac", "52:54:00:12:34:56"},
      {"ip1", "198.51.100.10"},   {"gateway1", "198.51.100.1"}, {"mask1", "255.255.0.0"},
      {"mac1", "52:54:00:ab:cd:ef"},
  };
  EXPECT_EQ(BuildIpInfo(record), expected);
  // A fresh record still yields all ten keys, each with an empty text, so a reader of the map
  // finds the key even where the file set nothing.
  IpInfo empty = BuildIpInfo(Syscfg{});
  EXPECT_EQ(empty.size(), 10u);
  for (const auto& [key, value] : empty) EXPECT_EQ(value, "") << key;
}

// One inner text and the record it must give. A plain {} means that nothing may be set.
struct InnerCase {
  const char* name;
  std::string json;
  Syscfg record;
};

void ExpectRecords(const std::vector<InnerCase>& cases) {
  for (const InnerCase& c : cases) {
    // The shared loop reports the same line for each case, so the trace is what tells them apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.json), c.record);
  }
}

// Unless the whole text is exactly one well-formed JSON object, the record stays empty.
TEST(ParseSyscfgTest, OnlyOneWellFormedObjectSetsFields) {
  // Many of the bad texts begin with a valid "Ip":"a". A reader that filled the record before
  // reaching the error would give itself away by leaving that value behind.
  ExpectRecords({
      {"empty text", "", {}},
      {"blanks only", " \t\r\n", {}},
      {"empty object", "{}", {}},
      {"blanks, tabs and line ends around", " \t\r\n{\"Ip\":\"a\"} \t\r\n", {.Ip = "a"}},
      {"trailing comma", R"({"Ip":"a",})", {}},
      {"two objects", R"({"Ip":"a"}{"Ip":"b"})", {}},
      {"two objects with a blank", R"({"Ip":"a"} {"Ip":"b"})", {}},
      {"object then a number", R"({"Ip":"a"} 1)", {}},
      {"array around the object", R"([{"Ip":"a"}])", {}},
      {"array of key and value", R"(["Ip","a"])", {}},
      {"string", R"("Ip")", {}},
      {"number", "1", {}},
      {"true", "true", {}},
      {"false", "false", {}},
      {"null", "null", {}},
      {"leading byte-order mark", "\xEF\xBB\xBF{\"Ip\":\"a\"}", {}},
      {"byte-order mark after a blank", " \xEF\xBB\xBF{\"Ip\":\"a\"}", {}},
      {"unescaped tab in a string", "{\"Ip\":\"a\tb\"}", {}},
      {"unescaped line feed in a string", "{\"Ip\":\"a\nb\"}", {}},
      {"unescaped NUL in a string", "{\"Ip\":\"a\0b\"}"s, {}},
      {"NUL after the object", "{\"Ip\":\"a\"}\0"s, {}},
      {"NUL and a second value after the object", "{\"Ip\":\"a\"}\0{\"x\":1}"s, {}},
      {"NUL before the object", "\0{\"Ip\":\"a\"}"s, {}},
      {"NUL between members", "{\"Ip\":\"a\",\0\"Mac\":\"b\"}"s, {}},
      {"form feed around", "\f{\"Ip\":\"a\"}", {}},
      {"non-breaking space around", "\xC2\xA0{\"Ip\":\"a\"}", {}},
      {"invalid UTF-8 outside strings", "{\"Ip\":\"a\"}\xFF", {}},
      {"line comment", "{\"Ip\":\"a\"} // note", {}},
      {"block comment", "/* note */{\"Ip\":\"a\"}", {}},
      {"single quotes", "{'Ip':'a'}", {}},
      {"unquoted key", "{Ip:\"a\"}", {}},
      {"missing colon", R"({"Ip" "a"})", {}},
      {"missing comma", R"({"Ip":"a" "Mac":"b"})", {}},
      {"unclosed object", R"({"Ip":"a")", {}},
      {"unclosed string", R"({"Ip":"a)", {}},
      {"object closed by a bracket", R"({"Ip":"a"])", {}},
      {"array closed by a brace", R"({"Ip":"a","x":[1}})", {}},
      {"inner object closed by a bracket", R"({"Ip":"a","x":{"y":1]})", {}},
      {"value without a key", R"({"Ip":"a","b"})", {}},
      {"comma before the first member", R"({,"Ip":"a"})", {}},
      {"two commas", R"({"Ip":"a",,"Mac":"m"})", {}},
      {"capitalised literal", R"({"Ip":"a","x":True})", {}},
      {"NaN", R"({"Ip":"a","x":NaN})", {}},
      {"plus sign", R"({"Ip":"a","x":+1})", {}},
      {"leading zero", R"({"Ip":"a","x":01})", {}},
      {"leading zero and many digits", R"({"Ip":"a","x":0123456789012345678901234})", {}},
      {"bare fraction", R"({"Ip":"a","x":.5})", {}},
      {"point without digits", R"({"Ip":"a","x":1.})", {}},
      {"point before an exponent", R"({"Ip":"a","x":1.e5})", {}},
      {"exponent without digits", R"({"Ip":"a","x":1e})", {}},
      {"exponent sign without digits", R"({"Ip":"a","x":1.5e+})", {}},
      {"long integer and a bad exponent", R"({"Ip":"a","x":123456789012345678901234e})", {}},
      {"number then a long negative integer", R"({"Ip":"a","x":9-1234567890123456789012345})", {}},
      {"number then a huge negative number", R"({"Ip":"a","x":9-1e999})", {}},
      {"zero then a long integer", R"({"Ip":"a","x":01234567890123456789012345})", {}},
      {"two exponents", R"({"Ip":"a","x":1e5e3})", {}},
      {"exponent then a point", R"({"Ip":"a","x":1e5.3})", {}},
      {"long integer then a second exponent", R"({"Ip":"a","x":1234567890123456789012345e1E1})", {}},
      {"literal then a huge number", R"({"Ip":"a","x":true1e999})", {}},
      {"minus alone", R"({"Ip":"a","x":-})", {}},
      {"minus and a blank", R"({"Ip":"a","x":- 1})", {}},
      {"hexadecimal", R"({"Ip":"a","x":0x10})", {}},
      {"two points", R"({"Ip":"a","x":1.2.3})", {}},
      {"unknown escape", R"({"Ip":"a\x"})", {}},
      {"short unicode escape", R"({"Ip":"\u12"})", {}},
      {"bad hex in unicode escape", R"({"Ip":"\u12G4"})", {}},
      {"lone surrogate then a bad escape", R"({"Ip":"\ud800\u12"})", {}},
      {"backslash at the end", "{\"Ip\":\"a\\", {}},
      {"escaped NUL byte after a backslash", "{\"Ip\":\"a\\\0\"}"s, {}},
  });
}

// Keys select fields exactly first, then with letter case ignored and the two non-ASCII folds.
TEST(ParseSyscfgTest, KeysSelectFields) {
  // Some literals are split in two, as in "\x84\xAA" "EN", because a hex escape goes on as long as
  // hex digits follow and would swallow the E. The pairs of Ip and ip show that an exact match
  // gets no precedence over a later folded one.
  ExpectRecords({
      {"ip in lower case", R"({"ip":"a"})", {.Ip = "a"}},
      {"IP in upper case", R"({"IP":"a"})", {.Ip = "a"}},
      {"iP", R"({"iP":"a"})", {.Ip = "a"}},
      {"Ip then ip: the later wins", R"({"Ip":"first","ip":"second"})", {.Ip = "second"}},
      {"ip then Ip: the later wins", R"({"ip":"first","Ip":"second"})", {.Ip = "second"}},
      {"HostName then Hostname", R"({"HostName":"a","Hostname":"b"})", {.HostName = "b"}},
      {"Hostname then HostName", R"({"Hostname":"b","HostName":"a"})", {.HostName = "a"}},
      {"same key twice", R"({"Token":"a","Token":"b"})", {.Token = "b"}},
      {"ToKen", R"({"ToKen":"t"})", {.Token = "t"}},
      {"TOKEN", R"({"TOKEN":"t"})", {.Token = "t"}},
      {"Kelvin sign for k, escaped", R"({"To\u212Aen":"t"})", {.Token = "t"}},
      {"Kelvin sign for k, raw", "{\"TO\xE2\x84\xAA" "EN\":\"t\"}", {.Token = "t"}},
      {"long s for s, escaped", R"({"U\u017Fername":"u"})", {.Username = "u"}},
      {"long s for s, raw", "{\"U\xC5\xBF" "ername\":\"u\"}", {.Username = "u"}},
      {"two long s", R"({"Pa\u017F\u017Fwd":"p"})", {.Passwd = "p"}},
      {"long s in DiskPartStr", R"({"di\u017Fkpart\u017FTR":"d"})", {.DiskPartStr = "d"}},
      {"long s in IsMount", R"({"I\u017Fmount":1})", {.IsMount = 1}},
      {"Kelvin sign where no k stands", R"({"\u212Aac":"m"})", {}},
      {"long s where no s stands", R"({"\u017Fp":"a"})", {}},
      {"dotted capital I is no I", R"({"\u0130p":"a"})", {}},
      {"dotless i is no i", R"({"\u0131p":"a"})", {}},
      {"full-width letters", R"({"\uFF29\uFF50":"a"})", {}},
      {"key resolved from escapes", R"({"\u0049\u0070":"a"})", {.Ip = "a"}},
      {"trailing blank in the key", R"({"Ip ":"a"})", {}},
      {"NUL in the key", R"({"Ip\u0000":"a"})", {}},
      {"invalid UTF-8 in the key", "{\"Ip\xFF\":\"a\",\"Mac\":\"m\"}", {.Mac = "m"}},
      {"lone surrogate in the key", R"({"T\ud800oken":"t","Mac":"m"})", {.Mac = "m"}},
      {"digits must match", R"({"dns3":"a","DNS1":"b","dns2":"c","ip1":"d","NETMASK1":"e","MAC1":"f"})",
       {.Ip1 = "d", .NetMask1 = "e", .Mac1 = "f", .Dns1 = "b", .Dns2 = "c"}},
      {"every field in lower case",
       R"({"username":"u","passwd":"p","hostname":"h","ip":"i","gateway":"g","netmask":"n","mac":"m",
           "ip1":"i1","gateway1":"g1","netmask1":"n1","mac1":"m1","dns1":"d1","dns2":"d2","token":"t",
           "ismount":7,"diskpartstr":"s","diskpartcmd":"c"})",
       {.Username = "u", .Passwd = "p", .HostName = "h", .Ip = "i", .Gateway = "g", .NetMask = "n",
        .Mac = "m", .Ip1 = "i1", .Gateway1 = "g1", .NetMask1 = "n1", .Mac1 = "m1", .Dns1 = "d1",
        .Dns2 = "d2", .Token = "t", .IsMount = 7, .DiskPartStr = "s", .DiskPartCmd = "c"}},
      {"unknown keys are skipped", R"({"Foo":"x","Ip":"a","Bar":{"Ip":"b"}})", {.Ip = "a"}},
      {"empty key", R"({"":"x","Mac":"m"})", {.Mac = "m"}},
  });
}

// "mask" and "mask1" are map keys, not field names: they set nothing, and the map stays empty there.
TEST(ParseSyscfgTest, MaskKeysSetNothing) {
  Syscfg record = Decode(R"({"mask":"255.255.255.0","mask1":"255.0.0.0","MASK":"x"})");
  EXPECT_EQ(record, Syscfg{});
  IpInfo ipInfo = BuildIpInfo(record);
  // at() throws for an absent key, so this checks that the key exists as well as that it is empty.
  EXPECT_EQ(ipInfo.at("mask"), "");
  EXPECT_EQ(ipInfo.at("mask1"), "");

  Syscfg named = Decode(R"({"netmask":"255.255.255.0","NetMask1":"255.0.0.0"})");
  // The field NetMask is what appears in the map as "mask", and NetMask1 as "mask1".
  EXPECT_EQ(BuildIpInfo(named).at("mask"), "255.255.255.0");
  EXPECT_EQ(BuildIpInfo(named).at("mask1"), "255.0.0.0");
}

// Values of the wrong kind, and null, leave their field as it was and do not stop later members.
TEST(ParseSyscfgTest, WrongKindsCostOnlyTheirField) {
  // Where a key is repeated, the earlier valid value has to survive. This tells a refused member
  // from one that clears its field.
  ExpectRecords({
      {"Token as a number; others still apply", R"({"Token":123,"Ip":"1.2.3.4","HostName":"h"})",
       {.HostName = "h", .Ip = "1.2.3.4"}},
      {"text fields refuse numbers, literals, objects and arrays",
       R"({"Ip":1,"Mac":1.5,"Gateway":true,"Dns1":false,"Dns2":{"Dns2":"x"},"Token":["t"],"HostName":"h"})",
       {.HostName = "h"}},
      {"a later wrong kind keeps the earlier value", R"({"Token":"t","Token":5,"Token":{},"Token":[]})",
       {.Token = "t"}},
      {"null keeps the earlier value", R"({"Token":"t","Token":null,"IsMount":1,"IsMount":null})",
       {.Token = "t", .IsMount = 1}},
      {"null alone leaves the field empty", R"({"Token":null})", {}},
      {"object values set nothing inside",
       R"({"x":{"Ip":"a","Token":"t","y":{"Mac":"m"}},"Token":{"Token":"t2"},"Mac":"real"})", {.Mac = "real"}},
      {"array values set nothing inside", R"({"x":[{"Ip":"a"},"Ip","b"],"Ip":["Ip","c"],"Dns1":"d"})",
       {.Dns1 = "d"}},
      {"a member after a deep value still applies", R"({"x":[[[[{"a":[1,{"b":{}}]}]]]],"Token":"t"})",
       {.Token = "t"}},
  });
}

// IsMount takes only an integer literal that fits a signed 64-bit integer.
TEST(ParseSyscfgTest, IsMountTakesOnlyIntegerLiterals) {
  struct Case {
    const char* value;
    // An expected 7 means that the value was refused. The limits are tested from both sides:
    // 9223372036854775807 is taken, and the next integer up is not.
    int64_t isMount;
  } cases[] = {
      {"1", 1},
      {"0", 0},
      {"-1", -1},
      {"-0", 0},
      {"42", 42},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"\"1\"", 7},
      {"1.0", 7},
      {"1e0", 7},
      {"1E0", 7},
      {"10e-1", 7},
      {"-0.0", 7},
      {"0.0", 7},
      {"true", 7},
      {"false", 7},
      {"null", 7},
      {"[1]", 7},
      {"{\"IsMount\":1}", 7},
      {"9223372036854775808", 7},
      {"18446744073709551615", 7},
      {"18446744073709551616", 7},
      {"-9223372036854775809", 7},
      {"123456789012345678901234567890", 7},
      {"1e999", 7},
      {"-1e999", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A first member sets 7, so a refused value shows by leaving it.
    std::string json = std::string(R"({"IsMount":7,"IsMount":)") + c.value + R"(,"Token":"t"})";
    // The Token behind the tested value shows that a refusal does not stop the members that
    // follow.
    EXPECT_EQ(Decode(json), (Syscfg{.Token = "t", .IsMount = c.isMount}));
  }
  // Alone, a string holding 1 or the number 1.0 leaves IsMount at 0.
  EXPECT_EQ(Decode(R"({"IsMount":"1"})").IsMount, 0);
  EXPECT_EQ(Decode(R"({"IsMount":1.0})").IsMount, 0);
}

// Numbers the JSON library cannot hold are still valid JSON: their members are skipped, no more.
TEST(ParseSyscfgTest, HugeNumbersAreValidJson) {
  // Four hundred digits exceed even the range of a double, which ends near 1.8e308, so neither an
  // integer nor a floating-point type can hold the value.
  std::string longInteger(400, '7');
  ExpectRecords({
      {"exponent overflow", R"({"x":1e999,"Ip":"a"})", {.Ip = "a"}},
      {"negative exponent overflow", R"({"x":-1.5E+999,"Ip":"a"})", {.Ip = "a"}},
      {"exponent underflow", R"({"x":1e-999,"Ip":"a"})", {.Ip = "a"}},
      {"400-digit integer", R"({"x":)" + longInteger + R"(,"Ip":"a"})", {.Ip = "a"}},
      {"400-digit integer with a fraction", R"({"x":-)" + longInteger + R"(.5,"Ip":"a"})", {.Ip = "a"}},
      {"huge number in an array", R"({"x":[1e999,2e999],"Ip":"a"})", {.Ip = "a"}},
      {"huge number as a text field", R"({"Ip":"a","Ip":1e999})", {.Ip = "a"}},
      {"huge number at the top", "1e999", {}},
      {"numbers inside strings are left alone",
       R"({"Token":"1e999","DiskPartCmd":"echo 123456789012345678901234 1.5e+3 -0"})",
       {.Token = "1e999", .DiskPartCmd = "echo 123456789012345678901234 1.5e+3 -0"}},
      {"escaped quotes do not end strings", R"({"Token":"\"1e999\"","Ip":"a\\","Mac":"b"})",
       {.Ip = "a\\", .Mac = "b", .Token = "\"1e999\""}},
  });
}

// Escapes are resolved; bytes outside valid UTF-8 and lone surrogate escapes become U+FFFD.
TEST(ParseSyscfgTest, StringsAreResolvedAndRepaired) {
  struct Case {
    const char* name;
    // It is pasted into the JSON as it stands, so escapes and raw bytes both reach the reader
    // unresolved.
    std::string literal;  // between the quotes of the Token's value
    std::string token;
  } cases[] = {
      {"plain", "abc", "abc"},
      {"simple escapes", R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {"unicode escapes", R"(\u0041\u00e9\u20AC)", "A\xC3\xA9\xE2\x82\xAC"},
      {"escaped NUL", R"(a\u0000b)", "a\0b"s},
      {"raw DEL, which is no control character to JSON", "a\x7F" "b", "a\x7F" "b"},
      {"surrogate pair", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {"surrogate pair in capitals", R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
      {"valid raw UTF-8 of every length", "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"lone high surrogate", R"(\ud800)", kFffd},
      {"lone low surrogate", R"(\udc00)", kFffd},
      {"high surrogate then a letter", R"(\ud800x)", kFffd + "x"},
      {"high surrogate then a non-surrogate escape", R"(\ud800\u0041)", kFffd + "A"},
      {"high surrogate then a pair", R"(\ud800\ud83d\ude00)", kFffd + "\xF0\x9F\x98\x80"},
      {"low then high surrogate", R"(\udc00\ud800)", kFffd + kFffd},
      {"high surrogate then a simple escape", R"(\ud800\n)", kFffd + "\n"},
      {"escaped backslash before u", R"(\\ud800)", "\\ud800"},
      {"a lone byte 0xFF", "a\xFF" "b", "a" + kFffd + "b"},
      {"a lone continuation byte", "\x80", kFffd},
      {"a truncated two-byte sequence", "\xC3" "x", kFffd + "x"},
      {"a truncated three-byte sequence", "\xE2\x82", kFffd + kFffd},
      {"a truncated four-byte sequence", "\xF0\x9F\x98", kFffd + kFffd + kFffd},
      {"an overlong NUL", "\xC0\x80", kFffd + kFffd},
      {"an overlong slash", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"an encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"lead bytes F5 to FF", "\xF5\xF8\xFE", kFffd + kFffd + kFffd},
      {"invalid bytes around a valid character", "\xFF\xC3\xA9\xFF", kFffd + "\xC3\xA9" + kFffd},
      {"invalid byte next to an escape", "\xFF\\n\xFF", kFffd + "\n" + kFffd},
      {"invalid byte then a lone surrogate", "\xFF\\udfff", kFffd + kFffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The literal fills two fields, and Mac follows them to show that each string ended at its own
    // closing quote.
    std::string json = "{\"Token\":\"" + c.literal + "\",\"Ip\":\"" + c.literal + "\",\"Mac\":\"m\"}";
    EXPECT_EQ(Decode(json), (Syscfg{.Ip = c.token, .Mac = "m", .Token = c.token}));
  }
}

// Each member of the object is reported in order: its decoded key, the field it selected, the kind of its
// value and what became of it; texts that are no object report no members.
TEST(DecodeRecordJsonTest, ReportsEachMember) {
  using enum MemberFate;
  const std::string hugeInteger(400, '7');
  struct Case {
    const char* name;
    std::string json;
    InnerLayer inner;
    // In text order, one entry for each member. It must be empty whenever the text is not an
    // object, even if members came before the error.
    std::vector<RecordMember> members;
    Syscfg record;
  } cases[] = {
      {"a key that is no field", R"({"Foo":"x","Bar":null})", InnerLayer::kObject,
       {{"Foo", "", "string", kNoField}, {"Bar", "", "null", kNoField}}, {}},
      {"map keys are no fields", R"({"mask":"255.0.0.0","mask1":1})", InnerLayer::kObject,
       {{"mask", "", "string", kNoField}, {"mask1", "", "integer", kNoField}}, {}},
      {"IsMount as the text 1", R"({"IsMount":"1"})", InnerLayer::kObject,
       {{"IsMount", "IsMount", "string", kWrongKind}}, {}},
      {"IsMount as 1.0 and 1e0", R"({"IsMount":1.0,"ismount":1e0})", InnerLayer::kObject,
       {{"IsMount", "IsMount", "number", kWrongKind}, {"ismount", "IsMount", "number", kWrongKind}}, {}},
      {"IsMount in range", R"({"IsMount":-9223372036854775808,"IsMount":1})", InnerLayer::kObject,
       {{"IsMount", "IsMount", "integer", kSet}, {"IsMount", "IsMount", "integer", kSet}}, {.IsMount = 1}},
      {"IsMount out of range",
       R"({"IsMount":9223372036854775808,"IsMount":-9223372036854775809,"IsMount":18446744073709551616,)"
       R"("IsMount":)" + hugeInteger + "}",
       InnerLayer::kObject,
       {{"IsMount", "IsMount", "integer", kOutOfRange},
        {"IsMount", "IsMount", "integer", kOutOfRange},
        {"IsMount", "IsMount", "integer", kOutOfRange},
        {"IsMount", "IsMount", "integer", kOutOfRange}},
       {}},
      {"huge numbers with a fraction or exponent", R"({"IsMount":1e999,"IsMount":-)" + hugeInteger + ".5}",
       InnerLayer::kObject,
       {{"IsMount", "IsMount", "number", kWrongKind}, {"IsMount", "IsMount", "number", kWrongKind}}, {}},
      {"null keeps the field", R"({"Token":"t","Token":null,"IsMount":null})", InnerLayer::kObject,
       {{"Token", "Token", "string", kSet}, {"Token", "Token", "null", kNull}, {"IsMount", "IsMount", "null", kNull}},
       {.Token = "t"}},
      {"numbers and other kinds for a text field",
       R"({"Token":123,"Ip":9223372036854775808,"Mac":1.5,"Dns1":true,"Dns2":false,"Gateway":{"Ip":"a"},)"
       R"("HostName":["h"]})",
       InnerLayer::kObject,
       {{"Token", "Token", "integer", kWrongKind},
        {"Ip", "Ip", "integer", kWrongKind},
        {"Mac", "Mac", "number", kWrongKind},
        {"Dns1", "Dns1", "true", kWrongKind},
        {"Dns2", "Dns2", "false", kWrongKind},
        {"Gateway", "Gateway", "object", kWrongKind},
        {"HostName", "HostName", "array", kWrongKind}},
       {}},
      {"a later member replaces an earlier one", R"({"Ip":"a","ip":"b","Passwd":"p"})", InnerLayer::kObject,
       {{"Ip", "Ip", "string", kSet}, {"ip", "Ip", "string", kSet}, {"Passwd", "Passwd", "string", kSet}},
       {.Passwd = "p", .Ip = "b"}},
      {"keys as decoded", "{\"To\\u212Aen\":\"t\",\"Ip\xFF\":\"a\",\"\\ud800\":0}", InnerLayer::kObject,
       {{"To\xE2\x84\xAA" "en", "Token", "string", kSet},
        {"Ip" + kFffd, "", "string", kNoField},
        {kFffd, "", "integer", kNoField}},
       {.Token = "t"}},
      {"nested members are not the record's", R"({"x":{"Ip":"a","y":[{"Mac":"m"}]},"Dns1":"d"})",
       InnerLayer::kObject, {{"x", "", "object", kNoField}, {"Dns1", "Dns1", "string", kSet}}, {.Dns1 = "d"}},
      {"empty object", "{}", InnerLayer::kObject, {}, {}},
      {"empty text", "", InnerLayer::kNotJson, {}, {}},
      {"trailing comma", R"({"Ip":"a",})", InnerLayer::kNotJson, {}, {}},
      {"unclosed after members", R"({"Ip":"a","Mac":"m")", InnerLayer::kNotJson, {}, {}},
      {"second value", R"({"Ip":"a"} {})", InnerLayer::kNotJson, {}, {}},
      {"byte-order mark", "\xEF\xBB\xBF{\"Ip\":\"a\"}", InnerLayer::kNotJson, {}, {}},
      {"array", R"([{"Ip":"a"}])", InnerLayer::kNotObject, {}, {}},
      {"string", R"("Ip")", InnerLayer::kNotObject, {}, {}},
      {"null", "null", InnerLayer::kNotObject, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyscfgDecoding decoding = DecodeRecordJson(c.json);
    EXPECT_EQ(decoding.inner, c.inner);
    EXPECT_EQ(decoding.members, c.members);
    EXPECT_EQ(decoding.record, c.record);
    // Through the outer layer the same, and ParseSyscfg gives its record.
    std::optional<SyscfgDecoding> file = DecodeSyscfg(EncodeBase64(c.json));
    // This has to be fatal, because the lines below dereference the optional.
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->inner, c.inner);
    EXPECT_EQ(file->members, c.members);
    EXPECT_EQ(Decode(c.json), c.record);
  }
  EXPECT_FALSE(DecodeSyscfg("QUI").has_value());  // a last group without its pad
  EXPECT_FALSE(DecodeSyscfg(" e30=").has_value());
  EXPECT_TRUE(DecodeSyscfg("e30=").has_value());  // the same "{}" without the blank
}

// Lengths count bytes: U+FFFD counts three, so two bad bytes make a 6-byte password.
TEST(ParseSyscfgTest, ReplacementCharactersCountThreeBytes) {
  Syscfg record = Decode("{\"Username\":\"u\",\"Passwd\":\"\xFF\xFE\"}");
  EXPECT_EQ(record.Passwd, kFffd + kFffd);
  EXPECT_EQ(record.Passwd.size(), 6u);
  // Three two-byte characters make six bytes too, written raw or escaped.
  EXPECT_EQ(Decode("{\"Passwd\":\"\xC3\xA9\xC3\xA9\xC3\xA9\"}").Passwd.size(), 6u);
  EXPECT_EQ(Decode(R"({"Passwd":"\u00e9\u00e9\u00e9"})").Passwd.size(), 6u);
}

// Deep nesting costs neither stack nor unbounded time: the reader keeps one bit per level.
TEST(ParseSyscfgTest, DeepNestingIsHarmless) {
  const size_t kDepth = 1000000;
  EXPECT_EQ(Decode(std::string(kDepth, '[')), Syscfg{});  // unclosed
  // Well-formed this time, but an array at the top sets nothing, so both texts give the same empty
  // record for different reasons.
  EXPECT_EQ(Decode(std::string(kDepth, '[') + std::string(kDepth, ']')), Syscfg{});  // an array

  const size_t kMemberDepth = kDepth / 10;
  std::string open(kMemberDepth, '[');
  std::string close(kMemberDepth, ']');
  // The Token is applied only if the reader has closed each level correctly and is back among the
  // top-level members.
  EXPECT_EQ(Decode(R"({"x":)" + open + close + R"(,"Token":"t"})"), Syscfg{.Token = "t"});
  EXPECT_EQ(Decode(R"({"Token":"t","x":)" + open), Syscfg{});  // unclosed: not well-formed

  std::string objects;
  // Builds {"Ip":{"Ip": and so on. The outermost Ip holds an object, which is the wrong kind for a
  // text field, so it stays empty.
  for (size_t i = 0; i < kMemberDepth; ++i) objects += R"({"Ip":)";
  objects += "1";
  objects += std::string(kMemberDepth, '}');
  EXPECT_EQ(Decode(objects), Syscfg{});  // the inner members are nested, not the record's

  // Through the outer layer as a wrapped file, too.
  std::optional<Syscfg> wrapped = ParseSyscfg(Wrap(EncodeBase64(std::string(kMemberDepth, '{')), 76, "\r\n"));
  // Comparing the optional with a record also demands that there is one: the Base64 is sound, and
  // only the JSON inside is unclosed.
  EXPECT_EQ(wrapped, Syscfg{});
}

// Large values pass whole.
TEST(ParseSyscfgTest, LargeValues) {
  std::string script(1 << 20, 'x');
  for (size_t i = 0; i < script.size(); i += 100) script[i] = '\n';
  std::string escaped;
  // A raw line feed is not permitted inside a JSON string, so each one is written as a backslash
  // and an n. Decoding must shrink the text back to exactly one MiB.
  for (char c : script) escaped += c == '\n' ? "\\n" : std::string(1, c);
  Syscfg record = Decode(R"({"IsMount":1,"DiskPartStr":")" + escaped + R"(","Token":"t"})");
  EXPECT_EQ(record, (Syscfg{.Token = "t", .IsMount = 1, .DiskPartStr = script}));
}

// Random damage to files and texts never crashes or hangs; the outer layer matches a plain restatement
// of its rules, and a well-formed Base64 file always gives a record.
TEST(ParseSyscfgTest, RandomDamageIsAbsorbed) {
  std::mt19937 random(20240601);  // fixed: the same cases on every run
  const std::string json(kFullRecordJson);
  const std::string file = Wrap(EncodeBase64(json), 76, "\n");
  const std::string pieces[] = {"\"",      "\\",     "\\u",    "\\ud800", "\\udc00", "{",  "}",  "[",   "]",
                                ":",       ",",      "1e999",  "-",       "0",       ".",  "e",  "null", " ",
                                "\t",      "\0"s,    "\xFF",   "\xC3",    "\xED\xA0\x80", "\xEF\xBB\xBF",
                                "\"Ip\":", "\"IsMount\":", "\u212A", "="};
  // The Base64 layer gets pieces of its own: pads, line ends, valid characters, and bytes it has
  // to refuse.
  const std::string base64Pieces[] = {"=", "==", "\n", "\r\n", " ", "-", "_", "A", "+", "/", "\0"s};
  // The text is taken by value, so each round starts again from the undamaged original. The pieces
  // come as a reference to an array, which std::size needs and which permits lists of different
  // lengths. Each draw advances the shared generator, so adding a piece or an edit changes the
  // later cases too.
  auto damage = [&](std::string text, const auto& insertions) {
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The end of the text is a valid place, so that insertions can append.
      size_t at = text.empty() ? 0 : random() % (text.size() + 1);
      switch (random() % 5) {
        case 0:  // replace a byte with any byte
          // At the end there is no byte to replace, and the edit then does nothing.
          if (at < text.size()) text[at] = static_cast<char>(random());
          break;
        case 1:  // insert a piece that matters to a parser
          text.insert(at, insertions[random() % std::size(insertions)]);
          break;
        case 2:  // delete a run
          // Removes 0 to 7 bytes; erase stops at the end of the text.
          text.erase(at, random() % 8);
          break;
        case 3:  // cut the text short
          // Since at never exceeds the size, this can only shorten the text, down to nothing when
          // at is 0.
          text.resize(at);
          break;
        default:  // repeat a run
          // substr makes a copy of up to 15 bytes before insert changes the string it came from.
          text.insert(at, text.substr(at, random() % 16));
          break;
      }
    }
    return text;
  };
  int objects = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string badJson = damage(json, pieces);
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::optional<Syscfg> record = ParseSyscfg(EncodeBase64(badJson));
    // Fatal, since the record is dereferenced further down.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(ParseSyscfg(EncodeBase64(badJson)), record);  // the same text, the same record
    // The reference reader recurses once per level, which is fine here because a few small edits
    // cannot nest the text deeply.
    SyscfgDecoding expectedJson = ReferenceRecordJson(badJson).Decode();
    SyscfgDecoding decoding = DecodeRecordJson(badJson);
    // These comparisons are fatal so that the first differing round ends the test and does not
    // bury its trace under thousands of others.
    ASSERT_EQ(decoding.inner, expectedJson.inner);
    ASSERT_EQ(decoding.members, expectedJson.members);
    ASSERT_EQ(decoding.record, expectedJson.record);
    EXPECT_EQ(*record, expectedJson.record);
    if (decoding.inner == InnerLayer::kObject) ++objects;

    std::string badFile = damage(file, base64Pieces);
    std::optional<std::string> expected = ReferenceDecodeBase64(badFile);
    // The optionals are compared whole, so both decoders must agree on refusal as well as on each
    // byte.
    ASSERT_EQ(DecodeBase64(badFile), expected);
    EXPECT_EQ(ParseSyscfg(badFile).has_value(), expected.has_value());
  }
  // Without this floor of one round in ten, the comparison could pass while nearly each text was
  // rejected and both member lists were empty.
  EXPECT_GT(objects, 500);  // enough damaged texts stay objects for the members to be compared
}

}  // namespace
}  // namespace dorvane
