/*
 * Turns rows of the driver's paper and limit tables into PWG sizes, and a chosen size into driver
 * settings and margins. The paper list and the two limits are built on first use and kept for the
 * life of the process, so the references handed out stay valid. FindMedia searches that list first
 * and falls back to the limits. The paperRow it leaves in the result decides whether
 * ApplyPageOptions sets a table paper or a custom size. AreaOfDevice and RasterDots supply the
 * dots from which MarginsOf works out what is left at the edges.
 */
#include "host/printer_app/media.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/paper.h"
#include "host/settings_flags.h"

namespace printer_app {

namespace {

// CUPS makes up a "custom_" name for a size no standard names, so such a result counts as no
// match, just like null.
bool Custom(const pwg_media_t* media) {
    return media == nullptr || std::string(media->pwg).rfind("custom_", 0) == 0;
}

// A paper's PWG name: the standard size its inch columns or else its
// millimetre columns name, and for a size no standard has a name of our
// own made from the paper's name and its millimetres.
MediaSize FromPaper(int16_t row) {
    const PAPERENTRY& p = PaperTable[row];
    MediaSize m;
    m.paperRow = row;
    // Both products are hundredths of a millimetre: 85 tenths of an inch times 254 is 21590, or
    // 215.9 mm.
    const pwg_media_t* inches = pwgMediaForSize(p.peWidthTenths * 254, p.peHeightTenths * 254);
    const pwg_media_t* mm = pwgMediaForSize(p.peWidthMm * 100, p.peHeightMm * 100);
    const pwg_media_t* named = !Custom(inches) ? inches : !Custom(mm) ? mm : nullptr;
    if (named != nullptr) {
        m.pwg = named->pwg;
        m.width = named->width;
        m.length = named->length;
        return m;
    }
    std::string name;
    // Lower-cases letters and digits and turns each run of other characters into one dash, with
    // none at either end: "No. 10 Env" gives "no-10-env".
    for (const char* c = p.peName; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += static_cast<char>(std::tolower(*c));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    m.pwg = "om_" + name + "_" + std::to_string(p.peWidthMm) + "x" + std::to_string(p.peHeightMm) +
            "mm";
    m.width = p.peWidthMm * 100;
    m.length = p.peHeightMm * 100;
    return m;
}

MediaSize FromLimit(int16_t row, const char* prefix) {
    const LIMITENTRY& l = LimitTable[row];
    MediaSize m;
    // The limits in tenths of an inch name the size in inches.
    auto inches = [](int tenths) {
        // 85 tenths give "8.5" and 110 give "11", without a trailing ".0".
        return tenths % 10 == 0 ? std::to_string(tenths / 10)
                                : std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    };
    m.pwg = std::string(prefix) + inches(l.leWidthTenths) + "x" + inches(l.leHeightTenths) + "in";
    m.width = l.leWidthTenths * 254;
    m.length = l.leHeightTenths * 254;
    return m;
}

}  // namespace

const std::vector<MediaSize>& PaperMedia() {
    static const std::vector<MediaSize> media = [] {
        std::vector<MediaSize> all;
        for (int16_t row = 0; row < PAPER_COUNT; ++row) {
            MediaSize m = FromPaper(row);
            bool seen = false;
            for (const MediaSize& other : all) seen |= other.pwg == m.pwg;
            // When two rows get the same name the earlier one stays, so paperRow points at the
            // first.
            if (!seen) all.push_back(m);
        }
        return all;
    }();
    return media;
}

const MediaSize& CustomMinimum() {
    static const MediaSize m = FromLimit(LIMIT_MINIPAGE, "custom_min_");
    return m;
}

const MediaSize& CustomMaximum() {
    static const MediaSize m = FromLimit(LIMIT_MAXIPAGE, "custom_max_");
    return m;
}

bool FindMedia(const std::string& pwg, int width, int length, MediaSize* out) {
    for (const MediaSize& m : PaperMedia()) {
        // A given name must match exactly and the size is then ignored; without one, both sides
        // must lie within 1 mm, unrotated.
        if ((!pwg.empty() && pwg == m.pwg) || (pwg.empty() && std::abs(m.width - width) <= 100 &&
                                               std::abs(m.length - length) <= 100)) {
            *out = m;
            return true;
        }
    }
    if (!pwg.empty()) {
        const pwg_media_t* named = pwgMediaForPWG(pwg.c_str());
        if (named == nullptr) return false;
        // The size in the name replaces the caller's width and length before the limits, which are
        // inclusive, are checked.
        width = named->width;
        length = named->length;
    }
    if (width < CustomMinimum().width || width > CustomMaximum().width ||
        length < CustomMinimum().length || length > CustomMaximum().length)
        return false;
    out->pwg = pwg;
    out->paperRow = -1;
    out->width = width;
    out->length = length;
    return true;
}

void ApplyPageOptions(const MediaSize& media, const PageOptions& options, ENVIRONMENT* record) {
    SettingsFlags flags;
    if (media.paperRow >= 0) {
        // A paper of the table in its inch columns, whatever unit the port
        // had, so that a size always makes the same page.
        flags.unit = 0;
        flags.paperRow = media.paperRow;
    } else {
        // A custom size in whole millimetres, the driver's finer unit.
        flags.unit = 1;
        // Rounds to the nearest millimetre: 21590 becomes 216.
        flags.width = static_cast<uint16_t>((media.width + 50) / 100);
        flags.height = static_cast<uint16_t>((media.length + 50) / 100);
    }
    flags.portrait = true;
    flags.density = static_cast<int16_t>(options.dpi);
    flags.highSpeed = options.highSpeed;
    flags.normalSpeed = !options.highSpeed;
    flags.margins = options.narrowMargins;
    flags.normalMargins = !options.narrowMargins;
    ApplySettingsFlags(flags, record);
}

// Rounds down to whole dots: 21000 at 360 dpi is 2976.
int RasterDots(int hundredthsMm, int dpi) { return hundredthsMm * dpi / 2540; }

PrintableArea AreaOfDevice(const PDEVICE& device) {
    return PrintableArea{device.pdLeftMargin, device.pdTopMargin, device.pdPrintWidth,
                         device.pdPrintHeight};
}

Margins MarginsOf(const PrintableArea& area, const MediaSize& media, int dpi) {
    // One dot at 360 dpi is 7.06 hundredths and becomes 8; an area reaching past the raster gives
    // 0, not a negative margin.
    auto up = [dpi](int dots) { return dots <= 0 ? 0 : (dots * 2540 + dpi - 1) / dpi; };
    const int width = RasterDots(media.width, dpi), height = RasterDots(media.length, dpi);
    Margins m;
    m.left = up(area.left);
    m.top = up(area.top);
    m.right = up(width - area.left - area.width);
    m.bottom = up(height - area.top - area.height);
    return m;
}

}  // namespace printer_app
