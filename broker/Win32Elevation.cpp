// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a broker without an elevated token starts itself again with the "runas" verb of
// ShellExecuteEx (the user confirms the system's prompt), passing its own arguments on.
#include "DiskIO/system/Win32CommandLine.h"
#include "broker/BrokerOutput.h"
#include "broker/Elevation.h"

#include <string>
#include <vector>
// shellapi.h needs what windows.h declares.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace {

bool tokenIsElevated() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    return elevated;
}

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The arguments after the program's name, as the system handed them over.
std::wstring ownArguments() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::wstring line;
    for (int i = 1; i < count; ++i)
        line += (line.empty() ? L"" : L" ") + quotedArgument(arguments[i]);
    ::LocalFree(arguments);
    return line;
}

} // namespace

Elevation ensureElevated() {
    if (tokenIsElevated())
        return Elevation::Running;
    const std::wstring program = ownPath();
    const std::wstring parameters = ownArguments();
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC;
    execute.lpVerb = L"runas";
    execute.lpFile = program.c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_HIDE;
    if (::ShellExecuteExW(&execute))
        return Elevation::Relaunched;
    BrokerOutput::out() << "Could not obtain administrator rights: error " << ::GetLastError()
                        << std::endl;
    return Elevation::Refused;
}
