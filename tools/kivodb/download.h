// Downloads of the roster's files (libcurl).
#pragma once
#include <filesystem>
#include <string>

namespace kivo::kivodb {

// Fetches url into file.  HTTPS, or plain HTTP to this machine only
// (127.0.0.1, ::1, localhost: a mirror of the office's own, or the tests'
// server).  A transfer that fails or stops before its end leaves no file
// and returns false with *error saying why ("the download of URL stopped
// after 1200 of 96000 bytes: ..."); a file the server dates gets that date.
bool download(const std::string& url, const std::filesystem::path& file, std::string* error);

// Whether url names a host of this machine.
bool isLocalUrl(const std::string& url);

}  // namespace kivo::kivodb
