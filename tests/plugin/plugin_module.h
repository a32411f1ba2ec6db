// The real plug-in module, loaded with dlopen into this test program (which
// plays host: it exports the VDX_ functions), and its names looked up by dlsym.
// Each instance loads a fresh copy, so every test starts from the plug-in's
// initial state.
#pragma once

#include <string>

#include "VendaloXAPI.h"

namespace plugintest {

class Plugin {
  public:
    Plugin();
    ~Plugin(); // unloads the module
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Null (and a test failure) when the name is not exported.
    void* sym(const char* name) const;
    template <class T> T& var(const char* name) const { return *static_cast<T*>(sym(name)); }
    template <class F> F* fn(const char* name) const { return reinterpret_cast<F*>(sym(name)); }

    int32_t xDevice(uint32_t selector, DeviceRecord* rec) const;
    // dsCommand with rec->command set to `command`.
    int32_t command(uint16_t command, DeviceRecord* rec) const;

    void unload();

  private:
    void* handle_ = nullptr;
};

// Path of the module under test: the test build, which also exports the
// program-wide state.
const char* module_path();
// Path of the module a host loads (the same objects, fewer exports).
const char* product_module_path();

} // namespace plugintest
