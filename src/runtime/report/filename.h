// The check of a file name the user typed as the target of a copy.
//
// The name is taken relative to a folder (the program's current folder), as
// an absolute path, or from the user's home folder when it starts with "~/".  It is refused (ERROR() set, "" returned) when it is
// blank, names a folder, lies in a folder that does not exist, or when the
// caller's refusal test says so (the program's own files).  Otherwise the
// full path to use is returned, with "." and ".." and symbolic links of its
// folder resolved, so the caller's test sees every spelling of one file as
// the same path.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kivo::report {

enum : int { kBadFileName = 57 };

// refuse: given the resolved full path, a reason to refuse it, or "".
using RefuseTest = std::function<std::string(const std::filesystem::path& full)>;

std::string checkFileName(std::string_view typed, const std::filesystem::path& folder,
                          const RefuseTest& refuse);

// Whether two paths name the same file: the same folder and a name equal
// without regard to case, or one file under two names (links).
bool sameFileAnyCase(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kivo::report
