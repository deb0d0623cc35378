/*
 * Decodes a dialog template from raw bytes into a DialogTemplate, field by field in stored order.
 * A bounds-checked cursor does the reading: once a read would pass the end, it stays failed and
 * later reads yield zeros or empty strings. The parser can therefore read many fields in a row and
 * test for failure at a few points. Its result goes to the caller only after everything has been
 * read.
 */
#include "platform/user/dialog_template.h"

namespace {

class Reader {
public:
    Reader(const BYTE* bytes, DWORD size) : p_(bytes), size_(size) {}
    bool ok() const { return ok_; }

    uint8_t U8() {
        if (!Need(1)) return 0;
        return p_[at_++];
    }
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        // The low word is read in its own statement because the operands of | have no fixed
        // evaluation order.
        uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    std::string String() {
        std::string s;
        for (;;) {
            if (!Need(1)) return {};
            char c = static_cast<char>(p_[at_++]);
            if (c == '\0') return s;
            s += c;
        }
    }
    // A name or text that may be given by number: 0xFF and a word.
    std::string NameOrOrdinal() {
        if (Need(1) && p_[at_] == 0xFF) {
            ++at_;
            return "#" + std::to_string(U16());
        }
        return String();
    }
    void Skip(DWORD n) {
        if (Need(n)) at_ += n;
    }

private:
    bool Need(DWORD n) {
        // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + n could.
        if (!ok_ || size_ - at_ < n) ok_ = false;
        return ok_;
    }
    const BYTE* p_;
    DWORD size_;
    DWORD at_ = 0;
    bool ok_ = true;
};

}  // namespace

bool ReadDialogTemplate(const BYTE* bytes, DWORD size, DialogTemplate* out) {
    if (bytes == nullptr || out == nullptr) return false;
    Reader r(bytes, size);
    DialogTemplate t;
    t.style = r.U32();
    unsigned count = r.U8();
    t.x = r.I16();
    t.y = r.I16();
    t.cx = r.I16();
    t.cy = r.I16();
    t.menu = r.NameOrOrdinal();
    t.className = r.String();
    t.caption = r.String();
    if (t.style & DS_SETFONT) {
        t.pointSize = r.U16();
        t.faceName = r.String();
    }
    // Testing ok() here stops a truncated template from adding empty items up to count.
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        DialogItemTemplate item;
        item.x = r.I16();
        item.y = r.I16();
        item.cx = r.I16();
        item.cy = r.I16();
        item.id = r.U16();
        item.style = r.U32();
        uint8_t first = r.U8();
        if (first & 0x80) {
            item.classCode = first;
        } else if (first != 0) {
            // The byte already read is the name's first character, so it is put back in front of
            // the rest.
            item.className = std::string(1, static_cast<char>(first)) + r.String();
        } else {
            return false;  // a class is required
        }
        item.text = r.NameOrOrdinal();
        r.Skip(r.U8());
        t.items.push_back(std::move(item));
    }
    if (!r.ok()) return false;
    *out = std::move(t);
    return true;
}
