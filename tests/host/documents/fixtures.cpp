/*
 * Encodes pixel rows as PNG, JPEG or TIFF and returns the finished file's bytes as a string. The
 * three writers are independent and follow one order: header fields first, then the pixel rows,
 * then the closing call that completes the output, before the result is taken. Callers must supply
 * rows that match the stated dimensions and sample layout.
 */
#include "tests/host/documents/fixtures.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/test_support.h"
// After the platform's TRUE and FALSE, which jpeglib.h would define as macros;
// it needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

// libpng hands over the file in pieces; the io pointer is the string WritePng registered.
void AppendPng(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

}  // namespace

std::string WritePng(const PngImage& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.dpi > 0) {
        // pHYs holds whole pixels per metre: 300 dpi is 11811.02, stored as 11811, which reads
        // back as 299.9994 dpi.
        auto ppm = static_cast<png_uint_32>(s.dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    }
    if (!s.paletteAlpha.empty()) {
        png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                     nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // png_write_image takes all the row pointers at once because an interlaced image goes over the
    // rows several times.
    for (const auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string WriteJpeg(int width, int height, bool colour, const std::vector<uint8_t>& pixels,
                      int densityUnit, int density) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows its own, which is left for this function to
    // free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so it is set before; they also reset quality and
    // density, so those are set after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    cinfo.density_unit = static_cast<UINT8>(densityUnit);
    cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(density);
    jpeg_start_compress(&cinfo, TRUE);
    size_t stride = static_cast<size_t>(width) * (colour ? 3 : 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

std::string WriteTiff(const std::vector<TiffPage>& pages) {
    TempDir dir;
    std::string path = dir.File("fixture.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const TiffPage& p : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Short strips make a page span several: 29 rows give seven strips of 4 and one of 1.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        if (pages.size() > 1) {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        }
        if (p.dpi > 0) {
            // The number counts dots per p.unit: 80 with centimetres means 203.2 per inch.
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, p.dpi);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, p.dpi);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, p.unit);
        }
        for (int y = 0; y < p.height; ++y) {
            // Each row must hold a full packed scanline: 37 one-bit dots take 5 bytes.
            TIFFWriteScanline(tiff, const_cast<uint8_t*>(p.rows[y].data()), y, 0);
        }
        // Ends this page's directory and starts an empty one, which is why the tags are set afresh
        // for each page.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ReadHostFile(path);
}
