// A small tolerant tokenizer for the HTML that Markdown files embed: tags with their
// attributes, and text with its character references decoded as the Markdown parser
// decodes them. Written here rather than taken from a library: the need is a flat token
// list of short fragments (no document tree, no error recovery beyond skipping), the one
// HTML parser Debian ships as a C library is no longer maintained upstream, and references
// must decode exactly as Markdown's do. Every byte is looked at a bounded number of times.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folio {

struct HtmlToken {
  enum Kind : unsigned char { kText, kStart, kEnd, kOther };  ///< kOther: comment, declaration
  Kind kind = kText;
  std::string name;  ///< a tag's name in lower case
  std::string text;  ///< kText: the text, references decoded
  std::vector<std::pair<std::string, std::string>> attributes;  ///< names lower case
  size_t offset = 0;  ///< where the token starts in the input

  /// The value of attribute `name`; empty when the tag has none.
  std::string Attribute(std::string_view attribute) const;
};

/// The named character references of some HTML, read by the Markdown parser all at once.
class HtmlReferences {
 public:
  /// Notes the names `html` uses.
  void Collect(std::string_view html);
  /// Has the parser read the names collected since the last call.
  void Resolve();
  /// `text` with every reference decoded; an unknown name stays as written.
  std::string Decode(std::string_view text) const;

 private:
  std::map<std::string, std::string, std::less<>> names_;  // "&amp;" -> "&"; "" when unknown
  std::vector<std::string> pending_;
};

/// Gives `take` the tokens of `html` in turn. A tag that is not closed takes the rest of the
/// input; the contents of script and style elements are left out; text is decoded with
/// `refs`, which must have resolved the names in `html`.
void TokenizeHtml(std::string_view html, const HtmlReferences& refs,
                  const std::function<void(const HtmlToken&)>& take);

}  // namespace folio
