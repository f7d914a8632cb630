// Points HOME at a test folder for one test and restores it afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vask::execution::compilers {

class HomeOverride {
 public:
  explicit HomeOverride(const std::optional<std::string>& home) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    if (home) {
      ::setenv("HOME", home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeOverride() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  HomeOverride(const HomeOverride&) = delete;
  HomeOverride& operator=(const HomeOverride&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace vask::execution::compilers
