#include <gtest/gtest.h> // before the X headers, whose macros it would trip on

#include "plugin_module.h"

#include <dlfcn.h>

namespace plugintest {

const char* module_path() {
    return TW_PLUGIN_MODULE;
}

const char* product_module_path() {
    return TW_PRODUCT_MODULE;
}

Plugin::Plugin() {
    handle_ = dlopen(module_path(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) ADD_FAILURE() << "dlopen: " << dlerror();
}

Plugin::~Plugin() {
    unload();
}

void Plugin::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* Plugin::sym(const char* name) const {
    void* p = handle_ ? dlsym(handle_, name) : nullptr;
    if (!p) ADD_FAILURE() << "the plug-in does not export " << name;
    return p;
}

int32_t Plugin::xDevice(uint32_t selector, DeviceRecord* rec) const {
    return fn<int32_t(uint32_t, DeviceRecord*)>("xDevice")(selector, rec);
}

int32_t Plugin::command(uint16_t command, DeviceRecord* rec) const {
    rec->command = command;
    return xDevice(dsCommand, rec);
}

} // namespace plugintest
