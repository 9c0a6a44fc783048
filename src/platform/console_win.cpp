#include "platform/console_win.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/wide_text_win.h"

namespace orvella::platform {

void PrepareConsole() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
    // Unbuffered as the C standard has it, whatever standard error is connected to.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::vector<std::string> Utf8Arguments() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) return {};
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i) utf8.push_back(Utf8FromWide(arguments[i]));
    ::LocalFree(arguments);
    return utf8;
}

bool AloneOnOwnConsole() {
    DWORD processes[2] = {};
    DWORD mode = 0;
    return ::GetConsoleProcessList(processes, 2) == 1 &&
           ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
}

void WaitForEnter() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    static constexpr wchar_t kAsk[] = L"\r\nPress Enter to close this window.";
    DWORD written = 0;
    ::WriteConsoleW(::GetStdHandle(STD_ERROR_HANDLE), kAsk, std::size(kAsk) - 1, &written, nullptr);
    ::FlushConsoleInputBuffer(in);
    wchar_t typed[64];
    DWORD got = 0;
    // In line mode a read returns at Enter; a longer line is read to its end.
    while (::ReadConsoleW(in, typed, std::size(typed), &got, nullptr) && got > 0) {
        if (typed[got - 1] == L'\n' || typed[got - 1] == L'\r') return;
    }
}

}  // namespace orvella::platform
