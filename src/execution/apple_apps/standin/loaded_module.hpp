// A store that lives in a loadable module beside the automation program, opened on first use:
// a run that never asks for the store never loads its libraries.
//
// Thread safety: one object serves one thread.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace vask::execution::apple_apps::standin {

// `Store` is the interface the module's entry function returns a new object of.
template <class Store>
class LoadedModule {
 public:
  // `module` is the module's absolute path and `entry` its exported function; nothing is opened.
  LoadedModule(std::filesystem::path module, const char* entry)
      : module_(std::move(module)), entry_(entry) {}
  ~LoadedModule() {
    // The store's code lives in the module: destroy it before releasing the module.
    store_.reset();
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The store, made on the first call; null when the module cannot be loaded.
  Store* store() {
    if (tried_) return store_.get();
    tried_ = true;
    // Never unloaded: the GLib libraries it brings keep types and worker threads that outlive
    // the store, and crash the program's exit when their code is gone.
    handle_ = ::dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) return nullptr;
    using Open = Store* (*)();
    const auto open = reinterpret_cast<Open>(::dlsym(handle_, entry_));
    if (open != nullptr) store_.reset(open());
    return store_.get();
  }

 private:
  std::filesystem::path module_;
  const char* entry_;
  void* handle_ = nullptr;
  std::unique_ptr<Store> store_;
  bool tried_ = false;
};

}  // namespace vask::execution::apple_apps::standin
