/*
 * Tells how the process is tied to a Windows console and prepares that console for use. The
 * queries look at the console's process list and window, the standard handles and the window
 * station, and change none of them. EndOnConsoleInterrupt saves the input mode that its control
 * handler puts back, so it has to run before code that changes that mode.
 */
#include "platform/console_win.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/wide_text_win.h"

namespace orvella::platform {

namespace {

DWORD inputModeAtStart = 0;
bool inputIsConsole = false;

// Runs on a thread the system starts for the control event, whichever event it is. The input mode
// belongs to the console and outlives the process, so it is restored for the programs that use the
// console next.
BOOL WINAPI endProcess(DWORD) {
    if (inputIsConsole) ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), inputModeAtStart);
    ::ExitProcess(kControlCExitStatus);
}

}  // namespace

void EndOnConsoleInterrupt() {
    // Filled in before the handler is registered, since the handler may run at once. The call
    // fails for redirected input, which leaves nothing to restore.
    inputIsConsole = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &inputModeAtStart);
    ::SetConsoleCtrlHandler(endProcess, TRUE);
}

void PrepareConsole() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    // In text mode the C library would write "\n" as "\r\n" and take Ctrl+Z in the input for its
    // end.
    for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
    // Unbuffered as the C standard has it, whatever standard error is connected to.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::vector<std::string> Utf8Arguments() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) return {};
    std::vector<std::string> utf8;
    // Index 0 is the program's own name.
    for (int i = 1; i < count; ++i) utf8.push_back(Utf8FromWide(arguments[i]));
    ::LocalFree(arguments);
    return utf8;
}

bool AloneOnOwnConsole() {
    DWORD processes[2] = {};
    DWORD mode = 0;
    // The result is the full number of attached processes, even above the buffer's 2, and 0 on
    // failure, so 1 means this process alone. The mode query fails if input is redirected, when no
    // Enter could be waited for.
    return ::GetConsoleProcessList(processes, 2) == 1 &&
           ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
}

bool AloneOnOwnConsoleWindow() {
    return AloneOnOwnConsole() && ::GetConsoleWindow() != nullptr;
}

bool WithoutConsole() {
    const auto missing = [](DWORD which) {
        HANDLE handle = ::GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    return ::GetConsoleWindow() == nullptr && missing(STD_INPUT_HANDLE) &&
           missing(STD_OUTPUT_HANDLE) && missing(STD_ERROR_HANDLE);
}

bool OnVisibleDesktop() {
    USEROBJECTFLAGS flags{};
    if (!::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                     nullptr))
        return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void ReleaseConsole() {
    ::FreeConsole();
}

// Keys pressed while the program ran are dropped before the wait, so an early Enter does not
// answer the prompt.
void WaitForEnter() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    static constexpr wchar_t kAsk[] = L"\r\nPress Enter to close this window.";
    // On the console's screen itself: standard error may be redirected.
    HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteConsoleW(screen, kAsk, std::size(kAsk) - 1, &written, nullptr);
        ::CloseHandle(screen);
    }
    ::FlushConsoleInputBuffer(in);
    wchar_t typed[64];
    DWORD got = 0;
    // In line mode a read returns at Enter; a longer line is read to its end.
    while (::ReadConsoleW(in, typed, std::size(typed), &got, nullptr) && got > 0) {
        // A return can end a piece without its line feed: 63 characters and "\r\n" fill the 64
        // places up to the "\r".
        if (typed[got - 1] == L'\n' || typed[got - 1] == L'\r') return;
    }
}

}  // namespace orvella::platform
