// rx40j-ppd: writes the PPD of the RX-40j for CUPS from the driver's paper
// table, limits and page geometry (host/cups/ppd_papers):
//   rx40j-ppd OUT.ppd
// The file is written beside OUT.ppd and renamed over it when complete.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/cups/ppd_papers.h"

namespace {

using rx40jcups::PpdPaper;

// Writes a number with at most two decimals and no needless zeros: 612 becomes "612.00" and then
// "612", 595.2 becomes "595.2", and 841.889 becomes "841.89".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    // The text always has a decimal point here, so the loop that drops zeros stops there at the
    // latest and cannot eat the zeros of a whole number: "100.00" shrinks to "100." and no
    // further.
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    // Removes the point that is left when both decimals were zeros.
    if (s.back() == '.') s.pop_back();
    return s;
}

// Builds the whole PPD in memory, so main has the complete text before it touches a file. Sizes
// are in points, 72 to the inch, as PPD files have them.
std::string Ppd() {
    const std::vector<PpdPaper> papers = rx40jcups::PpdPapers();
    // Indexes the list with the driver's row number, so PpdPapers has to keep the rows in the
    // order of the driver's paper table. The reference stays good because the list is not changed
    // afterwards.
    const PpdPaper& byDefault = papers[PAPER_ROW_LETTER];
    const rx40jcups::CustomLimits custom = rx40jcups::CustomPageLimits();
    std::string o;
    auto line = [&o](const std::string& text) { o += text + "\n"; };

    line("*PPD-Adobe: \"4.3\"");
    line("*% The Orvex RX-40j for CUPS, written by rx40j-ppd from the driver's own tables.");
    line("*% SPDX-License-Identifier: GPL-2.0-or-later");
    line("*FormatVersion: \"4.3\"");
    line("*FileVersion: \"1.0\"");
    line("*LanguageVersion: English");
    line("*LanguageEncoding: ISOLatin1");
    line("*PCFileName: \"RX40J.PPD\"");
    line("*Manufacturer: \"Orvex\"");
    line("*Product: \"(RX-40j)\"");
    line("*ModelName: \"Orvex RX-40j\"");
    line("*ShortNickName: \"Orvex RX-40j\"");
    line("*NickName: \"Orvex RX-40j, rastertorx40j\"");
    line("*PSVersion: \"(3010.000) 0\"");
    line("*LanguageLevel: \"3\"");
    line("*ColorDevice: False");
    line("*DefaultColorSpace: Gray");
    line("*FileSystem: False");
    line("*Throughput: \"1\"");
    line("*LandscapeOrientation: Plus90");
    line("*TTRasterizer: Type42");
    line("*cupsVersion: 2.4");
    line("*cupsModelNumber: 0");
    line("*cupsLanguages: \"en\"");
    // Pages come as 8-bit grey: the filter makes the dots itself, and 1-bit
    // raster from the PDF path leaves stray dots on blank paper.
    line(
        "*cupsFilter2: \"application/vnd.cups-raster application/vnd.orvex-rx40j 100 "
        "rastertorx40j\"");
    // Tells the CUPS filters that the printer makes no copies itself, so the repeated pages have
    // to be in the data sent to it.
    line("*cupsManualCopies: True");

    // Sizes: the sheet, and the area both densities print, which is all
    // CUPS renders; the filter places it on the page.
    for (const char* keyword : {"PageSize", "PageRegion"}) {
        // PageSize and PageRegion must offer the same papers with the same code, so one loop
        // writes both.
        const std::string k = keyword;
        line("*OpenUI *" + k + "/Media Size: PickOne");
        line("*OrderDependency: 10 AnySetup *" + k);
        line("*Default" + k + ": " + byDefault.keyword);
        // A paper's keyword ties its entries together: the same one must appear here, in
        // ImageableArea and in PaperDimension. A sheet of 612 by 792 points gives "<</PageSize[612
        // 792]/ImagingBBox null>>setpagedevice".
        for (const PpdPaper& p : papers)
            line("*" + k + " " + p.keyword + "/" + p.text + ": \"<</PageSize[" + Number(p.width) +
                 " " + Number(p.height) + "]/ImagingBBox null>>setpagedevice\"");
        line("*CloseUI: *" + k);
    }
    line("*DefaultImageableArea: " + byDefault.keyword);
    // The four numbers are the left, bottom, right and top edges, measured from the sheet's lower
    // left corner; they are positions, not margin widths.
    for (const PpdPaper& p : papers)
        line("*ImageableArea " + p.keyword + "/" + p.text + ": \"" + Number(p.left) + " " +
             Number(p.bottom) + " " + Number(p.right) + " " + Number(p.top) + "\"");
    line("*DefaultPaperDimension: " + byDefault.keyword);
    for (const PpdPaper& p : papers)
        line("*PaperDimension " + p.keyword + "/" + p.text + ": \"" + Number(p.width) + " " +
             Number(p.height) + "\"");

    // Custom sizes within the driver's page limits, portrait.
    line("*HWMargins: " + Number(custom.left) + " " + Number(custom.bottom) + " " +
         Number(custom.right) + " " + Number(custom.top));
    // These limits and the ranges of the Width and Height parameters below come from the same
    // fields, so they cannot disagree.
    line("*MaxMediaWidth: \"" + Number(custom.maxWidth) + "\"");
    line("*MaxMediaHeight: \"" + Number(custom.maxHeight) + "\"");
    // The five parameters arrive on the PostScript stack in the order of their numbers below. The
    // three pops drop the orientation and both offsets, leaving width and height; "5 -2 roll" then
    // lifts those two over the dictionary mark, the key and the bracket, so 300 and 500 end up as
    // PageSize[300 500].
    line(
        "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox "
        "null>>setpagedevice\"");
    line("*ParamCustomPageSize Width: 1 points " + Number(custom.minWidth) + " " +
         Number(custom.maxWidth));
    line("*ParamCustomPageSize Height: 2 points " + Number(custom.minHeight) + " " +
         Number(custom.maxHeight));
    // A range from 0 to 0 leaves no choice for the offsets and the orientation, which the code
    // above discards anyway. They are still declared because PPD custom sizes take five
    // parameters.
    line("*ParamCustomPageSize WidthOffset: 3 points 0 0");
    line("*ParamCustomPageSize HeightOffset: 4 points 0 0");
    line("*ParamCustomPageSize Orientation: 5 int 0 0");

    line("*OpenUI *Resolution/Resolution: PickOne");
    line("*OrderDependency: 10 AnySetup *Resolution");
    line("*DefaultResolution: 360dpi");
    // Both choices ask for the same 8-bit raster and differ only in density. The keyword made
    // here, such as 360dpi, has to match the default named above.
    for (int dpi : {360, 180})
        line("*Resolution " + std::to_string(dpi) + "dpi/" + std::to_string(dpi) +
             " dpi: \"<</HWResolution[" + std::to_string(dpi) + " " + std::to_string(dpi) +
             "]/cupsBitsPerColor 8/cupsColorOrder 0/cupsColorSpace 18>>setpagedevice\"");
    line("*CloseUI: *Resolution");

    // The driver's own settings, handed to the filter in the raster's header.
    line("*OpenUI *RX40JHighSpeed/High-Speed Graphics (11 in pages): Boolean");
    line("*OrderDependency: 20 AnySetup *RX40JHighSpeed");
    line("*DefaultRX40JHighSpeed: False");
    // The choice travels as a plain number in the page header. Each of the driver's options has
    // its own cupsInteger field, and the filter has to read the same field and values, so changing
    // them here means changing the filter too.
    line("*RX40JHighSpeed False/Off: \"<</cupsInteger0 0>>setpagedevice\"");
    line("*RX40JHighSpeed True/On: \"<</cupsInteger0 1>>setpagedevice\"");
    line("*CloseUI: *RX40JHighSpeed");
    line("*OpenUI *RX40JMargins/Margins Along the Feed: PickOne");
    line("*OrderDependency: 20 AnySetup *RX40JMargins");
    line("*DefaultRX40JMargins: Normal");
    line("*RX40JMargins Normal/Normal: \"<</cupsInteger1 0>>setpagedevice\"");
    line("*RX40JMargins Narrow/Narrow: \"<</cupsInteger1 1>>setpagedevice\"");
    line("*CloseUI: *RX40JMargins");
    line("*OpenUI *RX40JDithering/Grey: PickOne");
    line("*OrderDependency: 20 AnySetup *RX40JDithering");
    line("*DefaultRX40JDithering: Diffusion");
    // In this option, as in the two before it, the default choice is the one with value 0.
    line("*RX40JDithering Diffusion/Error Diffusion: \"<</cupsInteger2 0>>setpagedevice\"");
    line("*RX40JDithering Ordered/Ordered Pattern: \"<</cupsInteger2 1>>setpagedevice\"");
    line("*RX40JDithering Threshold/Black and White: \"<</cupsInteger2 2>>setpagedevice\"");
    line("*CloseUI: *RX40JDithering");

    line("*DefaultFont: Courier");
    // Symbol has its own encoding and character set, so it is marked Special in both places where
    // the other fonts say Standard.
    for (const char* font :
         {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
          "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Bold",
          "Times-BoldItalic", "Times-Italic", "Times-Roman", "Symbol"})
        line(std::string("*Font ") + font + ": " +
             (std::strcmp(font, "Symbol") == 0 ? "Special" : "Standard") + " \"(001.000)\" " +
             (std::strcmp(font, "Symbol") == 0 ? "Special" : "Standard") + " ROM");
    return o;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when the file cannot be made, and 0 when OUT.ppd is
// in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rx40j-ppd OUT.ppd\n");
        return 2;
    }
    const std::string out = argv[1];
    // In the same directory as the target, and so normally on the same file system, which rename
    // needs.
    const std::string temporary = out + ".part";
    const std::string text = Ppd();
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "rx40j-ppd: cannot create %s: %s\n", temporary.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved at once, because the fclose that follows may change errno before the message is
    // written.
    const int writeError = errno;
    // fclose stands first so that it runs even after a failed write. It also flushes what is still
    // buffered, so a full disk may show up only here.
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "rx40j-ppd: cannot write %s: %s\n", temporary.c_str(),
                     std::strerror(written ? errno : writeError));
        std::remove(temporary.c_str());
        return 1;
    }
    // On POSIX systems this replaces an existing OUT.ppd in one step; if it fails, the old file is
    // still there.
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "rx40j-ppd: cannot rename %s to %s: %s\n", temporary.c_str(),
                     out.c_str(), std::strerror(errno));
        // Comes after the message, since remove could change the errno that the message reports.
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
