// The options of every rx40j command: what the parser takes, what --help,
// the manual page and the completion show.
#include <string>

#include "core/environment.h"
#include "host/command_line.h"
#include "host/settings_flags.h"

namespace {

using K = ValueKind;

// Takes kDefaultPort into the help text, so the default that is shown follows the constant. Both
// WithSettings and the commands without settings flags call this, which keeps the option's wording
// the same wherever it is offered. The row sets no longest length, so its limit stays 0, meaning
// any length.
OptionRow Port() {
    return Valued("--port", "PORT", K::Text,
                  std::string("the port whose record is used (default ") + kDefaultPort + ")");
}

// The argument finishes the help sentence. The default suits commands that report a settings
// record; caps passes its own words because its keys are the capabilities' names.
OptionRow Json(const char* keys = "the record fields' names") {
    return Switch("--json", std::string("one JSON object keyed by ") + keys);
}

// Fills only the parts that its callers all have. The operand, conflicts and needs stay empty,
// which means that the command takes no operands and has no rules between options; a command that
// differs sets them on the returned row, as print and preview do.
CommandRow NewCommand(std::string name, std::string summary, std::vector<std::string> synopsis,
                      std::string description, std::vector<OptionRow> options) {
    CommandRow c;
    c.name = std::move(name);
    c.summary = std::move(summary);
    c.synopsis = std::move(synopsis);
    c.description = std::move(description);
    c.options = std::move(options);
    return c;
}

// A command that takes the settings flags: its own options, then the
// port, then the settings flags with their conflicts and needs.
CommandRow WithSettings(CommandRow command) {
    // The port and the settings flags go behind the command's own options, so the first option a
    // command lists stays at the front. The print row depends on this when it gives its alias.
    command.options.push_back(Port());
    // The rows are moved out of the list, so SettingsOptions has to hand over a list of the
    // caller's own. It is called again for later commands, and a shared list would by then hold
    // emptied rows.
    for (OptionRow& o : SettingsOptions()) command.options.push_back(std::move(o));
    // These two are assignments, not additions: conflicts or needs put on the command before this
    // call would be lost. A command with more of them adds them to the result, as print does.
    command.conflicts = SettingsConflicts();
    command.needs = SettingsNeeds();
    return command;
}

// Shared by the settings and info descriptions. It is a plain character array, so each description
// wraps its first literal in std::string; without that the + would try to add two pointers and not
// compile. It has no empty line at either end, so whoever joins it supplies the paragraph breaks.
const char kSettingsNote[] =
    "The record is the port's: the one stored for it, or, for a port without one, the defaults "
    "from WIN.INI (or --profile). The report says where each value came from.";

// The order of the push_back calls is the order in which the program's help lists the commands. A
// row's name is also its key: RunConfigCommand, for one, fetches its row with Command("config"),
// so a name changed here must change there too.
std::vector<CommandRow> MakeTable() {
    std::vector<CommandRow> table;
    // The resulting option order is --json, --save, --port, then the settings flags.
    table.push_back(WithSettings(NewCommand(
        "settings", "show (and --save) the printer settings of a port and the page they give",
        {"[--port PORT] [settings flags] [--json] [--save]"},
        std::string("Shows the printer settings of a port with the changes the flags make, and "
                    "the page they give.\n\n") +
            kSettingsNote +
            "\n\nWith --save the result becomes the port's record and the defaults in WIN.INI "
            "(or --profile), as the setup dialog's Ok does.",
        {Json(), Switch("--save", "store the settings for the port and write them to WIN.INI")})));
    // Takes the same settings flags as the settings command but has no --save.
    table.push_back(WithSettings(NewCommand(
        "info", "what the driver tells GDI and applications about the device",
        {"[--port PORT] [settings flags] [--json]"},
        std::string("Opens the device as GDI does and shows what the driver tells GDI and "
                    "applications: the GDIINFO, the page and printable sizes, the band layout, "
                    "the margins and the fonts, for the port's settings with the changes the "
                    "flags make.\n\n") +
            kSettingsNote,
        {Json()})));
    // With --reset, RunConfigCommand empties the port's stored record before it reads the
    // settings, so the flags are then applied to a fresh record and not to the old one. This
    // description does not use the shared note, because here the flags change what is stored.
    table.push_back(WithSettings(NewCommand(
        "config", "change the settings kept for a port (EXTDEVICEMODE)",
        {"[--port PORT] [--reset] [settings flags] [--json]"},
        "Changes the printer settings kept for a port through the driver's device-mode entry "
        "point, as an application's printer setup does, and shows the record that results. "
        "Settings not named keep their stored values. WIN.INI does not change.",
        {Json(), Switch("--reset", "start again from the defaults of WIN.INI (or --profile)")})));
    // Built without WithSettings, since the answers are for the port alone; --port therefore has
    // to be listed here by hand.
    table.push_back(
        NewCommand("caps", "the device's capabilities for a port (DEVICECAPABILITIES)",
                   {"[--port PORT] [--json]"},
                   "Shows what the driver's DEVICECAPABILITIES answers for a port: every "
                   "index from 1 to 11, with the papers and their sizes. Sizes are in "
                   "tenths of a millimetre.",
                   {Port(), Json("the capabilities' names")}));
    // Held in a local variable because the row needs more than WithSettings gives it: an alias, an
    // operand name and further conflicts, all added below before it joins the table. The last
    // argument of a Number option is its largest value, and the range starts at 0: --copies covers
    // 0 to 999, so a 0 is within what this row states.
    CommandRow print = WithSettings(NewCommand(
        "print", "print documents, images, text or the test page into printer bytes",
        {"FILE... -o OUT.prn [job options] [--font NAME] [--port PORT] [settings flags]",
         "--test-page -o OUT.prn [--port PORT] [settings flags]",
         "--list-fonts [--port PORT] [settings flags]"},
        "Prints files into OUT.prn, the byte stream for the printer, as one job. Each file is "
        "taken by its content, never its name: PDF, PNG, JPEG, TIFF (every page) and netpbm "
        "(PBM, PGM, PPM, plain or raw, every image) are printed page by page, and a file is "
        "text only when its bytes are text (UTF-8, or Latin-1 without control characters). "
        "Anything else is refused, saying what it seems to be (PostScript is refused: no "
        "interpreter is linked). A FILE of - is standard input.\n\n"
        "A PDF page lies on the paper as on a real sheet: its top-left corner on the paper's, "
        "at its own size, and what falls outside the printable area is cut (the job says so). "
        "An image is printed at the resolution it states (else one pixel to one dot), its "
        "top-left corner at the printable area's. With --fit each page is scaled, keeping its "
        "proportions, to the largest size that fits the printable area, centred, and nothing "
        "is cut. Grey is dithered into dots; black-and-white images print dot for dot.\n\n"
        "Text prints from a new page in a printer font, line by line, wrapped at the printable "
        "width, tabs every 8 columns, a new page at a form feed or when one is full. Quotes, "
        "dashes, the ellipsis and the euro sign print as the nearest characters the printer "
        "has; others it lacks print as '?'. On a landscape page the printer's fonts are not "
        "offered: text prints in GDI's font of the size and pitch --font names. An empty text "
        "file prints nothing.\n\n"
        "On a terminal the job shows its progress on standard error; it ends with one line "
        "saying how many pages and bytes went out, unless --quiet.\n\n"
        "The settings are those of the port's record (see rx40j settings, rx40j setup and "
        "rx40j config), changed by the flags for this job only.",
        {Valued("--output", "OUT", K::File,
                "where the printer's byte stream goes (- for standard output); a file is "
                "replaced only by a whole job"),
         Valued("--pages", "LIST", K::Text,
                "print only these pages of each file: numbers and ranges such as 1-3,7 or 4- "
                "(as lp -P)"),
         Valued("--copies", "N", K::Number,
                "print the job N times over, each copy whole (collated)", 999),
         Switch("--fit",
                "scale each page to the largest size that fits the printable area, "
                "centred"),
         Valued("--dpi", "N", K::Number,
                "the resolution images are taken at, instead of the one they state", 9600),
         Choice("--dither", "MODE",
                "how grey becomes dots: error diffusion (the default), an 8x8 ordered "
                "pattern, or black below half grey",
                {"diffusion", "ordered", "threshold"}),
         Switch("--quiet", "no closing line; only errors are shown"),
         Valued("--preview", "FILE", K::File,
                "also draw the printed pages, from the bytes written to -o, into FILE as rx40j "
                "preview does (PNG, or PDF for a name ending in .pdf)"),
         Switch("--header",
                "text: a line at each page's top with the file name, the date and "
                "page N of M"),
         Valued("--lines-per-page", "N", K::Number,
                "text: this many lines on each page, the line spacing made to fit", 500),
         Valued("--lpi", "N", K::Number, "text: lines per inch", 60),
         Valued("--font", "NAME", K::Text,
                "the font of text, as --list-fonts names it (default \"Courier 10\"); in "
                "landscape the size and pitch of such a name"),
         Valued("--font-dir", "DIR", K::Directory, "the soft-font directory (with its RX40J.DFI)",
                ENV_FONTPATH_SIZE - 1),
         Valued("--soft-font", "ID", K::Text,
                "the installed soft font to offer, by its hexadecimal id; 0 offers none"),
         Switch("--font-loaded",
                "the printer already holds the soft font in use, so it is not sent; otherwise "
                "each job sends it before use"),
         Switch("--list-fonts", "show the fonts the driver offers for the settings"),
         Switch("--test-page", "print the driver's test page")}));
    // Reaches --output by its position. An option placed before it in the list above would get -o
    // instead.
    print.options.front().alias = "-o";
    // An operand name that is not empty marks the command as one that takes operands. The synopsis
    // forms with --test-page and --list-fonts show none, but the row itself does not express that.
    print.operand = "FILE";
    // Added to the conflicts that came with the settings flags, so this must follow WithSettings,
    // which overwrites the list. Listing fonts makes no job, so there is nothing to send to an
    // output file.
    print.conflicts.push_back({"--list-fonts", "--output"});
    print.conflicts.push_back({"--list-fonts", "--test-page"});
    // Each of the two fixes the line spacing by itself: 60 lines made to fit 10 inches already
    // mean 6 lines per inch, and a separate --lpi could contradict that.
    print.conflicts.push_back({"--lines-per-page", "--lpi"});
    // The row is moved into the table, so print must not be read after this.
    table.push_back(std::move(print));
    // Has neither --port nor settings flags, because the pages are drawn from the bytes of the job
    // and not from a port's record. The --dpi row states only its upper limit, 360; the lower
    // limit of 10 appears here in the help text alone, so a value of 5 is within the row's own
    // range.
    CommandRow preview = NewCommand(
        "preview", "draw the pages a file of printer bytes puts on paper, as PNG or PDF",
        {"JOB.prn -o OUT.png|OUT.pdf [--pages LIST] [--dpi N] [--margins]"},
        "Draws the pages the printer bytes in JOB.prn (- for standard input) put on paper: the "
        "whole sheet, the part the head cannot reach tinted, every dot of ink and every "
        "character where the printer puts it. A byte sequence the printer does not take stops "
        "the preview with the offset and the bytes; what falls off the paper is reported.",
        {Valued("--output", "OUT", K::File,
                "a name ending in .pdf: one PDF, a page a sheet; any other: PNG, one page under "
                "that name, several as NAME-1.png, NAME-2.png, ... or with %d in the name "
                "replaced by the page number"),
         Valued("--pages", "LIST", K::Text, "the pages to draw, as 1-3,5 (default: all)"),
         Valued("--dpi", "N", K::Number,
                "PNG pixels per inch, 10 to 360 (default: the job's density, a pixel a dot); "
                "fewer average dots into grey",
                360),
         Switch("--margins",
                "the paper is loaded for small margins: the head's top dot starts on its top "
                "edge")});
    // Again by position: --output has to stay the first of this command's options.
    preview.options.front().alias = "-o";
    preview.operand = "JOB";
    table.push_back(std::move(preview));
    // Takes only the first of the settings options, which has to be --profile for the synopsis and
    // description to hold. Reordering the list that SettingsOptions returns would silently give
    // this command, and fonts below, a different option. The row is copied while the returned list
    // still exists.
    table.push_back(NewCommand(
        "setup", "the printer setup dialog for a port, in the terminal",
        {"[--port PORT] [--profile FILE]"},
        "Shows the printer setup dialog for a port in the terminal. Ok stores the settings for "
        "the port and writes them to WIN.INI (or --profile) as the defaults; Cancel changes "
        "nothing. One line afterwards says what happened.\n\n"
        "Keys: Tab and Shift-Tab move between controls, arrows within a group or a list, Space "
        "presses a button, Enter the focused push button or the default one, Esc cancels, Alt "
        "and a marked letter presses that control.",
        {Port(), SettingsOptions().front()}));
    // Offers the same two options as setup, and depends in the same way on --profile being the
    // first settings option.
    table.push_back(NewCommand(
        "fonts", "the soft-font installer for a port, in the terminal",
        {"[--port PORT] [--profile FILE]"},
        "Shows the soft-font installer for a port in the terminal, first asking for a font "
        "directory when the port has none that exists. Ok stores the font directory and the "
        "font in use for the port and writes them to WIN.INI (or --profile), as the setup "
        "dialog's Ok does; Cancel keeps the settings (font files copied or removed meanwhile "
        "stay so).",
        {Port(), SettingsOptions().front()}));
    return table;
}

}  // namespace

// The table is built on the first call and kept until the program ends, so references to its rows
// stay valid and every caller sees the same ones. Building it on first use also avoids depending
// on the order in which the static objects of different source files are set up, which matters
// because MakeTable calls functions defined elsewhere.
const std::vector<CommandRow>& CommandTable() {
    static const std::vector<CommandRow> table = MakeTable();
    return table;
}
