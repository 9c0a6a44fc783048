#include "platform/process.h"

#include <windows.h>

#include <io.h>

#include <vector>

#include "platform/wide_text_win.h"

namespace orvella::platform {
namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Whether two handles refer to one object (a pipe duplicated by `2>&1`). The function exists
// since Windows 10 and its import library is not the usual one: it is looked up where it lives.
bool sameObject(HANDLE first, HANDLE second) {
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = [] {
        HMODULE module = ::GetModuleHandleW(L"kernelbase.dll");
        FARPROC found = module ? ::GetProcAddress(module, "CompareObjectHandles") : nullptr;
        return reinterpret_cast<Compare>(reinterpret_cast<void*>(found));
    }();
    return compare != nullptr && compare(first, second);
}

}  // namespace

// The path in UTF-8, whatever its length.
std::string SystemExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), buffer.size());
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::filesystem::path path(std::wstring(buffer.data(), length));
            if (!path.is_absolute()) return {};
            return Utf8FromWide(path.lexically_normal().wstring());
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A console only: the C runtime's isatty also holds for the NUL device and printers.
bool IsTerminal(int fd) {
    return isConsole(handleOf(fd));
}

bool SameDestination(int fd, int other) {
    HANDLE first = handleOf(fd);
    HANDLE second = handleOf(other);
    if (first == INVALID_HANDLE_VALUE || second == INVALID_HANDLE_VALUE) return false;
    // One console has one screen: its handles may differ and still show on it.
    if (isConsole(first) && isConsole(second)) return true;
    if (first == second || sameObject(first, second)) return true;
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    if (!::GetFileInformationByHandle(first, &a) || !::GetFileInformationByHandle(second, &b)) {
        return false;
    }
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

int TerminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handleOf(fd), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace orvella::platform
