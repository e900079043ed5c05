// Windows child processes started without waiting: CreateProcessW with a quoted command line,
// no handles inherited and no console window of its own.
#include "ChildProcess.h"
#include "Win32CommandLine.h"

#include <windows.h>

std::wstring widenUtf8(const std::string& text) {
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // This first call only measures; with an explicit byte length, the count includes no
    // terminator.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// Backslashes are literal except before a quote, where they are doubled.
std::wstring quotedArgument(const std::wstring& argument) {
    // Quoting every argument keeps its spaces together and lets an empty one arrive as "".
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The held-back run is written once the next character is known: one backslash before a
        // quote becomes 1 * 2 + 1 = 3, read back as a backslash and a literal quote; before other
        // characters the count is unchanged.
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
    for (const std::string& argument : arguments)
        line += (line.empty() ? L"" : L" ") + quotedArgument(widenUtf8(argument));
    return line;
}

void startProgram(const std::string& path, const std::vector<std::string>& arguments) {
    const std::wstring application = widenUtf8(path);
    // CreateProcessW may modify this buffer, so it is not const; the path comes first as the
    // program's argv[0].
    std::wstring commandLine = quotedArgument(application) + L" " + quotedArguments(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                          &process))
        throw ChildProcessError("Could not start " + path + ": error " +
                                std::to_string(::GetLastError()));
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}
