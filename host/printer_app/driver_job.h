// A PAPPL print job played through the driver: raster lines of 8-bit grey
// are dithered by the project's Ditherer into the page's band-bitmap rows,
// and each page is played into the driver's bands through the module's
// entry points between STARTDOC and ENDDOC, as rx40j print plays its pages.
// The bytes the driver spools go to the job's device as they are made.
#pragma once
#include <pappl/pappl.h>

#include <string>

#include "host/device_context.h"
#include "host/printer_app/job_turn.h"

namespace printer_app {

// The loaded module and its entry points, shared by every job.
struct Driver {
    HINSTANCE module = 0;
    DriverEntryPoints entry;
};
// Loads the module; false (with a message on standard error) when it
// cannot be found or lacks an entry point.
bool LoadDriver();
const Driver& TheDriver();
// The port whose stored settings a printer's jobs start from.
std::string PortOfPrinter(pappl_printer_t* printer);

// The raster callbacks of the drivers.
bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
               unsigned page);
bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
               const unsigned char* line);
bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// The MIME filter for application/pdf: each page rendered by the document
// readers' poppler renderer at the job's resolution, the page's top-left
// corner on the paper's, and handed to the callbacks above line by line.
bool PdfFilter(pappl_job_t* job, pappl_device_t* device, void* data);

// The names of the printer options (vendor attributes).
constexpr char kHighSpeedOption[] = "high-speed-mode";
constexpr char kNarrowMarginsOption[] = "narrow-margins";
constexpr char kDitheringOption[] = "grey-dithering";

}  // namespace printer_app
