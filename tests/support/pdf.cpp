/*
 * Builds small PDF files in memory, one page for each content stream, with Helvetica available as
 * /F1. Build writes the objects in sequence and notes where each starts, then writes the
 * cross-reference table from those offsets. Objects are numbered by order of writing, yet refer to
 * later ones by computed numbers, so catalog, page tree, font, page pairs and extra objects must
 * keep their order.
 */
#include "tests/support/pdf.h"

#include <cstdio>

namespace {

// The pages, with xObjects (a dictionary's entries) among their resources
// and the objects after the pages' own, numbered from 4 + 2 * pages.
std::string Build(const std::vector<std::string>& contents, double width, double height,
                  const std::string& xObjects, const std::vector<std::string>& objects) {
    // The bytes above 127 in the second line mark the file as binary for tools that transfer it.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // The offset is taken before the "n 0 obj" line, where the table must point; the count after
    // the push is the number, from 1.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    int n = static_cast<int>(contents.size());
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Page i is object 4 + 2i and its contents 5 + 2i: two pages give 4 and 6, with contents 5 and
    // 7.
    for (int i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    char box[64];
    std::snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
    for (int i = 0; i < n; ++i) {
        object(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
               " /Resources << /Font << /F1 3 0 R >>" +
               (xObjects.empty() ? "" : " /XObject << " + xObjects + " >>") + " >> /Contents " +
               std::to_string(5 + 2 * i) + " 0 R >>");
        object("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
               "\nendstream");
    }
    for (const std::string& body : objects) object(body);
    size_t xref = out.size();
    // The extra entry is object 0, the head of the free list.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        // A table entry is exactly 20 bytes, the space before the newline included, plus the
        // terminator here.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

std::string MakePdf(const std::vector<std::string>& contents, double width, double height) {
    return Build(contents, width, height, "", {});
}

std::string MakePdfWithImage(const std::vector<std::string>& contents, PdfImage where, double width,
                             double height) {
    // These follow the last page pair, 8 and 9 for two pages, and match the order of the list
    // below.
    const int image = 4 + 2 * static_cast<int>(contents.size()), form = image + 1;
    std::string ramp;
    // x + y runs from 0 to 30, so the grey runs from 0 to 255 over 256 bytes, the /Length given
    // below.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ramp += static_cast<char>((x + y) * 255 / 30);
    const std::string draw = "/Im1 Do";
    std::vector<std::string> objects = {
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 256 >>\nstream\n" +
            ramp + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 " +
            std::to_string(image) + " 0 R >> >> /Length " + std::to_string(draw.size()) +
            " >>\nstream\n" + draw + "\nendstream"};
    // The form is always among the page's resources; unless kOnPage is asked for, the image is
    // reached only through the form's own.
    const std::string xObjects =
        (where == PdfImage::kOnPage ? "/Im1 " + std::to_string(image) + " 0 R " : "") + "/Fm1 " +
        std::to_string(form) + " 0 R";
    return Build(contents, width, height, xObjects, objects);
}
