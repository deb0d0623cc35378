// The report of a settings record that rx40j settings and rx40j config
// print: a summary, then every field of the ENVIRONMENT and of the page
// geometry it gives, as a table or as one JSON object.
#pragma once
#include <string>

#include "core/environment.h"
#include "core/paper.h"
#include "host/report.h"

void AddEnvironment(Report& r, const ENVIRONMENT& e);
void AddGeometry(Report& r, const PAGEGEOM& g);
// One paragraph a person reads first: the paper, the mode, the two sizes.
std::string SettingsSummary(const ENVIRONMENT& e, const PAGEGEOM& g);
// The whole report of record, after the fields already in report.
std::string SettingsReport(Report report, const ENVIRONMENT& record, bool json);
