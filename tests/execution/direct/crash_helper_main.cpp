// Reserves the note call in the journal under the data folder given as its one argument, then
// blocks inside the executor after printing "blocked", until it is killed.
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "execution/direct/direct_fixture.hpp"

int main(int argc, char** argv) {
  using namespace vask::execution::direct::testing;
  if (argc != 2) {
    std::cerr << "usage: vask-direct-crash-helper DATA_FOLDER\n";
    return 2;
  }
  auto executor = std::make_shared<FakeExecutor>();
  executor->set_during_execute([] {
    std::cout << "blocked" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  auto direct = note_registry(argv[1], executor, std::make_shared<FakeVerifier>());
  auto result = run(direct, note_call());
  if (!result) std::cerr << result.error().message() << '\n';
  return 1;
}
