#include "platform/data/OpenTransactions.h"

namespace korva::platform {

namespace {
// Per thread: another clerk's connection on a thread of its own holds its own transaction.
thread_local int t_open = 0;
} // namespace

int openTransactionsOnThisThread() {
    return t_open;
}

namespace detail {
void transactionOpened() {
    ++t_open;
}
void transactionClosed() {
    if (t_open > 0)
        --t_open;
}
} // namespace detail

} // namespace korva::platform
