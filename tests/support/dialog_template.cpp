/*
 * Flattens a DialogTemplate into one run of bytes, the header first and then a record for each
 * control, with no alignment padding between fields. DialogTemplateBytes appends the fields in
 * order to a Writer, and DialogTemplateBlock copies the result into global memory. Strings vary in
 * length, so a reader finds a field only by walking those before it, and the order of the writes
 * must stay.
 */
#include "tests/support/dialog_template.h"

#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

class Writer {
public:
    void U8(unsigned v) { bytes += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(DWORD v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void String(const std::string& s) {
        bytes += s;
        bytes += '\0';
    }
    void NameOrOrdinal(const std::string& s) {
        // "#258" becomes FF 02 01; digits must follow the '#', as std::stoul throws without them.
        if (!s.empty() && s[0] == '#') {
            U8(0xFF);
            U16(static_cast<unsigned>(std::stoul(s.substr(1))));
        } else {
            String(s);
        }
    }
    std::string bytes;
};

}  // namespace

std::string DialogTemplateBytes(const DialogTemplate& t) {
    Writer w;
    w.U32(t.style);
    w.U8(static_cast<unsigned>(t.items.size()));
    for (int16_t v : {t.x, t.y, t.cx, t.cy}) w.U16(static_cast<uint16_t>(v));
    w.NameOrOrdinal(t.menu);
    w.String(t.className);
    w.String(t.caption);
    // Without DS_SETFONT both font fields are absent, not empty.
    if (t.style & DS_SETFONT) {
        w.U16(t.pointSize);
        w.String(t.faceName);
    }
    for (const DialogItemTemplate& item : t.items) {
        for (int16_t v : {item.x, item.y, item.cx, item.cy}) w.U16(static_cast<uint16_t>(v));
        w.U16(item.id);
        w.U32(item.style);
        // A non-zero class code is one byte with no terminator, in place of the name.
        if (item.classCode != 0)
            w.U8(item.classCode);
        else
            w.String(item.className);
        w.NameOrOrdinal(item.text);
        w.U8(0);
    }
    return w.bytes;
}

HGLOBAL DialogTemplateBlock(const DialogTemplate& t) {
    const std::string bytes = DialogTemplateBytes(t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    if (block == 0) return 0;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}
