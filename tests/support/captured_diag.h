// Catches what the code under test reports on the error stream.
#pragma once

#include <sstream>
#include <string>

#include "input/diag.h"

namespace test_support {

// Redirects the error stream for one test.
class captured_diag {
 public:
  captured_diag() { set_diag_stream(&err_); }
  ~captured_diag() { set_diag_stream(nullptr); }
  captured_diag(const captured_diag&) = delete;
  captured_diag& operator=(const captured_diag&) = delete;
  std::string text() const { return err_.str(); }

 private:
  std::ostringstream err_;
};

}  // namespace test_support
