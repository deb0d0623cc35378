// rx40j-printer-app: an IPP Everywhere printer application for the Orvex
// RX-40j on PAPPL, with the driver module linked in. papplMainloop gives it
// the usual subcommands (server, add, delete, devices, drivers, submit,
// jobs, status, shutdown, ...) and the web interface.
#include <pappl/pappl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/printer_app/driver_job.h"
#include "host/printer_app/printer_app.h"
#include "platform/gdi/gdi.h"

#ifndef RX40J_INSTALLED_MODULE_DIR
#define RX40J_INSTALLED_MODULE_DIR ""
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under LeakSanitizer: PAPPL 1.3.1 and libcups keep memory they never free
// (papplMainloop's parsed options among it), and so does fontconfig, which
// poppler finds fonts through, until the process ends. Only leaks
// allocated inside those libraries are let through.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpappl.so\nleak:libcups.so\nleak:libfontconfig.so\n";
}
#endif
#endif

int main(int argc, char** argv) {
    // The module is found beside the program, in RX40J_MODULE_PATH, or
    // where it was installed.
    if (*RX40J_INSTALLED_MODULE_DIR != '\0') {
        const char* path = std::getenv("RX40J_MODULE_PATH");
        std::string all =
            path != nullptr && *path != '\0' ? std::string(path) + ":" : std::string();
        setenv("RX40J_MODULE_PATH", (all + RX40J_INSTALLED_MODULE_DIR).c_str(), 1);
    }
    // The settings kept per port outlive the server, as they outlive rx40j's commands.
    GdiPersistEnvironments(true);
    if (!printer_app::LoadDriver()) return 1;
    return papplMainloop(argc, argv, "1.0", "RX40J printer application for the Orvex RX-40j.",
                         printer_app::kDriverCount, printer_app::kDrivers, nullptr,
                         printer_app::DriverCallback, nullptr, nullptr, printer_app::SystemCallback,
                         nullptr, nullptr);
}
