// SPDX-License-Identifier: GPL-3.0-or-later
// Windows child processes: CreateProcessW with a command line quoted so that the program's C
// runtime splits it back into exactly the arguments given (no command interpreter is involved).
// runProgram waits, with output through pipes and standard error drained on a thread of its
// own; startProgram returns at once, with no handles inherited and no console of its own.
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/Win32CommandLine.h"

#include <windows.h>

// The first call has no output buffer and returns the number of UTF-16 units needed; the second
// fills a string of that size. The source length is passed explicitly, so no terminator is
// counted. With no error flag set, malformed input comes out as U+FFFD.
std::wstring widenUtf8(const std::string& text) {
    // MultiByteToWideChar fails on a length of zero, so empty text must not reach it.
    if (text.empty())
        return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// Backslashes are literal except before a quote, where they are doubled.
std::wstring quotedArgument(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run before a quote is doubled, plus one backslash to escape the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // run is copied unchanged.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring quotedArguments(const std::vector<std::string>& arguments) {
    std::wstring line;
    // An empty argument still yields a pair of quotes, so the line is empty only before the first
    // argument and no separator is lost.
    for (const std::string& argument : arguments)
        line += (line.empty() ? L"" : L" ") + quotedArgument(widenUtf8(argument));
    return line;
}

void startProgram(const std::string& path, const std::vector<std::string>& arguments) {
    const std::wstring application = widenUtf8(path);
    std::wstring commandLine = quotedArgument(application) + L" " + quotedArguments(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no handles inherited, the child cannot hold open a pipe of a concurrent runProgram, so
    // startLock is not taken here. The command line is a writable buffer because CreateProcessW
    // may modify it.
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                          &process))
        throw ChildProcessError("Could not start " + path + ": error " +
                                std::to_string(::GetLastError()));
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

namespace {

ChildProcessError lastError(const std::string& what, const std::string& program) {
    return ChildProcessError(what + " " + program + ": Windows error " +
                             std::to_string(GetLastError()));
}

// Owns one Windows handle and closes it on leaving the scope, exceptions included. Copying is
// disabled, since two owners would close the same handle twice.
class Handle {
  public:
    Handle() = default;
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Gives system calls a slot to fill. A handle already held would be overwritten without being
    // closed, so use this on an empty Handle.
    HANDLE* out() { return &h_; }
    HANDLE get() const { return h_; }
    void close() {
        if (h_ && h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
        // Cleared so that the destructor does nothing after an explicit close.
        h_ = nullptr;
    }

  private:
    HANDLE h_ = nullptr;
};

// A pipe whose write end the child inherits; the read end stays with this process.
bool openPipe(Handle& readEnd, Handle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0) &&
           SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
}

void readAll(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    // ReadFile fails once the pipe is empty and all its write handles are closed, which is the
    // normal end. A read error ends the loop the same way, keeping what was read.
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
        into.append(buffer, got);
}

// Argument of drainThread. It only points at data of runProgram, which must outlive the thread.
struct Drain {
    HANDLE from;
    std::string* into;
};

DWORD WINAPI drainThread(LPVOID drain) {
    auto* d = static_cast<Drain*>(drain);
    readAll(d->from, *d->into);
    return 0;
}

// The caller's environment block with the extra entries; an extra entry replaces one of its
// name (names compare without case, as Windows does).
std::wstring environmentBlock(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    for (const std::string& e : extra)
        entries.push_back(widenUtf8(e));
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* e = current; e && *e; e += wcslen(e) + 1) {
        const std::wstring entry(e);
        // The search starts at index 1 because Windows keeps entries such as =C:=C:\dir, whose
        // name begins with an equals sign. The sign ending the name is counted in: PATH=C:\bin
        // gives 5, so PATH= does not match PATHEXT=.
        const std::size_t nameEnd = entry.find(L'=', 1) + 1;
        bool replaced = false;
        for (const std::wstring& x : entries)
            replaced = replaced ||
                       (x.size() >= nameEnd && _wcsnicmp(x.c_str(), entry.c_str(), nameEnd) == 0);
        if (!replaced)
            block += entry + L'\0';
    }
    FreeEnvironmentStringsW(current);
    for (const std::wstring& x : entries)
        block += x + L'\0';
    // An environment block ends with an empty string, hence one more terminator.
    return block + L'\0';
}

// Handles marked inheritable reach every child started meanwhile: one start at a time.
SRWLOCK startLock = SRWLOCK_INIT;

class StartGuard {
  public:
    StartGuard() { AcquireSRWLockExclusive(&startLock); }
    ~StartGuard() { ReleaseSRWLockExclusive(&startLock); }
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;
};

} // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    std::wstring commandLine = quotedArgument(widenUtf8(program));
    for (const std::string& argument : arguments)
        commandLine += L" " + quotedArgument(widenUtf8(argument));
    std::wstring environment;
    if (!options.extraEnvironment.empty())
        environment = environmentBlock(options.extraEnvironment);

    Handle outRead, outWrite, errRead, errWrite, input;
    PROCESS_INFORMATION process{};
    {
        // Held from creating the inheritable handles until this process has closed its copies, and
        // released on a throw too. The child's run lies outside, so several children may run at
        // once.
        StartGuard oneAtATime;
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        *input.out() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
        if (input.get() == INVALID_HANDLE_VALUE || !openPipe(outRead, outWrite) ||
            (options.captureErrors && !openPipe(errRead, errWrite)))
            throw lastError("Could not start", program);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = outWrite.get();
        startup.hStdError = options.captureErrors ? errWrite.get() : GetStdHandle(STD_ERROR_HANDLE);
        const BOOL started = CreateProcessW(
            nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
            environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process);
        // The child has its own copies. Left open here, the write ends would keep readAll from
        // ever seeing the end of the output.
        outWrite.close();
        errWrite.close();
        input.close();
        if (!started)
            throw lastError("Could not start", program);
    }
    Handle processHandle, threadHandle;
    *processHandle.out() = process.hProcess;
    *threadHandle.out() = process.hThread;

    ProcessResult result;
    Drain errorDrain{errRead.get(), &result.errors};
    Handle errorThread;
    // Errors are read in parallel: a child that filled the error pipe would block in its write
    // while this thread still waited for the output to end.
    if (options.captureErrors)
        *errorThread.out() = CreateThread(nullptr, 0, drainThread, &errorDrain, 0, nullptr);
    readAll(outRead.get(), result.output);
    if (errorThread.get())
        WaitForSingleObject(errorThread.get(), INFINITE);
    else if (options.captureErrors)
        readAll(errRead.get(), result.errors); // no thread to spare: read it afterwards

    DWORD status = 0;
    // The wait comes after the pipes are read, since a child blocked on a full pipe would never
    // exit.
    if (WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(processHandle.get(), &status))
        throw lastError("Could not wait for", program);
    // Windows statuses are unsigned: 4294967295 becomes -1.
    result.exitStatus = static_cast<int>(status);
    return result;
}
