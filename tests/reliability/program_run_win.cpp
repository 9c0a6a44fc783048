// Running the program on Windows as a script would: its output and errors on pipes, its input
// empty, no console of its own.
#include <windows.h>

#include <algorithm>

#include <cwchar>
#include <map>
#include <thread>

#include "platform/wide_text_win.h"
#include "reliability/reliability_support.h"

namespace orvella::reliability {
namespace {

using platform::WideFromUtf8;

// `arg` quoted so that the C runtime's parser of the command line gives it back unchanged.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            out.append(backslashes * 2, L'\\');  // before the closing quote
            break;
        }
        if (*it == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

struct Caseless {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    }
};

// This process's environment without `removed` and with `added` ("NAME=value"), as the block
// CreateProcessW takes. Names are compared as Windows does, without regard to case.
std::wstring environmentBlock(const std::vector<std::string>& removed,
                              const std::vector<std::string>& added) {
    std::map<std::wstring, std::wstring, Caseless> variables;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        std::wstring text = entry;
        auto equals = text.find(L'=', 1);  // names such as "=C:" start with one
        variables[text.substr(0, equals)] =
            equals == std::wstring::npos ? L"" : text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& name : removed) variables.erase(WideFromUtf8(name));
    for (const auto& entry : added) {
        std::wstring text = WideFromUtf8(entry);
        auto equals = text.find(L'=');
        variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::wstring block;
    for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
    block += L'\0';
    return block;
}

// Collects everything `process` writes to `pipe`: until the pipe is closed, or until the process
// has ended and nothing is left in it. A process the program starts may keep a copy of the write
// end open after the program has ended (under wine the desktop process, started by the first
// program that needs it, did, and a read waiting for the pipe's end waited for ever).
void drain(HANDLE pipe, HANDLE process, std::string& into) {
    char buffer[4096];
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return;  // closed
        if (waiting > 0) {
            DWORD got = 0;
            if (!ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr))
                return;
            into.append(buffer, got);
            continue;
        }
        // Once the process has ended, everything it wrote is in the pipe: one more look.
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) {
            if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0)
                continue;
            return;
        }
    }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      std::chrono::milliseconds limit, const std::string& program) {
    std::wstring commandLine = quoted(WideFromUtf8(program));
    for (const auto& arg : args) commandLine += L" " + quoted(WideFromUtf8(arg));
    std::wstring environment = environmentBlock(VariablesRemovedFor(env), env);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherited, 0))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION started{};
    auto start = std::chrono::steady_clock::now();
    BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                  nullptr, &startup, &started);
    // Only the program holds the write ends now: the pipes end when it does.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(input);
    ProgramRun run;
    if (!created) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        run.end.exited = true;
        run.end.status = 127;  // as a shell reports a program it cannot start
        return run;
    }
    CloseHandle(started.hThread);
    std::thread outReader(drain, outRead, started.hProcess, std::ref(run.output));
    std::thread errReader(drain, errRead, started.hProcess, std::ref(run.errors));
    if (WaitForSingleObject(started.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, INFINITE);
        run.end.timedOut = true;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(started.hProcess, &code);
        run.end.exited = true;
        run.end.status = static_cast<int>(code);
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    outReader.join();
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    CloseHandle(started.hProcess);
    return run;
}

}  // namespace orvella::reliability
