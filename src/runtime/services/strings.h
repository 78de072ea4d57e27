// String, date and number services of the run time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// CLIP: the text without trailing blanks.
std::string CLIP(std::string_view s);
// CENTER: the clipped text (leading blanks removed too) centred in n
// characters; cut to n when longer.
std::string CENTER(std::string_view s, int n);
// SUB: len characters from position pos (1-based); shorter at the end.
std::string SUB(std::string_view s, int pos, int len);
// LEN: the length of a string (a Str<N> has N).
inline int LEN(std::string_view s) { return int(s.size()); }
// CHR: the one-character string of a CP437 code.
inline std::string CHR(int code) { return std::string(1, char(uint8_t(code))); }
// FORMAT: a number or a string through a picture (see runtime/accept/picture.h).
std::string FORMAT(int64_t value, std::string_view picture);
std::string FORMAT(std::string_view value, std::string_view picture);
// DATE(month, day, year): the date serial.
int32_t DATE(int month, int day, int year);
// RANDOM: a whole number from lo to hi inclusive.
int RANDOM(int lo, int hi);
// MEMORY: the memory available to the program, in kilobytes (capped at
// 640000 so that it fits the places the screens give it).
int32_t MEMORY();

}  // namespace kivo
