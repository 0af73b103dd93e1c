// Helpers for tests that run the built alg binary in a directory of their own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// The alg binary of this build.
inline std::string alg_binary() { return ALG_BINARY; }

// A fresh directory under the system's temporary directory, removed with its content; the
// path is empty when it could not be made.
class temp_dir {
 public:
  explicit temp_dir(const std::string& prefix = "alg-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~temp_dir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
