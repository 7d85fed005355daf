// Text operations over GBK (code page 936) byte strings.
//
// The GBK side of the program (the jobs, the windows' texts, the harvest)
// handles text through these routines, and relies on
// their exact behaviour at the edges: positions are 1-based bytes, a search
// that finds nothing gives -1, positions and lengths outside a text are
// clamped, never rejected. Searches walk a text one character at a time (a
// byte >= 0x80 starts a two-byte character), so a match never starts on the
// second byte of a character; leftText/rightText count raw bytes.
//
// All routines are pure and may be called from any thread at once.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace haoduan {

// A GBK byte string: a type of its own, so that GBK given where UTF-8 is
// wanted (or the other way round) fails to compile. Texts from outside
// (pages, files) are cut at their first NUL by bytesToText. It reads as a string_view wherever
// bytes are taken as they are (the text operations, the conversions, files); it is made from bytes
// only by saying so (Text(bytes)). Literals convert freely: the sources write Chinese through
// gbk("…"), so a bare literal is ASCII, the same bytes in both encodings.
class Text {
 public:
  using size_type = std::string::size_type;
  using value_type = char;
  using iterator = std::string::iterator;
  using const_iterator = std::string::const_iterator;
  static constexpr size_type npos = std::string::npos;

  Text() = default;
  template <std::size_t N>
  Text(const char (&literal)[N]) : bytes_(untilNul(literal)) {}  // NOLINT: implicit, as a literal
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}
  explicit Text(std::string_view bytes) : bytes_(bytes) {}
  explicit Text(const char* bytes) : bytes_(bytes) {}
  Text(const char* bytes, size_type n) : bytes_(bytes, n) {}
  Text(size_type n, char c) : bytes_(n, c) {}
  template <typename It>
  Text(It first, It last) : bytes_(first, last) {}

  operator std::string_view() const noexcept { return bytes_; }  // NOLINT: implicit
  const std::string& bytes() const& noexcept { return bytes_; }
  std::string&& bytes() && noexcept { return std::move(bytes_); }

  size_type size() const noexcept { return bytes_.size(); }
  size_type length() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  const char* data() const noexcept { return bytes_.data(); }
  char* data() noexcept { return bytes_.data(); }
  const char* c_str() const noexcept { return bytes_.c_str(); }
  char operator[](size_type i) const { return bytes_[i]; }
  char& operator[](size_type i) { return bytes_[i]; }
  char front() const { return bytes_.front(); }
  char back() const { return bytes_.back(); }
  char& back() { return bytes_.back(); }
  iterator begin() noexcept { return bytes_.begin(); }
  iterator end() noexcept { return bytes_.end(); }
  const_iterator begin() const noexcept { return bytes_.begin(); }
  const_iterator end() const noexcept { return bytes_.end(); }

  size_type find(std::string_view s, size_type at = 0) const noexcept { return bytes_.find(s, at); }
  size_type find(char c, size_type at = 0) const noexcept { return bytes_.find(c, at); }
  size_type rfind(std::string_view s, size_type at = npos) const noexcept {
    return bytes_.rfind(s, at);
  }
  size_type rfind(char c, size_type at = npos) const noexcept { return bytes_.rfind(c, at); }
  size_type find_first_of(std::string_view s, size_type at = 0) const noexcept {
    return bytes_.find_first_of(s, at);
  }
  size_type find_first_not_of(std::string_view s, size_type at = 0) const noexcept {
    return bytes_.find_first_not_of(s, at);
  }
  size_type find_last_not_of(std::string_view s, size_type at = npos) const noexcept {
    return bytes_.find_last_not_of(s, at);
  }
  Text substr(size_type at = 0, size_type n = npos) const { return Text(bytes_.substr(at, n)); }
  int compare(std::string_view s) const noexcept { return bytes_.compare(s); }
  bool starts_with(std::string_view s) const noexcept { return bytes_.starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return bytes_.ends_with(s); }

  void clear() noexcept { bytes_.clear(); }
  void reserve(size_type n) { bytes_.reserve(n); }
  void resize(size_type n, char c = '\0') { bytes_.resize(n, c); }
  void push_back(char c) { bytes_.push_back(c); }
  void pop_back() { bytes_.pop_back(); }
  Text& append(const Text& t) {
    bytes_.append(t.bytes_);
    return *this;
  }
  template <std::size_t N>
  Text& append(const char (&literal)[N]) {
    bytes_.append(untilNul(literal));
    return *this;
  }
  Text& append(size_type n, char c) {
    bytes_.append(n, c);
    return *this;
  }
  // Bytes known to be GBK (a piece of another Text, a GBK buffer).
  Text& appendBytes(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
  }
  Text& operator+=(const Text& t) { return append(t); }
  template <std::size_t N>
  Text& operator+=(const char (&literal)[N]) {
    return append(literal);
  }
  Text& operator+=(char c) {
    bytes_.push_back(c);
    return *this;
  }
  Text& insert(size_type at, const Text& t) {
    bytes_.insert(at, t.bytes_);
    return *this;
  }
  Text& insert(size_type at, size_type n, char c) {
    bytes_.insert(at, n, c);
    return *this;
  }
  Text& erase(size_type at = 0, size_type n = npos) {
    bytes_.erase(at, n);
    return *this;
  }
  iterator erase(const_iterator first, const_iterator last) { return bytes_.erase(first, last); }
  Text& replace(size_type at, size_type n, const Text& t) {
    bytes_.replace(at, n, t.bytes_);
    return *this;
  }
  void swap(Text& other) noexcept { bytes_.swap(other.bytes_); }

  friend Text operator+(Text a, const Text& b) { return std::move(a += b); }
  template <std::size_t N>
  friend Text operator+(Text a, const char (&b)[N]) {
    return std::move(a += b);
  }
  template <std::size_t N>
  friend Text operator+(const char (&a)[N], const Text& b) {
    return Text(a) += b;
  }
  friend Text operator+(Text a, char c) { return std::move(a += c); }
  friend bool operator==(const Text& a, const Text& b) noexcept { return a.bytes_ == b.bytes_; }
  template <std::size_t N>
  friend bool operator==(const Text& a, const char (&b)[N]) noexcept {
    return a.bytes_ == untilNul(b);
  }
  friend auto operator<=>(const Text& a, const Text& b) noexcept { return a.bytes_ <=> b.bytes_; }

 private:
  // A literal's bytes; an array that is a buffer (char buf[64]) ends at its
  // first NUL, as the text written into it does.
  template <std::size_t N>
  static constexpr std::string_view untilNul(const char (&chars)[N]) {
    const std::string_view all(chars, N);
    return all.substr(0, std::min(all.find('\0'), N));
  }

  std::string bytes_;
};

// A counted byte string that may hold NUL bytes (a response body, embedded data).
using Bytes = std::string;
using TextList = std::vector<Text>;

// Means "every occurrence" for replaceText's count.
inline constexpr int kAllOccurrences = -1;
// Means "search the whole text" for findTextReverse's start.
inline constexpr int kWholeText = std::numeric_limits<int>::max();

int textLength(std::string_view text);
// First n bytes; the whole text when n >= length; empty when n <= 0.
Text leftText(std::string_view text, int n);
// Last n bytes; the whole text when n >= length; empty when n <= 0.
Text rightText(std::string_view text, int n);
// Position of the first occurrence of sub at or after start (start < 1 counts
// as 1), or -1. An empty sub gives 1 when the searched stretch is not empty.
// ignoreCase folds ASCII letters only.
int findText(std::string_view text, std::string_view sub, int start = 1, bool ignoreCase = false);
// Position of the last occurrence of sub lying wholly within the first
// min(start - 1, length) bytes, or -1.
int findTextReverse(std::string_view text, std::string_view sub, int start = kWholeText,
                    bool ignoreCase = false);

// Occurrences of sub replaced left to right, never overlapping; inserted text
// is not searched again. count 0 changes nothing; a negative count means all.
Text replaceText(std::string_view text, std::string_view sub, std::string_view replacement,
                 int start, int count, bool caseSensitive);
inline Text replaceText(std::string_view text, std::string_view sub, std::string_view replacement,
                        bool caseSensitive) {
  return replaceText(text, sub, replacement, 1, kAllOccurrences, caseSensitive);
}

// Pieces between separators: a leading separator gives an empty first piece,
// two in a row an empty piece between them, a trailing one no empty last
// piece. An empty text gives no pieces; an empty separator the whole text.
TextList splitText(std::string_view text, std::string_view separator);

// Drops leading and trailing ASCII spaces and full-width spaces (A1 A1).
Text trimText(std::string_view text);
// ASCII capitals to small letters; two-byte characters copied unchanged.
Text toLower(std::string_view text);
// The decimal integer at the start (after white space, with an optional sign),
// full-width digits and signs folded to ASCII first; 0 without digits.
// Values beyond 32 bits saturate.
int textToInt(std::string_view text);
// "%.13g": whole numbers below 1e13 print as plain digits.
Text numberToText(double value);
// The decimal digits of n (ASCII, so the same in GBK).
inline Text decimalText(long long n) {
  return Text(std::to_string(n));
}

Text joinTexts(std::initializer_list<std::string_view> parts);
template <typename... Parts>
Text joinTexts(const Parts&... parts) {
  return joinTexts({std::string_view(parts)...});
}
Bytes joinBytes(std::initializer_list<std::string_view> parts);

// Unsigned byte comparison; a proper prefix sorts first.
int compareTexts(std::string_view a, std::string_view b);
// The bytes up to the first NUL.
Text bytesToText(std::string_view bytes);

int truncateToInt(double value);

// The folder holding the running program file, as GBK text, without a
// trailing separator (the file-system root gives the empty text).
Text getRunDirectory();
// The separator callers append to a folder: "/" here, "\" on Windows.
const Text& pathSeparator();

// Text before the first separator; empty when there is none.
Text textLeftOfFirst(std::string_view text, std::string_view separator);
// Text after the last separator; empty when there is none.
Text textRightOfLast(std::string_view text, std::string_view separator);
// text with every "#引号" turned into a double quote: how a marker or a
// pattern written inside a quoted string spells one.
Text withQuoteMarks(std::string_view text);
// Text between the first startMarker and the next endMarker after it; empty
// when either is missing. "#引号" in a marker stands for a double quote.
Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);
// Trimmed text after the first ":"; empty without a colon.
Text textAfterColon(std::string_view text);

}  // namespace haoduan

template <>
struct std::hash<haoduan::Text> {
  std::size_t operator()(const haoduan::Text& t) const noexcept {
    return std::hash<std::string_view>()(t);
  }
};
