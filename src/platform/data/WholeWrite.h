#pragma once
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include <QDebug>
#include <QThread>
#include <utility>

namespace korva::platform {

// Runs write, a whole write that opens and commits its own transaction, again when the server
// undid it to break a deadlock or keep it serializable (nothing of it stays); after a few tries
// the failure goes to the caller, whose message isBusyCode names. Inside a caller's transaction
// a part cannot be repeated alone: it runs once. write asks nothing of the clerk.
template <typename Write> auto writeWhole(Connection& conn, Write&& write) -> decltype(write()) {
    constexpr int kTries = 4;
    for (int tried = 1;; ++tried) {
        try {
            return write();
        } catch (const DbError& e) {
            if (conn.transactionDepth() > 0 || tried >= kTries || !isRepeatableCode(e.code()))
                throw;
            qInfo().noquote() << "korva: a write the server undid runs again:" << e.message();
            // The other side of a deadlock gets a moment to finish first.
            QThread::msleep(static_cast<unsigned long>(10 * tried));
        }
    }
}

} // namespace korva::platform
