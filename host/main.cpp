// vdxhost: loads the deck plug-in, gives it a serial line, the house clock and
// the host's functions, and runs one command.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "device_check.h"
#include "emulator.h"
#include "interrupt.h"
#include "ports.h"
#include "printable.h"
#include "program_voice.h"
#include "settings_store.h"
#include "vdx_host.h"

using namespace vdxhost;

namespace {

constexpr intptr_t kDefaultPortId = 1;

// Everything a run holds, released in reverse order whatever happens.
struct Run {
    Session session;
    Emulator emulator;
    bool deviceStarted = false;
    bool settingsAttached = false;

    ~Run() {
        if (deviceStarted) stop_device(session);
        unload_plugin(&session.plugin);
        if (settingsAttached) detach_settings();
        forget_private_data(&session.rec);
        close_dialog_parent();
        stop_emulator(&emulator);
    }
};

int fail(const std::string& text) {
    std::fprintf(stderr, "vdxhost: %s\n", printable(text).c_str());
    return kExitFailed;
}

std::string stored_device(const DeviceRecord* rec) {
    const Settings* data = private_data(rec);
    if (!data) return std::string();
    auto s = data->find(kDeviceKey);
    return s != data->end() && s->second.kind == VDX_KIND_TEXT ? s->second.text : std::string();
}

// Stores the line in the device's private data, as the plug-in's dialog would.
void store_device(DeviceRecord* rec, const std::string& device) {
    if (!VDX_GetState(rec)) VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0);
    intptr_t port = 0;
    if (VDX_GetData(rec, kPortIdKey, 0, 0, &port) != 0)
        VDX_SetData(rec, kPortIdKey, VDX_KIND_INTEGER, 0, kDefaultPortId);
    VDX_SetData(rec, kDeviceKey, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(device.c_str()));
}

int run_setup(Run& run, const Options& o) {
    std::string error;
    if (!open_dialog_parent("vdxhost", "VdxHost", &error))
        return fail("setup shows its dialogs on an X display: " + error);
    if (!o.device.empty()) store_device(&run.session.rec, o.device);
    int32_t result = call_plugin(run.session, dsSetup);
    if (result != 0)
        return fail("the plug-in's setup failed (code " + std::to_string(result) + ")");
    std::string device = stored_device(&run.session.rec);
    if (!device.empty()) std::printf("device %s\n", printable(device).c_str());
    return kExitOk;
}

int run(const Options& o) {
    Run run;
    Session& s = run.session;
    std::string pluginPath = o.plugin.empty() ? default_plugin_path() : o.plugin;
    std::string error;
    if (!load_plugin(pluginPath, &s.plugin, &error))
        return fail("cannot load the plug-in " + pluginPath + ": " + error);

    std::string settingsPath = settings_path(pluginPath);
    LoadResult loaded = attach_settings(&s.rec, settingsPath, &error);
    if (loaded == LoadResult::Damaged)
        std::fprintf(stderr, "vdxhost: ignoring damaged settings (%s)\n", printable(error).c_str());
    else if (loaded == LoadResult::Refused)
        std::fprintf(stderr, "vdxhost: settings not used and left as they are (%s)\n",
                     printable(error).c_str());
    run.settingsAttached = true;

    run.deviceStarted = true; // from here on the plug-in is released at the end
    if (o.command == "features") {
        detach_settings(); // asking for features stores nothing
        run.settingsAttached = false;
        return run_features(s);
    }
    if (o.command == "setup") return run_setup(run, o);

    s.device = o.device.empty() ? stored_device(&s.rec) : o.device;
    if (o.emulate || s.device.empty()) {
        std::vector<std::string> conditions;
        if (!split_words(o.emulateArgs, &conditions)) {
            fail("--emulate-args has a quote left open");
            return kExitUsage;
        }
        if (!start_emulator(&run.emulator, &error, conditions)) {
            fail(error);
            return run.emulator.refusedArgs ? kExitUsage : kExitFailed;
        }
        s.device = run.emulator.path;
        set_transient_device(s.device);
        std::fprintf(stderr, "vdxhost: %s an emulated deck on %s for this run\n",
                     o.emulate ? "using" : "no device set up; using", printable(s.device).c_str());
    }
    // A device that does not open is not remembered.
    if (!check_device(s.device, &error)) return fail("cannot open " + s.device + ": " + error);
    store_device(&s.rec, s.device);
    if (o.gui && !open_dialog_parent("vdxhost", "VdxHost", &error)) return fail(error);

    watch_alerts(s);
    if (!start_device(s)) return deck_silent(s);
    return run_device_command(s, o);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse_options(argc, argv, &o, &error)) {
        cli::print_usage_error("vdxhost", printable(error));
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(usage_text(), stdout);
        return kExitOk;
    }
    if (o.version) {
        cli::print_version("vdxhost");
        return kExitOk;
    }
    if (!o.device.empty() && !device_path(o.device, &o.device, &error)) {
        std::fprintf(stderr, "vdxhost: %s\n", printable(error).c_str());
        return kExitUsage;
    }
    // Listing the machine's lines needs no plug-in and no deck.
    if (o.command == "ports") return run_ports(o.paths, o.probe);
    // The plug-in reads its trace setting as it is loaded.
    if (o.verbose) setenv("TW_TICKWELL_TRACE", "2", 1);
    catch_interrupts();
    int status = run(o);
    bool quit = quit_requested();
    release_interrupts();
    return quit ? kExitInterrupted : status;
}
