// The controlling terminal as the console: its keyboard is the console input, and its
// settings follow the console input mode while the console reads from it.
//
// A terminal is shared with the shell and with the other programs of a pipeline, so it is
// changed only while it is read from, from the settings found at that moment, and exactly
// those are put back as soon as the read is over: a line read changes it only where the
// settings found gather no lines, and the key wait sets it for one raw key. Between reads it
// is as the user left it: keys typed while the term is computed are echoed and edited as
// for any program. Every way out puts the settings found back, unless another program has
// set the terminal since (then it stays as that one left it) or the terminal refuses them.
#pragma once

#include <cstdint>
#include <termios.h>

#include "platform/winapi.h"

namespace stand_in::terminal {

// The console input was opened on `fd`.
void open(int fd);
// Puts back what a read still holds changed, unless the terminal refuses it, and lets the
// terminal go all the same.
void close();
bool is_console(int fd);
bool is_open();

// The console input mode: processed input, line input and echo. A mode without line input
// is the key wait's, which holds the terminal raw until a mode with line input is set again.
DWORD mode();
bool set_mode(DWORD mode);

// The byte a key sent, for one that the terminal delivered as its input translation made
// it: what Enter arrives as is Enter, a carriage return. Where two keys arrive alike (Enter
// and Ctrl+J, when carriage returns become line feeds), it is Enter's.
std::uint8_t as_sent(std::uint8_t byte);

// Around a read of a line from the terminal: between them the terminal gathers lines, with
// the user's own settings where those found gather them, and otherwise such that Enter ends
// a line.
// Each false when the terminal can't be read or set.
bool line_read_begins();
bool line_read_ends();
// Whether the terminal, as it is now, gathers what is typed into lines.
bool gathers_lines();
// While the key wait has no key: whether the process's group still has the terminal. Nothing
// tells a group that a script started in the foreground and left behind that the shell has
// taken the terminal back; once it is seen in the background, what the wait set is put back
// where the terminal still holds it, and its next read goes as any background read does.
bool still_in_foreground();
// Whether the key wait reads the lines typed ahead of it as the terminal gathered them, before
// it takes the terminal raw.
bool key_wait_reads_lines();
// The settings the terminal holds for the read under way.
termios settings();

} // namespace stand_in::terminal
