// The driver's test page: a frame around the printable area with tick
// marks every tenth of an inch, the device and the settings in use, a line
// in every font the driver offers (plain and bold), a row of hatched
// brushes and a justified paragraph.
#pragma once
#include <string>
#include <vector>

#include "core/environment.h"
#include "host/page_player.h"

// The page for the open device printed with settings, in its fonts (in
// GDI's where the driver offers none). Empty with error set when a font
// cannot be had.
std::vector<Page> BuildTestPage(DeviceContext& dc, const ENVIRONMENT& settings, std::string* error);

// The justified paragraph's text, for whoever checks the page.
extern const char kTestPageParagraph[];
// The distance of the text area from the printable area's edges, in dots
// at dpi; the paragraph's lines reach to the right one.
int TestPageMargin(int dpi);
