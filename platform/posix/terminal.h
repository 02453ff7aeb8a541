// The controlling terminal as the console: its keyboard is the console input, and its
// settings, which only this file changes, follow the console input mode.
//
// A console echoes and edits only while a line is read through standard input; keys typed
// at any other time wait, unechoed, for the key wait. So the terminal keeps the user's own
// settings only while a line is due from it: from the start when standard input is the
// terminal, and during each read of it; where a program left them raw, the line is read as
// a line all the same, ended by Enter. Otherwise the terminal neither echoes nor edits;
// processed input stays as the mode has it, so Ctrl+C still ends the process outside the
// key wait. The input translation (carriage return and line feed) is the user's
// throughout, so that keys typed ahead reach whoever reads the terminal next as they would
// have without the process. Every way out puts the settings at start back.
#pragma once

#include <cstdint>
#include <termios.h>

#include "platform/winapi.h"

namespace stand_in::terminal {

// The console input was opened on `fd`: takes the terminal over.
void open(int fd);
// Puts the settings at start back and lets the terminal go.
void close();
bool is_console(int fd);
// Whether `fd` reads from the console's terminal, whatever descriptor it is.
bool is_console_terminal(int fd);

// The console input mode: processed input, line input and echo.
DWORD mode();
bool set_mode(DWORD mode);

// The byte a key sent, for one that the terminal delivered as its input translation made
// it: what Enter arrives as is Enter, a carriage return. Where two keys arrive alike (Enter
// and Ctrl+J, when carriage returns become line feeds), it is Enter's.
std::uint8_t as_sent(std::uint8_t byte);

// Around a read of a line from the terminal: between them the terminal is set for the line.
void line_read_begins();
void line_read_ends();
// The settings the terminal was last set to.
termios settings();

} // namespace stand_in::terminal
