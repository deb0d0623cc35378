/*
 * Reads length-prefixed strings out of a module's resources, sends message boxes to a replaceable
 * hook or to stderr, and intersects rectangles. The hook is the one piece of state kept between
 * calls, so it must be set before the first message that should reach it.
 */
#include "platform/user/user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"

namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

int16_t LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    // Strings are kept in blocks of sixteen, each a length byte and text.
    ResourceData block{};
    // Id 130 lies in block (130 >> 4) + 1 = 9, and 130 & 15 = 2 strings are skipped to reach it.
    if (!FindModuleResource(instance, RT_STRING,
                            MAKEINTRESOURCE(static_cast<uint16_t>((id >> 4) + 1)), &block))
        return 0;
    DWORD at = 0;
    for (unsigned i = 0; i < (id & 15u); ++i) {
        if (at >= block.size) return 0;
        at += 1u + block.bytes[at];
    }
    if (at >= block.size) return 0;
    DWORD length = block.bytes[at];
    if (at + 1 + length > block.size) return 0;
    // One byte is kept for the terminator: a 12-character string with size 10 gives n = 9.
    DWORD n = length < static_cast<DWORD>(size - 1) ? length : static_cast<DWORD>(size - 1);
    std::memcpy(buffer, block.bytes + at + 1, n);
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    if (Hook()) return Hook()(owner, text ? text : "", caption ? caption : "", style);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    if ((style & 0x000F) == MB_YESNO) return IDYES;
    return IDOK;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Right and bottom are exclusive, so rectangles that only touch, such as left 10 against right
    // 10, count as empty.
    if (r.left >= r.right || r.top >= r.bottom) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}
