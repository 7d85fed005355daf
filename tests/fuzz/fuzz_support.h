// What the fuzz targets share: the input as text, and a cut point taken from
// its first bytes, so that chunked readers see every chunk edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace haoduan::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first two bytes choose a chunk size 1..512; the rest is the input.
struct Chunked {
  std::size_t chunk;
  std::string_view text;
};

inline Chunked chunked(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return {1, asText(data, size)};
  const std::size_t chunk = 1 + ((static_cast<std::size_t>(data[0]) << 8 | data[1]) % 512);
  return {chunk, asText(data + 2, size - 2)};
}

// Hands text to feed in pieces of `chunk` bytes; stops when feed says false.
template <typename Feed>
void feedInPieces(std::string_view text, std::size_t chunk, Feed feed) {
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    if (!feed(text.substr(at, chunk))) return;
  }
}

}  // namespace haoduan::fuzz
