// What reaches the terminal while nothing reads it, arrival by arrival. A terminal sends the
// bytes of one key in one write, but the keys typed while the term is computed queue up with
// nothing between them: Esc and a word typed after it would read as Alt with the word's first
// letter. Noted as they arrive, they come apart again into the key presses they were. Each
// arrival raises a signal (O_ASYNC), whose handler notes how many bytes the terminal holds.
//
// Every call but open() may be made from a signal handler.
#pragma once

#include <optional>

namespace stand_in::arrivals {

// The terminal on `fd` is the console's: its arrivals may be noted from now on.
void open(int fd);

// From now on notes each arrival at `fd`, which nothing reads meanwhile; what it holds
// already counts as one. What was noted before is forgotten.
void note(int fd) noexcept;
// Stops noting: what was noted is typed ahead of the key wait, which reads it a byte at a
// time through took_byte(). With nothing noted, nothing is typed ahead.
void hand_over() noexcept;
// Stops noting, and forgets what was noted: another reader may take what the terminal holds.
void forget() noexcept;

// For a byte that the key wait has read: whether more of its arrival follows it, or nothing
// when it is not one handed over.
std::optional<bool> took_byte() noexcept;

} // namespace stand_in::arrivals
