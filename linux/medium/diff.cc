#include "linux/medium/diff.h"

#include <algorithm>
#include <vector>

namespace dorvane {
namespace {

constexpr size_t kContext = 3;
// Beyond this many cells the common lines are not searched for: the files are shown as replaced whole.
constexpr size_t kMaxTable = 4'000'000;

struct Line {
  std::string_view text;  // without its line feed
  bool lineFeed;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), false});
      break;
    }
    lines.push_back({text.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

bool Same(const Line& a, const Line& b) { return a.text == b.text && a.lineFeed == b.lineFeed; }

enum class Op { kKeep, kDelete, kInsert };

// The edit script by longest common subsequence.
std::vector<Op> Script(const std::vector<Line>& a, const std::vector<Line>& b) {
  size_t n = a.size(), m = b.size();
  std::vector<Op> ops;
  if ((n + 1) * (m + 1) > kMaxTable) {
    ops.assign(n, Op::kDelete);
    ops.insert(ops.end(), m, Op::kInsert);
    return ops;
  }
  // common[i][j]: length of the longest common subsequence of a[i..] and b[j..].
  std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      common[i][j] = Same(a[i], b[j]) ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && Same(a[i], b[j])) {
      ops.push_back(Op::kKeep);
      ++i, ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      ops.push_back(Op::kDelete);  // removed lines come before the lines that replace them
      ++i;
    } else {
      ops.push_back(Op::kInsert);
      ++j;
    }
  }
  return ops;
}

void AppendLine(std::string& out, char mark, const Line& line) {
  out += mark;
  out.append(line.text);
  out += '\n';
  if (!line.lineFeed) out += "\\ No newline at end of file\n";
}

std::string Range(size_t start, size_t count) {
  // An empty range names the line before it, as the format does.
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after) {
  std::vector<Line> a = SplitLines(before), b = SplitLines(after);
  std::vector<Op> ops = Script(a, b);
  std::string out;
  size_t k = 0;
  while (k < ops.size()) {
    // The next change, and the hunk around it: changes closer than twice the context join one hunk.
    size_t change = k;
    while (change < ops.size() && ops[change] == Op::kKeep) ++change;
    if (change == ops.size()) break;
    size_t start = change >= kContext ? change - kContext : 0;
    size_t end = change;
    for (;;) {
      while (end < ops.size() && ops[end] != Op::kKeep) ++end;
      size_t keep = end;
      while (keep < ops.size() && ops[keep] == Op::kKeep) ++keep;
      if (keep == ops.size() || keep - end > 2 * kContext) {
        end = std::min(end + kContext, keep);
        break;
      }
      end = keep;
    }
    // Line positions at the hunk's start.
    size_t ai = 0, bi = 0;
    for (size_t x = 0; x < start; ++x) {
      if (ops[x] != Op::kInsert) ++ai;
      if (ops[x] != Op::kDelete) ++bi;
    }
    size_t aCount = 0, bCount = 0;
    std::string body;
    for (size_t x = start; x < end; ++x) {
      if (ops[x] == Op::kKeep) {
        AppendLine(body, ' ', a[ai + aCount]);
        ++aCount, ++bCount;
      } else if (ops[x] == Op::kDelete) {
        AppendLine(body, '-', a[ai + aCount]);
        ++aCount;
      } else {
        AppendLine(body, '+', b[bi + bCount]);
        ++bCount;
      }
    }
    out += "@@ -" + Range(ai, aCount) + " +" + Range(bi, bCount) + " @@\n" + body;
    k = end;
  }
  return out;
}

}  // namespace dorvane
