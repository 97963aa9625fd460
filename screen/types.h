// Types shared by every part of the program.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// 16-bit signed numbers, as every record of the program holds them.
using Integer = std::int16_t;
using Word = std::uint16_t;
using Byte = std::uint8_t;

// A length-prefixed string of fixed capacity N: a length byte and up to N
// characters. Storing a longer text cuts it to N characters.
template <int N>
struct PString {
  static_assert(N >= 1 && N <= 255);
  Byte Len = 0;
  Byte Ch[N] = {};

  PString() = default;
  PString(const char* text) { Assign(text, std::strlen(text)); }  // NOLINT: literals convert
  PString(std::string_view text) { Assign(text.data(), text.size()); }
  template <int M>
  PString(const PString<M>& other) {  // NOLINT: copies between capacities cut like a store
    Assign(reinterpret_cast<const char*>(other.Ch), other.Len);
  }

  void Assign(const char* data, std::size_t length) {
    Len = static_cast<Byte>(length > static_cast<std::size_t>(N) ? N : length);
    if (Len > 0) std::memcpy(Ch, data, Len);
  }
  static constexpr int Capacity() { return N; }
  Integer Length() const { return Len; }
  // 1-based, as the program counts characters.
  Byte operator[](int i) const { return Ch[i - 1]; }
  // Appends one character unless the string is full.
  void Append(Byte c) {
    if (Len < N) Ch[Len++] = c;
  }
  void DeleteLast() {
    if (Len > 0) --Len;
  }
  std::string_view View() const { return {reinterpret_cast<const char*>(Ch), Len}; }
  bool operator==(std::string_view s) const { return View() == s; }
};

using String = PString<255>;
