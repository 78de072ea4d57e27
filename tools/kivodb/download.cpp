/*
 * Fetches one URL into a file with libcurl and leaves the file only when the whole transfer
 * succeeded. download checks the scheme first, with isLocalUrl deciding whether plain HTTP may be
 * used, then lets curl hand each block to toFile. The result is judged only after the file is
 * closed, and the server's date is put on the file last, since writing would change it again.
 */
#include "tools/kivodb/download.h"

#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

size_t toFile(char* data, size_t size, size_t n, void* f) {
  // curl ends the transfer with a write error when the number returned differs from the bytes it
  // delivered, so a short write on a full disk stops the download here.
  return std::fwrite(data, size, n, static_cast<FILE*>(f)) * size;
}

}  // namespace

bool isLocalUrl(const std::string& url) {
  CURLU* u = curl_url();
  bool local = false;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
      const std::string h = host;
      // curl's URL parser keeps the brackets around an IPv6 host. The whole host must match, so
      // localhost.example is not local, and a URL that cannot be parsed leaves local false.
      local = h == "127.0.0.1" || h == "[::1]" || h == "localhost";
      curl_free(host);
    }
  }
  curl_url_cleanup(u);
  return local;
}

bool download(const std::string& url, const fs::path& file, std::string* error) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const bool https = url.rfind("https://", 0) == 0;
  if (!https && !(url.rfind("http://", 0) == 0 && isLocalUrl(url))) {
    *error = url + ": the roster is fetched over HTTPS (plain HTTP only from this machine)";
    return false;
  }
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + file.string();
    return false;
  }
  CURL* c = curl_easy_init();
  char why[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  // A redirect may lead to HTTPS only, even when the first request was plain HTTP to this machine.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, why);
  curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls (under 100 bytes a second for a minute) is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 100L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kivodb-update");
  const CURLcode r = curl_easy_perform(c);
  curl_off_t got = 0, expected = -1;
  long filetime = -1;
  curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &got);
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  curl_easy_getinfo(c, CURLINFO_FILETIME, &filetime);
  curl_easy_cleanup(c);
  // Buffered bytes may reach the disk only at the close, so its result counts as much as curl's.
  const bool closed = std::fclose(f) == 0;
  if (r != CURLE_OK || !closed || (expected >= 0 && got != expected)) {
    std::string what = r != CURLE_OK ? (why[0] ? why : curl_easy_strerror(r)) : "the file could not be written";
    *error = "the download of " + url + " stopped after " + std::to_string(got) + " " +
             (expected >= 0 ? "of " + std::to_string(expected) + " " : "") + "bytes: " + what;
    std::error_code ec;
    fs::remove(file, ec);
    return false;
  }
  if (filetime > 0) {
    std::error_code ec;
    // The file clock may count from another epoch than the system clock, so the date is carried
    // over as a distance from now: a server time one hour ago becomes the file clock's now less
    // one hour. A failure to set it is ignored.
    const auto when = fs::file_time_type::clock::now() +
                      std::chrono::duration_cast<fs::file_time_type::duration>(
                          std::chrono::system_clock::from_time_t(std::time_t(filetime)) - std::chrono::system_clock::now());
    fs::last_write_time(file, when, ec);
  }
  return true;
}

}  // namespace kivo::kivodb
