// The assistant's program entry.
#include <stdlib.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/gtk/gtk_window_host.hpp"
#include "foundation/process_allocator.hpp"
#include "lib/process_entry.hpp"

int main(int argc, char** argv) {
  vask::foundation::configure_process_allocator();
  // setenv is safe only while this is the only thread; the model runtime reads the variable later.
  ::setenv("GGML_METAL_NO_RESIDENCY", "1", /*overwrite=*/0);

  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return vask::launch::run_process_entry(
      arguments, vask::platform::Environment::from_process(),
      []() -> vask::foundation::Result<std::unique_ptr<vask::desktop::WindowHost>> {
        auto host = vask::desktop::gtk::GtkWindowHost::open();
        if (!host) return std::unexpected(host.error());
        return std::move(*host);
      });
}
