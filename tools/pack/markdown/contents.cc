// Contents pages, and the digits of labels chosen over the laid-out lines.
#include "markdown/contents.h"

#include <algorithm>
#include <array>

namespace folio {
namespace {

constexpr int kScreenLines = 23;  // the rows between the title and the status line
constexpr int kPickLines = 99;    // the picks are the first links in lines 1..99

// A label in the laid-out text: "{?" digit target "}", the digit '0' when it is to be
// chosen, or "{?0" target "#" ordinal "}" for a link's. Text holds "{?" only as the second
// brace of a doubled one ("{{?").
constexpr std::string_view kOpen = "{?";

struct Label {
  size_t line, at, end;  // its line, and where it starts and ends there
  int digit;
  std::string target;
  int ordinal;
};

// Whether the '{' at `at` opens markup: after an odd run of '{' it is the second of a
// doubled brace, text.
bool OpensMarkup(std::string_view s, size_t at) {
  size_t braces = 0;
  while (braces < at && s[at - 1 - braces] == '{') ++braces;
  return braces % 2 == 0;
}

// The labels in the first `count` lines.
std::vector<Label> FindLabels(const MarkdownLines& lines, size_t count) {
  std::vector<Label> labels;
  for (size_t l = 0; l < std::min(count, lines.size()); ++l) {
    std::string_view s = lines[l];
    for (size_t at = s.find(kOpen); at != std::string::npos; at = s.find(kOpen, at + 1)) {
      if (!OpensMarkup(s, at)) continue;
      size_t end = s.find('}', at);
      std::string target(s.substr(at + 3, end - at - 3));
      size_t hash = target.find('#');
      int ordinal = hash == std::string::npos ? -1 : std::stoi(target.substr(hash + 1));
      labels.push_back({l, at, end + 1, s[at + 2] - '0', target.substr(0, hash), ordinal});
    }
  }
  return labels;
}

// The lowest digit that no label within a screen of labels[i] shows; when every one is
// shown, the one shown farthest away. Only the labels of those lines are looked at: a line
// holds at most twenty.
int ChooseDigit(const std::vector<Label>& labels, size_t i) {
  std::array<size_t, 10> nearest;
  nearest.fill(SIZE_MAX);
  size_t l = labels[i].line;
  auto look = [&](size_t j) {
    const Label& other = labels[j];
    size_t d = other.line > l ? other.line - l : l - other.line;
    if (other.digit != 0) nearest[other.digit] = std::min(nearest[other.digit], d);
    return d < kScreenLines;
  };
  for (size_t j = i; j-- > 0 && look(j);) {
  }
  for (size_t j = i + 1; j < labels.size() && look(j); ++j) {
  }
  int best = 1;
  for (int digit = 1; digit <= 9; ++digit) {
    if (nearest[digit] >= kScreenLines) return digit;
    if (nearest[digit] > nearest[best]) best = digit;
  }
  return best;
}

}  // namespace

void AppendLabel(int digit, const std::string& target, TextUnits* g, int ordinal) {
  std::string text = std::string(kOpen) + char('0' + digit) + target;
  if (ordinal >= 0) text += "#" + std::to_string(ordinal);
  g->push_back({TextUnit::kChar, 0, text + "}"});
}

std::vector<MarkdownLines> ContentsPages(const std::vector<ContentsEntry>& entries, int level,
                                         BlockRenderer* body) {
  std::vector<MarkdownLines> pages;
  bool paged = entries.size() > kEntriesPerPage;
  size_t perPage = paged ? kEntriesPerPage - 1 : kEntriesPerPage;
  for (size_t first = 0; first < entries.size(); first += perPage) {
    BlockRenderer c;
    c.diagnostics = body->diagnostics;
    SourcePos pos = entries[first].pos;
    size_t last = std::min(entries.size(), first + perPage);
    TextUnits head;
    if (first > 0) AppendRaw("{#c" + std::to_string(pages.size() + 1) + "}", &head);
    AppendText(first == 0 ? "Contents" : "Contents, continued", kStrong, &head);
    AppendText(first == 0 ? ": press the digit of a section, or Alt and the digit from anywhere."
                          : ": sections " + std::to_string(first + 1) + " to " +
                                std::to_string(last) + "; press the digit of a section.",
               0, &head);
    c.Wrapped(head, pos);
    c.Blank(pos);
    auto entry = [&](int digit, const std::string& target, const std::string& text, int indent,
                     SourcePos at) {
      TextUnits label, hanging;
      AppendFixed(std::string(static_cast<size_t>(2 + 2 * indent), ' ') + "[", 0, &label);
      AppendLabel(digit, target, &label);
      AppendFixed("]  ", 0, &label);
      AppendFixed(std::string(static_cast<size_t>(Width(label)), ' '), 0, &hanging);
      c.Push(label, hanging);
      TextUnits words;
      AppendText(text, 0, &words);
      c.Wrapped(words, at);
      c.prefixes.pop_back();
    };
    for (size_t i = first; i < last; ++i) {
      int indent = std::max(0, entries[i].level - level);
      entry(static_cast<int>(i - first) + 1, entries[i].anchor, entries[i].text, indent,
            entries[i].pos);
    }
    if (last < entries.size()) {
      entry(kEntriesPerPage, "c" + std::to_string(pages.size() + 2),
            "More sections: " + std::to_string(last + 1) + " to " +
                std::to_string(std::min(entries.size(), last + perPage)),
            0, entries[last].pos);
    }
    pages.push_back(std::move(c.out));
  }
  return pages;
}

std::map<int, std::string> PickLinePointers(const MarkdownLines& lines,
                                            const std::map<std::string, int>& picks) {
  std::map<int, std::string> pointers;
  if (picks.empty()) return pointers;
  // The line of every anchor, and the entries' sections by the lines they start on.
  std::map<std::string, size_t> anchors;
  for (size_t l = 0; l < lines.size(); ++l) {
    std::string_view s = lines[l];
    for (size_t at = s.find("{#"); at != std::string::npos; at = s.find("{#", at + 1)) {
      if (OpensMarkup(s, at)) anchors.emplace(s.substr(at + 2, s.find('}', at) - at - 2), l);
    }
  }
  std::map<size_t, int> sections;  // the line of an entry's heading: its digit
  for (const auto& [target, digit] : picks) {
    if (auto a = anchors.find(target); a != anchors.end()) sections[a->second] = digit;
  }
  for (const Label& label : FindLabels(lines, kPickLines)) {
    if (label.ordinal < 0) continue;  // a contents entry: a pick itself
    if (auto pick = picks.find(label.target); pick != picks.end()) {
      pointers[label.ordinal] = "Alt-" + std::to_string(pick->second);
      continue;
    }
    // Within a section: that section's key; before the first, or the title: the top.
    auto a = anchors.find(label.target);
    auto section = a == anchors.end() ? sections.begin() : sections.upper_bound(a->second);
    pointers[label.ordinal] = section == sections.begin()
                                  ? std::string("Home")
                                  : "in Alt-" + std::to_string(std::prev(section)->second);
  }
  return pointers;
}

std::string AssignLabels(const MarkdownLines& lines) {
  std::vector<Label> labels = FindLabels(lines, lines.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].digit == 0) labels[i].digit = ChooseDigit(labels, i);
  }
  size_t bytes = lines.bytes.size() + lines.size();
  for (const Label& label : labels)  // "{?0h2#5}" becomes "1{link h2}"
    bytes = bytes + 8 + label.target.size() - (label.end - label.at);
  std::string text;
  text.reserve(bytes);
  auto label = labels.begin();
  for (size_t l = 0; l < lines.size(); ++l) {
    std::string_view s = lines[l];
    size_t from = 0;
    for (; label != labels.end() && label->line == l; ++label) {
      text.append(s.substr(from, label->at - from));
      text += static_cast<char>('0' + label->digit);
      text += "{link " + label->target + "}";
      from = label->end;
    }
    text.append(s.substr(from));
    text += '\n';
  }
  return text;
}

}  // namespace folio
