#pragma once
// Starting programs and documents, and facts about the process and its user.
#include "platform/win32/winTypes.h"

#include <string>
#include <vector>

// Also declared by the window layer; whichever comes first declares them.
#ifndef VEY_SHOW_COMMANDS_DECLARED
#define VEY_SHOW_COMMANDS_DECLARED
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
#endif

// Shell results of 32 or less are failures.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// The verb "open" (or none). A program of the folder (ResolveProgramName) is started
// with `parameters` split into its argument list; anything else, a document or an
// address, is handed to xdg-open. Nothing runs through a shell and nothing waits for
// the started program. `directory` (may be null: the current one) is where names are
// looked up and where the program starts. Returns a value above 32 on success.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);

// The one place where a Windows program name ("Updater.exe", "veyConfig.exe", the EXE key's
// value) becomes a program: the executable file of `folder` (null: the current one) with that
// name less ".exe", matched in any letter case; a folder part of the name is resolved like
// other file names. Empty when there is no such program.
std::string ResolveProgramName(const char* name, const char* folder = nullptr);

// A Windows command line split as programs there split theirs: blanks separate
// arguments, double quotes group, \" is a quote, "" inside quotes is a quote, and
// backslashes are literal unless they stand before a quote.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// Starts `program` with `arguments` (argv[0] not included) in `directory` (null: the
// current one) and reaps it when it ends. 0 and the process id, or the errno.
int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                  const char* directory, int* processId = nullptr);

// The length copied (without the terminating zero), or the size needed (with it)
// when the buffer is too small; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

// `size` holds the buffer's size and receives the length with the terminating zero;
// FALSE when the buffer is too small (size then says what is needed) or no name is known.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

// The debugger's output: standard error here.
void OutputDebugStringA(LPCSTR text);
