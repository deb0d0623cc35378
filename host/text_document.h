// Plain text as rx40j print lays it out: the file's characters brought into
// the ANSI code page, then lines set top to bottom in one font, wrapped at
// the printable width and broken into pages.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/page_player.h"

// The text in the ANSI code page (Windows-1252): bytes that are valid
// UTF-8 are read as UTF-8 (a leading byte-order mark dropped), any other
// bytes as Latin-1 with the Windows code page's characters at 0x80 to 0x9F. Characters the code
// page lacks become their nearest in it where there is one (a minus sign a hyphen, a prime an
// apostrophe), else '?'. Line ends, tabs and form feeds stay; other control characters become '?'.
std::string ToAnsi(const std::string& bytes);

// The text with the ANSI characters the printer's code pages lack (the
// typographic quotes, dashes, the ellipsis, the euro sign and the rest of
// 0x80 to 0x9F) spelt with the nearest ones they have, as text for a font
// of the printer's: "\x93quoted\x94" becomes "\"quoted\"", the euro
// sign "EUR".
std::string NearestPrinterCharacters(const std::string& ansi);

// Splits one line (no line ends, tabs already expanded) into the pieces
// that fit maxWidth, breaking after the last blank that fits (the blanks at
// a break are dropped) or, for a word longer than the line, inside it.
// Trailing blanks are dropped. An empty line gives one empty piece.
std::vector<std::string> WrapLine(const std::string& line, const std::function<int(BYTE)>& width,
                                  int maxWidth);

// Replaces each tab by the blanks up to the next column that is a multiple
// of 8, counting characters from the line's start.
std::string ExpandTabs(const std::string& line);

// Where the lines of a text go on its pages.
struct TextLayout {
    int lineHeight = 0;  // from one line's top to the next; 0 the font's
    int top = 0;         // the first line's top on each page
};

// The pages of an ANSI text printed in font on a printable area of width by
// height dots: lines at x 0 from the top, lineHeight apart; a line goes on
// the next page when its cells would reach below the area; a form feed
// starts a new page. At least one page (an empty text gives a blank one);
// a form feed at the very end adds no blank page.
std::vector<Page> LayOutText(const std::string& ansi, const std::shared_ptr<const PrintFont>& font,
                             int width, int height, const TextLayout& layout = {});
