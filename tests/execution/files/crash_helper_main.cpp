// Runs the crash test's write in the home and journal folders given as its arguments, and blocks
// at the write's named stage ("before_rename" or "after_rename") after printing "blocked", until
// it is killed.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "execution/files/crash_write.hpp"
#include "execution/files/file_registry_fixture.hpp"

int main(int argc, char** argv) {
  using namespace vask::execution::files;
  if (argc != 4) {
    std::cerr << "usage: vask-files-crash-helper HOME JOURNAL_FOLDER STAGE\n";
    return 2;
  }
  const std::string stage = argv[3];
  FileCapabilitySettings settings;
  settings.folders = testing::crash_folders(argv[1]);
  settings.stage_hook = [stage](std::string_view reached) {
    if (reached != stage) return;
    std::cout << "blocked" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  };
  auto registry = testing::file_registry(argv[2], settings);
  auto call = testing::crash_write(*settings.folders);
  if (!call) {
    std::cerr << call.error().message << '\n';
    return 1;
  }
  auto result = testing::run_file_call(registry, *call);
  if (!result) std::cerr << result.error().message() << '\n';
  return 1;
}
