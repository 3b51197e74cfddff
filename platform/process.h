// Starting and stopping programs. Programs are started directly (never
// through a shell), each in its own process group. A name "X.exe" resolves
// to "X"; a bare name resolves in the given folders only, never through the
// search path or the current folder.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace qx::platform {

// Splits a command-line text into arguments: blanks (spaces and tabs)
// separate, double quotes group (and are removed), so "" is an empty
// argument. Backslashes are ordinary characters.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Resolves a program name to an executable path, or "" when none is found.
// A name with a '/' is taken as a path (relative to the current folder);
// a bare name is looked for in `folders`, in order. For either, "X.exe"
// falls back to "X" when "X.exe" is not there.
std::string ResolveProgram(std::string_view name, const std::vector<std::string>& folders);

struct StartedProgram {
    bool ok = false;
    pid_t pid = -1;  // also its process group id
    std::string error;
};

// Starts `path` with the arguments split from `commandLine`, in a new process
// group, with QX_COMMAND_LINE set to `commandLine` in its environment.
// `path` must contain a '/' (resolve bare names with ResolveProgram first).
// The program inherits standard input, output and error, and no other open
// descriptor.
StartedProgram StartProgram(const std::string& path, std::string_view commandLine);

// Signals the process group (SIGTERM, then SIGKILL after `graceMs` when any
// member is left). True when the group is gone. Only groups that
// StartProgram made in this process are signalled: any other (our own,
// init's, one never started here) answers false, or true when it does not
// exist.
bool StopProcessGroup(pid_t processGroup, int graceMs = 500);
// The same for several groups at once: all are signalled together and share
// one grace period, then whatever is left is killed. True when every group
// is gone.
bool StopProcessGroups(const std::vector<pid_t>& processGroups, int graceMs = 500);

// Of `processGroups`, those that StartProgram made in this process and that
// still have a living member (a program still open), in the given order.
std::vector<pid_t> RunningGroups(const std::vector<pid_t>& processGroups);

// Collects the programs started by StartProgram that have ended, so that
// none is left a zombie. Children made by other means (a library's own) are
// left to their owners. Safe to call from any thread at any time.
void ReapChildren();

// The raw command line a program reads: $QX_COMMAND_LINE when present,
// else its arguments (without the program name) joined by single blanks.
std::string ProgramCommandLine(int argc, char** argv);

// The folder of the running executable, without a trailing '/'.
std::string OwnExecutableDir();
// The program name of a running process (its executable's name as the
// system keeps it), empty when the process is gone or cannot be looked at.
std::string ProgramNameOf(int pid);

// Raises the soft limit on open descriptors to the hard one: a server that
// holds a connection per client outgrows the default of 1,024.
void RaiseDescriptorLimit();
// How many more descriptors the process may open now (0 when it cannot even
// look).
std::size_t FreeDescriptors();
// How many descriptors the process holds open now: a walk of every one of
// them, to be done now and then, not per request.
std::size_t OpenDescriptors();
// The process's soft limit on open descriptors (0 when it cannot be read).
std::size_t DescriptorLimit();

}  // namespace qx::platform
