// What a companion leaves behind when SIGINT, SIGTERM or SIGHUP ends it: nothing. Temporary
// files and folders are listed here while they exist, and so is a child process while it runs;
// the signal's handler ends the child, removes them all and ends the program with the signal.
#pragma once

#include <string>

namespace cleanup {

// Installs the handlers, once; a signal that was ignored when the program started stays
// ignored (nohup, a background job). A companion calls it as its command starts.
void install();

// While held, none of the three signals is handled (one that arrives waits until release):
// a file created and listed, or a child started and listed, is then one step. Holds nest.
void hold();
void release();

// Lists a file or a folder to remove; the number to forget it by, or -1 when the list is full.
// Folders are removed after the files, so a folder's files are listed as files of their own.
int add_file(const std::string &path);
int add_folder(const std::string &path);

// Forgets a listed file or folder (it was renamed into place, or removed); -1 is ignored.
void forget(int entry);

// Marks the run's work as done: every output has landed, and nothing is left to undo. From then
// on SIGINT, SIGTERM and SIGHUP no longer end the program, which has only to say what it wrote
// (a signal that came during the landing included); listing a file, a folder or a child again,
// or install, ends the mark.
void done();

// The child process to end first, or none (0). A process id on POSIX systems, a process
// handle on Windows.
void set_child(long long child);

#ifndef _WIN32
// In a child just forked, before exec: the signal dispositions and mask the program started
// with, so that the child can be interrupted and stopped as usual.
void in_child();
#endif

}  // namespace cleanup
