#pragma once
// For the other folders of the layer: how a program with windows ends when it must.
//
// A program whose display goes away cannot go on: it says so in one line on stderr and ends at
// once. Xlib's own answer runs the exit handlers while the other threads still draw, load and
// mix, and such a process has been seen to hang there for good, keeping its window's name (and
// so blocking the next game on a display of that number).
//
// SIGTERM and SIGINT still ask the windows to close (SDL's handler, the dialogs' handler); a
// program that has not ended some seconds later (stuck, or already past its message loop) is
// ended then, with one line on stderr, so that no state ignores the signal.
//
// Called once the display is open (SDL's video, FLTK's display): that library's own handlers
// are in place then, and ours go over them, calling theirs. Any thread, any number of times.
void WatchProgramEnding();

// How long a program has to end after the first SIGTERM or SIGINT.
constexpr int kEndSignalGraceSeconds = 10;
