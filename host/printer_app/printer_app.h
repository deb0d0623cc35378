// The printer application's drivers and system: the PAPPL driver data of
// the RX-40j at each resolution, and the system the server runs.
#pragma once
#include <pappl/pappl.h>

namespace printer_app {

// The drivers: one per resolution.
extern pappl_pr_driver_t kDrivers[2];
constexpr int kDriverCount = 2;

bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs,
                    void* cbdata);
pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void* data);

}  // namespace printer_app
