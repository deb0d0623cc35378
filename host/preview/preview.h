// Draws the pages a printer byte stream puts on paper, as the emulator reads
// them, into PNG files (one a page) or one PDF (a page a sheet): the whole
// sheet, the part the head cannot reach lightly tinted, every dot of ink
// where the stream puts it, and the resident fonts' characters in outline
// faces of the same metrics, each in the cell it has on paper.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Colours, 0xRRGGBB: the paper, the part of it the head cannot reach. Ink
// is black.
constexpr uint32_t kPreviewPaper = 0xFFFFFF;
constexpr uint32_t kPreviewTint = 0xE3EAF2;

struct PreviewOptions {
    int dpi = 0;                // PNG pixels per inch; 0: the job's own density
    std::string pages;          // "1-3,5": the pages to draw, numbered from 1; empty: all
    bool smallMargins = false;  // paper loaded with the head's top dot on its top edge
};

struct PreviewResult {
    int status = 0;                  // 0 drawn, 1 an output or a font failed, 2 refused input
    std::string error;               // when status is not 0
    std::vector<std::string> notes;  // what was sent but is not on the paper, page by page
    std::vector<std::string> files;  // written, in page order
    int pagesRead = 0;
    int density = 0;  // the job's own: 360, or 180 when it uses no finer step
};

// Previews the stream into `output`: a name ending in ".pdf" is one PDF;
// any other a PNG for one page, or with several pages the name with %d
// replaced by the page number, or with -N put before its extension.
PreviewResult PreviewStream(const uint8_t* bytes, size_t size, const std::string& output,
                            const PreviewOptions& options);

// The PNG files' names for the page numbers, as PreviewStream writes them.
std::vector<std::string> PageFileNames(const std::string& output, const std::vector<int>& pages);
// The page numbers `list` names among `count` pages; false with *error set
// when it is malformed or names a page the job lacks.
bool ParsePageList(const std::string& list, int count, std::vector<int>* pages, std::string* error);
