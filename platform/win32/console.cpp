// The Windows console: on a console, text goes out through the wide calls (CP437 turned
// into UTF-16) and colours are console attributes; redirected, the CP437 bytes go out as
// they are.
#include "platform/console.h"

#include <cstdio>
#include <string>

#include "platform/win32/win32.h"

namespace platform {
namespace {

FILE* stream_of(Stream s) {
    return s == Stream::Out ? stdout : stderr;
}

HANDLE handle_of(Stream s) {
    return GetStdHandle(s == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode fails for files and pipes, which is how redirection shows.
bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The attributes the console had before our first colour, to go back to.
WORD original_attributes(HANDLE h) {
    // Read once, on the first call, and shared by both streams, so set_colour must call this
    // before it changes any colour. If the console can't be queried, 7 stands in: light grey on
    // black.
    static WORD saved = [h] {
        CONSOLE_SCREEN_BUFFER_INFO info;
        return GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : WORD{7};
    }();
    return saved;
}

}  // namespace

void write(Stream s, std::string_view cp437) {
    HANDLE h = handle_of(s);
    if (is_console(h)) {
        // WriteConsoleW bypasses stdio, so text still buffered there must go out first to keep the
        // order.
        std::fflush(stream_of(s));
        const std::wstring text = win32::wide_from_cp437(cp437);
        const wchar_t* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            DWORD done = 0;
            // A call may take fewer characters than offered, so the loop advances by done: 20000
            // characters go as 8192, 8192 and 3616 if each is taken whole.
            const DWORD take = static_cast<DWORD>(left > 8192 ? 8192 : left);
            if (!WriteConsoleW(h, p, take, &done, nullptr) || done == 0) break;
            p += done;
            left -= done;
        }
        return;
    }
    std::fwrite(cp437.data(), 1, cp437.size(), stream_of(s));
    if (s == Stream::Err) std::fflush(stderr);
}

bool is_terminal(Stream s) {
    return is_console(handle_of(s));
}

void set_colour(Stream s, int foreground, int background) {
    HANDLE h = handle_of(s);
    if (!is_console(h)) return;
    const WORD original = original_attributes(h);
    CONSOLE_SCREEN_BUFFER_INFO info;
    // A negative background keeps the one now showing: attributes 0x1E give background 1.
    WORD now = GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : original;
    // the PC palette is the console's own: foreground in the low nibble, background above
    WORD bg =
        background >= 0 ? static_cast<WORD>(background & 15) : static_cast<WORD>((now >> 4) & 15);
    std::fflush(stream_of(s));
    // Foreground 14 on background 1 gives 0x1E. The flush before it lets buffered text keep its
    // old colour.
    SetConsoleTextAttribute(h, static_cast<WORD>((bg << 4) | (foreground & 15)));
}

void reset_colour(Stream s) {
    HANDLE h = handle_of(s);
    if (!is_console(h)) return;
    std::fflush(stream_of(s));
    SetConsoleTextAttribute(h, original_attributes(h));
}

void clear_screen(Stream s) {
    HANDLE h = handle_of(s);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!is_console(h) || !GetConsoleScreenBufferInfo(h, &info)) return;
    std::fflush(stream_of(s));
    // Covers the whole screen buffer, scrollback included, not just the visible window.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(h, L' ', cells, home, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, cells, home, &done);
    // The fill calls leave the cursor where it was.
    SetConsoleCursorPosition(h, home);
}

int wait_key(int timeout_ms) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!is_console(in)) return -1;
    flush_console();
    // One fixed deadline, so skipped events don't prolong the wait; a timeout of 0 returns -1
    // without looking at the input.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return -1;
        if (WaitForSingleObject(in, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return -1;
        INPUT_RECORD rec;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &rec, 1, &got) || got == 0) return -1;
        // Key releases, mouse and resize events also signal the handle; each is consumed here and
        // the wait resumes.
        if (rec.EventType != KEY_EVENT || !rec.Event.KeyEvent.bKeyDown) continue;
        const wchar_t c = rec.Event.KeyEvent.uChar.UnicodeChar;
        if (c == 0) continue;  // a shift or function key alone
        const std::string key = win32::cp437_from_wide(std::wstring_view(&c, 1));
        // Through unsigned char, codes above 127 stay positive and can't be mistaken for -1: é
        // returns 130.
        return key.empty() ? -1 : static_cast<unsigned char>(key[0]);
    }
}

}  // namespace platform
