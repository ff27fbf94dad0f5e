#pragma once

namespace korva::platform {

// Outermost transactions open on this thread's connections. A box, question or dialog shown while
// one is open keeps its locks and rows held for as long as the clerk takes to answer, so every
// box asks this before it shows (see checkNothingHeld).
int openTransactionsOnThisThread();

namespace detail {
void transactionOpened();
void transactionClosed();
} // namespace detail

} // namespace korva::platform
