// The help file: plain UTF-8 text in topics.  A line "[NAME]" starts topic
// NAME (names compare without regard to case); "[DEFAULT]" is the topic shown
// when a screen has no help name; lines starting with '#' are comments.  The
// text is turned into CP437 for the screen (characters it lacks become '?').
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

// Characters of a help line the help window shows; longer lines are cut.
constexpr int kHelpTextWidth = 68;

class HelpFile {
 public:
  static std::optional<HelpFile> load(const std::filesystem::path& file);
  static HelpFile parse(const std::string& utf8);
  // The lines of a topic, or nullptr when the file has none of that name.
  const std::vector<std::string>* topic(const std::string& name) const;
  size_t topics() const { return topics_.size(); }

 private:
  std::map<std::string, std::vector<std::string>> topics_;  // upper-case names
};

// The places a file named by the program (its help file) is looked for, in
// order: the current directory, the folder of the running program, and the
// shared folder of an installed program (share/kivo beside its bin folder).
// An absolute name is only itself.
std::vector<std::filesystem::path> placesFor(const std::string& name);
// The first of those places that holds the file; nothing when none does.
std::optional<std::filesystem::path> findBesideProgram(const std::string& name);

// A program to RUN: in the running program's folder (ignoring case), then
// on PATH; a name with a '/' is taken as it is.
std::optional<std::filesystem::path> findProgram(const std::string& name);

// The folder of the running program (/proc/self/exe); empty when it cannot
// be known.
std::filesystem::path programDirectory();

}  // namespace kivo
